// The user's desktop as statements see it: message boxes, the tray icon and
// its balloon, the window of the page shown now, and the restart of the
// computer. Nothing here fails loudly: a box that cannot be shown has no
// answer, a tray request that the shell refuses is dropped.
#pragma once

#include <cstdint>
#include <string>

namespace zx::interpreter {

enum class BoxIcon { information, question, warning, error, none };
enum class BoxButtons { abort_retry_ignore, ok, ok_cancel, retry_cancel, yes_no, yes_no_cancel };
enum class BalloonIcon { information, warning, error };

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The window of the page shown now, 0 when none. It owns message boxes and
  // is what goes to the tray and comes back.
  virtual void set_dialog_window(std::uintptr_t window) = 0;

  // A modal box owned by the page's window, shown again without an owner
  // when the system refuses that one. The answer as the script sees it
  // ("OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"); empty when no
  // box could be shown.
  virtual std::string message_box(const std::string& title, const std::string& text, BoxIcon icon,
                                  BoxButtons buttons) = 0;

  // The tray icon with hint as its tip; hidden again at the end of the run.
  virtual void show_tray_icon(const std::string& hint) = 0;
  virtual void hide_tray_icon() = 0;
  // A balloon from the tray icon (which it shows with hint).
  virtual void show_balloon(const std::string& hint, const std::string& title, const std::string& text,
                            BalloonIcon icon, int timeout_ms) = 0;
  // The tray overlay on the taskbar button.
  virtual void set_tray_overlay(bool on) = 0;

  // Hides the page's window into the tray, or brings it back to the front.
  virtual void hide_dialog_window() = 0;
  virtual void restore_dialog_window() = 0;
  // Set while the page's window is hidden in the tray.
  virtual bool in_tray() const = 0;

  // Asks for a normal (not forced) restart; false when the system refused.
  virtual bool restart_computer() = 0;
};

}  // namespace zx::interpreter

namespace zx::interpreter {

// The system's message-box style bits for an icon and a button set, and the
// script's answer for the button the system reports ("" for none).
std::uint32_t message_box_style(BoxIcon icon, BoxButtons buttons);
std::string message_box_answer(int button);

}  // namespace zx::interpreter
