// Setup modes under wine64 with Windows Installer state in the test prefix:
// first installation, maintenance from the media and from the engine cache
// (with the data file brought up to date at the end), upgrade, the cache moved
// by OVERRIDECACHE, the end-of-run tidying of a web build's cache, and the
// support directories of setups that run side by side.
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
//   47  the script ran to its end (web build, held setups)
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kProduct = "{6A1D2E3F-1111-4C5D-9E8F-0123456789AB}";
constexpr const char* kRevision = "{6A1D2E3F-2222-4C5D-9E8F-0123456789AB}";
constexpr const char* kNewRevision = "{6A1D2E3F-3333-4C5D-9E8F-0123456789AB}";

std::string script(const std::string& revision) {
  return std::string("product-code ") + kProduct + "\nrevision-code " + revision +
         "\ntitle Modes Test\nversion 1.0.0\n\nscript\n" + R"(Set Variable | CODE | 40
Set Variable | SIZE$KEZU$KEZU$TRUE | large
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
  // The end of the run brought the data file's variables up to date: the one
  // it restored and the one the script marked persistent, in that order.
  const std::string saved = read_text(cache / "setup.dat");
  EXPECT_NE(saved.find("\r\nCOLOR\r\nblue\r\nSIZE\r\nlarge\r\nKEZU64WOW\r\n"), std::string::npos) << saved;

  const fs::path newer = package_setup("modes-newer", kNewRevision);
  EXPECT_EQ(prefix.run(setup_exe(newer), {"/s"}), 43);
}

TEST(SetupModes, OverrideOnTheCommandLineMovesTheCacheAndResistsTheScript) {
  const fs::path setup = package_setup("override", kRevision);
  WinePrefix prefix("override");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "OVERRIDECACHE=C:\\moved"}), 45);
}

// A web build that does not keep its sources: the end of every run leaves
// only the OFFLINE media in the cache folder.
fs::path package_web_setup() {
  Project project("web");
  project.write("setup.zxs", std::string("product-code ") + kProduct + "\nrevision-code " + kRevision +
                                 "\ntitle Modes Web\nversion 1.0.0\nmedia-mode 2\n"
                                 "compiler-variable CACHESOURCES | FALSE\n\nscript\n"
                                 "Terminate with Exit Code | 47\n");
  return project.package();
}

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(SetupModes, WebBuildKeepsOnlyOfflineMediaAndAnEmptyRevisionLeavesTheCacheRootAlone) {
  const fs::path setup = package_web_setup();
  WinePrefix prefix("web");
  const fs::path root = prefix.dir() / "drive_c" / "ProgramData";
  const fs::path cache = root / kRevision;
  write_file(cache / "OFFLINE" / "media.7z", "offline");
  write_file(cache / "Web1" / "sources.7z", "downloaded");
  write_file(root / "Unrelated" / "keep.txt", "keep");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s"}), 47);
  EXPECT_TRUE(fs::exists(cache / "OFFLINE" / "media.7z"));
  EXPECT_FALSE(fs::exists(cache / "Web1"));
  EXPECT_TRUE(fs::exists(root / "Unrelated" / "keep.txt"));

  // An identity file without a revision code names no cache folder: the
  // cache root itself would be the folder, and nothing in it may go.
  const fs::path instance = paths().work_dir / "web-instance";
  fs::remove_all(instance);
  fs::copy(setup, instance, fs::copy_options::recursive);
  write_file(instance / "instance.dat", std::string(kProduct) + "\r\n\r\nModes Web\r\n");
  write_file(cache / "Web1" / "sources.7z", "downloaded");
  EXPECT_EQ(prefix.run(setup_exe(instance), {"/s"}), 47);
  EXPECT_TRUE(fs::exists(root / "Unrelated" / "keep.txt"));
  EXPECT_TRUE(fs::exists(cache / "Web1" / "sources.7z"));
  EXPECT_TRUE(fs::exists(cache / "OFFLINE" / "media.7z"));
}

TEST(SetupModes, SetupsStartedTogetherTakeTheirOwnSupportDirectories) {
  // Each setup says it is ready once it runs its script (its support
  // directory is made by then), and holds until the test lets it go.
  Project project("held");
  project.write("setup.zxs", std::string("product-code ") + kProduct + "\nrevision-code " + kRevision +
                                 "\ntitle Modes Held\nversion 1.0.0\n\nscript\n" + R"(Save Feature Selections | $READY$
Label | HOLD
Does File/Folder Exist | GO | $GOFILE$ | TRUE
If | GO | 0 | FALSE
  GoTo Label | HOLD
End
Terminate with Exit Code | 47
)");
  const fs::path setup = project.package();
  WinePrefix prefix("held");
  const fs::path signals = paths().work_dir / "held-signals";
  fs::remove_all(signals);
  fs::create_directories(signals);
  const fs::path go = signals / "go";

  constexpr int kSetups = 2;
  std::atomic<int> codes[kSetups] = {-1, -1};
  std::vector<std::thread> runs;
  for (int k = 0; k < kSetups; ++k) {
    const std::string n = std::to_string(k);
    runs.emplace_back([&, k, n] {
      codes[k] = prefix.run(setup_exe(setup),
                            {"/s", "/l=" + windows_path(signals / ("log" + n)),
                             "READY=" + windows_path(signals / ("ready" + n)), "GOFILE=" + windows_path(go)},
                            {"ZX_TEST_VARIABLES_FILE=" + windows_path(signals / ("variables" + n))});
    });
  }
  // Until both hold, or one has ended without getting there.
  bool all_ready = false;
  bool one_ended = false;
  for (int wait = 0; wait < 600 && !all_ready && !one_ended; ++wait) {
    all_ready = fs::exists(signals / "ready0") && fs::exists(signals / "ready1");
    one_ended = codes[0] != -1 || codes[1] != -1;
    if (!all_ready && !one_ended) usleep(100 * 1000);
  }
  // Both hold now: two support directories side by side.
  int support_directories = 0;
  for (const auto& entry : fs::directory_iterator(prefix.temp_folder()))
    support_directories += entry.is_directory() && entry.path().filename().string().starts_with("ovu") ? 1 : 0;
  write_file(go, "go");
  for (std::thread& run : runs) run.join();

  auto trace = [&](int k) {
    std::string text;
    if (fs::exists(signals / ("log" + std::to_string(k))))
      for (const std::string& line : read_trace_log(signals / ("log" + std::to_string(k)))) text += line + "\n";
    return text;
  };
  ASSERT_TRUE(all_ready) << "the setups did not reach their scripts; exit codes " << codes[0] << " and " << codes[1]
                         << "\nfirst log:\n" << trace(0) << "second log:\n" << trace(1);
  EXPECT_EQ(support_directories, kSetups);
  std::string support[kSetups];
  for (int k = 0; k < kSetups; ++k) {
    EXPECT_EQ(codes[k], 47);
    const std::string dump = read_text(signals / ("variables" + std::to_string(k)));
    const auto at = dump.find("SUPPORTDIR\r\n");
    ASSERT_NE(at, std::string::npos) << dump;
    const auto value = at + std::string_view("SUPPORTDIR\r\n").size();
    support[k] = dump.substr(value, dump.find("\r\n", value) - value);
  }
  EXPECT_NE(support[0], support[1]);
  EXPECT_FALSE(support[0].empty());
}

}  // namespace
}  // namespace zx::e2e
