// Setup modes under wine64 with Windows Installer state in the test prefix:
// first installation, maintenance from the media and from the engine cache,
// upgrade, and the cache moved by OVERRIDECACHE.
//
// Convention: the script reports what it saw through its exit code (exit
// codes stay below 256, as Wine folds them to 8 bits):
//   40  first installation (MAINTENANCE and NEEDSUPGRADE "FALSE")
//   41  MAINTENANCE "TRUE" and NEWINSTANCE "TRUE" (started from the media)
//   42  MAINTENANCE "TRUE" and NEWINSTANCE "FALSE" (started from the cache)
//   44  as 42, and the saved variable was restored
//   46  as 44, and the saved component selection was restored too
//   43  NEEDSUPGRADE "TRUE"
//   45  OVERRIDECACHE from the command line moved ENGINECACHE and kept its
//       value against the script
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kProduct = "{6A1D2E3F-1111-4C5D-9E8F-0123456789AB}";
constexpr const char* kRevision = "{6A1D2E3F-2222-4C5D-9E8F-0123456789AB}";
constexpr const char* kNewRevision = "{6A1D2E3F-3333-4C5D-9E8F-0123456789AB}";

std::string script(const std::string& revision) {
  return std::string("product-code ") + kProduct + "\nrevision-code " + revision +
         "\ntitle Modes Test\nversion 1.0.0\n\nscript\n" + R"(Set Variable | CODE | 40
# Never runs: declares the variable the saved data restores.
If | CODE | 0 | NEVER
  Set Variable | COLOR | none
End
Get Component State | Docs | DOCS
If | MAINTENANCE | 0 | TRUE
  Set Variable | CODE | 41
  If | NEWINSTANCE | 0 | FALSE
    Set Variable | CODE | 42
    If | COLOR | 0 | blue
      Set Variable | CODE | 44
      If | DOCS | 0 | TRUE
        Set Variable | CODE | 46
      End
    End
  End
End
If | NEEDSUPGRADE | 0 | TRUE
  Set Variable | CODE | 43
End
If | OVERRIDECACHE | 0 | C:\moved\
  Set Variable | OVERRIDECACHE | C:\other\
  If | ENGINECACHE | 0 | C:\moved\)" + revision + R"(\
    If | OVERRIDECACHE | 0 | C:\moved\
      Set Variable | CODE | 45
    End
  End
End
Terminate with Exit Code | $CODE$
)";
}

fs::path package_setup(const std::string& name, const std::string& revision) {
  Project project(name);
  project.write("setup.zxs", script(revision));
  return project.package();
}

// A product with this product code and the package code kRevision, as the
// installed build.
fs::path installed_build_package() {
  fs::path dir = paths().work_dir / "installed-build";
  fs::create_directories(dir);
  std::ofstream(dir / "product.wxs") << R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id=")" << kProduct << R"(" Name="Modes Test" Language="1033" Version="1.0.0" Manufacturer="Tests">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="Main" Guid="{6A1D2E3F-4444-4C5D-9E8F-0123456789AB}"><CreateFolder/></Component>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
)";
  std::string out;
  EXPECT_EQ(run_command("wixl -a x64 -o " + shell_quote((dir / "product.msi").string()) + " " +
                            shell_quote((dir / "product.wxs").string()),
                        &out),
            0)
      << out;
  // wixl makes up its own package code; the installed build's must be kRevision.
  EXPECT_EQ(run_command("msibuild " + shell_quote((dir / "product.msi").string()) + " -s 'Modes Test' Tests 'x64;1033' " +
                            shell_quote(kRevision),
                        &out),
            0)
      << out;
  return dir / "product.msi";
}

fs::path setup_exe(const fs::path& setup_dir) { return setup_dir / "setup.exe"; }

// The cache data file of a run that chose the component Docs and kept COLOR.
const char* const kSavedRun =
    "KEZU-PREDEF-COMPONENT\r\nDocs\r\n$\r\nTRUE\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n"
    "KEZU-PREDEF-COMPONENT\r\n0\r\nDocs\r\n1000\r\n$\r\n"
    "C:\\Saved\\\r\nTRUE\r\nModes Test\r\n\r\n"
    "COLOR\r\nblue\r\nKEZU64WOW\r\nWin32\r\nOVERRIDECACHE\r\n\r\n";

TEST(SetupModes, InstalledProductGivesMaintenanceFromMediaAndCacheAndUpgradeForAnotherBuild) {
  const fs::path setup = package_setup("modes", kRevision);
  WinePrefix prefix("modes");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s"}), 40) << "nothing installed yet";

  ASSERT_EQ(prefix.run("C:\\windows\\system32\\msiexec.exe", {"/i", windows_path(installed_build_package()), "/qn"}),
            0);
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s"}), 41);

  // The engine cache of the installed build: the setup with its identity
  // file and the data saved by the installing run.
  const fs::path cache = prefix.dir() / "drive_c" / "ProgramData" / kRevision;
  fs::create_directories(cache);
  for (const auto& entry : fs::directory_iterator(setup))
    fs::copy(entry.path(), cache / entry.path().filename(),
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  std::ofstream(cache / "instance.dat", std::ios::binary)
      << kProduct << "\r\n" << kRevision << "\r\nModes Test\r\n";
  std::ofstream(cache / "setup.dat", std::ios::binary) << kSavedRun;
  EXPECT_EQ(prefix.run(setup_exe(cache), {"/s"}), 46);

  const fs::path newer = package_setup("modes-newer", kNewRevision);
  EXPECT_EQ(prefix.run(setup_exe(newer), {"/s"}), 43);
}

TEST(SetupModes, OverrideOnTheCommandLineMovesTheCacheAndResistsTheScript) {
  const fs::path setup = package_setup("override", kRevision);
  WinePrefix prefix("override");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "OVERRIDECACHE=C:\\moved"}), 45);
}

}  // namespace
}  // namespace zx::e2e
