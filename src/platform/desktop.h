// The desktop pieces the statements use beyond message boxes: the tray icon
// with its balloon, showing and hiding a top-level window, and the restart of
// the computer.
#pragma once

#include <cstdint>
#include <string>

namespace zx::platform {

// The process's one tray icon, owned by a hidden window of the calling
// (main) thread. false when the shell refused.
bool show_tray_icon(const std::string& hint);
void hide_tray_icon();
// icon: 0 information, 1 warning, 2 error.
bool show_tray_balloon(const std::string& hint, const std::string& title, const std::string& text, int icon,
                       int timeout_ms);

void hide_window(std::uintptr_t window);
// Shows the window, brings it to the top, restores it from an icon and makes
// it the foreground window.
void restore_window(std::uintptr_t window);

// Enables the shutdown privilege and asks for a normal restart.
bool restart_computer();

}  // namespace zx::platform
