/*
 * Checks that shortcut, advertised shortcut and file type statements record parameters, shortcut
 * edits, file type edits and pin lines in the run state without asking anything of the machine.
 * The pin helpers are then exercised on their own. A pin line reads shortcut|letters|target, and
 * process_pins compares a previous and a current list of such lines and sends pin and unpin
 * requests to the recording machine's shell, whose log is compared. short_file_name_form builds
 * the short|long name each shortcut edit stores.
 */
#include <gtest/gtest.h>

#include "command_script.h"
#include "commands/command_families.h"
#include "interpreter/pins.h"
#include "recording_machine.h"

namespace zx::commands {
namespace {

using interpreter::PinMode;
using interpreter::testing::RecordingMachine;
using interpreter::testing::Statement;
using testing::ScriptRun;
using Lines = std::vector<std::string>;

TEST(CreateShortcut, RecordsItsRowQueuesItsTextsAndListsItsPins) {
  struct Case {
    std::string kind;
    std::string compiled;  // argument 9
    Lines pins;
  };
  // The pin line joins folder, name and .lnk, then the letters after argument 9's bar, then the
  // target.
  const std::string pin_line = "C:\\Program Files\\App\\Menu\\Uninstall My Product.lnk|X7|C:\\Program Files\\App\\un.exe";
  // Argument 9 is split at its bar, and a shortcut is listed for pinning only when letters follow
  // it. "0|", "0" and an empty value all list nothing.
  for (const Case& c : std::vector<Case>{{"Create Shortcut", "0|X7", {pin_line}},
                                         {"Advertised Shortcut", "0|X7", {pin_line}},
                                         {"Create Shortcut", "0|", {}},
                                         {"Create Shortcut", "0", {}},
                                         {"Create Shortcut", "", {}}}) {
    SCOPED_TRACE(c.kind + " " + c.compiled);
    ScriptRun run;
    // Doubled backslashes become single in the recorded path forms.
    run({{c.kind,
          {"$APP$\\\\un.exe", "Uninstall My Product", "$APP$\\Menu", "Removes $APP$", "/x \"a b\"", "$APP$", "", "1",
           c.compiled}}});
    EXPECT_TRUE(run.host.errors.empty());
    // Parameters take the folder (argument 3), target (1), arguments (5) and working folder (6).
    // The name and description go into the shortcut edit instead.
    EXPECT_EQ(testing::parameter_pairs(run.state()),
              (Lines{"AH1=TRUE", "PH1_1=C:\\Program Files\\App\\Menu", "PH1_2=C:\\Program Files\\App\\un.exe",
                     "PH1_3=/x \"a b\"", "PH1_4=C:\\Program Files\\App"}));
    ASSERT_EQ(run.state().shortcut_edits.size(), 1u);
    // The edit names its folder by the parameter key, not the path, so the folder is resolved from
    // the parameters.
    EXPECT_EQ(run.state().shortcut_edits[0].directory_key, "PH1_1");
    EXPECT_EQ(run.state().shortcut_edits[0].file_name, "Uninst~1|Uninstall My Product");
    EXPECT_EQ(run.state().shortcut_edits[0].description, "Removes C:\\Program Files\\App");
    EXPECT_EQ(run.state().pins, c.pins);
    // Recording asks nothing of the machine.
    EXPECT_TRUE(run.machine.log.all().empty());
  }
}

TEST(CreateShortcut, TranslatedNameAndDescriptionUnderALanguage) {
  ScriptRun run;
  run.host.language = "German";
  run({{"Create Shortcut", {"C:\\a.exe", "App", "C:\\Menu", "Starts", "", "", "", "1", "0|7"}},
       {"Advertised File Type", {"App.Doc", "", "App document"}}});
  ASSERT_TRUE(run.host.errors.empty()) << run.host.errors[0];
  ASSERT_EQ(run.state().shortcut_edits.size(), 1u);
  // The short form is built from the translated name: the first six characters of "de1:App" are
  // "de1:Ap", giving "de1:Ap~1". The pin line uses the translated name too.
  EXPECT_EQ(run.state().shortcut_edits[0].file_name, "de1:Ap~1|de1:App");
  EXPECT_EQ(run.state().shortcut_edits[0].description, "de2:Starts");
  EXPECT_EQ(run.state().pins, Lines{"C:\\Menu\\de1:App.lnk|7|C:\\a.exe"});
  ASSERT_EQ(run.state().file_type_edits.size(), 1u);
  EXPECT_EQ(run.state().file_type_edits[0].prog_id, "App.Doc");
  // The file type edit keeps the plain prog id next to its translated one.
  EXPECT_EQ(run.state().file_type_edits[0].localized_prog_id, "de1:App.Doc");
  EXPECT_EQ(run.state().file_type_edits[0].localized_description, "de2:App document");
  // An advertised file type hands over its action property only.
  EXPECT_EQ(testing::parameter_pairs(run.state()).back(), "AH2=TRUE");
}

TEST(CreateFileType, RecordsNameProgramDescriptionAndIcon) {
  ScriptRun run;
  run({{"Create File Type", {"App Doc", "$APP$\\\\app.exe", "Document of $APP$", "$APP$\\app.exe", "2", ".appd", "open"}}});
  EXPECT_TRUE(run.host.errors.empty());
  // Create File Type passes name, program, description, icon and icon index. The extension and
  // verb are not parameters, and no file type edit is queued, unlike the advertised kind.
  EXPECT_EQ(testing::parameter_pairs(run.state()),
            (Lines{"AH1=TRUE", "PH1_1=App Doc", "PH1_2=C:\\Program Files\\App\\app.exe",
                   "PH1_3=Document of C:\\Program Files\\App", "PH1_4=C:\\Program Files\\App\\app.exe", "PH1_5=2"}));
  EXPECT_TRUE(run.state().file_type_edits.empty());
}

TEST(CreateShortcut, WithoutACommandHeaderIsARuntimeErrorAndRecordsNothing) {
  ScriptRun run;
  // Passing false runs without a command header. The statement then fails with one error before
  // recording anything.
  run({{"Create Shortcut", {"C:\\a.exe", "App", "C:\\Menu", "", "", "", "", "1", "0|"}}}, {false});
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors[0].find("Unable to obtain command headers"), std::string::npos);
  EXPECT_TRUE(run.state().parameters.empty());
  EXPECT_TRUE(run.state().shortcut_edits.empty());
}

// ---- pins ---------------------------------------------------------------------------

TEST(PinList, LinesRoundTripThroughTheCacheFile) {
  const interpreter::PinLine line{"C:\\Menu\\App.lnk", "X7", "C:\\odd|name.exe"};
  const std::string text = interpreter::pin_list_file_text({interpreter::pin_line_text(line), "C:\\b.lnk||C:\\b.exe"});
  // Each line ends with CRLF, including the last, and an empty list gives empty text.
  EXPECT_EQ(text, "C:\\Menu\\App.lnk|X7|C:\\odd|name.exe\r\nC:\\b.lnk||C:\\b.exe\r\n");
  // Parsing splits at the first two bars only, so the bar inside the target survives the round
  // trip. A line with a single bar is refused.
  const auto back = interpreter::parse_pin_line(text.substr(0, text.find('\r')));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->shortcut, line.shortcut);
  EXPECT_EQ(back->letters, line.letters);
  EXPECT_EQ(back->target, line.target);
  EXPECT_FALSE(interpreter::parse_pin_line("C:\\a.lnk|X"));
  EXPECT_EQ(interpreter::pin_list_file_text({}), "");
}

TEST(PinProcessing, RequestsInOrder) {
  struct Case {
    std::string name;
    PinMode mode;
    Lines previous, current, requests;
  };
  // Remove ignores the current list and unpins each previous line with letters, skipping
  // unparsable and letterless lines. Install matches shortcuts case-insensitively and compares
  // letter by letter: new letters are pinned, dropped letters and shortcuts gone from the current
  // list are unpinned, pins come first, and unpins keep the previous spelling.
  const std::vector<Case> cases = {
      {"remove unpins every previous pin with letters",
       PinMode::remove,
       {"C:\\m\\A.lnk|X7|C:\\a.exe", "C:\\m\\B.lnk||C:\\b.exe", "not a pin line", "C:\\m\\C.lnk|S|C:\\c.exe"},
       {"C:\\m\\Z.lnk|X|C:\\z.exe"},
       {"shell.unpin X7 C:\\m\\A.lnk -> C:\\a.exe", "shell.unpin S C:\\m\\C.lnk -> C:\\c.exe"}},
      {"install pins every current pin",
       PinMode::install,
       {},
       {"C:\\m\\A.lnk|X|C:\\a.exe", "C:\\m\\B.lnk|7|C:\\b.exe"},
       {"shell.pin X C:\\m\\A.lnk -> C:\\a.exe", "shell.pin 7 C:\\m\\B.lnk -> C:\\b.exe"}},
      {"install keeps what both lists pin and takes away what the current one drops",
       PinMode::install,
       {"C:\\M\\a.LNK|X7|C:\\a.exe", "C:\\m\\Old.lnk|X|C:\\o.exe"},
       {"C:\\m\\A.lnk|XS|C:\\a.exe"},
       {"shell.pin S C:\\m\\A.lnk -> C:\\a.exe", "shell.unpin 7 C:\\M\\a.LNK -> C:\\a.exe",
        "shell.unpin X C:\\m\\Old.lnk -> C:\\o.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMachine machine;
    interpreter::process_pins(machine.shell(), c.mode, c.previous, c.current);
    EXPECT_EQ(machine.log.all(), c.requests);
  }
}

// A maintenance run that drops the taskbar pin: every old pin goes before the
// installer action, and the Start menu pin alone comes back after it.
TEST(PinProcessing, MaintenanceRunEndsWithTheNewPinsOnly) {
  RecordingMachine machine;
  const Lines previous = {"C:\\m\\App.lnk|X7|C:\\app.exe"};
  const Lines current = {"C:\\m\\App.lnk|X|C:\\app.exe"};
  // Remove with an empty current list, then install with an empty previous one, makes each step
  // act on its whole list.
  interpreter::process_pins(machine.shell(), PinMode::remove, previous, {});
  interpreter::process_pins(machine.shell(), PinMode::install, {}, current);
  EXPECT_EQ(machine.log.all(),
            (Lines{"shell.unpin X7 C:\\m\\App.lnk -> C:\\app.exe", "shell.pin X C:\\m\\App.lnk -> C:\\app.exe"}));
}

TEST(ShortFileNameForm, FirstSixCharactersTrimmed) {
  // The first six characters are taken, spaces around them are trimmed, ~1 is added and the full
  // name follows: " My App" gives " My Ap", then "My Ap". Shorter names keep every character.
  EXPECT_EQ(interpreter::short_file_name_form("Uninstall My Product"), "Uninst~1|Uninstall My Product");
  EXPECT_EQ(interpreter::short_file_name_form(" My App"), "My Ap~1| My App");
  EXPECT_EQ(interpreter::short_file_name_form("Go"), "Go~1|Go");
}

}  // namespace
}  // namespace zx::commands
