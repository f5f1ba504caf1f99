// The handler of Windows Installer's messages: progress arithmetic, action
// texts, message boxes and quiet answers, and the published progress with the
// user's cancel.
#include "installer/message_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "script/engine_messages.h"
#include "script/variables.h"

namespace zx::installer {
namespace {

// Records what the handler shows, in order, as one line of text; every box
// is closed with the button the test chose.
class RecordingUi : public MessageUi {
 public:
  // Logs the owner and style in hex and the box kind ("ex" or "plain"), then returns the test's
  // chosen button. snprintf cuts the numbers part at 63 characters.
  int message_box(std::uintptr_t owner, const std::string& text, const std::string& caption, std::uint32_t style,
                  bool extended) override {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "|owner %llx|style %x|%s]", static_cast<unsigned long long>(owner),
                  static_cast<unsigned>(style), extended ? "ex" : "plain");
    log += "box[" + text + "|" + caption + numbers + " ";
    return button;
  }
  // Attention changes are logged too, so the tests see whether the error or paused state wraps a
  // box.
  void attention_on(Attention state) override { log += state == Attention::error ? "on(error) " : "on(paused) "; }
  void attention_off() override { log += "off "; }

  std::string log;
  // No branch of the handler makes up 6 by itself, so an answer of 6 can only have come from a
  // shown box.
  int button = 6;  // "Yes": an answer no branch of the handler makes up itself
};

// One message for the handler: its kind, turned into a message type by message_type, and its text.
struct Message {
  MessageKind kind;
  const char* text;
};

// ---- progress ------------------------------------------------------------------------

TEST(InstallerProgress, MessagesMoveThePositionAndTheTotal) {
  // The state expected after all of a case's messages have been handled. minimum is checked to be
  // 0 in every case.
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::int64_t position;
    std::int64_t total;
    std::int32_t step;
    int direction;
  };
  using enum MessageKind;
  // Worked examples: a reset to 1000 going forward, then two reports of 250, gives 500. With
  // direction flag 1, a report of 100 gives -100. Action info with 50 ticks and flag 1 makes each
  // of three action_data messages add 50, giving 150. "3: 2 4: 40" is read as fields 1 and 2, a
  // report of 40. Adding 4294967295 twice gives 8589934590. A total past 64 bits is held at
  // INT64_MAX.
  const Case cases[] = {
      {"two reports after a reset", {{progress, "1: 0 2: 1000 3: 0"}, {progress, "1: 2 2: 250"}, {progress, "1: 2 2: 250"}},
       500, 1000, 0, 1},
      {"rollback runs backwards", {{progress, "1: 0 2: 1000 3: 1"}, {progress, "1: 2 2: 100"}}, -100, 1000, 0, -1},
      {"action info sets the step for action data",
       {{progress, "1: 0 2: 1000 3: 0"}, {progress, "1: 1 2: 50 3: 1"}, {action_data, "a"}, {action_data, "b"},
        {action_data, "c"}},
       150, 1000, 50, 1},
      {"action info without ticks clears the step",
       {{progress, "1: 1 2: 50 3: 1"}, {progress, "1: 1 2: 70 3: 0"}, {action_data, "a"}}, 0, 0, 0, 1},
      {"action info with another flag keeps the step",
       {{progress, "1: 1 2: 50 3: 1"}, {progress, "1: 1 2: 70 3: 2"}, {action_data, "a"}}, 50, 0, 50, 1},
      {"add to the total", {{progress, "1: 0 2: 1000 3: 0"}, {progress, "1: 3 2: 500"}}, 0, 1500, 0, 1},
      {"a reset without a total keeps the total",
       {{progress, "1: 0 2: 1000 3: 0"}, {progress, "1: 2 2: 300"}, {progress, "1: 0 2: 0 3: 0"}}, 0, 1000, 0, 1},
      {"a reset with another direction flag keeps the direction",
       {{progress, "1: 0 2: 1000 3: 1"}, {progress, "1: 0 2: 0 3: 2"}, {progress, "1: 2 2: 10"}}, -10, 1000, 0, -1},
      {"no valid first field is a reset with all fields 0",
       {{progress, "1: 0 2: 1000 3: 1"}, {progress, "1: 1 2: 50 3: 1"}, {progress, "1: 2 2: 300"}, {progress, "x: 5"}},
       0, 1000, 0, 1},
      {"an empty text changes nothing",
       {{progress, "1: 0 2: 1000 3: 1"}, {progress, "1: 1 2: 50 3: 1"}, {progress, "1: 2 2: 300"}, {progress, ""}},
       -300, 1000, 50, -1},
      {"reading stops at the first item that is no field",
       {{progress, "1: 0 2: 1000 x 3: 1"}, {progress, "1: 2 2: 10"}}, 10, 1000, 0, 1},
      {"fields are numbered by position, not by their digit",
       {{progress, "1: 0 2: 1000 3: 0"}, {progress, "3: 2 4: 40"}}, 40, 1000, 0, 1},
      {"totals beyond 32 bits add up",
       {{progress, "1: 0 2: 4294967295 3: 0"}, {progress, "1: 3 2: 4294967295"}, {progress, "1: 2 2: 4294967295"}},
       4294967295, 8589934590, 0, 1},
      {"a value beyond 64 bits stays at the maximum",
       {{progress, "1: 0 2: 99999999999999999999999 3: 0"}, {progress, "1: 3 2: 5"}}, 0, INT64_MAX, 0, 1},
  };
  // Each case gets a fresh handler. Every progress message answers 1 and shows nothing, so the log
  // stays empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi ui;
    InstallerMessageHandler handler(ui);
    for (const Message& message : c.messages) EXPECT_EQ(handler.handle(message_type(message.kind), message.text), 1);
    const HandlerState& state = handler.state();
    EXPECT_EQ(state.position, c.position);
    EXPECT_EQ(state.total, c.total);
    EXPECT_EQ(state.minimum, 0);
    EXPECT_EQ(state.step, c.step);
    EXPECT_EQ(state.direction, c.direction);
    EXPECT_EQ(ui.log, "");
  }
}

// The text after the first ". " following the action's time is kept ("A. B. C" gives "B. C"). A
// text with no such ". " stays whole, and a text ending in a stop gives "".
TEST(InstallerProgress, ActionTexts) {
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"Action 12:00:01: InstallFiles. Copying new files", "Copying new files"},
           {"Action 12:00:01: CostFinalize", "Action 12:00:01: CostFinalize"},
           {"Action 12:00:01: A. B. C", "B. C"},
           {"Ends with a stop.", ""},
           {"", ""}})
    EXPECT_EQ(action_start_text(text), expected) << text;

  // Action data replaces the action's description, a new action start
  // replaces the data; the callback sees each.
  std::vector<std::string> seen;
  RecordingUi ui;
  // The callback sees the current action text on each handled message and returns true to let the
  // run go on.
  InstallerMessageHandler handler(ui, [&](const std::string& action, std::int64_t, std::int64_t, std::int64_t) {
    seen.push_back(action);
    return true;
  });
  handler.handle(message_type(MessageKind::action_start), "Action 12:00:01: InstallFiles. Copying new files");
  handler.handle(message_type(MessageKind::action_data), "File: a.txt");
  // The info message passes the last action data on again, which is why "File: a.txt" appears
  // twice in seen.
  handler.handle(message_type(MessageKind::info), "Info 2");
  handler.handle(message_type(MessageKind::action_start), "Action 12:00:02: WriteRegistryValues. Writing");
  EXPECT_EQ(seen, (std::vector<std::string>{"Copying new files", "File: a.txt", "File: a.txt", "Writing"}));
}

// ---- boxes and answers ------------------------------------------------------------------

TEST(InstallerMessages, BoxesAndAnswers) {
  // keeps_fatal_text says whether last_fatal_text() is "boom" after the message.
  struct Case {
    MessageKind kind;
    std::uint32_t style;
    bool quiet;
    int answer;
    const char* shown;
    bool keeps_fatal_text;
  };
  using enum MessageKind;
  // Styles: with no icon asked for, 0x10 is added for fatal exits, errors and out-of-disk boxes,
  // 0x30 for warnings and 0x20 for user boxes, so 0x1 becomes 0x11 and 0x4 becomes 0x34. An
  // asked-for 0x30 stays 0x30. Each title is followed by "\r\r" and the text, and only fatal and
  // error boxes keep their text.
  const Case cases[] = {
      {fatal_exit, 0x1, false, 6, "on(error) box[Fatal Error\r\rboom|My Setup|owner 1234|style 11|plain] off ", true},
      {error, 0x1, false, 6, "box[Error\r\rboom|My Setup|owner 1234|style 11|ex] ", true},
      // The style keeps the icon Windows Installer asked for.
      {error, 0x30, false, 6, "box[Error\r\rboom|My Setup|owner 1234|style 30|ex] ", true},
      {warning, 0x4, false, 6, "on(paused) box[Warning\r\rboom|My Setup|owner 1234|style 34|plain] off ", false},
      {user, 0x4, false, 6, "on(paused) box[boom|My Setup|owner 1234|style 24|plain] off ", false},
      {out_of_disk_space, 0x5, false, 6,
       "on(error) box[Out of Disk Space\r\rboom|My Setup|owner 1234|style 15|plain] off ", false},
      {info, 0, false, 1, "", false},
      {resolve_source, 0, false, 0, "", false},
      {common_data, 0, false, 1, "", false},
      {initialize, 0, false, 1, "", false},
      {terminate, 0, false, 1, "", false},
      {show_dialog, 0, false, 1, "", false},
      {files_in_use, 0, false, 0, "", false},
      {static_cast<MessageKind>(0x19), 0, false, 0, "", false},  // files in use through the restart manager
      // Quiet: nothing shown; a fatal exit answers "none", every other box "OK".
      {fatal_exit, 0x1, true, 0, "", true},
      {error, 0x1, true, 1, "", true},
      {warning, 0x4, true, 1, "", false},
      {user, 0x4, true, 1, "", false},
      {out_of_disk_space, 0x5, true, 1, "", false},
      {resolve_source, 0, true, 0, "", false},
  };
  // Titles come from the global message texts, so the built-in ones are restored in case another
  // test loaded a language.
  script::restore_builtin_messages();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << (c.quiet ? " quiet" : ""));
    RecordingUi ui;
    InstallerMessageHandler handler(ui);
    handler.set_caption("My Setup");
    // The owner appears in the log as 1234 because RecordingUi prints it in hex.
    handler.set_owner(0x1234);
    handler.set_quiet(c.quiet);
    EXPECT_EQ(handler.handle(message_type(c.kind, c.style), "boom"), c.answer);
    EXPECT_EQ(ui.log, c.shown);
    EXPECT_EQ(handler.last_fatal_text(), c.keeps_fatal_text ? "boom" : "");
  }
}

TEST(InstallerMessages, TitlesComeFromTheMessageLanguage) {
  std::string file;
  for (int n = 1; n <= script::kMessageCount; ++n) file += (n == 44 ? "Fehler" : "text " + std::to_string(n)) + "\r\n";
  script::load_messages(file, "German");
  RecordingUi ui;
  InstallerMessageHandler handler(ui);
  handler.handle(message_type(MessageKind::error), "kaputt");
  // The built-in texts are restored before the check, so later tests never run with the German
  // texts.
  script::restore_builtin_messages();
  // With no caption or owner set, the caption is empty, the owner is 0 and the error style becomes
  // 0x10.
  EXPECT_EQ(ui.log, "box[Fehler\r\rkaputt||owner 0|style 10|ex] ");
}

// ---- publishing and cancel ------------------------------------------------------------------

TEST(InstallerMessages, PublishesProgressAndAnswersCancel) {
  // The publisher writes progress, range and text into this store and reads the cancel flag from
  // it.
  script::TVariableManager store;
  RecordingUi ui;
  InstallerMessageHandler handler(ui, make_progress_publisher(store));
  // Only the exact text "FALSE" lets messages pass. Any other value, including a missing one,
  // cancels.
  store.set("KEZU_thCancelled", "FALSE");

  EXPECT_EQ(handler.handle(message_type(MessageKind::progress), "1: 0 2: 1000 3: 1"), 1);
  EXPECT_EQ(handler.handle(message_type(MessageKind::action_start), "Action 1: Rollback. Rolling back"), 1);
  // After the reset and the rollback's action start, the published position is still 0.
  EXPECT_EQ(store.get("KEZU_thProgress"), "0");
  // The rollback passes -1, which worker reports read as "keep the numbers".
  EXPECT_EQ(handler.handle(message_type(MessageKind::progress), "1: 2 2: 1"), 1);
  EXPECT_EQ(store.get("KEZU_thProgress"), "-1");
  EXPECT_EQ(store.get("KEZU_thMax"), "1000");
  EXPECT_EQ(store.get("KEZU_thMin"), "0");
  EXPECT_EQ(store.get("KEZU_thProgressText"), "Rolling back");
  // Each publish also records KEZU_LastDelegateTick.
  EXPECT_TRUE(store.exists("KEZU_LastDelegateTick"));

  // Action texts that look like the markers of worker reports are shown as they are.
  handler.handle(message_type(MessageKind::action_data), "$IGNORE$");
  // The text is stored as it came, not read as a worker-report marker.
  EXPECT_EQ(store.get("KEZU_thProgressText"), "$IGNORE$");

  // Anything but exactly "FALSE" cancels, whatever the message would answer.
  for (const char* cancelled : {"TRUE", "false", "-1", ""}) {
    // Each value other than "FALSE" makes the answer 2, even for resolve_source, which answers 0
    // when not cancelled.
    store.set("KEZU_thCancelled", cancelled);
    EXPECT_EQ(handler.handle(message_type(MessageKind::action_data), "File: b.txt"), 2) << cancelled;
    EXPECT_EQ(handler.handle(message_type(MessageKind::resolve_source), ""), 2) << cancelled;
  }
  store.set("KEZU_thCancelled", "FALSE");
  // Back at "FALSE", messages answer 1 again and the text is published once more.
  EXPECT_EQ(handler.handle(message_type(MessageKind::action_data), "File: c.txt"), 1);
  EXPECT_EQ(store.get("KEZU_thProgressText"), "File: c.txt");
}

// A quiet error would answer 1, but the set cancel flag makes it answer 2. The fatal text is still
// kept, and no box is shown.
TEST(InstallerMessages, QuietErrorWithCancelAnswersCancelAndKeepsTheText) {
  script::TVariableManager store;
  store.set("KEZU_thCancelled", "TRUE");
  RecordingUi ui;
  InstallerMessageHandler handler(ui, make_progress_publisher(store));
  handler.set_quiet(true);
  EXPECT_EQ(handler.handle(message_type(MessageKind::error, 0x1), "Error 1603"), 2);
  EXPECT_EQ(handler.last_fatal_text(), "Error 1603");
  EXPECT_EQ(ui.log, "");
}

}  // namespace
}  // namespace zx::installer
