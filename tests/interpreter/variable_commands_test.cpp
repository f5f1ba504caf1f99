// The variable and string commands, run as golden scripts through the real
// dispatcher: every *.golden file under tests/data/interpreter/variables and
// tests/data/interpreter/strings.
//
// Script lines: "Kind | argument 1 | argument 2 ..." (leading blanks are
// indentation; "#" starts a comment); "$NEWLINE$" puts a line break into a
// value. In expected values "<CR>" and "<LF>" stand for a carriage return and
// a line feed (backslashes are literal: scripts are full of paths).
// After a "---" line, set-up and expectations:
//   silent                     run silently
//   cmdline NAME=VALUE         a variable given on the command line
//   language NAME              the active language (the host's translation
//                              of argument k is "T<k>(text)", of a key K
//                              "K[K](text)" with "%" for each "$" of K)
//   NAME = value               the variable holds exactly value (trimmed)
//   NAME matches REGEX         the value matches the regular expression
//   NAME missing               no such variable
//   NAME exists                the variable exists (possibly empty)
//   persistent A,B             the persistent-variable list, in order
//   refreshes T@P,T@P          progress display refreshes (text@position)
//   error TEXT                 one runtime error, its text ending in TEXT
// SUPPORTDIR holds the script's own folder (with a trailing separator), so a
// script can test files beside it; TEMPDIR is a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "fake_host.h"
#include "interpreter/variable_commands.h"
#include "script/validation.h"

namespace zx::interpreter::testing {
namespace {

namespace fs = std::filesystem;

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

std::string unescape(std::string text) {
  for (const auto& [escape, character] : {std::pair{std::string_view("<CR>"), '\r'}, std::pair{std::string_view("<LF>"), '\n'}}) {
    for (std::size_t at = 0; (at = text.find(escape, at)) != std::string::npos; ++at)
      text.replace(at, escape.size(), 1, character);
  }
  return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(trim(part));
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string with_separator(const fs::path& folder) {
  std::string text = fs::absolute(folder).make_preferred().string();
  const char separator = static_cast<char>(fs::path::preferred_separator);
  if (text.back() != separator) text += separator;
  return text;
}

struct Golden {
  std::vector<Statement> statements;
  bool silent = false;
  std::vector<script::NamedValue> command_line;
  std::string language;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::pair<std::string, std::string>> patterns;
  std::vector<std::string> missing;
  std::vector<std::string> existing;
  std::optional<std::string> persistent;
  std::optional<std::string> refreshes;
  std::string error;
};

Golden read_golden(const fs::path& path) {
  Golden golden;
  std::ifstream in(path);
  bool expectations = false;
  std::string line;
  for (int number = 0; std::getline(in, line); ++number) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text == "---") {
      expectations = true;
      continue;
    }
    if (!expectations) {
      std::vector<std::string> fields = split(text, '|');
      Statement statement;
      statement.source_line = number;
      statement.kind = fields.front();
      statement.arguments.assign(fields.begin() + 1, fields.end());
      golden.statements.push_back(std::move(statement));
      continue;
    }
    const auto space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trim(text.substr(space + 1));
    if (word == "silent") {
      golden.silent = true;
    } else if (word == "cmdline") {
      const auto equals = rest.find('=');
      golden.command_line.push_back({rest.substr(0, equals), rest.substr(equals + 1)});
    } else if (word == "language") {
      golden.language = rest;
    } else if (word == "persistent") {
      golden.persistent = rest;
    } else if (word == "refreshes") {
      golden.refreshes = rest;
    } else if (word == "error") {
      golden.error = unescape(rest);
    } else if (rest == "missing") {
      golden.missing.push_back(word);
    } else if (rest == "exists") {
      golden.existing.push_back(word);
    } else if (rest.starts_with("matches ")) {
      golden.patterns.emplace_back(word, trim(rest.substr(8)));
    } else if (const auto equals = text.find('='); equals != std::string::npos) {
      golden.values.emplace_back(trim(text.substr(0, equals)), unescape(trim(text.substr(equals + 1))));
    } else {
      ADD_FAILURE() << path << ": unreadable expectation " << text;
    }
  }
  return golden;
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
  const Golden golden = read_golden(path);
  run.host.seed.silent = golden.silent;
  run.host.seed.command_line_variables = golden.command_line;
  run.host.seed.support_folder = with_separator(path.parent_path());
  run.host.seed.temp_folder = with_separator(scratch);
  run.host.language = golden.language;
  run.state.set_worker_active = [&run](bool active) { run.worker_active = active; };
  run.state.refresh_progress = [&run](std::string_view text, std::int32_t position) {
    if (!run.worker_active) run.refreshed_while_inactive = true;
    if (!run.refreshes.empty()) run.refreshes += ',';
    run.refreshes.append(text).append("@").append(std::to_string(position));
  };

  Handlers handlers = default_handlers();
  add_variable_commands_handlers(handlers, run.state);
  script::CompiledScript script = compile(golden.statements, "C:\\src\\" + path.filename().string());
  // A table the engine would refuse never reaches the commands.
  script::StatementTable checked = script.statements;
  const script::ValidationResult validation = script::validate(checked);
  ASSERT_TRUE(validation.ok()) << "statement " << validation.failing_index << ": " << validation.message;
  run_dispatcher(script, run.variables, run.host, handlers, kDatabase);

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
  if (golden.error.empty()) {
    EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.front();
  } else {
    ASSERT_EQ(run.host.errors.size(), 1u);
    EXPECT_TRUE(run.host.errors.front().ends_with(golden.error)) << run.host.errors.front();
  }
}

TEST(VariableCommandScripts, RunAsExpected) {
  const fs::path root = data_root();
  ASSERT_FALSE(root.empty()) << "ZX_TEST_DATA is not set";
  std::vector<fs::path> scripts;
  for (const char* family : {"variables", "strings"})
    for (const auto& entry : fs::recursive_directory_iterator(root / family))
      if (entry.path().extension() == ".golden") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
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
}

}  // namespace
}  // namespace zx::interpreter::testing
