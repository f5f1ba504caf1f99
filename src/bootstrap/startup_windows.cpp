// The start-up windows as plain Win32 windows built in code. They live on
// the main thread, which runs no message loop during the start-up: every
// change is painted at once by an explicit repaint.
#include "bootstrap/startup_windows.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "bootstrap/startup_layout.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "script/engine_messages.h"

namespace zx::bootstrap {
namespace {

// The two window classes that register_classes creates: kWindowClass serves the splash and the
// initialization window, kLanguageClass the language dialog.
constexpr char kWindowClass[] = "ZxStartupWindow";
constexpr char kLanguageClass[] = "ZxLanguageDialog";
// window_font turns this point size into a pixel height for the screen's DPI, and every control
// gets the result.
constexpr char kFontName[] = "Tahoma";
constexpr int kFontPoints = 8;

// Client sizes and control places, in pixels.
constexpr SIZE kInitClient{369, 89};
// The language dialog's client area; its buttons run from kButtonTop 90 down to 115, which leaves
// 12 pixels to the bottom edge at 127.
constexpr SIZE kLanguageClient{241, 127};
// Each place is written as left, top, left + width, top + height; add_control turns it back into a
// width and a height.
constexpr RECT kIconPlace{16, 16, 16 + 32, 16 + 32};
constexpr RECT kInitLabelPlace{56, 16, 56 + 297, 16 + 33};
constexpr RECT kProgressPlace{16, 56, 16 + 337, 56 + 17};
constexpr RECT kLanguageLabelPlace{56, 16, 56 + 169, 16 + 33};
// The combo box's height includes its drop-down list.
constexpr RECT kLanguageComboPlace{56, 56, 56 + 169, 56 + 200};
constexpr SIZE kButtonSize{75, 25};
constexpr int kButtonTop = 90;
// OK spans 69 to 144 and Cancel spans 150 to 225, so there is a 6-pixel gap between them and 16
// pixels to the right edge of the 241-wide client.
constexpr int kOkLeft = 69;
constexpr int kCancelLeft = 150;

// The initialization window has a caption but no WS_SYSMENU, so it has no close box; the language
// dialog has WS_SYSMENU, and its close box arrives as WM_CLOSE.
constexpr DWORD kInitStyle = WS_POPUP | WS_CAPTION | WS_BORDER | WS_CLIPCHILDREN;
constexpr DWORD kLanguageStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// WS_EX_CONTROLPARENT lets IsDialogMessageA move the focus with Tab among the dialog's child
// controls.
constexpr DWORD kLanguageExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// The handle of the running executable; class registration, every control and every icon resource
// use it.
HINSTANCE instance() { return GetModuleHandleA(nullptr); }

LRESULT CALLBACK startup_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The user cannot close the start-up windows; the engine does.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK language_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // select_language sets this pointer to its local result only while its loop runs and clears it
  // before it destroys the dialog; while it is null, commands fall through to the default
  // handling.
  auto* result = reinterpret_cast<int*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      // Enter and Escape, when turned into commands by IsDialogMessageA, also arrive here as IDOK
      // and IDCANCEL.
      if (result && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        *result = LOWORD(wparam);
        return 0;
      }
      break;
    case WM_CLOSE:
      // The close box counts as Cancel. Returning 0 keeps DefWindowProcA from destroying the
      // window, because select_language destroys it itself.
      if (result) *result = IDCANCEL;
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

void register_classes() {
  // The static is initialised once per process, so show_startup_windows and select_language can
  // both call this and each class is still registered once.
  static const bool registered = [] {
    // The progress class has to be initialised before create_init_window creates a PROGRESS_CLASSA
    // control.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSA plain{};
    plain.lpfnWndProc = startup_window_proc;
    plain.hInstance = instance();
    plain.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // COLOR_BTNFACE + 1 is the Win32 way to give a system colour as the class's background brush.
    plain.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    plain.lpszClassName = kWindowClass;
    RegisterClassA(&plain);
    // The dialog class copies the cursor, background and instance; only the procedure and the name
    // differ.
    WNDCLASSA dialog = plain;
    dialog.lpfnWndProc = language_window_proc;
    dialog.lpszClassName = kLanguageClass;
    RegisterClassA(&dialog);
    return true;
  }();
  (void)registered;
}

// The GDI font of the windows; one per process, freed with it.
HFONT window_font() {
  static const HFONT font = [] {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height. At 96 DPI, MulDiv(8, 96, 72) rounds 10.67
    // to 11, which gives -11.
    int height = -MulDiv(kFontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFontName);
  }();
  return font;
}

HWND add_control(HWND parent, const char* window_class, DWORD style, const RECT& place, int id = 0,
                 const std::string& text = {}) {
  // The id reaches the control through the HMENU parameter as its child identifier;
  // SetDlgItemTextA and WM_COMMAND find the control by it.
  HWND control = CreateWindowExA(0, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
  // FALSE means the font change does not redraw; the control is painted when its window is shown.
  if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(window_font()), FALSE);
  return control;
}

// Windows XP and later draw icons with an alpha channel; the older shells
// get the 16-colour icon.
bool modern_shell() {
  auto [major, minor] = platform::os_version();
  // For example, 5.0 gives false and the classic icon, while 5.1 and any 6.x give true.
  return major > 5 || (major == 5 && minor != 0);
}

// Image1 or Image2: the one setup icon that suits the shell.
void add_setup_icon(HWND parent) {
  int id = modern_shell() ? ZX_ICON_SETUP_MODERN : ZX_ICON_SETUP_CLASSIC;
  // The icon sits in the same 32x32 place in the initialization window and in the language dialog.
  HWND image = add_control(parent, "STATIC", SS_ICON, kIconPlace);
  // The icon is loaded with LR_SHARED, so it is owned by the system and is never destroyed here.
  auto icon = static_cast<HICON>(LoadImageA(instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, 32, 32, LR_SHARED));
  if (image && icon) SendMessageA(image, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// AdjustWindowRectEx grows the client rectangle by the caption and the borders of this style, so
// the window ends up with exactly the client size asked for; FALSE means there is no menu bar.
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style) {
  RECT rect{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

ScreenSize screen_size() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Turns the Win32 corners into the left, top, width and height that the layout functions take.
WindowRect window_rect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void move_window(HWND window, const WindowRect& rect) {
  // SWP_NOZORDER and SWP_NOACTIVATE mean the call only moves and sizes the window.
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void repaint(HWND window) {
  // RDW_UPDATENOW paints inside this call and RDW_ALLCHILDREN includes the icon, label and
  // progress bar. Hidden or missing windows are skipped, so a splash that was never shown is not
  // painted.
  if (window && IsWindowVisible(window))
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void pump_messages() {
  MSG message;
  // Dispatches every message already queued for the thread's windows without waiting, and returns
  // when the queue is empty.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The splash and initialization windows of this process.
struct StartupWindows {
  HWND splash = nullptr;
  HWND splash_image = nullptr;
  HBITMAP picture = nullptr;
  HWND init = nullptr;
  HWND progress = nullptr;
};
StartupWindows windows;

void create_splash() {
  // The splash starts hidden and 0x0; load_splash_picture gives it its size. WS_EX_TOOLWINDOW
  // keeps it off the taskbar.
  windows.splash = CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                                   nullptr, nullptr, instance(), nullptr);
  if (windows.splash) windows.splash_image = add_control(windows.splash, "STATIC", SS_BITMAP, RECT{0, 0, 0, 0});
}

void create_init_window() {
  // The outer size is derived so that the client area is exactly 369x89.
  SIZE size = outer_size(kInitClient, kInitStyle, 0);
  windows.init = CreateWindowExA(0, kWindowClass, "", kInitStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy,
                                 nullptr, nullptr, instance(), nullptr);
  // When the window is missing no controls are made; windows.progress stays null, so the progress
  // calls do nothing.
  if (!windows.init) return;
  add_setup_icon(windows.init);
  // show_startup_windows writes the label's text through this id, 1.
  add_control(windows.init, "STATIC", SS_LEFT | SS_NOPREFIX, kInitLabelPlace, 1);
  windows.progress = add_control(windows.init, PROGRESS_CLASSA, 0, kProgressPlace);
}

// Loads the picture into the splash and sizes both to it; false when the
// file cannot be read as a bitmap.
bool load_splash_picture(const std::string& file) {
  if (!windows.splash || !windows.splash_image) return false;
  windows.picture = static_cast<HBITMAP>(LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!windows.picture) return false;
  BITMAP info{};
  // A bitmap that reports no size or a size of zero is rejected. The loaded handle stays in
  // windows.picture, and close_startup_windows deletes it.
  if (!GetObjectA(windows.picture, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
  SendMessageA(windows.splash_image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(windows.picture));
  // The bitmap is shown 1:1 from the splash's top-left corner.
  SetWindowPos(windows.splash_image, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  // The splash is a borderless popup, so a 400x300 picture gives a 400x300 window, centred on the
  // screen.
  move_window(windows.splash, centred(info.bmWidth, info.bmHeight, screen_size()));
  return true;
}

void show_now(HWND window) {
  // SW_SHOWNA shows the window without activating it, and UpdateWindow paints it at once.
  ShowWindow(window, SW_SHOWNA);
  UpdateWindow(window);
}

unsigned hold_milliseconds() {
  const char* text = std::getenv("ZX_TEST_STARTUP_HOLD_MS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  // Only an all-digit value counts: "1500" gives 1500, "15s" gives 0, and "900000" is capped at
  // 600000.
  if (*end != '\0') return 0;
  return value > kMaxStartupHoldMs ? kMaxStartupHoldMs : static_cast<unsigned>(value);
}

void hold_for_tests() {
  const unsigned hold = hold_milliseconds();
  if (hold == 0) return;
  const DWORD start = GetTickCount();
  // The unsigned subtraction keeps the elapsed time right across a GetTickCount wrap. Pumping
  // every 10 ms keeps the held windows responsive and painted.
  while (GetTickCount() - start < hold) {
    pump_messages();
    Sleep(10);
  }
}

// The handle is taken by reference and nulled, so a second call on the same handle does nothing.
void destroy(HWND& window) {
  if (!window) return;
  ShowWindow(window, SW_HIDE);
  DestroyWindow(window);
  window = nullptr;
}

}  // namespace

void show_startup_windows(const std::string& executable_folder) {
  register_classes();
  create_splash();
  create_init_window();
  // If the initialization window fails, nothing is shown, not even a splash that was created;
  // close_startup_windows destroys that splash.
  if (!windows.init) return;

  // The folder has to end with a separator, because the name is appended directly: "C:\Setup\"
  // gives "C:\Setup\setup.bmp".
  const std::string picture = executable_folder + "setup.bmp";
  SIZE init_size = outer_size(kInitClient, kInitStyle, 0);
  // A picture that cannot be read is no reason to stop a setup: the
  // initialization window then stands alone.
  if (platform::file_exists(picture) && load_splash_picture(picture)) {
    show_now(windows.splash);
    // The initialization window is placed only after the splash has been moved and shown, because
    // its place is computed from the splash's screen rectangle.
    move_window(windows.init, init_window_below_splash(window_rect(windows.splash), init_size.cx, init_size.cy,
                                                       screen_size()));
  } else {
    move_window(windows.init, centred(init_size.cx, init_size.cy, screen_size()));
  }
  SetWindowTextA(windows.init, script::engine_message(23).c_str());
  SetDlgItemTextA(windows.init, 1, script::engine_message(24).c_str());
  // SW_SHOW activates the initialization window, unlike the splash.
  ShowWindow(windows.init, SW_SHOW);
  UpdateWindow(windows.init);
}

void set_startup_progress_range(int count) {
  if (!windows.progress) return;
  // The range is 0 to count and the position starts at 1, so the bar is never empty; with count 4
  // it starts a quarter full.
  SendMessageA(windows.progress, PBM_SETRANGE32, 0, count);
  SendMessageA(windows.progress, PBM_SETPOS, 1, 0);
  repaint(windows.init);
}

void advance_startup_progress() {
  if (!windows.progress) return;
  SendMessageA(windows.progress, PBM_DELTAPOS, 1, 0);
  repaint(windows.init);
  // The splash is repainted too, since with no message loop nothing else would paint it.
  repaint(windows.splash);
}

void close_startup_windows() {
  // The hold happens only while a window exists, so a second close, or a start that created
  // nothing, does not wait.
  if (windows.init || windows.splash) hold_for_tests();
  // The children are destroyed along with their parents; only their handles are cleared here.
  windows.progress = nullptr;
  destroy(windows.init);
  windows.splash_image = nullptr;
  destroy(windows.splash);
  // The bitmap is deleted only after the static control that showed it has been destroyed.
  if (windows.picture) DeleteObject(windows.picture);
  windows.picture = nullptr;
}

// The window handle as an integer, which is 0 after the close or when the window could not be
// created.
std::uintptr_t startup_message_owner() { return reinterpret_cast<std::uintptr_t>(windows.init); }

std::optional<std::string> select_language(const std::vector<std::string>& translation_files,
                                           std::string_view script_default_language, bool silent) {
  std::vector<std::string> items;
  // items keeps the order of translation_files, so an index into items is also an index into the
  // combo box.
  for (const auto& file : translation_files) items.push_back(language_of_translation_file(file));
  const auto preselected = preselected_language(items, script_default_language, user_default_language_name());
  // With no preselection, the script's default language is returned as written and no dialog is
  // shown.
  if (!preselected) return std::string(script_default_language);
  // A silent run returns before any window class is registered or any window is created.
  if (silent) return items[*preselected];

  register_classes();
  SIZE size = outer_size(kLanguageClient, kLanguageStyle, kLanguageExStyle);
  WindowRect place = centred(size.cx, size.cy, screen_size());
  HWND dialog = CreateWindowExA(kLanguageExStyle, kLanguageClass, script::engine_message(89).c_str(), kLanguageStyle,
                                place.left, place.top, place.width, place.height, nullptr, nullptr, instance(),
                                nullptr);
  // Without its window the choice cannot be asked; the preselection is the
  // answer the user would most likely have given.
  if (!dialog) return items[*preselected];

  add_setup_icon(dialog);
  add_control(dialog, "STATIC", SS_LEFT | SS_NOPREFIX, kLanguageLabelPlace, 0, script::engine_message(90));
  // CBS_DROPDOWNLIST lets the user only pick from the list; id 3 is the combo's child id.
  HWND combo = add_control(dialog, "COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kLanguageComboPlace, 3);
  for (const auto& item : items) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  // Without CBS_SORT the strings keep the order they were added in, so the preselected index
  // matches.
  SendMessageA(combo, CB_SETCURSEL, *preselected, 0);
  add_control(dialog, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, {kOkLeft, kButtonTop, kOkLeft + kButtonSize.cx,
                                                                kButtonTop + kButtonSize.cy},
              IDOK, script::engine_message(38));
  add_control(dialog, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, {kCancelLeft, kButtonTop, kCancelLeft + kButtonSize.cx,
                                                             kButtonTop + kButtonSize.cy},
              IDCANCEL, script::engine_message(39));

  // The dialog's own modal loop; nothing else of the engine has windows yet.
  int result = 0;
  // The window procedure writes IDOK or IDCANCEL into this local variable through the user data.
  SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&result));
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SetFocus(combo);
  MSG message;
  // result stays 0 until the procedure writes IDOK (1) or IDCANCEL (2) into it.
  while (result == 0) {
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT belongs to whoever posted it: hand it back and give up.
      PostQuitMessage(static_cast<int>(message.wParam));
      result = IDCANCEL;
      break;
    }
    // GetMessageA returns -1 on an error; this is treated as Cancel.
    if (got == -1) {
      result = IDCANCEL;
      break;
    }
    // IsDialogMessageA handles Tab, arrow keys, Enter and Escape for the dialog and its controls.
    if (IsDialogMessageA(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }

  std::optional<std::string> chosen;
  if (result == IDOK) {
    // CB_GETCURSEL gives -1 when nothing is selected; any index outside items falls back to the
    // preselection.
    LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    chosen = index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)]
                                                                          : items[*preselected];
  }
  // Cleared before DestroyWindow, so messages sent during destruction find no pointer to this
  // function's local result.
  SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
  DestroyWindow(dialog);
  // The result is empty for Cancel, the close box, WM_QUIT or a message error.
  return chosen;
}

}  // namespace zx::bootstrap
