// "Register Library" on the real system: libraries of our own that note
// their registration in the registry, a type library made for the test, and
// a server executable, all in a folder whose name has a blank.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "commands/library_commands.h"
#include "family_run.h"
#include "interpreter/machine/system_machine.h"

namespace zx::commands {
namespace {

using interpreter::LibraryMethod;

// Returns an empty string when the key or value is missing, so "" means never written.
std::string read_user_value(const char* key, const char* name) {
  char value[1024] = "";
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return {};
  return value;
}

class LibraryRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "zx register test\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    for (const char* file : {ZX_SELF_REGISTERING, ZX_NO_REGISTRATION, ZX_REGISTRATION_SERVER}) {
      const std::string from = file;
      ASSERT_TRUE(CopyFileA(from.c_str(), (folder_ + from.substr(from.find_last_of("\\/") + 1)).c_str(), FALSE))
          << from;
    }
    // Removes notes from earlier runs, so every value read later was written by this case.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ZxTest");
  }

  interpreter::Libraries& libraries() { return interpreter::system_machine().libraries(); }
  std::string folder_;
};

TEST_F(LibraryRegistration, SelfRegisteringDllRunsInItsFolderAndReportsItsEntryPoint) {
  char before[MAX_PATH + 1];
  // The working directory is recorded to check that the statement leaves it unchanged after
  // running the library from its own folder.
  GetCurrentDirectoryA(sizeof before, before);

  testing::FamilyRun run(register_library_commands);
  run.real_machine = &interpreter::system_machine();
  run.run({{"Register Library", {folder_ + "self_registering.dll", "TRUE", "ADDED"}},
           {"Register Library", {folder_ + "self_registering.dll", "FALSE", "REMOVED"}},
           {"Register Library", {folder_ + "no_registration.dll", "TRUE", "NONE"}},
           {"Register Library", {folder_ + "missing.dll", "TRUE", "MISSING"}}});
  EXPECT_TRUE(run.host.errors.empty());
  EXPECT_EQ(run.variables.get("ADDED"), "TRUE");
  EXPECT_EQ(run.variables.get("REMOVED"), "FALSE");  // the entry point ran but failed
  // A library without a registration entry point and a missing file both yield FALSE, without a
  // runtime error.
  EXPECT_EQ(run.variables.get("NONE"), "FALSE");
  EXPECT_EQ(run.variables.get("MISSING"), "FALSE");
  EXPECT_EQ(read_user_value("Software\\ZxTest\\SelfRegistering", "State"), "unregistered");
  std::string seen = read_user_value("Software\\ZxTest\\SelfRegistering", "Folder");
  // A trailing backslash is added, if missing, so the noted folder compares equal to folder_.
  if (!seen.empty() && seen.back() != '\\') seen += '\\';
  EXPECT_EQ(seen, folder_);

  char after[MAX_PATH + 1];
  GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, before);
}

TEST_F(LibraryRegistration, ServerExecutableGetsItsSwitchAfterTheQuotedPath) {
  const std::string server = folder_ + "registration_server.exe";
  ASSERT_TRUE(libraries().register_library(LibraryMethod::server_executable, server, true));
  std::string line;
  // Polls up to 100 times with 50 ms pauses, about five seconds, for the server to write its note.
  for (int i = 0; i < 100 && line.empty(); ++i) {
    Sleep(50);
    line = read_user_value("Software\\ZxTest\\Server", "CommandLine");
  }
  // The path is quoted because it contains blanks, and the switch follows it.
  EXPECT_EQ(line, "\"" + server + "\" /regserver");
  EXPECT_FALSE(libraries().register_library(LibraryMethod::server_executable, folder_ + "missing.exe", false));
}

TEST_F(LibraryRegistration, TypeLibraryIsRegisteredAndRemoved) {
  const std::string path = folder_ + "sample types.tlb";
  const GUID id = {0x5a1e0f3c, 0x2b7d, 0x4c11, {0x9e, 0x41, 0x7a, 0x10, 0x2c, 0x3d, 0x4e, 0x5f}};
  {
    std::wstring wide_path(path.begin(), path.end());
    ICreateTypeLib2* creator = nullptr;
    // Builds a minimal type library file at path with this GUID, version 1.0, a name and LCID 0.
    // The braces release the creator before registration.
    ASSERT_EQ(CreateTypeLib2(SYS_WIN64, wide_path.c_str(), &creator), S_OK);
    creator->SetGuid(id);
    creator->SetVersion(1, 0);
    creator->SetName(const_cast<LPOLESTR>(L"ZxSampleTypes"));
    creator->SetLcid(0);
    ASSERT_EQ(creator->SaveAllChanges(), S_OK);
    creator->Release();
  }
  // The key names the same GUID as id in its string form, with the version set by SetVersion.
  const char* key = "TypeLib\\{5A1E0F3C-2B7D-4C11-9E41-7A102C3D4E5F}\\1.0";
  auto registered = [&] {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
  };
  ASSERT_TRUE(libraries().register_library(LibraryMethod::type_library, path, true));
  EXPECT_TRUE(registered());
  ASSERT_TRUE(libraries().register_library(LibraryMethod::type_library, path, false));
  EXPECT_FALSE(registered());
  // A missing file gives false.
  EXPECT_FALSE(libraries().register_library(LibraryMethod::type_library, folder_ + "missing.tlb", true));
}

}  // namespace
}  // namespace zx::commands
