#include "platform/desktop.h"

namespace zx::platform {

bool show_tray_icon(const std::string&) { return false; }
void hide_tray_icon() {}
bool show_tray_balloon(const std::string&, const std::string&, const std::string&, int, int) { return false; }
void hide_window(std::uintptr_t) {}
void restore_window(std::uintptr_t) {}
bool restart_computer() { return false; }

}  // namespace zx::platform
