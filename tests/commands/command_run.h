// Runs statements of the machine families through the real dispatcher on a
// recording machine.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "fake_host.h"
#include "recording_machine.h"

namespace zx::interpreter::testing {

struct CommandRun {
  RecordingMachine machine;
  FakeHost host;
  script::TVariableManager variables;
  TestSession session{machine};
  // Command headers by statement index ("" for none).
  std::vector<std::string> headers;

  // Runs the statements; "Set Variable" is there to prepare values.
  void run(const std::vector<Statement>& statements);
  std::string get(const std::string& name) const { return variables.get(name); }
  // The installer parameter list as "NAME=VALUE" items.
  std::vector<std::string> parameters() const;

 private:
  std::deque<std::string> answers_;
};

}  // namespace zx::interpreter::testing


#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_families.h"
#include "commands/plugin_calls.h"
#include "fake_host.h"
#include "interpreter/components.h"
#include "interpreter/installer_state.h"
#include "interpreter/worker.h"

namespace zx::commands::testing {

using interpreter::testing::Statement;

class CommandHost : public interpreter::testing::FakeHost, public interpreter::WorkerHost, public PluginHost {
 public:
  void wake_main_thread() override {}
  void show_setup_cancelled(std::string_view text) override { cancelled_boxes.emplace_back(text); }
  void show_plugin_missing(std::string_view text) override { plugin_boxes.emplace_back(text); }
  std::vector<std::string> cancelled_boxes;
  std::vector<std::string> plugin_boxes;
};

struct CommandRun {
  interpreter::testing::RecordingMachine machine;
  CommandHost host;
  script::TVariableManager variables;
  interpreter::ComponentTable components;
  interpreter::SelectionEnvironment selection;
  interpreter::InstallerState installer;

  // Runs the statements; plugin_names lists the kinds that are plug-in calls.
  void run(const std::vector<Statement>& statements, std::vector<std::string> plugin_names = {},
           std::vector<script::NamedValue> command_headers = {}) {
    std::deque<std::string> answers;
    interpreter::HandlerTable handlers = interpreter::testing::test_handlers(answers);
    register_command_families(handlers);
    script::CompiledScript script = interpreter::testing::compile(statements, "C:\\src\\setup.zxp", std::move(plugin_names));
    script.settings.command_headers = std::move(command_headers);
    if (prepare) prepare(script);
    interpreter::Session session{machine, components, selection, installer};
    interpreter::run_dispatcher(script, variables, host, handlers, session, interpreter::testing::kDatabase);
  }
  std::string get(const std::string& name) const { return variables.get(name); }
  // Changes the compiled script before the run (media mode, blocks).
  std::function<void(script::CompiledScript&)> prepare;
};

}  // namespace zx::commands::testing
