/*
 * Shows dialog pages as Win32 windows. create_window builds a popup of the page class and one
 * child window for each control whose kind has one, and keeps a PageWindow in the window's user
 * data until destroy_window deletes it. refresh copies the control model into the children while
 * the updating flag is raised, so the notifications that its own writes cause are dropped.
 * page_procedure and handle_command turn user actions back into model changes and host calls.
 * show_window pumps pending messages once, and run_modal pumps them until the form's result code
 * leaves kResultRunning. Child ids are kFirstControlId plus the control index, and index 0 never
 * gets a child window.
 */
#include "dialogs/win32/win32_window_layer.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <charconv>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace zx::dialogs {

namespace {

// This class is registered once with page_procedure, and every page window is created with it.
constexpr const char* kPageClass = "TPoolTemplate";
constexpr UINT kAboutCommand = 1025;
// A child's id is 100 plus its index, so control 3 gets id 103 and page_procedure subtracts 100
// again. This keeps the ids above IDOK, which is handled on its own.
constexpr int kFirstControlId = 100;
// This window property holds a tracked memo's previous window procedure, and its presence also
// marks the memo as tracked for show_window.
constexpr const char* kOldProcedure = "ZX_OLD_PROCEDURE";

// What the layer keeps for one page window.
struct PageWindow {
  Win32WindowLayer* layer = nullptr;
  DialogForm* form = nullptr;
  std::vector<HWND> controls;  // parallel to form->controls; nullptr where none
  // These are the item lists last pushed into each list, combo or tree child. refresh refills a
  // child only when the model's items differ from them.
  std::vector<std::vector<std::string>> shown_items;
  // This is the index of the default control, or -1 for none. It drives Enter (IDOK), the
  // DM_GETDEFID answer and the first focus.
  int default_button = -1;
  bool updating = false;  // our own writes must not come back as events
  // It is set once the first memo is hooked, so no later memo on the page is hooked.
  bool tracking_checked = false;
};

// Only a property that parses completely as an int counts. Empty text, trailing characters or
// overflow give the fallback, so "12px" gives the fallback and "-5" gives -5.
int number(const Control& control, const char* property, int fallback = 0) {
  const std::string text = control.get(property);
  int value = fallback;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

// Returns null for a window whose pointer was never set or was cleared by destroy_window.
PageWindow* page_of(HWND window) { return reinterpret_cast<PageWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Fonts by name, height and weight; they live as long as the process.
HFONT font_for(const DialogForm& form, const Control& control) {
  // The key is name, height and bold. The same triple always gets the same handle, and no font is
  // ever deleted.
  static std::map<std::tuple<std::string, int, bool>, HFONT> fonts;
  // Takes the control's own property, else the form's (control 0), else the fallback.
  auto pick = [&](const char* property, const std::string& fallback) {
    const std::string own = control.get(property);
    if (!own.empty()) return own;
    const std::string inherited = form.controls[0].get(property);
    return inherited.empty() ? fallback : inherited;
  };
  std::string name = pick("Font.Name", "MS Sans Serif");
  // The old bitmap face has no bold cut on newer systems; the shell's dialog
  // face stands in for it and draws both.
  if (name == "MS Sans Serif") name = "MS Shell Dlg";
  std::string size_text = pick("Font.Height", "");
  int height = -11;  // 8 point at 96 dots per inch
  // Font.Height is used as it is. Font.Size is in points and converts at 96 dpi: 10 points gives
  // -MulDiv(10, 96, 72) = -13. If parsing fails, from_chars leaves the prior value (-11, or a size
  // of 8).
  if (!size_text.empty()) {
    std::from_chars(size_text.data(), size_text.data() + size_text.size(), height);
  } else if (std::string points = pick("Font.Size", ""); !points.empty()) {
    int size = 8;
    std::from_chars(points.data(), points.data() + points.size(), size);
    height = -MulDiv(size, 96, 72);
  }
  // Bold comes only from the control's own Font.Style and is never inherited from the form.
  const bool bold = control.get("Font.Style").find("fsBold") != std::string::npos;
  auto key = std::make_tuple(name, height, bold);
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                           name.c_str());
  // If CreateFontA fails, the stock GUI font is cached under the key, so the same request does not
  // try again.
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts.emplace(key, font);
  return font;
}

// The window class and styles of a control kind; empty class for controls
// that have no window of their own.
struct ControlWindow {
  // A null class means no child window, and create_window skips the control.
  const char* window_class = nullptr;
  DWORD style = 0;
  DWORD extended = 0;
};

// is_default matters only for push buttons, where it picks BS_DEFPUSHBUTTON.
ControlWindow window_of(const Control& control, bool is_default) {
  const DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
  switch (control.kind) {
    case ControlKind::label:
    case ControlKind::static_text:
      // Only the exact value "False" turns wrapping off. SS_NOTIFY makes a click send STN_CLICKED,
      // which handle_command reports as a click.
      return {"STATIC", child | SS_NOTIFY | (control.get("WordWrap") == "False" ? SS_LEFTNOWORDWRAP : SS_LEFT)};
    case ControlKind::button:
    case ControlKind::bit_button:
    case ControlKind::speed_button:
    case ControlKind::bitmap_button:
      return {"BUTTON", child | WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)};
    case ControlKind::check_box:
      return {"BUTTON", child | WS_TABSTOP | BS_AUTOCHECKBOX};
    case ControlKind::radio_button:
      return {"BUTTON", child | WS_TABSTOP | BS_AUTORADIOBUTTON};
    case ControlKind::group_box:
      return {"BUTTON", child | BS_GROUPBOX};
    case ControlKind::edit:
    case ControlKind::masked_edit:
      return {"EDIT", child | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::memo:
    case ControlKind::rich_edit:
      return {"EDIT", child | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::list_box:
      return {"LISTBOX",
              child | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                  (control.is_true("MultiSelect") ? LBS_EXTENDEDSEL : 0),
              WS_EX_CLIENTEDGE};
    case ControlKind::check_list_box:
      // Ticks are shown as selection marks: a click ticks or unticks.
      return {"LISTBOX", child | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_NOINTEGRALHEIGHT,
              WS_EX_CLIENTEDGE};
    case ControlKind::combo_box:
    case ControlKind::filter_combo_box:
    case ControlKind::drive_combo_box:
      return {"COMBOBOX",
              child | WS_TABSTOP | WS_VSCROLL |
                  (control.get("Style") == "csDropDownList" ? CBS_DROPDOWNLIST : CBS_DROPDOWN)};
    case ControlKind::panel:
      return {"STATIC", child | SS_CENTER | SS_CENTERIMAGE, WS_EX_STATICEDGE};
    case ControlKind::bevel:
      // The top and bottom line shapes become an etched horizontal line, and every other shape
      // becomes an etched frame.
      return {"STATIC", child | (control.get("Shape") == "bsTopLine" || control.get("Shape") == "bsBottomLine"
                                     ? SS_ETCHEDHORZ
                                     : SS_ETCHEDFRAME)};
    case ControlKind::progress_bar:
    case ControlKind::gauge:
      // The range and position are set in refresh.
      return {PROGRESS_CLASSA, child};
    case ControlKind::track_bar:
      return {TRACKBAR_CLASSA, child | WS_TABSTOP};
    case ControlKind::tree_view:
      return {WC_TREEVIEWA, child | WS_TABSTOP | TVS_HASLINES | TVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE};
    case ControlKind::image:
    case ControlKind::shape:
      return {"STATIC", child | SS_NOTIFY};
    case ControlKind::vista_glass:
    case ControlKind::form:
      return {};
    default:
      // Viewers and shell lists without a drawing of their own yet: a framed
      // area with the control's text.
      return {"STATIC", child | SS_LEFT, WS_EX_CLIENTEDGE};
  }
}

// CR LF line ends, as the edit control shows them.
std::string windows_lines(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR is added before each LF that has no CR in front of it, so "a\nb\r\nc" becomes
    // "a\r\nb\r\nc". Existing pairs stay untouched, so converting twice changes nothing.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

std::string window_text(HWND window) {
  const int length = GetWindowTextLengthA(window);
  // The buffer holds length plus the terminator and is then cut back to length.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The scroll tracking of a read-only memo: after the edit control handled a
// scroll, a text read to its end is reported to the host.
bool read_to_end(HWND edit) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  // With no vertical scroll information the text counts as read.
  if (!GetScrollInfo(edit, SB_VERT, &info)) return true;
  // This counts the lines left below the visible page. With nMin 0, nMax 99, nPage 20 and nPos 80
  // it gives 99-80-20+1 = 0, so the text is at its end.
  const int remaining = info.nMax - info.nPos - static_cast<int>(info.nPage) + 1;
  // The text also counts as read when the whole range fits in one page, such as a range of 10 with
  // a page of 20.
  return info.nMax - info.nMin + 1 <= static_cast<int>(info.nPage) || remaining <= 0;
}

void report_read_to_end(HWND edit) {
  HWND page = GetParent(edit);
  PageWindow* state = page ? page_of(page) : nullptr;
  // The edit's index is found by matching its handle in the page's control list.
  if (!state || !state->layer->host()) return;
  for (std::size_t i = 0; i < state->controls.size(); ++i)
    if (state->controls[i] == edit && read_to_end(edit))
      state->layer->host()->scrolled_to_end(*state->form, static_cast<int>(i));
}

LRESULT CALLBACK tracked_memo_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kOldProcedure));
  // The edit's own procedure runs first, so the scroll position is read after the scroll has been
  // applied.
  const LRESULT result = CallWindowProcA(old, window, message, w, l);
  if (message == WM_VSCROLL || message == WM_MOUSEWHEEL || message == WM_KEYUP) report_read_to_end(window);
  return result;
}

void handle_command(PageWindow& page, int index, int code, HWND control_window) {
  DialogHost* host = page.layer->host();
  // Nothing is reported without a host or while refresh is writing, so the EN_CHANGE caused by
  // SetWindowTextA is not sent back.
  if (!host || page.updating) return;
  DialogForm& form = *page.form;
  Control& control = form.controls[static_cast<std::size_t>(index)];
  switch (control.kind) {
    case ControlKind::check_box:
      if (code == BN_CLICKED)
        host->checked_changed(form, index, SendMessageA(control_window, BM_GETCHECK, 0, 0) == BST_CHECKED);
      break;
    case ControlKind::radio_button:
      if (code == BN_CLICKED) {
        // Auto radio buttons uncheck their partners themselves, so Checked is re-read from every
        // radio button on the page before the clicked one is reported as checked.
        for (std::size_t i = 0; i < form.controls.size(); ++i)
          if (form.controls[i].kind == ControlKind::radio_button && page.controls[i])
            form.controls[i].set("Checked",
                                 SendMessageA(page.controls[i], BM_GETCHECK, 0, 0) == BST_CHECKED ? "True" : "False");
        host->checked_changed(form, index, true);
      }
      break;
    case ControlKind::edit:
    case ControlKind::masked_edit:
    case ControlKind::memo:
    case ControlKind::rich_edit:
      if (code == EN_CHANGE) {
        const std::string text = window_text(control_window);
        host->text_changed(form, index, text);
        // Auto-advance: a full edit moves the focus to the next control.
        const int limit = number(control, "MaxLength");
        // Only a plain edit moves on, when its text reaches exactly MaxLength characters. With
        // MaxLength 4, the fourth character moves the focus. EM_LIMITTEXT keeps the text from
        // growing past the limit.
        if (control.kind == ControlKind::edit && limit > 0 && static_cast<int>(text.size()) == limit)
          SetFocus(GetNextDlgTabItem(GetParent(control_window), control_window, FALSE));
      }
      break;
    case ControlKind::list_box:
    case ControlKind::check_list_box:
      if (code == LBN_SELCHANGE) {
        // A list box records selection, and a check list box records ticks. Both come from the
        // selection marks, rebuilt with one mark per item.
        std::vector<bool>& marks = control.kind == ControlKind::list_box ? control.selected : control.checked;
        marks.assign(control.items.size(), false);
        for (std::size_t i = 0; i < control.items.size(); ++i)
          marks[i] = SendMessageA(control_window, LB_GETSEL, i, 0) > 0;
        // LB_GETCURSEL gives -1 (LB_ERR) when a single-selection list has nothing selected.
        control.set("ItemIndex", std::to_string(SendMessageA(control_window, LB_GETCURSEL, 0, 0)));
        if (control.kind == ControlKind::list_box) {
          host->selection_changed(form, index);
        } else {
          host->item_checked(form, index);
        }
      }
      break;
    case ControlKind::combo_box:
      if (code == CBN_SELCHANGE) {
        control.set("ItemIndex", std::to_string(SendMessageA(control_window, CB_GETCURSEL, 0, 0)));
        host->selection_changed(form, index);
      } else if (code == CBN_EDITCHANGE) {
        // Typed text is reported without touching ItemIndex.
        host->text_changed(form, index, window_text(control_window));
      }
      break;
    default:
      // Buttons and notifying statics report a plain click.
      if (code == BN_CLICKED || code == STN_CLICKED) host->clicked(form, index);
      break;
  }
}

LRESULT CALLBACK page_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  PageWindow* page = page_of(window);
  switch (message) {
    case WM_COMMAND: {
      if (!page) break;
      int id = LOWORD(w);
      // The dialog manager turns Enter into IDOK. Here it becomes the default button's id, so
      // Enter acts as a click on that button.
      if (id == IDOK && page->default_button >= 0) id = page->default_button + kFirstControlId;
      const int index = id - kFirstControlId;
      // Ids outside the control range, such as IDCANCEL from Esc, go on to DefWindowProcA.
      if (index >= 0 && index < static_cast<int>(page->controls.size())) {
        handle_command(*page, index, HIWORD(w), page->controls[static_cast<std::size_t>(index)]);
        return 0;
      }
      break;
    }
    case WM_HSCROLL:
      // A track bar sends WM_HSCROLL to its parent with its own handle in l, which is matched
      // against the children.
      if (page && l && !page->updating && page->layer->host()) {
        for (std::size_t i = 0; i < page->controls.size(); ++i)
          if (page->controls[i] == reinterpret_cast<HWND>(l) && page->form->controls[i].kind == ControlKind::track_bar)
            page->layer->host()->position_changed(*page->form, static_cast<int>(i),
                                                  static_cast<int>(SendMessageA(page->controls[i], TBM_GETPOS, 0, 0)));
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(l);
      if (page && header && header->code == TVN_SELCHANGEDA && !page->updating && page->layer->host()) {
        // The item's lParam is its index in control.items, set when refresh inserted it, so the
        // host receives an item index.
        const int index = static_cast<int>(header->idFrom) - kFirstControlId;
        const auto* change = reinterpret_cast<const NMTREEVIEWA*>(l);
        if (index > 0 && index < static_cast<int>(page->controls.size()))
          page->layer->host()->tree_selection_changed(*page->form, index, static_cast<int>(change->itemNew.lParam));
      }
      break;
    }
    case DM_GETDEFID:
      // The dialog manager asks for this to find the default button, and DC_HASDEFID marks the
      // answer as valid.
      if (page && page->default_button >= 0) return MAKELRESULT(page->default_button + kFirstControlId, DC_HASDEFID);
      break;
    case WM_SYSCOMMAND:
      if ((w & 0xFFF0) == kAboutCommand) {
        MessageBoxA(window, "Zantorix Wizard: the run-time engine of this setup.", "Zantorix Wizard",
                    MB_OK | MB_ICONINFORMATION);
        return 0;
      }
      break;
    case WM_CLOSE:
      // When closing is not allowed, the message is swallowed and the window is not destroyed.
      if (page && !page->form->close_allowed) {
        // A page ends through its own buttons only; bring it to the front.
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // Labels draw on the page's own face colour.
      SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      break;
  }
  return DefWindowProcA(window, message, w, l);
}

void register_page_class() {
  // Registration and the common-control setup for progress, track bar and tree classes run once
  // per process, before any page or child is created.
  static bool registered = false;
  if (registered) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = page_procedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.hIcon = LoadIcon(GetModuleHandleA(nullptr), MAKEINTRESOURCE(1));
  window_class.lpszClassName = kPageClass;
  RegisterClassExA(&window_class);
  registered = true;
}

// Clears the list, then adds the items in order. Neither class is given a sort style, so list
// positions match the indices in control.items.
void fill_items(HWND window, const Control& control, UINT reset, UINT add) {
  SendMessageA(window, reset, 0, 0);
  for (const std::string& item : control.items) SendMessageA(window, add, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

}  // namespace

Win32WindowLayer::Win32WindowLayer() { register_page_class(); }
Win32WindowLayer::~Win32WindowLayer() = default;

std::uintptr_t Win32WindowLayer::create_window(DialogForm& form) {
  const Control& root = form.form();
  // ClientWidth falls back to Width, then to 400. The size is taken as the client area, and
  // AdjustWindowRectEx grows it by the caption and frame.
  int client_width = number(root, "ClientWidth", number(root, "Width", 400));
  int client_height = number(root, "ClientHeight", number(root, "Height", 300));
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD extended = WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame{0, 0, client_width, client_height};
  AdjustWindowRectEx(&frame, style, FALSE, extended);
  HWND window = CreateWindowExA(extended, kPageClass, root.text().c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) throw std::runtime_error("Cannot create the window of " + form.hint);
  // The window owns this through GWLP_USERDATA until destroy_window deletes it.
  auto* page = new PageWindow;
  page->layer = this;
  page->form = &form;
  page->controls.assign(form.controls.size(), nullptr);
  page->shown_items.assign(form.controls.size(), {});
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(page));

  // The system menu: Close greyed, and the about entry.
  if (HMENU menu = GetSystemMenu(window, FALSE)) {
    // Close is greyed to match WM_CLOSE, which refuses pages that may not close.
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, kAboutCommand, "About Zantorix Wizard...");
  }

  // The last control with Default True wins. If there is none, the first plain button with Tag 1
  // is taken.
  for (std::size_t i = 1; i < form.controls.size(); ++i)
    if (form.controls[i].is_true("Default")) page->default_button = static_cast<int>(i);
  if (page->default_button < 0) {
    for (std::size_t i = 1; i < form.controls.size(); ++i) {
      const Control& c = form.controls[i];
      if (c.kind == ControlKind::button && c.tag() == 1) {
        page->default_button = static_cast<int>(i);
        break;
      }
    }
  }

  for (std::size_t i = 1; i < form.controls.size(); ++i) {
    const Control& control = form.controls[i];
    const ControlWindow kind = window_of(control, static_cast<int>(i) == page->default_button);
    if (!kind.window_class) continue;
    // Children of panels and group boxes sit on the page at their
    // container's offset.
    int left = number(control, "Left"), top = number(control, "Top");
    // Each ancestor's Left and Top is added until the parent is 0 or negative. An edit at Left 8
    // in a panel at Left 16 inside a group at Left 10 lands at 34.
    for (int parent = control.parent; parent > 0; parent = form.controls[static_cast<std::size_t>(parent)].parent) {
      left += number(form.controls[static_cast<std::size_t>(parent)], "Left");
      top += number(form.controls[static_cast<std::size_t>(parent)], "Top");
    }
    int height = number(control, "Height", 21);
    // A combo box's height includes its dropped list, so it is kept at 150 or more to leave room
    // for the items.
    if (kind.window_class == std::string("COMBOBOX")) height = std::max(height, 150);
    HWND child = CreateWindowExA(kind.extended, kind.window_class, "", kind.style, left, top,
                                 number(control, "Width", 75), height, window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)),
                                 GetModuleHandleA(nullptr), nullptr);
    // A child that fails to be created stays nullptr, and later code skips it.
    if (!child) continue;
    // FALSE means no redraw, since the page is not shown yet.
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(form, control)), FALSE);
    page->controls[i] = child;
    if ((control.kind == ControlKind::edit || control.kind == ControlKind::masked_edit) && number(control, "MaxLength") > 0)
      SendMessageA(child, EM_LIMITTEXT, number(control, "MaxLength"), 0);
    // The choice is by kind and an empty hint, and only the first such control on a page
    // qualifies.
    if ((control.kind == ControlKind::memo || control.kind == ControlKind::rich_edit) && !page->tracking_checked &&
        control.hint().empty()) {
      // The first read-only memo is watched for being read to its end.
      page->tracking_checked = true;
      // The old procedure is stored before the swap, so tracked_memo_procedure can always chain to
      // it.
      SetPropA(child, kOldProcedure, reinterpret_cast<HANDLE>(GetWindowLongPtrA(child, GWLP_WNDPROC)));
      SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tracked_memo_procedure));
    }
  }
  return reinterpret_cast<std::uintptr_t>(window);
}

void Win32WindowLayer::refresh(DialogForm& form) {
  HWND window = reinterpret_cast<HWND>(form.window);
  PageWindow* page = window ? page_of(window) : nullptr;
  if (!page) return;
  // The flag stays up for the whole refresh, so handle_command and the scroll, tree and track bar
  // handlers ignore the messages caused here.
  page->updating = true;
  // Text is written only when it differs, which avoids needless redraws and notifications.
  if (window_text(window) != form.form().text()) SetWindowTextA(window, form.form().text().c_str());
  for (std::size_t i = 1; i < form.controls.size(); ++i) {
    HWND child = page->controls[i];
    if (!child) continue;
    const Control& control = form.controls[i];
    switch (control.kind) {
      case ControlKind::list_box:
      case ControlKind::check_list_box: {
        // Items are refilled only when they change, while marks are reapplied on every refresh.
        if (page->shown_items[i] != control.items) {
          fill_items(child, control, LB_RESETCONTENT, LB_ADDSTRING);
          page->shown_items[i] = control.items;
        }
        const std::vector<bool>& marks = control.kind == ControlKind::list_box ? control.selected : control.checked;
        const bool multiple = control.kind == ControlKind::check_list_box || control.is_true("MultiSelect");
        for (std::size_t k = 0; k < control.items.size(); ++k) {
          const bool mark = k < marks.size() && marks[k];
          // A multi-selection list sets each item on or off. A single-selection list only selects
          // marked items, so the last marked one wins and no mark clears an existing selection.
          if (multiple) {
            SendMessageA(child, LB_SETSEL, mark, static_cast<LPARAM>(k));
          } else if (mark) {
            SendMessageA(child, LB_SETCURSEL, k, 0);
          }
        }
        break;
      }
      case ControlKind::combo_box:
        if (page->shown_items[i] != control.items) {
          fill_items(child, control, CB_RESETCONTENT, CB_ADDSTRING);
          page->shown_items[i] = control.items;
        }
        // A valid ItemIndex selects that item. Otherwise the control's text is written into the
        // edit field.
        if (number(control, "ItemIndex", -1) >= 0) {
          SendMessageA(child, CB_SETCURSEL, number(control, "ItemIndex", -1), 0);
        } else if (window_text(child) != control.text()) {
          SetWindowTextA(child, control.text().c_str());
        }
        break;
      case ControlKind::progress_bar:
      case ControlKind::gauge:
        // The range is reset to 0..100 each time, so Position or Progress reads as a percentage.
        SendMessageA(child, PBM_SETRANGE32, 0, 100);
        SendMessageA(child, PBM_SETPOS, number(control, control.kind == ControlKind::gauge ? "Progress" : "Position"), 0);
        break;
      case ControlKind::track_bar:
        // Min defaults to 0 and Max to 10. The range is set without a redraw, and the position
        // call redraws.
        SendMessageA(child, TBM_SETRANGEMIN, FALSE, number(control, "Min", 0));
        SendMessageA(child, TBM_SETRANGEMAX, FALSE, number(control, "Max", 10));
        SendMessageA(child, TBM_SETPOS, TRUE, number(control, "Position"));
        break;
      case ControlKind::tree_view:
        if (page->shown_items[i] != control.items) {
          TreeView_DeleteAllItems(child);
          // Parents come before their children, so each node's parent
          // handle is known when the node is inserted.
          std::vector<HTREEITEM> nodes;
          for (std::size_t k = 0; k < control.items.size(); ++k) {
            // A missing parent entry, or a parent not yet inserted, puts the node at the root.
            // With parents {-1, 0, 0, 1}, node 3 goes under node 1.
            const int parent = k < control.item_parents.size() ? control.item_parents[k] : -1;
            TVINSERTSTRUCTA insert{};
            insert.hParent = parent >= 0 && static_cast<std::size_t>(parent) < nodes.size() ? nodes[parent] : TVI_ROOT;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT | TVIF_PARAM;
            insert.item.pszText = const_cast<char*>(control.items[k].c_str());
            insert.item.lParam = static_cast<LPARAM>(k);
            nodes.push_back(reinterpret_cast<HTREEITEM>(
                SendMessageA(child, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert))));
          }
          for (HTREEITEM node : nodes) TreeView_Expand(child, node, TVE_EXPAND);
          // The selection is set only when the tree is rebuilt. Its TVN_SELCHANGED is dropped
          // while updating is raised.
          const int selected = number(control, "ItemIndex", -1);
          if (selected >= 0 && static_cast<std::size_t>(selected) < nodes.size())
            TreeView_SelectItem(child, nodes[static_cast<std::size_t>(selected)]);
          page->shown_items[i] = control.items;
        }
        break;
      case ControlKind::memo:
      case ControlKind::rich_edit: {
        // The converted text is what gets compared, so an unchanged memo is not rewritten.
        const std::string text = windows_lines(control.text());
        if (window_text(child) != text) SetWindowTextA(child, text.c_str());
        SendMessageA(child, EM_SETREADONLY, control.is_true("ReadOnly"), 0);
        break;
      }
      case ControlKind::check_box:
      case ControlKind::radio_button:
        SendMessageA(child, BM_SETCHECK, control.is_true("Checked") ? BST_CHECKED : BST_UNCHECKED, 0);
        // Falls through so the box's caption is also written.
        [[fallthrough]];
      default: {
        // A bevel shows no text.
        const std::string text = control.kind == ControlKind::bevel ? std::string() : control.text();
        if (window_text(child) != text) SetWindowTextA(child, text.c_str());
        break;
      }
    }
    // Only the exact value "False" disables or hides a child. SW_SHOWNA shows it without
    // activating it.
    EnableWindow(child, control.get("Enabled") != "False");
    ShowWindow(child, control.get("Visible") != "False" ? SW_SHOWNA : SW_HIDE);
  }
  page->updating = false;
}

void Win32WindowLayer::show_window(DialogForm& form, int left, int top) {
  HWND window = reinterpret_cast<HWND>(form.window);
  // The page is moved without being resized, then shown and brought to the front.
  SetWindowPos(window, HWND_TOP, left, top, 0, 0, SWP_NOSIZE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  PageWindow* page = page_of(window);
  HWND focus = nullptr;
  if (page && page->default_button >= 0) focus = page->controls[static_cast<std::size_t>(page->default_button)];
  // Focus goes to the default button if it has a window, otherwise to the page itself.
  SetFocus(focus ? focus : window);
  UpdateWindow(window);
  // A licence text that fits without scrolling counts as read at once.
  if (page && host_) {
    for (std::size_t i = 0; i < page->controls.size(); ++i) {
      HWND child = page->controls[i];
      // The property marks the tracked memo. A text short enough to need no scrolling is reported
      // as read right away.
      if (child && GetPropA(child, kOldProcedure) && read_to_end(child))
        host_->scrolled_to_end(form, static_cast<int>(i));
    }
  }
  MSG message;
  // Messages already queued are handled without waiting, so a page shown without run_modal still
  // paints before control returns.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void Win32WindowLayer::hide_window(DialogForm& form) {
  if (form.window) ShowWindow(reinterpret_cast<HWND>(form.window), SW_HIDE);
}

void Win32WindowLayer::destroy_window(DialogForm& form) {
  HWND window = reinterpret_cast<HWND>(form.window);
  if (!window) return;
  // The state is deleted and the pointer cleared before the window is destroyed, so any late
  // message sees no page. A zero handle makes a second hide or destroy do nothing.
  delete page_of(window);
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  form.window = 0;
}

void Win32WindowLayer::run_modal(DialogForm& form) {
  HWND window = reinterpret_cast<HWND>(form.window);
  MSG message;
  // The loop ends when a handler, through the host, changes the result code.
  while (form.result_code == kResultRunning) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    // GetMessageA gives 0 for WM_QUIT and -1 on error. WM_QUIT is posted again so an outer loop
    // also sees it.
    if (got <= 0) {
      // The session ends: the page answers as a cancel would.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      form.result_code = kResultCancel;
      break;
    }
    // IsDialogMessageA handles Tab, Enter and Esc for the page.
    if (IsDialogMessageA(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

std::pair<int, int> Win32WindowLayer::position(DialogForm& form) {
  RECT rect{};
  GetWindowRect(reinterpret_cast<HWND>(form.window), &rect);
  // Returns the top-left corner of the window in screen coordinates.
  return {rect.left, rect.top};
}

bool Win32WindowLayer::confirm_cancel(DialogForm& form, const std::string& question) {
  HWND window = reinterpret_cast<HWND>(form.window);
  // MB_DEFBUTTON2 makes No the default, so Enter does not confirm. Only Yes gives true.
  return MessageBoxA(window, question.c_str(), form.form().text().c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::string Win32WindowLayer::browse_folder(DialogForm& form) {
  char path[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = reinterpret_cast<HWND>(form.window);
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  // A cancelled browse, or a choice with no file-system path, gives an empty string. The item list
  // is freed with CoTaskMemFree either way.
  if (!chosen) return {};
  std::string folder;
  if (SHGetPathFromIDListA(chosen, path)) folder = path;
  CoTaskMemFree(chosen);
  return folder;
}

std::pair<int, int> Win32WindowLayer::screen_size() {
  // Returns the size of the primary screen in pixels.
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace zx::dialogs
