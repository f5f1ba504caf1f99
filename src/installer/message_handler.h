// The handler of Windows Installer's messages during an installation.
//
// Windows Installer runs with no user interface of its own and hands every
// message to the engine on the installer thread. The handler turns errors,
// warnings and questions into message boxes owned by the progress dialog
// (none in a quiet installation), keeps the last fatal error's text for the
// error report, follows the running action and the progress messages, and
// passes the progress to a callback whose answer can cancel the installation.
//
// Everything here runs on the installer thread. The Win32 trampoline that
// Windows Installer calls forwards to InstallerMessageHandler::handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zx::script {
class TVariableManager;
}

namespace zx::installer {

// ---- messages -------------------------------------------------------------------

// The kind of an installation message: the high byte of its type. The low 24
// bits carry the message-box style Windows Installer asks for.
enum class MessageKind : std::uint32_t {
  fatal_exit = 0,
  error = 1,
  warning = 2,
  user = 3,
  info = 4,
  files_in_use = 5,
  resolve_source = 6,
  out_of_disk_space = 7,
  action_start = 8,
  action_data = 9,
  progress = 10,
  common_data = 11,
  initialize = 12,
  terminate = 13,
  show_dialog = 14,
};

// A message type as Windows Installer composes it.
constexpr std::uint32_t message_type(MessageKind kind, std::uint32_t style = 0) {
  return (static_cast<std::uint32_t>(kind) << 24) | (style & 0x00FFFFFFu);
}

// The kinds the handler asks for: every kind from fatal exit to show dialog
// except files in use. The engine never asks the user about files in use
// (nor, since that kind is not listed either, through the restart manager).
inline constexpr std::uint32_t kMessageFilter = 0x7FDF;

// Answers: the dialog results of Windows Installer's protocol. A message box
// answers with the button it was closed with.
inline constexpr int kAnswerNone = 0;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;

// Message-box style bits (Win32 values) the handler adds to the style asked for.
inline constexpr std::uint32_t kBoxIconError = 0x10;
inline constexpr std::uint32_t kBoxIconQuestion = 0x20;
inline constexpr std::uint32_t kBoxIconExclamation = 0x30;

// ---- state and progress arithmetic ----------------------------------------------

// What the handler keeps between messages, and between installations: only a
// progress reset clears the position and the step.
struct HandlerState {
  std::string action_text;    // the running action's description or its latest data
  std::int64_t position = 0;  // may run below zero during a rollback
  std::int64_t minimum = 0;   // always 0
  std::int64_t total = 0;     // the sum of the totals the scripts announced
  std::int32_t step = 0;      // added to the position by every action-data message
  int direction = 1;          // +1, or -1 while rolling back
  bool quiet = false;         // no message boxes
  std::string caption;        // of the message boxes
  std::string last_fatal_text;
  std::uintptr_t owner = 0;   // the message boxes' owner window; 0 for none
};

// The fields of a progress message ("1: 0 2: 3456 3: 0 4: 1"): numbered by
// their position in the text, missing ones 0. Reading stops after the fourth
// field, at the end of the text, or at the first item that does not start
// with a digit 1 to 4, a colon and a blank.
struct ProgressFields {
  std::uint64_t values[4] = {0, 0, 0, 0};
};
ProgressFields parse_progress_fields(std::string_view text);

// Applies one progress message to the state: reset (field 1 = 0), action info
// (1), progress report (2) or addition to the total (3). An empty text
// changes nothing. Pure: touches only the progress items of the state.
void apply_progress(HandlerState& state, std::string_view text);

// The action text of an action-start message: what follows the first full
// stop and the character after it ("Action 12:00:01: InstallFiles. Copying
// new files" gives "Copying new files"); the whole text without a full stop.
std::string action_start_text(std::string_view text);

// ---- what the handler shows ----------------------------------------------------

// Message boxes and the taskbar attention state, behind an interface so that
// tests can watch them. Called on the installer thread.
class MessageUi {
 public:
  enum class Attention { error, paused };

  virtual ~MessageUi() = default;
  // A modal box with exactly the style given (buttons, default button,
  // icon); owner 0 means none. extended: through the extended call with the
  // default language. Returns the button the box was closed with.
  virtual int message_box(std::uintptr_t owner, const std::string& text, const std::string& caption,
                          std::uint32_t style, bool extended) = 0;
  // The taskbar shows that the setup waits for the user, until attention_off.
  virtual void attention_on(Attention state) = 0;
  virtual void attention_off() = 0;
};

// The engine's boxes (platform message boxes); the attention calls do nothing
// yet. One object for the process, safe to use from any thread.
MessageUi& engine_message_ui();

// ---- the handler ---------------------------------------------------------------

// Receives (action text, minimum, total, position) after every message;
// false cancels the installation.
using ProgressCallback =
    std::function<bool(const std::string& action, std::int64_t minimum, std::int64_t total, std::int64_t position)>;

class InstallerMessageHandler {
 public:
  // progress may be empty: the messages then reach no one and nothing cancels.
  explicit InstallerMessageHandler(MessageUi& ui, ProgressCallback progress = {})
      : ui_(ui), progress_(std::move(progress)) {}

  // One message from Windows Installer: message_type's high byte is the kind,
  // its low 24 bits the box style. Returns the answer for Windows Installer.
  int handle(std::uint32_t message_type, std::string_view text);

  void set_quiet(bool quiet) { state_.quiet = quiet; }
  void set_caption(std::string caption) { state_.caption = std::move(caption); }
  void set_owner(std::uintptr_t owner) { state_.owner = owner; }
  void set_progress_callback(ProgressCallback progress) { progress_ = std::move(progress); }

  // The text of the last fatal-error or error message; empty when none came.
  const std::string& last_fatal_text() const { return state_.last_fatal_text; }
  const HandlerState& state() const { return state_; }

 private:
  int show(const std::string& text, std::uint32_t style, bool extended);
  int show_with_attention(MessageUi::Attention attention, const std::string& text, std::uint32_t style);

  MessageUi& ui_;
  ProgressCallback progress_;
  HandlerState state_;
};

// The progress callback of an installation: publishes the progress in the
// hand-shake variables (KEZU_thProgress, KEZU_thMax, KEZU_thMin,
// KEZU_thProgressText) and goes on only while KEZU_thCancelled is exactly
// "FALSE". The store must outlive the callback.
ProgressCallback make_progress_publisher(script::TVariableManager& store);

}  // namespace zx::installer
