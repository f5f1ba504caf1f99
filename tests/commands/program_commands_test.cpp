// Program runs on the recording machine: exit codes, the worker's cancel,
// the current folder, account starts, closing windows and finding processes.
#include "commands/program_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "command_run.h"
#include "platform/platform.h"

namespace zx::commands {
namespace {

using testing::CommandRun;

// seven.exe exits with 7. Waiting stores that code, not waiting stores 259, a missing program
// stores -1, and an empty result name stores nothing.
TEST(RunProgram, ExitCodes) {
  CommandRun run;
  run.machine.recorded_programs().exit_codes["C:\\tools\\seven.exe"] = 7;
  // "TRUE" in the second argument runs hidden and "TRUE" in the fourth waits. The parameters'
  // doubled backslash is collapsed to one in the logged run.
  run.run({{"Run Program", {"C:\\tools\\seven.exe", "TRUE", "/x C:\\\\a", "TRUE", "WAITED"}},
           {"Run Program", {"C:\\tools\\seven.exe", "FALSE", "", "FALSE", "STARTED"}},
           {"Run Program", {"C:\\tools\\missing.exe", "FALSE", "", "TRUE", "MISSING"}},
           {"Run Program", {"C:\\tools\\seven.exe", "FALSE", "", "TRUE", ""}}});
  EXPECT_EQ(run.get("WAITED"), "7");
  EXPECT_EQ(run.get("STARTED"), "259");
  EXPECT_EQ(run.get("MISSING"), "-1");
  const auto changes = run.machine.log.changes();
  // Only the first three changes are checked: set the folder, run, restore.
  ASSERT_GE(changes.size(), 3u);
  // The program's folder is current while it runs; parameters in path form.
  EXPECT_EQ(changes[0], "programs.current_folder C:\\tools\\");
  EXPECT_EQ(changes[1], "programs.run C:\\tools\\seven.exe [/x C:\\a] hidden wait in C:\\tools\\");
  // C:\start is the folder the recording machine reports as current before the run, and it is put
  // back afterwards.
  EXPECT_EQ(changes[2], "programs.current_folder C:\\start");
  EXPECT_TRUE(run.host.errors.empty());
}

TEST(RunProgram, CancelWhileWaiting) {
  CommandRun run;
  auto& programs = run.machine.recorded_programs();
  programs.on_run = [&run](const std::function<bool()>& stop) {
    run.variables.set("KEZU_IsCancelled", "TRUE");  // the user presses Cancel
    while (!stop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return interpreter::exit_codes::kCancelled;
  };
  run.run({{"Set Variable", {"ABORTONERROR", "FALSE"}},
           {"Run Program", {"C:\\tools\\slow.exe", "FALSE", "", "TRUE", "CODE"}},
           {"Set Variable", {"AFTER", "yes"}}});
  EXPECT_EQ(run.get("CODE"), "-314");
  // The cancel is recorded in ABORTEDONERROR. With ABORTONERROR "FALSE" the script still reaches
  // AFTER.
  EXPECT_EQ(run.get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(run.get("AFTER"), "yes");
  EXPECT_EQ(run.host.cancelled_boxes, std::vector<std::string>{"Setup cancelled"});
}

TEST(RunProgramAs, StartRequests) {
  CommandRun run;
  auto& programs = run.machine.recorded_programs();
  programs.exit_codes["C:\\tools\\seven.exe"] = 7;
  // Arguments are program, working folder, parameters, show code, user, password, domain, result
  // name, wait flag and environment. The environment is split at $NEWLINE$.
  run.run({{"Run Program As",
            {"C:\\tools\\seven.exe", "C:\\work", "-q", "3", "ann", "secret", "CORP", "CODE", "TRUE", "A=1$NEWLINE$$NEWLINE$B=two"}},
           {"Run Program As", {"C:\\tools\\seven.exe", "", "", "9", "$KEZU_UAC$", "", "", "UAC", "FALSE", ""}},
           {"Run Program As", {"C:\\tools\\missing.exe", "", "", "0", "", "", "", "FAILED", "TRUE", ""}}});
  ASSERT_EQ(programs.account_starts.size(), 3u);
  const interpreter::AccountStart& first = programs.account_starts[0];
  // The program is quoted and the parameters follow after one space.
  EXPECT_EQ(first.command_line, "\"C:\\tools\\seven.exe\" -q");
  EXPECT_EQ(first.user, "ann");
  EXPECT_EQ(first.domain, "CORP");
  EXPECT_EQ(first.show, 2);  // minimized
  // The empty entry between the two $NEWLINE$s is dropped.
  EXPECT_EQ(first.environment, (std::vector<std::string>{"A=1", "B=two"}));
  EXPECT_FALSE(first.de_elevated);
  // The user $KEZU_UAC$ asks for a de-elevated start with an empty user name.
  EXPECT_TRUE(programs.account_starts[1].de_elevated);
  EXPECT_EQ(programs.account_starts[1].user, "");
  EXPECT_EQ(programs.account_starts[1].show, 5);  // unknown show codes show the window
  EXPECT_EQ(run.get("CODE"), "7");
  // Not waiting stores 259. A missing program here stores -11, unlike Run Program's -1.
  EXPECT_EQ(run.get("UAC"), "259");
  EXPECT_EQ(run.get("FAILED"), "-11");
  // The working folder is current for the first run only, and restored.
  const auto changes = run.machine.log.changes();
  EXPECT_EQ(changes[0], "programs.current_folder C:\\work");
  EXPECT_EQ(changes[2], "programs.current_folder C:\\start");
}

TEST(ProgramArithmetic, EnvironmentAndShowCodes) {
  // Entries split at CRLF, empty ones are dropped, and an entry with an empty value such as "B="
  // is kept.
  EXPECT_EQ(environment_entries(""), std::vector<std::string>{});
  EXPECT_EQ(environment_entries("A=1\r\nB=\r\n"), (std::vector<std::string>{"A=1", "B="}));
  // Show codes map 0→5, 1→0, 2→3, 3→2, 4→7 and 5→5. Anything else, including non-numbers, gives 5.
  const std::pair<const char*, int> shows[] = {{"0", 5}, {"1", 0}, {"2", 3}, {"3", 2}, {"4", 7}, {"5", 5}, {"x", 5}};
  for (const auto& [code, value] : shows) EXPECT_EQ(show_value(code), value) << code;
}

// A window matches when its title contains the title part and its class name contains the class
// part, case-sensitively. Both parts must match when both are given, and nothing is closed when
// neither is. Window 4 never closes, so it is found again and again until ten closes are logged:
// a, b, then slow eight times.
TEST(TerminateProgram, ClosesMatchingWindowsUpToTen) {
  struct Case {
    const char* name;
    const char* title;
    const char* class_name;
    std::vector<std::string> closed;
  };
  const Case cases[] = {
      {"title part", "Notepad", "", {"a - Notepad [Notepad]", "b - Notepad [Notepad]", "slow - Notepad [Edit]",
                                     "slow - Notepad [Edit]", "slow - Notepad [Edit]", "slow - Notepad [Edit]",
                                     "slow - Notepad [Edit]", "slow - Notepad [Edit]", "slow - Notepad [Edit]",
                                     "slow - Notepad [Edit]"}},
      {"class part", "", "Notes", {"Brundavel Notes [TNotesMainForm]"}},
      {"both parts, case-sensitive", "notepad", "Notepad", {}},
      {"nothing named", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run;
    auto& programs = run.machine.recorded_programs();
    programs.windows = {{1, "a - Notepad", "Notepad"},
                        {2, "Brundavel Notes", "TNotesMainForm"},
                        {3, "b - Notepad", "Notepad"},
                        {4, "slow - Notepad", "Edit"}};
    programs.slow_windows = {4};
    run.run({{"Terminate Program", {c.title, c.class_name}}});
    std::vector<std::string> closed;
    // Drops the first word of each log line, leaving "title [class]".
    for (const std::string& line : run.machine.log.changes()) closed.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(closed, c.closed);
  }
}

// The argument is compared whole with each process name, ignoring case. A full path does not match
// "explorer.exe", and an empty name never matches.
TEST(CheckProcess, ComparesFileNamesIgnoringCase) {
  CommandRun run;
  run.machine.recorded_programs().processes = {"System", "explorer.exe", "Notes.exe"};
  run.run({{"Set Variable", {"NAME", "notes.EXE"}},
           {"Check Process", {"EXPLORER.EXE", "SHELL"}},
           {"Check Process", {"$NAME$", "NOTES"}},
           {"Check Process", {"C:\\windows\\explorer.exe", "FULLPATH"}},
           {"Check Process", {"", "EMPTY"}}});
  EXPECT_EQ(run.get("SHELL"), "TRUE");
  EXPECT_EQ(run.get("NOTES"), "TRUE");
  EXPECT_EQ(run.get("FULLPATH"), "FALSE");
  EXPECT_EQ(run.get("EMPTY"), "FALSE");
}

}  // namespace
}  // namespace zx::commands

namespace zx::commands {
namespace {

// Image headers with one section ending at 0x300: the engine stub.
std::string engine_image() {
  // PE layout: offset 60 holds the header offset 0x80, followed by the signature, machine 0x8664
  // and one section. The 240-byte optional header has magic 0x20b (PE32+). The section's raw data
  // starts at 0x200 and is 0x100 long, so the image ends at 0x300.
  std::string image(0x300, '\0');
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
  };
  image[0] = 'M';
  image[1] = 'Z';
  put(60, 0x80, 4);
  image.replace(0x80, 4, std::string("PE\0\0", 4));
  put(0x84, 0x8664, 2);
  put(0x86, 1, 2);
  put(0x94, 240, 2);
  put(0x98, 0x20b, 2);
  // The section table follows the 4-byte signature, the 20-byte file header and the 240-byte
  // optional header.
  const std::size_t section = 0x80 + 24 + 240;
  put(section + 16, 0x100, 4);
  put(section + 20, 0x200, 4);
  // Text past 0x300 stands for the running setup's own appended script.
  return image + "APPENDED SCRIPT OF THE RUNNING SETUP";
}

// While the program runs, the light file holds the engine image up to 0x300 followed by its own
// content, and ovu.lib is copied beside it. Afterwards the light file is restored, and no .nox,
// .to or library copy remains. A missing light file stores -1.
TEST(RunLightModeSetup, RunsTheEngineStubWithTheLightFileAndRestoresIt) {
  CommandRun run;
  auto& files = run.machine.recorded_files().files;
  const std::string engine = platform::executable_path();
  // The folder of the running engine, with its trailing separator.
  const std::string engine_folder = engine.substr(0, engine.find_last_of("\\/") + 1);
  files[engine] = engine_image();
  files[engine_folder + "ovu.lib"] = "LIBRARY";
  files["C:\\media\\light.exe"] = "LIGHT SCRIPT";
  std::string generated, library;
  // Captures the file contents at the moment the program is started, before they are restored.
  run.machine.recorded_programs().on_run = [&](const std::function<bool()>&) {
    generated = files["C:\\media\\light.exe"];
    library = files["C:\\media\\ovu.lib"];
    return 5;
  };
  run.run({{"Run Light Mode Setup", {"C:\\media\\light.exe", "CODE", "/s", "TRUE"}},
           {"Run Light Mode Setup", {"C:\\media\\missing.exe", "MISSING", "", "TRUE"}}});
  EXPECT_EQ(run.get("CODE"), "5");
  // The engine's appended script is cut off at the end of its last section.
  EXPECT_EQ(generated, engine_image().substr(0, 0x300) + "LIGHT SCRIPT");
  EXPECT_EQ(library, "LIBRARY");
  // Afterwards the light file is back and nothing is left beside it.
  EXPECT_EQ(files["C:\\media\\light.exe"], "LIGHT SCRIPT");
  EXPECT_FALSE(files.contains("C:\\media\\light.exe.nox"));
  EXPECT_FALSE(files.contains("C:\\media\\light.exe.to"));
  EXPECT_FALSE(files.contains("C:\\media\\ovu.lib"));
  EXPECT_EQ(run.get("MISSING"), "-1");
}

}  // namespace
}  // namespace zx::commands
