// Recorded files, folders and registry values under wine64 against Wine's
// Windows Installer: a silent setup installs what its statements recorded
// (and nothing of a statement that did not run), the immediate statements see
// the result, and the cached engine's removal takes it all away again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kRevision = "{5C1A0000-2222-4D5E-8F90-123456789ABC}";

const std::string kScript = std::string(R"(product-code {5C1A0000-1111-4D5E-8F90-123456789ABC}
revision-code )") + kRevision + R"(
title Files Test
version 1.0.0
publisher Test Works

script
Set Variable | APPDIR | C:\Files Test
Install Files | C:\Build\app.* | `FALSE|*.pdb` | $APPDIR$ | TRUE | FALSE | TRUE | FALSE | FALSE | FALSE | TRUE | FALSE | FALSE
Write Registry | 2 | 1 | Software\Files Test | Folder | $APPDIR$
Write Registry | 2 | 1 | Software\Files Test | Quote | Say "hi" [now]
If | REMOVE | 0 | NEVER |
  Write Registry | 2 | 1 | Software\Files Test | Skipped | $APPDIR$
End
Create Folder | $APPDIR$\Data
Edit INI File | $APPDIR$\app.ini | General | Folder | $APPDIR$ | TRUE | FALSE
Delete Files | $APPDIR$\app.old | FALSE | TRUE | FALSE
Copy/Move Local Files | $APPDIR$\app.keep | FALSE | $APPDIR$\Backup
If | REMOVE | 0 | TRUE |
  Apply Changes | progress | RESULT | FALSE | TRUE
Else
  Apply Changes | progress | RESULT | TRUE | FALSE
  Read Registry | READBACK | 2 | Software\Files Test | Folder
  Find All Files | $APPDIR$\*.* | TRUE | TRUE | FOUND
End
)";

struct SetupRun {
  int code;
  std::map<std::string, std::string> variables;
};

SetupRun run_setup(WinePrefix& prefix, const fs::path& program, std::vector<std::string> arguments) {
  const fs::path dump = paths().work_dir / "variables.txt";
  fs::remove(dump);
  arguments.insert(arguments.begin(), "/s");
  SetupRun run;
  run.code = prefix.run(program, arguments, {"ZX_TEST_VARIABLES_FILE=" + windows_path(dump)});
  run.variables = read_variable_dump(dump);
  return run;
}

// What "reg query" prints of the setup's key in the 32-bit view, where a
// package of the default platform writes.
std::string setup_key(WinePrefix& prefix) {
  std::string out;
  run_command("ZX_WINE_PREFIX=" + shell_quote(prefix.dir().string()) + " " + shell_quote(paths().wine_run.string()) +
                  " reg query " + shell_quote("HKLM\\Software\\Wow6432Node\\Files Test") + " 2>/dev/null",
              &out);
  return out;
}

TEST(RecordedChanges, InstallWhatTheirStatementsRecordedAndGoWithTheRemoval) {
  Project project("files");
  project.write("setup.zxs", kScript);
  project.write("files/C/Build/app.txt", "hello file\r\n");
  project.write("files/C/Build/app.pdb", "symbols");
  const fs::path setup = project.package();
  WinePrefix prefix("files");
  const fs::path installed = prefix.dir() / "drive_c" / "Files Test";

  // Left by an older version: "Delete Files" takes app.old (a name, not a
  // pattern: Wine's installer deletes no wildcards).
  fs::create_directories(installed);
  std::ofstream(installed / "app.old") << "old";
  std::ofstream(installed / "app.keep") << "keep";

  SetupRun install = run_setup(prefix, setup / "setup.exe", {});
  EXPECT_EQ(install.code, 0);
  EXPECT_EQ(install.variables["RESULT"], "COMPLETE") << install.variables["LASTERROR"];
  EXPECT_EQ(read_text(installed / "app.txt"), "hello file\r\n");
  EXPECT_FALSE(fs::exists(installed / "app.pdb"));
  EXPECT_FALSE(fs::exists(installed / "app.old"));
  EXPECT_TRUE(fs::exists(installed / "app.keep"));
  EXPECT_EQ(read_text(installed / "Backup" / "app.keep"), "keep");
  EXPECT_TRUE(fs::is_directory(installed / "Data"));
  const std::string ini = read_text(installed / "app.ini");
  EXPECT_NE(ini.find("[General]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Folder=C:\\Files Test"), std::string::npos) << ini;
  const std::string values = setup_key(prefix);
  EXPECT_NE(values.find("Folder    REG_SZ    C:\\Files Test"), std::string::npos) << values;
  EXPECT_NE(values.find("Quote    REG_SZ    Say \"hi\" [now]"), std::string::npos) << values;
  EXPECT_EQ(values.find("Skipped"), std::string::npos) << values;
  // The immediate statements see what the installation left.
  EXPECT_EQ(install.variables["READBACK"], "C:\\Files Test");
  EXPECT_EQ(install.variables["FOUND"],
            "\"C:\\Files Test\\Backup\\app.keep\"|\"C:\\Files Test\\Backup\"|\"C:\\Files Test\\Data\"|\"C:\\Files Test\\app.ini\"|\"C:\\Files Test\\app.keep\"|"
            "\"C:\\Files Test\\app.txt\"");

  const fs::path cache = prefix.dir() / "drive_c" / "ProgramData" / kRevision;
  SetupRun removal = run_setup(prefix, cache / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"});
  EXPECT_EQ(removal.code, 0);
  EXPECT_EQ(removal.variables["RESULT"], "COMPLETE") << removal.variables["LASTERROR"];
  EXPECT_FALSE(fs::exists(installed / "app.txt"));
  EXPECT_FALSE(fs::exists(installed / "Data"));
  if (fs::exists(installed / "app.ini")) EXPECT_EQ(read_text(installed / "app.ini").find("Folder="), std::string::npos);
  EXPECT_EQ(setup_key(prefix).find("REG_SZ"), std::string::npos);
}

}  // namespace
}  // namespace zx::e2e
