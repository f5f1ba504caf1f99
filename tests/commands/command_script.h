// A statement table for command tests: every statement gets a command header
// ("H" + its index) and as many argument lines as the longest kind reads.
#pragma once

#include <string>
#include <vector>

#include "fake_host.h"
#include "recording_machine.h"

namespace zx::commands::testing {

using interpreter::testing::Statement;

inline constexpr int kCommandArgumentLines = 16;

// headers: whether statement i gets a header (all when empty).
script::CompiledScript compile_commands(const std::vector<Statement>& statements, std::vector<bool> headers = {});

// Translates text n of every statement as "de<n>:" + text while a language is
// chosen.
class LanguageHost : public interpreter::testing::FakeHost {
 public:
  std::string choose_language() override { return language; }
  std::string localize(const std::string&, int k, std::string text) override {
    return "de" + std::to_string(k) + ":" + text;
  }
  std::string language;
};

// Runs the statements after one that sets APP, so the n-th of them (from 1)
// has the header "H" + n; headers as for compile_commands.
void run_commands(interpreter::testing::TestSession& session, LanguageHost& host, script::TVariableManager& variables,
                  const std::vector<Statement>& statements, std::vector<bool> headers = {});

// A run on the recording machine.
struct ScriptRun {
  interpreter::testing::RecordingMachine machine;
  interpreter::testing::TestSession session{machine};
  LanguageHost host;
  script::TVariableManager variables;

  void operator()(const std::vector<Statement>& statements, std::vector<bool> headers = {}) {
    run_commands(session, host, variables, statements, std::move(headers));
  }
  interpreter::InstallerState& state() { return session.installer; }
};

// The parameter list of a run as "name=value" items.
std::vector<std::string> parameter_pairs(const interpreter::InstallerState& state);

}  // namespace zx::commands::testing
