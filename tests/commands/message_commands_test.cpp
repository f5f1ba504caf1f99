// The statements that talk to the user and restart the computer, run
// through the dispatcher against a recording desktop.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "commands/message_commands.h"
#include "fake_host.h"

namespace zx::commands {
namespace {

using interpreter::testing::FakeHost;
using interpreter::testing::RecordingMachine;
using interpreter::testing::Statement;

// Bundles the fake host, the recording machine and the variable store. Each instance runs one
// script, and its fields hold the outcome afterwards.
struct MessageRun {
  FakeHost host;
  RecordingMachine machine;
  script::TVariableManager variables;

  // The default product code has a braced part before its first dash. Reboot and Resume takes its
  // value name from that part.
  void run(const std::vector<Statement>& statements, const std::string& product_code = "{1A2B3C4D-0000}") {
    std::deque<std::string> answers;
    interpreter::HandlerTable handlers = interpreter::testing::test_handlers(answers);
    // This command line is what Reboot and Resume writes as the RunOnce value, as the resume case
    // below expects.
    register_message_commands(handlers, "C:\\dl\\setup.exe /s");
    std::vector<Statement> all = statements;
    script::CompiledScript script = interpreter::testing::compile(all);
    // The product code is set on the compiled settings before dispatch, so the handlers see it.
    script.settings.product_code = product_code;
    interpreter::testing::TestSession session(machine);
    // Dispatch runs to completion here. The asserts then read the variables, host errors and
    // machine log left behind.
    interpreter::run_dispatcher(script, variables, host, handlers, session.session, interpreter::testing::kDatabase);
  }
};

// The style is the icon flag plus the button flag: information 0x40, question 0x20, warning 0x30,
// error 0x10. Buttons are OK 0, Yes/No 4, Yes/No/Cancel 3, Abort/Retry/Ignore 2. For example, icon
// 2 with buttons 4 gives 0x30+0x4 = 0x34, logged as 52. Unknown codes add nothing.
TEST(MessageBox, AnswersLandInTheResultVariableWithTheRightStyle) {
  struct Case {
    const char* icon;
    const char* buttons;
    const char* answer;
    std::uint32_t style;
  } cases[] = {
      {"0", "1", "OK", 0x40},       // information, OK
      {"1", "4", "YES", 0x24},      // question, Yes/No
      {"2", "4", "NO", 0x34},       // warning, Yes/No
      {"3", "0", "RETRY", 0x12},    // error, Abort/Retry/Ignore
      {"1", "5", "CANCEL", 0x23},   // Yes/No/Cancel
      {"9", "7", "OK", 0x0},        // unknown codes: no icon, OK
  };
  for (const Case& c : cases) {
    MessageRun run;
    // The recorded desktop returns this queued answer as if the user had clicked it.
    run.machine.recorded_desktop().answers = {c.answer};
    // The text "Hello $WHO$" is expanded before it is shown. The result name "Answer" is stored
    // under ANSWER.
    run.run({{"Set Variable", {"WHO", "you"}}, {"MessageBox", {"Hello $WHO$", "Text", c.icon, c.buttons, "Answer"}}});
    EXPECT_EQ(run.variables.get("ANSWER"), c.answer) << c.icon << "/" << c.buttons;
    // Set Variable logs no change, so the single entry is the box itself.
    ASSERT_EQ(run.machine.log.changes().size(), 1u);
    EXPECT_EQ(run.machine.log.changes()[0],
              "desktop.message_box style=" + std::to_string(c.style) + " Hello you|Text");
  }
}

// A silent run shows no box and leaves the result variable untouched, so it keeps "before".
TEST(MessageBox, SilentRunsShowNothingAndLeaveTheResult) {
  MessageRun run;
  run.host.seed.silent = true;
  run.run({{"Set Variable", {"ANSWER", "before"}}, {"MessageBox", {"T", "X", "0", "4", "ANSWER"}}});
  EXPECT_EQ(run.variables.get("ANSWER"), "before");
  EXPECT_TRUE(run.machine.log.changes().empty());
}

// Each statement has one non-numeric code. The icon of MessageBalloon fails the same way as both
// codes of MessageBox.
TEST(MessageBox, CodesThatAreNoNumbersAreRuntimeErrors) {
  for (const auto& statement : std::vector<Statement>{{"MessageBox", {"T", "X", "info", "1", ""}},
                                                      {"MessageBox", {"T", "X", "0", "yes", ""}},
                                                      {"MessageBalloon", {"T", "X", "warn", "10"}}}) {
    MessageRun run;
    run.run({statement});
    EXPECT_TRUE(run.machine.log.changes().empty()) << statement.kind;
    // The first bad code raises a single runtime error and nothing reaches the desktop.
    ASSERT_EQ(run.host.errors.size(), 1u) << statement.kind;
    EXPECT_NE(run.host.errors[0].find("is not a valid integer value"), std::string::npos) << run.host.errors[0];
  }
}

// Seconds are raised to at least 10 and cut to at most 30, then logged in milliseconds: "5" gives
// 10000, "60" gives 30000. Unlike the icon, a non-numeric timeout such as "soon" falls back to
// 10000 instead of failing.
TEST(MessageBalloon, TimeoutIsClampedToTenToThirtySeconds) {
  const std::pair<const char*, int> cases[] = {{"5", 10000}, {"20", 20000}, {"60", 30000}, {"soon", 10000}};
  for (const auto& [seconds, shown] : cases) {
    MessageRun run;
    run.run({{"MessageBalloon", {"Title", "Done", "2", seconds}}});
    ASSERT_EQ(run.machine.log.changes().size(), 1u);
    // "Sample" comes from the compiled script rather than the statement, whose arguments are only
    // title, text, icon and timeout.
    EXPECT_EQ(run.machine.log.changes()[0],
              "desktop.balloon icon=2 timeout=" + std::to_string(shown) + " Sample|Title|Done");
  }
}

// The expected log is an exact, ordered sequence of desktop calls for the given flags. After the
// first run the desktop reports it is not in the tray.
TEST(SystemTray, ArgumentsActInOrderAndOnlyOnExactlyTrue) {
  MessageRun run;
  run.run({{"System Tray", {"TRUE", "", "TRUE", "true"}}});
  EXPECT_EQ(run.machine.log.changes(),
            (std::vector<std::string>{"desktop.tray_icon Sample", "desktop.tray_overlay on",
                                      "desktop.hide_dialog_window", "desktop.restore_dialog_window"}));
  EXPECT_FALSE(run.machine.recorded_desktop().in_tray());

  MessageRun removal;
  // The second run is silent and sets the second argument. Its log hides the tray icon and turns
  // the overlay off between hiding and restoring the dialog window.
  removal.host.seed.silent = true;
  removal.run({{"System Tray", {"TRUE", "TRUE", "", "TRUE"}}});
  EXPECT_EQ(removal.machine.log.changes(),
            (std::vector<std::string>{"desktop.hide_dialog_window", "desktop.hide_tray_icon",
                                      "desktop.tray_overlay off", "desktop.restore_dialog_window"}));
}

// The desktop refuses the restart, yet the statement after it never runs, since AFTER is never
// created.
TEST(Reboot, RestartsAndEndsTheScriptEvenWhenRefused) {
  MessageRun run;
  run.machine.recorded_desktop().restart_refused = true;
  run.run({{"Reboot Computer", {}}, {"Set Variable", {"AFTER", "reached"}}});
  EXPECT_EQ(run.machine.log.changes(), std::vector<std::string>{"desktop.restart"});
  EXPECT_FALSE(run.variables.exists("AFTER"));
}

// ALLUSERS "TRUE" puts the RunOnce value under HKLM, anything else under HKCU. The value name
// 1A2B3C4D is the braced part of the default product code, and the restart follows the write.
TEST(Reboot, ResumeEntryGoesUnderTheRootOfAllUsers) {
  for (const bool all_users : {false, true}) {
    MessageRun run;
    run.run({{"Set Variable", {"ALLUSERS", all_users ? "TRUE" : "FALSE"}}, {"Reboot and Resume", {}}});
    const std::string root = all_users ? "HKLM" : "HKCU";
    EXPECT_EQ(run.machine.log.changes(),
              (std::vector<std::string>{"registry.write " + root +
                                            "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\ [1A2B3C4D] = "
                                            "C:\\dl\\setup.exe /s",
                                        "desktop.restart"}));
  }
  // Without a product code there is no name to write under.
  MessageRun run;
  run.run({{"Reboot and Resume", {}}}, "none");
  // With no value name, the registry write is skipped but the restart still happens.
  EXPECT_EQ(run.machine.log.changes(), std::vector<std::string>{"desktop.restart"});
}

// With an empty first argument, the second is the whole command. Otherwise the first is followed
// by one space and the third.
TEST(Reboot, ResumeCommandAndValueName) {
  EXPECT_EQ(resume_command("", "C:\\a\\setup.exe", ""), "C:\\a\\setup.exe");
  EXPECT_EQ(resume_command("d:\\web\\big.exe", "C:\\a\\setup.exe", "/s X=1"), "d:\\web\\big.exe /s X=1");
  // The value name is the text between the opening brace and the first dash. Without a dash, as in
  // "{1234", it is empty.
  EXPECT_EQ(resume_value_name("{12345678-ABCD}"), "12345678");
  EXPECT_EQ(resume_value_name("{1234"), "");
}

}  // namespace
}  // namespace zx::commands
