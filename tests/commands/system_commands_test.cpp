// System information statements on the recording machine: the version,
// setting and folder arithmetic, the result conventions and the errors of
// the script.
#include "commands/system_commands.h"

#include <gtest/gtest.h>

#include "command_run.h"
#include "script/compiled_script.h"

namespace zx::commands {
namespace {

using interpreter::BuiltinGroup;
using interpreter::FileVersion;
using interpreter::OsVersion;
using platform::RegistryRoot;
using testing::CommandRun;
using testing::Statement;

TEST(SystemArithmetic, ServicePackLevel) {
  // The number after Service Pack is read up to the first non-digit, so ", v.3311" is ignored.
  // Text without it gives 0.
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"Service Pack 1", 1}, {"Service Pack 2", 2}, {"Service Pack 10", 10}, {"Service Pack 3, v.3311", 3},
      {"no pack", 0},
  };
  for (const auto& [text, level] : cases) EXPECT_EQ(service_pack_level(text), level) << text;
}

TEST(SystemArithmetic, OsNames) {
  struct Case {
    OsVersion version;
    const char* name;
  };
  // Each version lists the NT flag, major, minor, build, service pack text and server flag. 6.0 is
  // 2008 only for a server with a service pack, 6.2 is unknown, and the two 4.10 non-NT systems
  // are told apart by build alone.
  const Case cases[] = {
      {{true, 4, 0, 1381, "", false}, "NT4"},
      {{true, 5, 0, 2195, "", false}, "2000"},
      {{true, 5, 1, 2600, "Service Pack 3", false}, "XP"},
      {{true, 5, 2, 3790, "", true}, "2003"},
      {{true, 6, 0, 6002, "Service Pack 2", true}, "2008"},
      {{true, 6, 0, 6000, "", true}, "VISTA"},  // a server without a service pack counts as Vista
      {{true, 6, 0, 6002, "Service Pack 2", false}, "VISTA"},
      {{true, 6, 1, 7601, "Service Pack 1", false}, "SEVEN"},
      {{true, 6, 2, 9200, "", false}, "UNKNOWN"},
      {{false, 4, 0, 950, "", false}, "95"},
      {{false, 4, 10, 1998, "", false}, "98"},
      {{false, 4, 10, 0x040A08AE, "", false}, "98SE"},
      {{false, 4, 90, 3000, "", false}, "ME"},
  };
  for (const Case& c : cases) EXPECT_EQ(os_name(c.version), c.name) << c.name;
}

TEST(SystemArithmetic, VersionTexts) {
  // Missing parts count as 0 and an unreadable last part as 0, but an unreadable middle part
  // throws ScriptError.
  EXPECT_EQ(version_from_text("4.5"), (FileVersion{4, 5, 0, 0}));
  EXPECT_EQ(version_from_text("4.5.6001.22158"), (FileVersion{4, 5, 6001, 22158}));
  EXPECT_EQ(version_from_text("7.0.5730.11x"), (FileVersion{7, 0, 5730, 0}));  // a bad last part counts as 0
  EXPECT_EQ(version_from_text(""), (FileVersion{0, 0, 0, 0}));
  EXPECT_THROW(version_from_text("8.x.1"), script::ScriptError);
  EXPECT_EQ(compare_versions({1, 2, 3, 4}, {1, 2, 3, 4}), 0);
  EXPECT_EQ(compare_versions({1, 2, 3, 5}, {1, 2, 3, 4}), 1);
  // The first differing part decides, so 1 against 2 gives -1 whatever follows.
  EXPECT_EQ(compare_versions({1, 65535, 0, 0}, {2, 0, 0, 0}), -1);  // unsigned, first part first
  EXPECT_EQ(version_text({65535, 0, 12, 7}), "65535.0.12.7");
  // The $ signs are stripped only when the name both starts and ends with one.
  EXPECT_EQ(result_name("$SIZE$"), "SIZE");
  EXPECT_EQ(result_name("SIZE"), "SIZE");
  EXPECT_EQ(result_name("$SIZE"), "$SIZE");
}

TEST(SystemSettings, AnswersFromTheMachine) {
  interpreter::testing::RecordingMachine machine;
  auto& system = machine.recorded_system_info();
  auto setting = [&](int n) { return system_setting(machine, n); };

  // Memory: 2 MB below the nominal size still passes.
  system.memory = 1022ull << 20;
  // Selector 6 passes at exactly 1022 MiB and fails one byte below, while selector 5 still passes
  // there.
  EXPECT_EQ(setting(6), "TRUE");
  system.memory = (1022ull << 20) - 1;
  EXPECT_EQ(setting(6), "FALSE");
  EXPECT_EQ(setting(5), "TRUE");

  // Screens in either orientation; no screen at all.
  system.screen = interpreter::DisplayInfo{768, 1024, 16, 120};
  EXPECT_EQ(setting(9), "TRUE");
  EXPECT_EQ(setting(10), "FALSE");
  EXPECT_EQ(setting(14), "TRUE");
  EXPECT_EQ(setting(15), "FALSE");
  EXPECT_EQ(setting(64), "120");
  system.screen.reset();
  EXPECT_EQ(setting(8), "FALSE");
  EXPECT_EQ(setting(64), "-1");

  // 64-bit Windows 7 SP1 workstation, running as a 32-bit process.
  system.is_wow64 = true;
  // Selectors 81 and -1 have no answer and return empty text.
  const std::pair<int, const char*> seven[] = {{17, "FALSE"}, {18, "TRUE"}, {21, "TRUE"}, {26, "TRUE"}, {27, "TRUE"},
                                              {28, "FALSE"}, {65, "TRUE"}, {68, "FALSE"}, {69, "TRUE"}, {75, "AMD64"},
                                              {76, "FALSE"}, {79, "TRUE"}, {74, "TRUE"}, {81, ""}, {-1, ""}};
  for (const auto& [n, answer] : seven) EXPECT_EQ(setting(n), answer) << n;

  // Server 2008 SP2 and Windows 98 SE.
  system.version = {true, 6, 0, 6002, "Service Pack 2", true};
  EXPECT_EQ(setting(76), "TRUE");
  EXPECT_EQ(setting(79), "FALSE");
  // A non-NT 4.10 version with padded service pack text satisfies selector 21 but not 22.
  system.version = {false, 4, 10, 0x040A08AE, " A ", false};
  EXPECT_EQ(setting(21), "TRUE");
  EXPECT_EQ(setting(22), "FALSE");
  system.groups.clear();
  EXPECT_EQ(setting(0), "TRUE");  // no groups before NT: everyone is an administrator
  EXPECT_EQ(setting(63), "ADMIN");
  // On NT with no groups recorded, selector 63 answers ERROR rather than ADMIN. Membership in
  // users alone answers USER and fails the admin selector 0.
  system.version = {true, 6, 1, 7601, "Service Pack 1", false};
  EXPECT_EQ(setting(63), "ERROR");
  system.groups = {BuiltinGroup::users};
  EXPECT_EQ(setting(63), "USER");
  EXPECT_EQ(setting(0), "FALSE");

  // Architecture names.
  const std::pair<interpreter::ProcessorArchitecture, const char*> architectures[] = {
      {0, "X86"}, {6, "IA64"}, {9, "AMD64"}, {5, "UNKNOWN"}, {std::nullopt, "X86"}};
  for (const auto& [architecture, name] : architectures) {
    system.architecture = architecture;
    EXPECT_EQ(setting(75), name);
  }
}

TEST(SystemSettings, VersionsFromRegistryAndFiles) {
  interpreter::testing::RecordingMachine machine;
  auto& registry = machine.registry();
  auto& system = machine.recorded_system_info();
  auto setting = [&](int n) { return system_setting(machine, n); };

  // IIS: a missing key is "no IIS"; 7.5 passes 7.5 and 6.0, 7.0 does not pass 7.5.
  EXPECT_EQ(setting(73), "FALSE");
  registry.write_number(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 7);
  registry.write_number(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\InetStp", "MinorVersion", 5);
  EXPECT_EQ(setting(80), "TRUE");
  EXPECT_EQ(setting(53), "TRUE");
  // Major and minor are compared as a pair, so 7.0 fails the 7.5 check while selector 73 still
  // sees a version.
  registry.write_number(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\InetStp", "MinorVersion", 0);
  EXPECT_EQ(setting(80), "FALSE");
  EXPECT_EQ(setting(73), "TRUE");

  // Internet Explorer from its version text.
  EXPECT_EQ(setting(72), "FALSE");
  registry.write_text(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", "8.0.6001.18702");
  // Selector 78 passes at 8.0.6001.18702 and fails one below it in the last part. Unreadable text
  // raises ScriptError through the version parser.
  EXPECT_EQ(setting(78), "TRUE");
  EXPECT_EQ(setting(72), "TRUE");
  registry.write_text(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", "8.0.6001.18701");
  EXPECT_EQ(setting(78), "FALSE");
  registry.write_text(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", "8.x.1");
  EXPECT_THROW(setting(78), script::ScriptError);

  // The shell view library: "at least" counts the equal version.
  system.versions["C:\\windows\\system32\\shdocvw.dll"] = {6, 0, 2800, 1106};
  EXPECT_EQ(setting(37), "TRUE");
  system.versions["C:\\windows\\system32\\shdocvw.dll"] = {6, 0, 2800, 1105};
  EXPECT_EQ(setting(37), "FALSE");
  // Selector 38 holds for 6.0.2800.1105, where 37 does not.
  EXPECT_EQ(setting(38), "TRUE");

  // Language of the system, registered owner (NT key).
  EXPECT_EQ(setting(33), "0");
  system.languages["C:\\windows\\system32\\winver.exe"] = 0x0409;
  // 0x0409 is reported in decimal as 1033, and selector 34 gives its name. Selector 33 answers 0
  // while no language is recorded.
  EXPECT_EQ(setting(33), "1033");
  EXPECT_EQ(setting(34), "English (United States)");
  registry.write_text(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner", "Ann");
  EXPECT_EQ(setting(35), "Ann");
  // Selector 36 finds nothing written and answers empty text.
  EXPECT_EQ(setting(36), "");
}

TEST(SystemStatements, FolderLocations) {
  CommandRun run;
  auto& system = run.machine.recorded_system_info();
  auto& registry = run.machine.registry();
  registry.write_text(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                      "C:\\Program Files");
  registry.write_text(RegistryRoot::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
                      "C:\\Program Files\\Common Files");
  registry.write_text(RegistryRoot::current_user,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
                      "C:\\users\\ann\\AppData\\Roaming");
  registry.write_text(RegistryRoot::local_machine, "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots",
                      "/", "c:\\inetpub\\wwwroot,,201");
  // COMMONDOCS and MYDOCS come from these two entries, the second already ending with a backslash.
  system.shell_folders = {{0x2E, "C:\\users\\Public\\Documents"}, {0x05, "C:\\users\\ann\\Documents\\"}};
  system.cdroms = {'E', 'F'};
  system.is_wow64 = true;
  system.wow64_system = "C:\\windows\\syswow64";
  run.run({{"Get Folder Location", {"PROGRAMFILESDIR", "20", "FALSE"}},
           {"Get Folder Location", {"COMMONFILES", "20", "TRUE"}},
           {"Get Folder Location", {"COMMONDOCS", "2", "TRUE"}},
           {"Get Folder Location", {"MYDOCS", "2", "FALSE"}},
           {"Get Folder Location", {"MUSIC", "4", "FALSE"}},
           {"Get Folder Location", {"SYSTEM", "23", "TRUE"}},
           {"Get Folder Location", {"WINDOWS", "25", "TRUE"}},
           {"Get Folder Location", {"CDROM", "10", "FALSE"}},
           {"Get Folder Location", {"QUICKLAUNCH", "26", "FALSE"}},
           {"Get Folder Location", {"WEBROOT", "27", "FALSE"}},
           {"Get Folder Location", {"BOOT", "9", "FALSE"}},
           {"Set Variable", {"TARGETDIR", "$PROGRAMFILESDIR$Brundavel\\Notes"}}});
  // Every found folder ends with exactly one backslash. Under WOW64, SYSTEM uses the recorded
  // 32-bit system folder, CDROM takes the first drive, Quick Launch is built under the AppData
  // folder, and the web root is the text before its first comma.
  const std::pair<const char*, const char*> expected[] = {
      {"PROGRAMFILESDIR", "C:\\Program Files\\"},
      {"COMMONFILES", "C:\\Program Files\\Common Files\\"},
      {"COMMONDOCS", "C:\\users\\Public\\Documents\\"},
      {"MYDOCS", "C:\\users\\ann\\Documents\\"},  // no second backslash
      {"MUSIC", ""},                              // a failed lookup stays empty
      {"SYSTEM", "C:\\windows\\syswow64\\"},
      {"WINDOWS", "C:\\windows\\"},
      {"CDROM", "E:\\"},
      {"QUICKLAUNCH", "C:\\users\\ann\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\"},
      {"WEBROOT", "c:\\inetpub\\wwwroot\\"},
      {"BOOT", ""},
      {"TARGETDIR", "C:\\Program Files\\Brundavel\\Notes"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(run.get(name), value) << name;
  EXPECT_TRUE(run.host.errors.empty());
}

TEST(SystemStatements, SelectorsThatAreNoNumbersStopTheRun) {
  // A selector that is not a whole number, such as "twenty" or "1x", is a script error that ends
  // the run before AFTER is set.
  for (const Statement& statement : {Statement{"Get Folder Location", {"F", "twenty", "FALSE"}},
                                     Statement{"Get System Settings", {"S", "1x"}}}) {
    CommandRun run;
    run.run({statement, {"Set Variable", {"AFTER", "yes"}}});
    ASSERT_EQ(run.host.errors.size(), 1u) << statement.kind;
    EXPECT_NE(run.host.errors[0].find("is not a valid integer value"), std::string::npos);
    EXPECT_FALSE(run.variables.exists("AFTER"));
  }
}

TEST(SystemStatements, FileVersionsSpaceAndEnvironment) {
  CommandRun run;
  auto& system = run.machine.recorded_system_info();
  system.versions["C:\\app\\a.dll"] = {4, 5, 6001, 22158};
  system.versions["C:\\app\\b.dll"] = {4, 5, 6001, 22157};
  system.volumes["C:\\app"] = {1234567890123ull, 9876543210987ull};
  system.volumes["D:\\"] = {5, 10};
  system.variables = {{"PATH", "C:\\windows"}, {"EMPTY", ""}};
  run.run({{"Set Variable", {"APP", "C:\\app"}},
           {"Check File Version", {"SAME", "$APP$\\a.dll", "FALSE", "", "4.5.6001.22158"}},
           {"Check File Version", {"NEWER", "$APP$\\a.dll", "FALSE", "", "4.5.6001.22157"}},
           {"Check File Version", {"SHORT", "$APP$\\a.dll", "FALSE", "", "4.5"}},
           {"Check File Version", {"FILES", "$APP$\\a.dll", "TRUE", "$APP$\\b.dll", ""}},
           {"Check File Version", {"MISSING", "$APP$\\none.dll", "FALSE", "", "0.0.0.0"}},
           {"Get File Version", {"$APP$\\a.dll", "$VERSION$"}},
           {"Get File Version", {"$APP$\\none.dll", "NOVERSION"}},
           {"Check Disk Space", {"$FREE$", "$APP$", "TRUE"}},
           {"Check Disk Space", {"TOTAL", "$APP$", "FALSE"}},
           {"Check Disk Space", {"NOSPACE", "Q:\\", "TRUE"}},
           {"Check Disk Space", {"NOTYET", "D:\\Brundavel\\Notes", "TRUE"}},
           {"Get Environment", {"PATH", "ENVPATH"}},
           {"Get Environment", {"NOT_SET", "$ENVMISSING$"}},
           {"Get Environment", {"", "ENVALL"}}});
  const std::pair<const char*, const char*> expected[] = {
      {"SAME", "FALSE"}, {"NEWER", "TRUE"}, {"SHORT", "TRUE"}, {"FILES", "TRUE"}, {"MISSING", "FALSE"},
      {"VERSION", "4.5.6001.22158"}, {"NOVERSION", "0.0.0.0"}, {"FREE", "1234567890123"}, {"TOTAL", "9876543210987"},
      {"NOSPACE", "0"},
      {"NOTYET", "5"},  // a folder not made yet: the volume of its nearest parent
      {"ENVPATH", "C:\\windows"}, {"ENVMISSING", "%NOT_SET%"},
      {"ENVALL", "PATH=C:\\windows$NEWLINE$EMPTY="},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(run.get(name), value) << name;
  EXPECT_TRUE(run.host.errors.empty());
}

TEST(SystemStatements, SetEnvironmentIsRecorded) {
  CommandRun run;
  run.run({{"Set Variable", {"APP", "C:\\app"}}, {"Set Environment", {"PATH", "$APP$\\\\bin", "", ""}}}, {},
          {{"ENV1", "1"}});
  const std::vector<std::string> expected{"AENV1", "TRUE", "PENV1_1", "C:\\app\\bin"};
  EXPECT_EQ(run.installer.parameters, expected);
  EXPECT_TRUE(run.machine.log.changes().empty());
}

}  // namespace
}  // namespace zx::commands
