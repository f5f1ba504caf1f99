// Runs statements of one family through the dispatcher against a recording
// machine (the IIS and access-control kinds have more arguments than most;
// compile() gives every statement enough lines for them).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"

namespace zx::commands::testing {

using interpreter::testing::FakeHost;
using interpreter::testing::RecordingMachine;
using interpreter::testing::Statement;

inline script::CompiledScript compile_long(const std::vector<Statement>& statements,
                                           std::vector<script::NamedValue> command_headers = {}) {
  script::CompiledScript script = interpreter::testing::compile(statements);
  script.settings.command_headers = std::move(command_headers);
  return script;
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
