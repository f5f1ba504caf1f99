// The variable and string commands, run as golden scripts through the real
// dispatcher: every golden script under tests/data/interpreter/variables and
// tests/data/interpreter/strings.
//
// The format is described in golden_file.h; "$NEWLINE$" in a statement puts a
// line break into a value. "language NAME" sets the active language: the
// host's translation of argument k is "T<k>(text)", of a key K "K[K](text)"
// with "%" for each "$" of K.
// SUPPORTDIR holds the script's own folder (with a trailing separator), so a
// script can test files beside it; TEMPDIR is a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>

#include "fake_host.h"
#include "interpreter/validation.h"
#include "golden_file.h"
#include "interpreter/variable_commands.h"

namespace zx::interpreter::testing {
namespace {

namespace fs = std::filesystem;

std::string with_separator(const fs::path& folder) {
  std::string text = fs::absolute(folder).make_preferred().string();
  const char separator = static_cast<char>(fs::path::preferred_separator);
  if (text.back() != separator) text += separator;
  return text;
}

class CommandHost : public FakeHost {
 public:
  std::string choose_language() override { return language; }
  std::string localize(const std::string& identifier, int k, std::string text) override {
    if (identifier.starts_with("{")) return "T" + std::to_string(k) + "(" + text + ")";
    // Its "$" signs would read as references when the result is expanded.
    std::string key = identifier;
    std::replace(key.begin(), key.end(), '$', '%');
    return "K[" + key + "](" + text + ")";
  }
  std::string language;
};

fs::path data_root() {
  const char* data = std::getenv("ZX_TEST_DATA");
  return data ? fs::path(data) / "interpreter" : fs::path();
}

struct ScriptRun {
  CommandHost host;
  script::TVariableManager variables;
  VariableCommandState state;
  std::string refreshes;
  bool worker_active = false;
  bool refreshed_while_inactive = false;
};

void run_golden(const fs::path& path, const fs::path& scratch, ScriptRun& run) {
  const golden::File golden = golden::read(path);
  EXPECT_EQ(golden::unhonoured(golden, {"silent", "cmdline", "language", "=", "matches", "missing", "exists",
                                        "persistent", "refreshes", "error"}),
            std::vector<std::string>{});
  run.host.seed.silent = golden.silent;
  for (const auto& [name, value] : golden.command_line) run.host.seed.command_line_variables.push_back({name, value});
  run.host.seed.support_folder = with_separator(path.parent_path());
  run.host.seed.temp_folder = with_separator(scratch);
  run.host.language = golden.language;
  run.state.set_worker_active = [&run](bool active) { run.worker_active = active; };
  run.state.refresh_progress = [&run](std::string_view text, std::int32_t position) {
    if (!run.worker_active) run.refreshed_while_inactive = true;
    if (!run.refreshes.empty()) run.refreshes += ',';
    run.refreshes.append(text).append("@").append(std::to_string(position));
  };

  HandlerTable handlers;
  register_messages(handlers);
  register_dialogs(handlers);
  register_variable_commands(handlers, run.state);
  script::CompiledScript script = compile(statements_of(golden), "C:\\src\\" + path.filename().string());
  // A table the engine would refuse never reaches the commands.
  script::StatementTable checked = script.statements;
  const ValidationResult validation = validate(checked);
  ASSERT_TRUE(validation.ok()) << "statement " << validation.failing_index << ": " << validation.message;
  run_with_test_session(script, run.variables, run.host, handlers, kDatabase);

  for (const auto& [name, value] : golden.values) EXPECT_EQ(run.variables.get(name), value) << name;
  for (const auto& [name, pattern] : golden.patterns)
    EXPECT_TRUE(std::regex_match(run.variables.get(name), std::regex(pattern)))
        << name << " = " << run.variables.get(name) << " does not match " << pattern;
  for (const auto& name : golden.missing) EXPECT_FALSE(run.variables.exists(name)) << name;
  for (const auto& name : golden.existing) EXPECT_TRUE(run.variables.exists(name)) << name;
  if (golden.persistent) {
    std::string listed;
    for (const std::string& name : run.state.persistent_variables()) listed += (listed.empty() ? "" : ",") + name;
    EXPECT_EQ(listed, *golden.persistent);
  }
  if (golden.refreshes) {
    EXPECT_EQ(run.refreshes, *golden.refreshes);
  }
  EXPECT_FALSE(run.refreshed_while_inactive) << "progress refreshed without the worker-active flag";
  EXPECT_FALSE(run.worker_active) << "worker-active flag left raised";
  if (!golden.error) {
    EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.front();
  } else {
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_TRUE(golden::error_matches(run.host.errors.front(), *golden.error)) << run.host.errors.front();
  }
}

TEST(VariableCommandScripts, RunAsExpected) {
  const fs::path root = data_root();
  ASSERT_FALSE(root.empty()) << "ZX_TEST_DATA is not set";
  const std::vector<fs::path> scripts = golden::scripts(root, golden::kVariableFamilies);
  ASSERT_FALSE(scripts.empty());

  const fs::path scratch = fs::temp_directory_path() / "zx-variable-commands";
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  for (const fs::path& path : scripts) {
    SCOPED_TRACE(path.string());
    ScriptRun run;
    run_golden(path, scratch, run);
  }
  fs::remove_all(scratch);
  std::cout << scripts.size() << " variable and string command golden scripts\n";
}

}  // namespace
}  // namespace zx::interpreter::testing
