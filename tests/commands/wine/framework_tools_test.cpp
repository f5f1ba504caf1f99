// The Framework tool statements on the real system, with stand-in tools of
// our own at the Framework's paths that note how they were started.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "commands/assembly_commands.h"
#include "family_run.h"
#include "interpreter/machine/system_machine.h"

namespace zx::commands {
namespace {

std::string note(const std::string& version, const std::string& program, const char* name) {
  char value[2048] = "";
  DWORD size = sizeof value;
  const std::string key = "Software\\ZxTest\\Tools\\" + version + "\\" + program;
  if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

void set_exit_code(const char* version, DWORD code) {
  RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\ZxTest\\Tools", version, REG_DWORD, &code, sizeof code);
}

// The parameters of a noted command line: what follows the program.
std::string parameters(const std::string& line) {
  // A quoted program ends just after its closing quote, otherwise at the first blank; end + 1 then
  // skips the separating blank. E.g. "\"C:\\x y\\ngen.exe\" uninstall z" gives "uninstall z", and
  // an unquoted line with no blank gives "".
  std::size_t end = line.front() == '"' ? line.find('"', 1) + 1 : line.find(' ');
  return end >= line.size() ? std::string() : line.substr(end + 1);
}

class FrameworkTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string windows = interpreter::system_machine().assembly_tools().windows_folder();
    for (const char* version : {"v2.0.50727", "v1.1.4322"}) {
      const std::string folder = windows + "Microsoft.NET\\Framework\\" + version + "\\";
      CreateDirectoryA((windows + "Microsoft.NET").c_str(), nullptr);
      CreateDirectoryA((windows + "Microsoft.NET\\Framework").c_str(), nullptr);
      CreateDirectoryA(folder.c_str(), nullptr);
      for (const char* tool : {"ngen.exe", "regasm.exe"})
        ASSERT_TRUE(CopyFileA(ZX_FRAMEWORK_TOOL, (folder + tool).c_str(), FALSE)) << folder << tool;
    }
    // Clears notes and exit codes left from earlier cases, so every tool starts out exiting 0.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ZxTest");
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    // The app folder name has blanks, so the tools' arguments must arrive quoted.
    app_ = std::string(temp) + "zx my app";
    CreateDirectoryA(app_.c_str(), nullptr);
  }

  void run(const std::vector<testing::Statement>& statements) {
    testing::FamilyRun family(register_assembly_commands);
    family.real_machine = &interpreter::system_machine();
    family.run(statements);
    // Non-fatal: a statement error is reported, but the case goes on to check the notes.
    EXPECT_TRUE(family.host.errors.empty());
  }

  std::string app_;
};

TEST_F(FrameworkTools, TheOlderToolRunsOnlyWhenTheNewerOneFails) {
  // The newer tool exits with 3, and the expectations below require the older tool to have run as
  // well.
  set_exit_code("v2.0.50727", 3);
  run({{"Generate Native Images", {app_ + "\\Lib.dll|FALSE"}}});
  EXPECT_EQ(parameters(note("v2.0.50727", "ngen.exe", "CommandLine")), "uninstall \"" + app_ + "\\Lib.dll\"");
  EXPECT_EQ(parameters(note("v1.1.4322", "ngen.exe", "CommandLine")), "/delete \"" + app_ + "\\Lib.dll\"");
  std::string folder = note("v2.0.50727", "ngen.exe", "Folder");
  // The working folder may be reported with a trailing backslash, which is trimmed before
  // comparing.
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  EXPECT_EQ(folder, app_);

  // This also removes the exit code set above, so the newer regasm.exe exits 0. The empty note on
  // the last line then shows the older one did not run.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ZxTest");
  run({{"Register Assembly", {app_ + "\\Com.dll|TRUE|TRUE"}}});
  EXPECT_EQ(parameters(note("v2.0.50727", "regasm.exe", "CommandLine")),
            "/tlb /codebase \"" + app_ + "\\Com.dll\" /silent");
  EXPECT_EQ(note("v1.1.4322", "regasm.exe", "CommandLine"), "");
}

}  // namespace
}  // namespace zx::commands

namespace zx::commands {
namespace {

// The cache tool the engine carries, written from this program's own
// resources (the test carries them as the engine does).
TEST(CacheTool, WrittenOutItAddsAndRemovesAssemblies) {
  interpreter::AssemblyTools& tools = interpreter::system_machine().assembly_tools();
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + "zx support dir\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  // Writes mgac.exe and its config into the folder; only the config file's presence is checked
  // directly.
  ASSERT_TRUE(tools.write_cache_tool(folder));
  EXPECT_NE(GetFileAttributesA((folder + "mgac.exe.config").c_str()), INVALID_FILE_ATTRIBUTES);

  const std::string assembly = folder + "My Lib.dll";
  ASSERT_TRUE(CopyFileA(ZX_FRAMEWORK_TOOL, assembly.c_str(), FALSE));
  // Clears the cache's registry tree first, so the "My Lib" key checked below can only come from
  // the install.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zantorix\\AssemblyCache");
  EXPECT_EQ(tools.run_tool(folder + "mgac.exe", "/i \"" + assembly + "\"", folder), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zantorix\\AssemblyCache\\My Lib", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(tools.run_tool(folder + "mgac.exe", "/u \"My Lib,Version=0.0.0.0\"", folder), 0);
  // The second removal finds nothing left and the tool exits 1.
  EXPECT_EQ(tools.run_tool(folder + "mgac.exe", "/u \"My Lib,Version=0.0.0.0\"", folder), 1);
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zantorix\\AssemblyCache\\My Lib", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // A tool that does not exist yields -1 rather than an exit code.
  EXPECT_EQ(tools.run_tool(folder + "missing.exe", "", folder), -1);
}

}  // namespace
}  // namespace zx::commands
