// The golden scripts of the interpreter (tests/data/interpreter/<family>/),
// packaged and run by the real engine under wine64. The same files run
// natively through the core in tests/interpreter; here they prove that the
// engine executable behaves the same.
//
// The format is described in tests/interpreter/golden_file.h. Files whose
// expectations need the fake host of the native tests (answers to wizard
// pages, runtime-error texts, files, fixtures, hooks) are left to the native
// run; here a script may use "NAME = value", "NAME missing", "exit N",
// "silent" and "cmdline NAME=VALUE".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "golden_file.h"
#include "harness.h"

namespace zx::e2e {
namespace {

// The engine's dump writes a line break as "$NEWLINE$"; a lone CR or LF has
// no common form.
std::optional<std::string> dumped_form(const std::string& value) {
  std::string out;
  for (std::size_t at = 0; at < value.size();) {
    if (value.compare(at, 2, "\r\n") == 0) {
      out += "$NEWLINE$";
      at += 2;
    } else if (value[at] == '\r' || value[at] == '\n') {
      return std::nullopt;
    } else {
      out += value[at++];
    }
  }
  return out;
}

// What a golden script asks of the engine, or nothing when it needs the
// native runners.
struct EngineRun {
  std::string body;  // the statements in the authoring tool's source form
  std::vector<std::pair<std::string, std::string>> values;  // in the dump's form
  std::vector<std::string> command_line;  // NAME=VALUE parameters
  std::vector<std::string> dialogs;  // names of "Display Dialog" statements
};

std::optional<EngineRun> engine_run(const golden::File& golden) {
  if (!golden::unhonoured(golden, {"=", "missing", "exit", "silent", "cmdline"}).empty()) return std::nullopt;
  // Every run here is silent: command-line values of an interactive run
  // behave differently there.
  if (!golden.silent && !golden.command_line.empty()) return std::nullopt;
  EngineRun run;
  for (const auto& [name, value] : golden.values) {
    const auto dumped = dumped_form(value);
    if (!dumped) return std::nullopt;
    run.values.emplace_back(name, *dumped);
  }
  for (const auto& [name, value] : golden.command_line) run.command_line.push_back(name + "=" + value);
  int line = 0;
  for (const golden::Statement& statement : golden.statements) {
    if (statement.text.find("$FIXTURES$") != std::string::npos || statement.text.find("$OUT$") != std::string::npos)
      return std::nullopt;
    // Blank lines keep the statements on the lines they have in the file.
    for (; line < statement.line; ++line) run.body += "\n";
    run.body += (statement.flagged ? "@off " : "") + statement.text + "\n";
    ++line;
    if (statement.kind == "Display Dialog" && !statement.arguments.empty())
      run.dialogs.push_back(statement.arguments.front());
  }
  return run;
}

TEST(GoldenScriptsUnderWine, EngineMatchesExpectations) {
  const std::vector<fs::path> scripts = golden::all_scripts(paths().source_dir / "tests/data/interpreter");
  ASSERT_FALSE(scripts.empty());

  WinePrefix prefix("golden");
  int ran = 0;
  for (const fs::path& path : scripts) {
    const golden::File golden = golden::read(path);
    const std::optional<EngineRun> run = engine_run(golden);
    if (!run) continue;
    SCOPED_TRACE(path.string());
    const std::string family = path.parent_path().filename().string();
    std::string name = family + "-" + path.stem().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    Project project("golden-" + name);
    project.write("setup.zxs",
                  "product-code {6A1D2C3B-0000-4C5D-8E9F-00112233AABB}\n"
                  "revision-code {6A1D2C3B-1111-4C5D-8E9F-00112233AABB}\n"
                  "version 1.0.0\n"
                  "title Golden " + name + "\n" +
                      // the sizes the native runner gives component scripts
                      (family == golden::kComponentFamilies[0] ? "component Docs | 2048\ncomponent Tools | 512\n" : "") +
                      "\nscript\n" + run->body);
    project.write("support/readme.txt", "golden script\r\n");
    // Start-up registers every dialog a script names, shown or not.
    for (const std::string& dialog : run->dialogs) {
      project.write("support/" + dialog + ".dfm", "object " + dialog + ": TForm\nend\n");
      project.write("support/" + dialog + ".dfm.ovuf", "");
    }
    // The native runner's SUPPORTDIR is the script's folder: its fixture
    // travels in the support files.
    const fs::path fixture = path.parent_path() / "fixture";
    if (fs::is_directory(fixture)) {
      for (const auto& entry : fs::recursive_directory_iterator(fixture)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        project.write("support/fixture/" + fs::relative(entry.path(), fixture).generic_string(), content.str());
      }
    }
    fs::path setup = project.package({"--no-validate"});
    fs::path variables = paths().work_dir / ("golden-" + name + ".vars");
    fs::remove(variables);
    std::vector<std::string> arguments = {"/s"};
    arguments.insert(arguments.end(), run->command_line.begin(), run->command_line.end());
    int code = prefix.run(setup / "setup.exe", arguments, {"ZX_TEST_VARIABLES_FILE=" + windows_path(variables)});
    EXPECT_EQ(code, golden.exit_code & 0xFF);
    auto actual = read_variable_dump(variables);
    for (const auto& [variable, value] : run->values) {
      std::string key = variable;
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
      auto found = actual.find(key);
      EXPECT_TRUE(found != actual.end() && found->second == value)
          << variable << ": expected \"" << value << "\", engine has "
          << (found == actual.end() ? std::string("no such variable") : "\"" + found->second + "\"");
    }
    for (const auto& variable : golden.missing) {
      std::string key = variable;
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
      EXPECT_EQ(actual.count(key), 0u) << variable << " should not exist";
    }
    ++ran;
  }
  std::cout << ran << " golden scripts ran under wine64\n";
  EXPECT_GT(ran, 0);
}

}  // namespace
}  // namespace zx::e2e
