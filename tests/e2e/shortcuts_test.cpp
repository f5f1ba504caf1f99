// Recorded shortcuts and file types under wine64 against Wine's Windows
// Installer: a silent setup creates the shortcut file and the file type's
// keys from the values its statements handed over, and the cached engine's
// removal takes them away again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kRevision = "{5C1A0000-4444-4D5E-8F90-123456789ABC}";

const std::string kScript = std::string(R"(product-code {5C1A0000-3333-4D5E-8F90-123456789ABC}
revision-code )") + kRevision + R"(
title Shortcuts Test
version 1.0.0
publisher Test Works

script
Set Variable | APPDIR | C:\windows
Set Variable | MENU | C:\Rows Menu
Create Shortcut | $APPDIR$\notepad.exe | Rows Pad | $MENU$ | Opens notes | /n | $APPDIR$ | | TRUE | `0|`
Create File Type | Rows.Doc | $APPDIR$\notepad.exe | Rows document | $APPDIR$\notepad.exe | 0 | .rowsdoc | `open="$APPDIR$\notepad.exe" "%1"`
If | REMOVE | 0 | TRUE |
  Apply Changes | progress | RESULT | FALSE | TRUE
Else
  Apply Changes | progress | RESULT | TRUE | FALSE
End
)";

int run_setup(WinePrefix& prefix, const fs::path& program, std::vector<std::string> arguments,
              std::map<std::string, std::string>& variables) {
  const fs::path dump = paths().work_dir / "variables.txt";
  fs::remove(dump);
  arguments.insert(arguments.begin(), "/s");
  const int code = prefix.run(program, arguments, {"ZX_TEST_VARIABLES_FILE=" + windows_path(dump)});
  variables = read_variable_dump(dump);
  return code;
}

// What "reg query" prints of a key of the classes root in the 32-bit view,
// where a package of the default platform writes.
std::string classes_key(WinePrefix& prefix, const std::string& key) {
  std::string out;
  run_command("ZX_WINE_PREFIX=" + shell_quote(prefix.dir().string()) + " " + shell_quote(paths().wine_run.string()) +
                  " reg query " + shell_quote("HKCR\\" + key) + " /reg:32 2>/dev/null",
              &out);
  return out;
}

TEST(RecordedShortcutsAndFileTypes, ExistAfterInstallationAndGoWithTheRemoval) {
  Project project("shortcuts");
  project.write("setup.zxs", kScript);
  const fs::path setup = project.package();
  WinePrefix prefix("shortcuts");
  const fs::path link = prefix.dir() / "drive_c" / "Rows Menu" / "Rows Pad.lnk";

  std::map<std::string, std::string> variables;
  EXPECT_EQ(run_setup(prefix, setup / "setup.exe", {}, variables), 0);
  EXPECT_EQ(variables["RESULT"], "COMPLETE") << variables["LASTERROR"];
  EXPECT_TRUE(fs::exists(link));
  // The shell link names its target, arguments and description (UTF-16 in
  // the file).
  std::string narrow;
  for (char c : read_text(link))
    if (c != '\0') narrow += c;
  EXPECT_NE(narrow.find("notepad.exe"), std::string::npos);
  EXPECT_NE(narrow.find("/n"), std::string::npos);
  EXPECT_NE(narrow.find("Opens notes"), std::string::npos);
  const std::string extension = classes_key(prefix, ".rowsdoc");
  EXPECT_NE(extension.find("REG_SZ    Rows.Doc"), std::string::npos) << extension;
  const std::string command = classes_key(prefix, "Rows.Doc\\shell\\open\\command");
  EXPECT_NE(command.find("REG_SZ    \"C:\\windows\\notepad.exe\" \"%1\""), std::string::npos) << command;
  const std::string type = classes_key(prefix, "Rows.Doc");
  EXPECT_NE(type.find("REG_SZ    Rows document"), std::string::npos) << type;

  const fs::path cache = prefix.dir() / "drive_c" / "ProgramData" / kRevision;
  EXPECT_EQ(run_setup(prefix, cache / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"}, variables), 0);
  EXPECT_EQ(variables["RESULT"], "COMPLETE") << variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(link));
  EXPECT_EQ(classes_key(prefix, ".rowsdoc").find("REG_SZ"), std::string::npos);
  EXPECT_EQ(classes_key(prefix, "Rows.Doc\\shell\\open\\command").find("REG_SZ"), std::string::npos);
}

}  // namespace
}  // namespace zx::e2e
