// Runs every script under tests/data/interpreter/<family>/ through the
// dispatcher with the fake host and compares variables, exit code and the
// runtime-error text with the expectations written below the script.
//
// Script lines: "Kind | argument 1 | argument 2 ..." (leading blanks are
// indentation; a leading "!" flags the statement "C"; "#" starts a comment).
// After a "---" line: "NAME = value", "NAME missing", "exit N",
// "error TEXT" (\r stands for a carriage return), "answers WORD ...",
// "silent".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_host.h"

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
  for (std::size_t at = 0; (at = text.find("\\r", at)) != std::string::npos;) text.replace(at, 2, "\r"), ++at;
  return text;
}

struct Golden {
  std::vector<Statement> statements;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> missing;
  int exit_code = 0;
  std::string error;
  std::deque<std::string> answers;
  bool silent = false;
};

Golden read_golden(const fs::path& path) {
  Golden golden;
  std::ifstream in(path);
  std::string line;
  bool expectations = false;
  for (int number = 0; std::getline(in, line); ++number) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    if (text == "---") {
      expectations = true;
      continue;
    }
    if (!expectations) {
      Statement statement;
      statement.source_line = number;
      if (text[0] == '!') statement.flagged = true, text = trim(text.substr(1));
      std::vector<std::string> fields;
      std::stringstream split(text);
      for (std::string field; std::getline(split, field, '|');) fields.push_back(trim(field));
      if (!text.empty() && text.back() == '|') fields.emplace_back();
      statement.kind = fields.front();
      statement.arguments.assign(fields.begin() + 1, fields.end());
      golden.statements.push_back(std::move(statement));
      continue;
    }
    const auto space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trim(text.substr(space + 1));
    if (word == "exit") {
      golden.exit_code = std::atoi(rest.c_str());
    } else if (word == "error") {
      golden.error = unescape(rest);
    } else if (word == "silent") {
      golden.silent = true;
    } else if (word == "answers") {
      std::stringstream split(rest);
      for (std::string answer; split >> answer;) golden.answers.push_back(answer);
    } else if (rest == "missing") {
      golden.missing.push_back(word);
    } else {
      const auto equals = text.find('=');
      if (equals == std::string::npos) {
        ADD_FAILURE() << path << ": unreadable expectation " << text;
        continue;
      }
      golden.values.emplace_back(trim(text.substr(0, equals)), trim(text.substr(equals + 1)));
    }
  }
  return golden;
}

TEST(GoldenScripts, RunAsExpected) {
  const char* data = std::getenv("ZX_TEST_DATA");
  ASSERT_NE(data, nullptr) << "ZX_TEST_DATA is not set";
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(data) / "interpreter"))
    if (entry.path().extension() == ".zxs") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  ASSERT_FALSE(scripts.empty());

  for (const fs::path& path : scripts) {
    SCOPED_TRACE(path.string());
    Golden golden = read_golden(path);
    FakeHost host;
    host.seed.silent = golden.silent;
    script::TVariableManager variables;
    Handlers handlers = test_handlers(golden.answers);
    script::CompiledScript script = compile(golden.statements, "C:\\src\\" + path.filename().string());
    run_dispatcher(script, variables, host, handlers, kDatabase);

    for (const auto& [name, value] : golden.values) EXPECT_EQ(variables.get(name), value) << name;
    for (const auto& name : golden.missing) EXPECT_FALSE(variables.exists(name)) << name;
    EXPECT_EQ(host.code, golden.exit_code);
    if (golden.error.empty()) {
      EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    } else {
      ASSERT_EQ(host.errors.size(), 1u);
      EXPECT_EQ(host.errors.front(), golden.error);
    }
  }
}

}  // namespace
}  // namespace zx::interpreter::testing
