/*
 * Shows, updates and removes one notification-area icon with an optional balloon, hides and
 * restores windows passed as integer handles, and asks Windows to reboot. Every icon call goes
 * through one hidden popup window created on first use. The file-level flag tray_visible decides
 * whether the next show modifies the icon or adds it.
 */
#include "platform/desktop.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

namespace zx::platform {

namespace {

constexpr UINT kTrayIconId = 1;
constexpr UINT kTrayCallback = WM_APP + 17;

// Set only when the shell accepts an add or a modify; cleared by a failed add and by
// hide_tray_icon.
bool tray_visible = false;

// The hidden window the shell talks to about the tray icon.
HWND tray_owner() {
  // Created once, on first use. The class uses DefWindowProcA, so callback messages reach the
  // window but nothing acts on them.
  static HWND window = [] {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "ZxTrayOwner";
    RegisterClassA(&window_class);
    return CreateWindowExA(0, window_class.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           window_class.hInstance, nullptr);
  }();
  return window;
}

// Copies at most capacity - 1 bytes and always writes a terminator, so long texts are cut to fit
// the fixed shell buffers; capacity must be at least 1.
void copy_text(char* target, std::size_t capacity, const std::string& text) {
  const std::size_t count = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(target, text.data(), count);
  target[count] = '\0';
}

NOTIFYICONDATAA icon_data(const std::string& hint) {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof(data);
  data.hWnd = tray_owner();
  data.uID = kTrayIconId;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kTrayCallback;
  // Uses resource 1 of the executable when it exists, and otherwise the stock application icon.
  data.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
  if (data.hIcon == nullptr) data.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  copy_text(data.szTip, sizeof(data.szTip), hint);
  return data;
}

// First tries to modify an icon already shown. If that fails, for example after the shell dropped
// the icon, it adds the icon afresh.
bool put_icon(NOTIFYICONDATAA& data) {
  if (tray_visible && Shell_NotifyIconA(NIM_MODIFY, &data)) return true;
  tray_visible = Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
  return tray_visible;
}

}  // namespace

bool show_tray_icon(const std::string& hint) {
  NOTIFYICONDATAA data = icon_data(hint);
  return put_icon(data);
}

void hide_tray_icon() {
  if (!tray_visible) return;
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof(data);
  data.hWnd = tray_owner();
  data.uID = kTrayIconId;
  Shell_NotifyIconA(NIM_DELETE, &data);
  tray_visible = false;
}

bool show_tray_balloon(const std::string& hint, const std::string& title, const std::string& text, int icon,
                       int timeout_ms) {
  NOTIFYICONDATAA data = icon_data(hint);
  data.uFlags |= NIF_INFO;
  copy_text(data.szInfo, sizeof(data.szInfo), text);
  copy_text(data.szInfoTitle, sizeof(data.szInfoTitle), title);
  // An icon value of 2 picks the error icon, 1 the warning icon, and any other value the
  // information icon.
  data.dwInfoFlags = icon == 2 ? NIIF_ERROR : icon == 1 ? NIIF_WARNING : NIIF_INFO;
  data.uTimeout = static_cast<UINT>(timeout_ms);
  return put_icon(data);
}

void hide_window(std::uintptr_t window) {
  if (window != 0) ShowWindow(reinterpret_cast<HWND>(window), SW_HIDE);
}

void restore_window(std::uintptr_t window) {
  if (window == 0) return;
  const HWND handle = reinterpret_cast<HWND>(window);
  ShowWindow(handle, SW_SHOW);
  BringWindowToTop(handle);
  // SC_RESTORE brings back a minimized window; showing the window alone would leave it minimized.
  SendMessageA(handle, WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(handle);
}

bool restart_computer() {
  HANDLE token = nullptr;
  // Enabling the shutdown privilege is attempted, but its failure is ignored; only ExitWindowsEx's
  // result decides success.
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
  }
  return ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED) != FALSE;
}

}  // namespace zx::platform
