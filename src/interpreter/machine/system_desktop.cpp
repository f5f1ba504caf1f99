/*
 * Turns the interpreter's message-box, tray and dialog-window requests into platform calls. The
 * icon and button choice becomes one style word, and the pressed button comes back as an
 * upper-case answer text. SystemDesktop keeps the owner window handle it was given and a flag for
 * whether that window was hidden to the tray. Hide and restore change both the window and that
 * flag.
 */
#include "interpreter/machine/system_parts.h"
#include "platform/desktop.h"
#include "platform/platform.h"

namespace zx::interpreter {

// Buttons take the low values and the icon is OR-ed on top, so the two never mix: warning with
// yes_no gives 0x4 | 0x30 = 0x34, and icon none leaves the button value unchanged.
std::uint32_t message_box_style(BoxIcon icon, BoxButtons buttons) {
  std::uint32_t style = 0;
  switch (buttons) {
    case BoxButtons::ok: style = 0x0; break;
    case BoxButtons::ok_cancel: style = 0x1; break;
    case BoxButtons::abort_retry_ignore: style = 0x2; break;
    case BoxButtons::yes_no_cancel: style = 0x3; break;
    case BoxButtons::yes_no: style = 0x4; break;
    case BoxButtons::retry_cancel: style = 0x5; break;
  }
  switch (icon) {
    case BoxIcon::error: style |= 0x10; break;
    case BoxIcon::question: style |= 0x20; break;
    case BoxIcon::warning: style |= 0x30; break;
    case BoxIcon::information: style |= 0x40; break;
    case BoxIcon::none: break;
  }
  return style;
}

// Any number outside 1 to 7 gives an empty answer, and that includes the 0 that message_box treats
// as a failed box.
std::string message_box_answer(int button) {
  switch (button) {
    case 1: return "OK";
    case 2: return "CANCEL";
    case 3: return "ABORT";
    case 4: return "RETRY";
    case 5: return "IGNORE";
    case 6: return "YES";
    case 7: return "NO";
    default: return {};
  }
}

std::string SystemDesktop::message_box(const std::string& title, const std::string& text, BoxIcon icon,
                                       BoxButtons buttons) {
  const std::uint32_t style = message_box_style(icon, buttons);
  // A result of 0 counts as failure. Only then, and only when an owner was used, is the same box
  // shown a second time.
  int button = platform::message_box_styled(dialog_window_, text, title, style, false);
  // The page's window may be gone: the box then comes without an owner.
  if (button == 0 && dialog_window_ != 0) button = platform::message_box_styled(0, text, title, style, false);
  return message_box_answer(button);
}

void SystemDesktop::show_tray_icon(const std::string& hint) { platform::show_tray_icon(hint); }

void SystemDesktop::hide_tray_icon() { platform::hide_tray_icon(); }

void SystemDesktop::show_balloon(const std::string& hint, const std::string& title, const std::string& text,
                                 BalloonIcon icon, int timeout_ms) {
  platform::show_tray_balloon(hint, title, text, static_cast<int>(icon), timeout_ms);
}

// The taskbar button's overlay belongs to the progress display of the main
// window; until that draws on the taskbar there is nothing to put it on.
void SystemDesktop::set_tray_overlay(bool) {}

// in_tray_ is set whether or not the hide worked, so in_tray() reports what was asked for, not
// what the screen shows.
void SystemDesktop::hide_dialog_window() {
  platform::hide_window(dialog_window_);
  in_tray_ = true;
}

// Clears the flag even when no hide came before it.
void SystemDesktop::restore_dialog_window() {
  platform::restore_window(dialog_window_);
  in_tray_ = false;
}

bool SystemDesktop::restart_computer() { return platform::restart_computer(); }

}  // namespace zx::interpreter
