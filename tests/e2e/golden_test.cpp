// The golden scripts of the interpreter (tests/data/interpreter/<family>/),
// packaged and run by the real engine under wine64. The same files run
// natively through the core in tests/interpreter; here they prove that the
// engine executable behaves the same.
//
// A golden file holds statements ("Kind | argument | ...", "!" in front flags
// a statement "C", "#" starts a comment), a line "---", then expectations:
// "NAME = value", "NAME missing", "exit N", "cmdline NAME=VALUE". Files whose expectations need the
// fake host of the native tests (answers to message boxes, runtime-error
// texts, files, fixtures) are left to the native run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "harness.h"

namespace zx::e2e {
namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

struct Golden {
  std::string body;  // the statements in the authoring tool's source form
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> missing;
  std::vector<std::string> command_line;  // NAME=VALUE parameters
  std::vector<std::string> dialogs;  // names of "Display Dialog" statements
  int exit_code = 0;
  bool silent = false;
  bool native_only = false;
};

// Expected values write line breaks as "<CR>" and "<LF>"; the engine's dump
// writes a line break as "$NEWLINE$". A lone CR or LF has no common form.
std::optional<std::string> dumped_form(std::string value) {
  std::string out;
  for (std::size_t at = 0; at < value.size();) {
    if (value.compare(at, 8, "<CR><LF>") == 0) {
      out += "$NEWLINE$";
      at += 8;
    } else if (value.compare(at, 4, "<CR>") == 0 || value.compare(at, 4, "<LF>") == 0) {
      return std::nullopt;
    } else {
      out += value[at++];
    }
  }
  return out;
}

Golden read_golden(const fs::path& path) {
  Golden golden;
  std::ifstream in(path);
  std::string line;
  bool expectations = false;
  while (std::getline(in, line)) {
    std::string text = trim(line);
    if (text == "---") {
      expectations = true;
      continue;
    }
    if (!expectations) {
      if (text.find("$FIXTURES$") != std::string::npos || text.find("$OUT$") != std::string::npos)
        golden.native_only = true;
      if (!text.empty() && text[0] == '!') text = "@off " + trim(text.substr(1));
      if (text.rfind("Display Dialog", 0) == 0) {
        const auto bar = text.find('|');
        const auto next = text.find('|', bar + 1);
        if (bar != std::string::npos) golden.dialogs.push_back(trim(text.substr(bar + 1, next - bar - 1)));
      }
      golden.body += text + "\n";
      continue;
    }
    if (text.empty() || text[0] == '#') continue;
    const auto space = text.find(' ');
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trim(text.substr(space + 1));
    const auto equals = text.find('=');
    if (word == "exit") {
      golden.exit_code = std::atoi(rest.c_str());
    } else if (word == "silent") {
      golden.silent = true;
    } else if (word == "cmdline") {
      golden.command_line.push_back(rest);
    } else if (rest == "missing") {
      golden.missing.push_back(word);
    } else if (equals != std::string::npos && trim(text.substr(0, equals)).find(' ') == std::string::npos) {
      const auto value = dumped_form(trim(text.substr(equals + 1)));
      if (value) {
        golden.values.emplace_back(trim(text.substr(0, equals)), *value);
      } else {
        golden.native_only = true;
      }
    } else {
      golden.native_only = true;  // answers, errors, files, hooks of the fake host
    }
  }
  // Every run here is silent: command-line values of an interactive run
  // behave differently there.
  if (!golden.silent && !golden.command_line.empty()) golden.native_only = true;
  return golden;
}

TEST(GoldenScriptsUnderWine, EngineMatchesExpectations) {
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::recursive_directory_iterator(paths().source_dir / "tests/data/interpreter")) {
    const auto ext = entry.path().extension();
    if (ext == ".zxs" || ext == ".golden" || ext == ".script") scripts.push_back(entry.path());
  }
  std::sort(scripts.begin(), scripts.end());
  ASSERT_FALSE(scripts.empty());

  WinePrefix prefix("golden");
  int ran = 0;
  for (const fs::path& path : scripts) {
    Golden golden = read_golden(path);
    if (golden.native_only) continue;
    SCOPED_TRACE(path.string());
    std::string name = path.parent_path().filename().string() + "-" + path.stem().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    Project project("golden-" + name);
    project.write("setup.zxs",
                  "product-code {6A1D2C3B-0000-4C5D-8E9F-00112233AABB}\n"
                  "revision-code {6A1D2C3B-1111-4C5D-8E9F-00112233AABB}\n"
                  "version 1.0.0\n"
                  "title Golden " + name + "\n" +
                      // the sizes the native runner gives component scripts
                      (path.extension() == ".script" ? "component Docs | 2048\ncomponent Tools | 512\n" : "") +
                      "\nscript\n" + golden.body);
    project.write("support/readme.txt", "golden script\r\n");
    // Start-up registers every dialog a script names, shown or not.
    for (const std::string& dialog : golden.dialogs) {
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
    arguments.insert(arguments.end(), golden.command_line.begin(), golden.command_line.end());
    int code = prefix.run(setup / "setup.exe", arguments, {"ZX_TEST_VARIABLES_FILE=" + windows_path(variables)});
    EXPECT_EQ(code, golden.exit_code & 0xFF);
    auto actual = read_variable_dump(variables);
    for (const auto& [variable, value] : golden.values) {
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
