// Runs statements of one family through the dispatcher against a recording
// machine. Statements carry up to kLongArgumentLines arguments (the IIS and
// access-control kinds have more than most).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "script/compiled_script_writer.h"

namespace zx::commands::testing {

using interpreter::testing::FakeHost;
using interpreter::testing::RecordingMachine;
using interpreter::testing::Statement;

inline constexpr int kLongArgumentLines = 20;

inline script::CompiledScript compile_long(const std::vector<Statement>& statements,
                                           std::vector<script::NamedValue> command_headers = {}) {
  script::CompiledScript script;
  script.settings.product_code = "{12345678-0000-0000-0000-000000000000}";
  script.settings.revision_code = "{AAAAAAAA-0000-0000-0000-000000000000}";
  script.settings.command_headers = std::move(command_headers);
  auto& table = script.statements;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const Statement& s = statements[i];
    std::string identifier = "{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}";
    table.kinds.push_back(s.kind);
    table.identifiers.push_back(identifier);
    table.flags.push_back(s.flagged ? "C" : "");
    table.web_media_blocks.emplace_back();
    table.source_positions.push_back("C:\\src\\setup.zxp*" + std::to_string(s.source_line));
    lines.push_back(identifier);
    for (int k = 0; k < kLongArgumentLines; ++k)
      lines.push_back(k < static_cast<int>(s.arguments.size()) ? s.arguments[k] : std::string());
  }
  table.arguments.add_list(std::move(lines));
  return script::load_compiled_script(script::write_compiled_script(script));
}

struct FamilyRun {
  explicit FamilyRun(std::function<void(interpreter::HandlerTable&)> register_family)
      : register_family_(std::move(register_family)) {}

  FakeHost host;
  RecordingMachine machine;
  script::TVariableManager variables;
  // The machine the statements reach instead of the recording one.
  interpreter::Machine* real_machine = nullptr;
  // Command headers by statement index (as "header", "index").
  std::vector<script::NamedValue> command_headers;
  // The parameter list the run recorded for Windows Installer.
  std::vector<std::string> recorded_parameters;

  void run(const std::vector<Statement>& statements) {
    std::deque<std::string> answers;
    interpreter::HandlerTable handlers = interpreter::testing::test_handlers(answers);
    register_family_(handlers);
    script::CompiledScript script = compile_long(statements, command_headers);
    interpreter::testing::TestSession session(real_machine ? *real_machine : machine);
    interpreter::run_dispatcher(script, variables, host, handlers, session.session, interpreter::testing::kDatabase);
    recorded_parameters = session.installer.parameters;
  }

 private:
  std::function<void(interpreter::HandlerTable&)> register_family_;
};

}  // namespace zx::commands::testing
