// The system machine's side of the system, program and plug-in statements.
// The plug-in protocol runs everywhere against the test plug-in built for the
// platform; the rest needs Windows and runs under wine64, where it records
// what Wine reports.
#include "interpreter/machine/system_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/system_commands.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zx::commands {
namespace {

using interpreter::Machine;
using interpreter::PluginCall;
using interpreter::system_machine;
using namespace std::chrono_literals;

// A build path as the platform names it.
std::string platform_path(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

TEST(SystemPlugins, TwoCallProtocol) {
  const std::string variables = "A,1,TEXT,\"x, y\"";
  struct Case {
    const char* parameters;
    std::string result;
  };
  const Case cases[] = {
      {"echo", variables},
      {"append NEW value", variables + ",NEW,value"},
      {"fail", variables},  // a failing plug-in hands the store back unchanged
      {"empty", ""},
      {"unterminated", "X,YZ"},  // the engine ends the text inside its buffer
      {"reserved", variables},
      {"progress", variables + ",ANSWER,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    std::vector<std::string> reports;
    PluginCall call{platform_path(ZX_TEST_PLUGIN), 0, variables, c.parameters};
    const std::string result = system_machine().plugins().call(call, [&](std::int32_t position, const std::string& text) {
      reports.push_back(std::to_string(position) + " " + text);
      return true;
    });
    EXPECT_EQ(result, c.result);
    if (std::string(c.parameters) == "progress") {
      // Both calls run the plug-in's work, so both report.
      EXPECT_EQ(reports, (std::vector<std::string>{"50 Halfway", "50 Halfway"}));
    }
  }
}

TEST(SystemPlugins, StopAndMissingLibrary) {
  // A plug-in that runs until told to stop ends when the progress callback
  // answers false.
  int reports = 0;
  PluginCall hang{platform_path(ZX_TEST_PLUGIN), 0, "A,1", "hang"};
  EXPECT_EQ(system_machine().plugins().call(hang, [&](std::int32_t, const std::string&) { return ++reports < 3; }), "A,1");
  EXPECT_EQ(reports, 3);
  PluginCall progress{platform_path(ZX_TEST_PLUGIN), 0, "A,1", "progress"};
  EXPECT_EQ(system_machine().plugins().call(progress, [](std::int32_t, const std::string&) { return false; }),
            "A,1,ANSWER,0");
  PluginCall missing{platform_path(ZX_TEST_PLUGIN) + ".missing", 0, "A,1", "echo"};
  EXPECT_EQ(system_machine().plugins().call(missing, {}), "A,1");
}

#ifdef _WIN32

TEST(SystemMachineUnderWine, Settings) {
  Machine& machine = system_machine();
  // Wine 8 reports a 64-bit Windows 7 SP1 workstation and an elevated
  // administrator; the hypervisor probes fault and answer false.
  EXPECT_EQ(os_name(machine.system_info().os_version()), "SEVEN");
  const std::pair<int, const char*> answers[] = {
      {0, "TRUE"},  {17, "FALSE"}, {18, "TRUE"},  {25, "TRUE"},  {27, "TRUE"},  {28, "FALSE"}, {63, "ADMIN"},
      {65, "FALSE"}, {68, "FALSE"}, {69, "TRUE"},  {70, "FALSE"}, {71, "FALSE"}, {74, "TRUE"},  {75, "AMD64"},
      {76, "FALSE"}, {77, "TRUE"},  {79, "TRUE"},  {1, "TRUE"},
  };
  for (const auto& [number, answer] : answers) EXPECT_EQ(system_setting(machine, number), answer) << number;
  EXPECT_FALSE(system_setting(machine, 60).empty());
  EXPECT_FALSE(system_setting(machine, 61).empty());
  EXPECT_EQ(system_setting(machine, 33), "1033");
}

TEST(SystemMachineUnderWine, Folders) {
  Machine& machine = system_machine();
  const std::tuple<int, bool, std::string> folders[] = {
      {20, false, "C:\\Program Files\\"},
      {20, true, "C:\\Program Files\\Common Files\\"},
      {25, true, "C:\\windows\\"},
      {23, true, "C:\\windows\\system32\\"},
      {15, true, "C:\\ProgramData\\"},
  };
  for (const auto& [code, all_users, folder] : folders) EXPECT_EQ(folder_location(machine, code, all_users), folder) << code;
  const std::string roaming = folder_location(machine, 15, false);
  EXPECT_TRUE(roaming.ends_with("\\AppData\\Roaming\\")) << roaming;
  EXPECT_TRUE(platform::folder_exists(folder_location(machine, 17, false))) << folder_location(machine, 17, false);
}

TEST(SystemMachineUnderWine, VersionsSpaceAndEnvironment) {
  auto& system = system_machine().system_info();
  EXPECT_EQ(system.file_version(platform_path(ZX_TEST_PROGRAM)), (interpreter::FileVersion{1, 2, 3, 4}));
  EXPECT_EQ(system.file_language(platform_path(ZX_TEST_PROGRAM)), 0x0409);
  EXPECT_NE(system.file_version("C:\\windows\\system32\\kernel32.dll"), interpreter::FileVersion{});
  EXPECT_EQ(system.file_version("C:\\windows\\no such.dll"), interpreter::FileVersion{});
  const auto free = system.disk_space("C:\\", true);
  const auto total = system.disk_space("C:\\", false);
  ASSERT_TRUE(free && total);
  EXPECT_GT(*free, 0u);
  EXPECT_LE(*free, *total);
  EXPECT_FALSE(system.disk_space("Q:\\no\\such\\", true));
  EXPECT_EQ(system.expand_environment("%ZX_SURELY_NOT_SET%"), "%ZX_SURELY_NOT_SET%");
  EXPECT_EQ(system.expand_environment("%SystemRoot%"), "C:\\windows");
  const auto entries = system.environment();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& e) { return e.starts_with("SystemRoot="); }));
}

TEST(SystemMachineUnderWine, ProgramRuns) {
  auto& programs = system_machine().programs();
  const std::string program = platform_path(ZX_TEST_PROGRAM);
  const auto never = [] { return false; };
  EXPECT_EQ(programs.run_shell({program, "exit 7", true, true}, never), 7);
  EXPECT_EQ(programs.run_shell({program, "sleep 300 0", true, false}, never), 259);
  EXPECT_EQ(programs.run_shell({program + ".missing", "", true, true}, never), -1);
  // A cancel ends the wait, not the program.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(programs.run_shell({program, "sleep 3000 0", true, true}, [] { return true; }), -314);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);

  interpreter::AccountStart start;
  start.command_line = "\"" + program + "\" exit 9";
  start.wait = true;
  start.show = 0;
  EXPECT_EQ(programs.run_account(start, never), 9);
  // From an elevated process Wine has no medium-level shell to borrow a
  // token from, so the de-elevated start is a plain one.
  start.de_elevated = true;
  EXPECT_EQ(programs.run_account(start, never), 9);

  // The environment text becomes the whole environment of the program (Wine
  // adds the system's own variables such as SystemRoot).
  SetEnvironmentVariableA("ZX_ENGINE_ONLY", "1");
  const std::string listing = platform::temp_folder() + "zx_environment.txt";
  start.de_elevated = false;
  start.command_line = "\"" + program + "\" print " + listing;
  start.environment = {"ZX_ONE=1", "ZX_TWO=two words"};
  EXPECT_EQ(programs.run_account(start, never), 0);
  std::ifstream file(listing, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("\r\nZX_ONE=1\r\nZX_TWO=two words\r\n"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("ZX_ENGINE_ONLY="), std::string::npos);
}

TEST(SystemMachineUnderWine, LogonStart) {
  // Wine has the logon start function, and it refuses an unknown account:
  // the process is not created.
  interpreter::AccountStart start;
  start.command_line = "\"" + platform_path(ZX_TEST_PROGRAM) + "\" exit 9";
  start.user = "nobody";
  start.password = "wrong";
  start.wait = true;
  const std::int32_t code = system_machine().programs().run_account(start, [] { return false; });
  EXPECT_EQ(code, -11);
}

TEST(SystemMachineUnderWine, WindowsAndProcesses) {
  auto& programs = system_machine().programs();
  const std::string program = platform_path(ZX_TEST_PROGRAM);
  ASSERT_EQ(programs.run_shell({program, "window \"Zx Helper Window\" ZxHelperClass", false, false}, [] { return false; }),
            259);
  const auto find = [&]() -> std::uintptr_t {
    for (const auto& window : programs.top_windows())
      if (window.class_name == "ZxHelperClass" && window.title == "Zx Helper Window") return window.handle;
    return 0;
  };
  std::uintptr_t window = 0;
  for (int i = 0; i < 200 && !window; ++i, std::this_thread::sleep_for(50ms)) window = find();
  ASSERT_NE(window, 0u);
  const std::string name = program.substr(program.find_last_of('\\') + 1);
  const auto running = [&] {
    const auto names = programs.process_names();
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  EXPECT_TRUE(running());
  programs.post_close(window);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i, std::this_thread::sleep_for(50ms)) gone = !running();
  EXPECT_TRUE(gone);
}

#endif

}  // namespace
}  // namespace zx::commands
