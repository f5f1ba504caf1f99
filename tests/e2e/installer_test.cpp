// "Apply Changes" under wine64 against Wine's Windows Installer: a silent
// setup installs its package, caches its engine and registers the product;
// started again from its media it updates the product; the cached engine,
// started as the program list's "Remove" does, removes it and its cache. A
// package Windows Installer refuses and media that are gone end in the
// statement's result, not in a failed run.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kProduct = "{7B2E3F40-1111-4D5E-8F90-123456789ABC}";
constexpr const char* kRevision = "{7B2E3F40-2222-4D5E-8F90-123456789ABC}";
constexpr const char* kTitle = "Installer Test";

const std::string kScript = std::string("product-code ") + kProduct + "\nrevision-code " + kRevision +
                            "\ntitle " + kTitle + R"(
version 2.5.1
publisher Test Works

script
Set Variable | RESULT |
Write Registry | 2 | 1 | Software\Installer Test | Folder | $TARGETDIR$
If | REMOVE | 0 | TRUE
  Apply Changes | progress | RESULT | FALSE | TRUE
Else
  Apply Changes | progress | $RESULT$ | TRUE | FALSE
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

// What "reg query" prints of key (or of its one value), as the prefix has it.
std::string registry_query(WinePrefix& prefix, const std::string& key, const std::string& value = "") {
  std::string out;
  run_command("ZX_WINE_PREFIX=" + shell_quote(prefix.dir().string()) + " " + shell_quote(paths().wine_run.string()) +
                  " reg query " + shell_quote(key) + (value.empty() ? "" : " /v " + shell_quote(value)) +
                  " 2>/dev/null",
              &out);
  return out;
}

TEST(ApplyChanges, InstallsUpdatesAndRemovesTheProductWithItsEngineCache) {
  Project project("install");
  project.write("setup.zxs", kScript);
  const fs::path setup = project.package();
  WinePrefix prefix("install");
  const fs::path log = paths().work_dir / "install.log";

  SetupRun first = run_setup(prefix, setup / "setup.exe", {"/l=" + windows_path(log)});
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.variables["RESULT"], "COMPLETE");
  EXPECT_EQ(first.variables["MAINTENANCE"], "FALSE");

  // The engine cache: the engine, its files, the recorded properties and the
  // identity of the product.
  const fs::path cache = prefix.dir() / "drive_c" / "ProgramData" / kRevision;
  for (const char* name : {"setup.exe", "setup.msi", "setup.res", "ovu.lib", "setup.par", "instance.dat"})
    EXPECT_TRUE(fs::exists(cache / name)) << name;
  const std::string parameters = read_text(cache / "setup.par");
  EXPECT_NE(parameters.find("\r\nFALSE\r\n"), std::string::npos) << parameters;
  EXPECT_NE(parameters.find("MSINTEMP\r\nC:\\"), std::string::npos) << parameters;
  EXPECT_EQ(read_text(cache / "instance.dat"), std::string(kProduct) + "\r\n" + kRevision + "\r\n" + kTitle + "\r\n");

  // Registered for maintenance and removal.
  const std::string entry =
      registry_query(prefix, std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTitle);
  EXPECT_NE(entry.find(std::string("\"C:\\ProgramData\\") + kRevision + "\\setup.exe\" REMOVE=TRUE MODIFY=FALSE"),
            std::string::npos)
      << entry;
  EXPECT_NE(entry.find("DisplayVersion    REG_SZ    2.5.1"), std::string::npos) << entry;
  EXPECT_NE(entry.find("VersionMinor    REG_DWORD    0x5"), std::string::npos) << entry;
  const std::string ident =
      registry_query(prefix, std::string("HKLM\\Software\\Brundavel\\Zantorix\\Ident.Cache\\") + kProduct);
  EXPECT_NE(ident.find(std::string("C:\\ProgramData\\") + kRevision + "\\"), std::string::npos) << ident;

  // The trace log carries the header of the installation with the recorded
  // properties.
  const std::string raw = read_text(log);
  std::string header;
  for (char c : std::string("*** Properties ***")) header += std::string{c, '\0'};
  EXPECT_NE(raw.find(header), std::string::npos);

  // From the media again: maintenance, which updates the installed product.
  SetupRun update = run_setup(prefix, setup / "setup.exe", {});
  EXPECT_EQ(update.code, 0);
  EXPECT_EQ(update.variables["MAINTENANCE"], "TRUE");
  EXPECT_EQ(update.variables["RESULT"], "COMPLETE");

  // "Remove" from the program list: the cached engine removes the product,
  // its registration and its own cache.
  SetupRun removal = run_setup(prefix, cache / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"});
  EXPECT_EQ(removal.code, 0);
  EXPECT_EQ(removal.variables["RESULT"], "COMPLETE");
  EXPECT_EQ(registry_query(prefix, std::string("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                                       kTitle)
                .find("REG_SZ"),
            std::string::npos);
  EXPECT_EQ(registry_query(prefix, std::string("HKLM\\Software\\Brundavel\\Zantorix\\Ident.Cache\\") + kProduct)
                .find("REG_SZ"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(cache / "setup.exe"));
  // The removing engine ran from inside the cache: its folder moved aside and
  // goes at the next restart.
  const fs::path retired = prefix.dir() / "drive_c" / "ProgramData" / "~0";
  EXPECT_TRUE(fs::exists(retired / "setup.exe"));
  const std::string pending = registry_query(prefix, "HKLM\\System\\CurrentControlSet\\Control\\Session Manager",
                                             "PendingFileRenameOperations");
  EXPECT_NE(pending.find("ProgramData\\~0\\setup.exe"), std::string::npos) << pending;
}

TEST(ApplyChanges, ARefusedPackageAndMissingMediaEndInTheResultVariable) {
  Project project("refused");
  project.write("setup.zxs", kScript);
  const fs::path setup = project.package();
  WinePrefix prefix("refused");

  // A package Windows Installer cannot open: ERROR with the system's text,
  // nothing cached, the run itself goes on to its end.
  const fs::path broken = paths().work_dir / "broken";
  fs::remove_all(broken);
  fs::copy(setup, broken, fs::copy_options::recursive);
  { std::ofstream(broken / "setup.msi", std::ios::binary | std::ios::trunc) << "not a package"; }
  SetupRun refused = run_setup(prefix, broken / "setup.exe", {});
  EXPECT_EQ(refused.code, 0);
  EXPECT_EQ(refused.variables["RESULT"], "ERROR");
  EXPECT_FALSE(refused.variables["LASTERROR"].empty());
  EXPECT_FALSE(fs::exists(prefix.dir() / "drive_c" / "ProgramData" / kRevision / "setup.exe"));

  // Installed, then started from media whose marker is gone: a silent run
  // cannot ask for the sources and reports CANCEL.
  ASSERT_EQ(run_setup(prefix, setup / "setup.exe", {}).variables["RESULT"], "COMPLETE");
  fs::remove(setup / "data" / kProduct);
  SetupRun missing = run_setup(prefix, setup / "setup.exe", {});
  EXPECT_EQ(missing.variables["MAINTENANCE"], "TRUE");
  EXPECT_EQ(missing.variables["RESULT"], "CANCEL");
  EXPECT_EQ(missing.variables["LASTERROR"], "Original setup sources required to complete operation, sources not found");
}

}  // namespace
}  // namespace zx::e2e

namespace zx::e2e {
namespace {

// The pins of a shortcut around each installer action: the pin back end
// under Wine keeps the requests it cannot carry out, in order, in the file
// named by ZX_PIN_RECORD. The installation pins; the maintenance run takes
// the pins it finds in the engine cache away before the action and pins
// again after it; the removal only takes them away.
TEST(ApplyChanges, UnpinsBeforeAndPinsAfterEachInstallerAction) {
  Project project("pins");
  project.write("setup.zxs", std::string("product-code ") + kProduct + "\nrevision-code " + kRevision + "\ntitle " +
                                 kTitle + R"(
version 2.5.1
publisher Test Works

script
Set Variable | RESULT |
Create Shortcut | C:\windows\notepad.exe | Pinned Pad | C:\Menu | Notes | | | | TRUE | `0|X7`
If | REMOVE | 0 | TRUE
  Apply Changes | progress | RESULT | FALSE | TRUE
Else
  Apply Changes | progress | $RESULT$ | TRUE | FALSE
End
)");
  const fs::path setup = project.package();
  WinePrefix prefix("pins");
  const fs::path record = paths().work_dir / "pins.txt";
  fs::remove(record);
  const std::string environment = "ZX_PIN_RECORD=" + windows_path(record);
  const auto run = [&](const fs::path& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/s");
    return prefix.run(program, arguments, {environment});
  };
  const fs::path cache = prefix.dir() / "drive_c" / "ProgramData" / kRevision;

  EXPECT_EQ(run(setup / "setup.exe", {}), 0);
  const std::string line = "X7 C:\\Menu\\Pinned Pad.lnk -> C:\\windows\\notepad.exe\r\n";
  EXPECT_EQ(read_text(record), "pin " + line);
  EXPECT_EQ(read_text(cache / "setup.lnk"), "C:\\Menu\\Pinned Pad.lnk|X7|C:\\windows\\notepad.exe\r\n");

  EXPECT_EQ(run(setup / "setup.exe", {}), 0);
  EXPECT_EQ(read_text(record), "pin " + line + "unpin " + line + "pin " + line);

  EXPECT_EQ(run(cache / "setup.exe", {"REMOVE=TRUE", "MODIFY=FALSE"}), 0);
  EXPECT_EQ(read_text(record), "pin " + line + "unpin " + line + "pin " + line + "unpin " + line);
}

}  // namespace
}  // namespace zx::e2e
