// System information, a program run and a plug-in call in the packaged
// engine under wine64: a silent setup asks about the machine, runs the test
// helper program and calls the test plug-in shipped in its support files;
// the engine's end-of-run dump shows what the script saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "harness.h"

namespace zx::e2e {
namespace {

std::string value_of(const std::map<std::string, std::string>& values, const std::string& name) {
  auto found = values.find(name);
  return found == values.end() ? "<missing>" : found->second;
}

fs::path built_file(const char* variable) {
  const char* path = std::getenv(variable);
  return path ? fs::path(path) : fs::path();
}

TEST(SystemUnderWine, MachineQueriesProgramRunsAndPlugin) {
  const fs::path plugin = built_file("ZX_TEST_PLUGIN");
  const fs::path program = built_file("ZX_TEST_PROGRAM");
  ASSERT_TRUE(fs::exists(plugin)) << "ZX_TEST_PLUGIN: " << plugin;
  ASSERT_TRUE(fs::exists(program)) << "ZX_TEST_PROGRAM: " << program;
  const std::string helper = windows_path(program);

  Project project("system");
  project.write("setup.zxs",
                "product-code {6A1D2C3B-5555-4C5D-8E9F-00112233AABB}\n"
                "revision-code {6A1D2C3B-6666-4C5D-8E9F-00112233AABB}\n"
                "title System Test\nversion 1.0.0\nplugin Append Variable\n\nscript\n"
                "Get OS or SP Level | OSNAME | TRUE\n"
                "Get OS or SP Level | SPLEVEL | FALSE\n"
                "Get System Settings | ISADMIN | 0\n"
                "Get System Settings | IN_VMWARE | 70\n"
                "Get Folder Location | PROGRAMFILESDIR | 20 | FALSE\n"
                "Set Variable | TARGETDIR | $PROGRAMFILESDIR$Brundavel\\Test\n"
                "Check Disk Space | FREE | $TARGETDIR$ | TRUE\n"
                "Get File Version | " + helper + " | VERSION\n"
                "Run Program | " + helper + " | TRUE | exit 7 | TRUE | SEVEN\n"
                "Run Program | " + helper + " | TRUE | sleep 100 0 | FALSE | NOWAIT\n"
                "Run Program | " + helper + ".missing | TRUE | | TRUE | MISSING\n"
                "Append Variable | append PLUGGED yes | Tester\\test_plugin.dll\n"
                "Set Variable | AFTER_PLUGIN | $PLUGGED$\n");
  std::ifstream library(plugin, std::ios::binary);
  project.write("support/test_plugin.dll",
                std::string(std::istreambuf_iterator<char>(library), std::istreambuf_iterator<char>()));
  const fs::path setup = project.package() / "setup.exe";

  const fs::path variables = paths().work_dir / "system.vars";
  fs::remove(variables);
  WinePrefix prefix("system");
  EXPECT_EQ(prefix.run(setup, {"/s"}, {"ZX_TEST_VARIABLES_FILE=" + windows_path(variables)}), 0);
  const auto values = read_variable_dump(variables);

  const std::pair<const char*, const char*> expected[] = {
      {"OSNAME", "SEVEN"},
      {"SPLEVEL", "1"},
      {"ISADMIN", "TRUE"},
      {"IN_VMWARE", "FALSE"},  // the back-door probe faults under Wine and is caught
      {"PROGRAMFILESDIR", "C:\\Program Files\\"},
      {"TARGETDIR", "C:\\Program Files\\Brundavel\\Test"},
      {"VERSION", "1.2.3.4"},
      {"SEVEN", "7"},
      {"NOWAIT", "259"},
      {"MISSING", "-1"},
      {"PLUGGED", "yes"},
      {"AFTER_PLUGIN", "yes"},
      {"ABORTEDONERROR", "FALSE"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(value_of(values, name), value) << name;
  EXPECT_NE(value_of(values, "FREE"), "0");
}

// A plug-in statement whose library is not in the support files shows its box
// even in a silent run; once it is answered the script goes on without the
// plug-in's changes.
TEST(SystemUnderWine, MissingPluginLibraryShowsItsBox) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Project project("system-missing-plugin");
  project.write("setup.zxs",
                "product-code {6A1D2C3B-5555-4C5D-8E9F-00112233AACC}\n"
                "revision-code {6A1D2C3B-6666-4C5D-8E9F-00112233AACC}\n"
                "title Plugin Test\nversion 1.0.0\nplugin Append Variable\n\nscript\n"
                "Append Variable | append PLUGGED yes | Tester\\absent.dll\n"
                "Set Variable | AFTER | yes\n");
  project.write("support/readme.txt", "no plug-in here\r\n");
  const fs::path setup = project.package() / "setup.exe";
  const fs::path variables = paths().work_dir / "system-missing.vars";
  fs::remove(variables);
  WinePrefix prefix("system-missing-plugin");
  setenv("ZX_TEST_VARIABLES_FILE", windows_path(variables).c_str(), 1);
  bool box_seen = false;
  EXPECT_EQ(prefix.run_answering_window(setup, {"/s"}, "Plugin Test - Zantorix Wizard", box_seen), 0);
  unsetenv("ZX_TEST_VARIABLES_FILE");
  EXPECT_TRUE(box_seen);
  const auto values = read_variable_dump(variables);
  EXPECT_EQ(value_of(values, "AFTER"), "yes");
  EXPECT_EQ(value_of(values, "PLUGGED"), "<missing>");
}

}  // namespace
}  // namespace zx::e2e
