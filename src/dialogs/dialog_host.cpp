/*
 * Keeps the registered wizard pages and drives each one through loading, preparation, showing and
 * events. register_dialog reads a dialog file and its ".ovuf" rule file into a DialogForm kept
 * under the upper-cased statement key. prepare fills the controls from script variables, expanding
 * design texts and reading bound values through each control's Hint. show hands the page to the
 * WindowLayer at a remembered or centred position, and the event handlers turn control changes
 * into variable writes and result codes. After each change, status texts and rules are recomputed.
 * The variable manager, the design-text cache and the shown and current pages are shared by all
 * pages of one host.
 */
#include "dialogs/dialog_host.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "dialogs/dialog_rules.h"
#include "dialogs/dialog_text.h"
#include "script/engine_messages.h"
#include "script/text_lines.h"

namespace zx::dialogs {

namespace {

// Origin recorded with the variable assignments made while showing pages.
constexpr std::string_view kShowOrigin = "ShowDesign";
// Marker that stands for a line break inside variable values; memo, list and tree texts are
// converted to and from it.
constexpr std::string_view kNewline = "$NEWLINE$";
// The caption suffix a page carries unless the setup is licensed without it.
constexpr std::string_view kTitleSuffix = " - Zantorix Wizard";
// The smallest MaxLength a readme or license memo (Tag 1 or 2) is given, so a long file fits.
constexpr std::int64_t kViewerMaxLength = 1048576;

// Replaces every occurrence, searching again just past the inserted text so the replacement is
// never rescanned: replacing "a" with "aa" in "aa" gives "aaaa" and stops.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}


// Appends one backslash unless one is already there; an empty folder becomes a single backslash.
std::string with_backslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

// Strips trailing backslashes but keeps a drive root and a single character: "C:\Foo\\" gives
// "C:\Foo", while "C:\" and "\" stay as they are.
std::string without_backslash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '\\' && !(folder.size() == 3 && folder[1] == ':')) folder.pop_back();
  return folder;
}

// The parent of a Windows path; the path itself for a root.
std::string parent_folder(const std::string& folder) {
  // Trailing backslashes go first, so "C:\Foo\Bar\" and "C:\Foo\Bar" both give "C:\Foo".
  const std::string trimmed = without_backslash(folder);
  const std::size_t slash = trimmed.find_last_of('\\');
  if (slash == std::string::npos) return trimmed;
  // A slash just after the drive colon means the parent is the drive root: "C:\Foo" gives "C:\".
  if (slash == 2 && trimmed[1] == ':') return trimmed.substr(0, 3);
  // A path whose only backslash is its first character counts as a root and is returned unchanged,
  // which is what ends the walk in nearest_existing.
  if (slash == 0) return trimmed;
  return trimmed.substr(0, slash);
}

// Accepts only a whole signed decimal that fits in 64 bits: "12" gives 12, while "", " 12", "+12",
// "12a" and out-of-range numbers give nothing.
std::optional<std::int64_t> to_integer(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "$NEWLINE$"-separated lines of a bound value (line breaks count too).
std::vector<std::string> value_lines(const std::string& value) {
  // Markers become CR LF first, so a value may mix both separators and still split into one list
  // of lines.
  return split_lines(replace_all(value, kNewline, "\r\n"));
}

// The kinds whose click runs the Tag action in clicked; every other kind's click is ignored there,
// apart from check boxes.
bool is_button_like(ControlKind kind) {
  switch (kind) {
    case ControlKind::label:
    case ControlKind::button:
    case ControlKind::bit_button:
    case ControlKind::speed_button:
    case ControlKind::image:
    case ControlKind::shape:
    case ControlKind::bitmap_button:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Below 1 MiB the count is in bytes with engine message 6; from 1 MiB it is in units of 1024 bytes
// with message 7; from 1 GiB it is in units of 1048576 bytes with message 8. Division truncates,
// so 1500000 bytes gives "1,464" followed by message 7.
std::string size_text(std::int64_t bytes) {
  std::int64_t amount = bytes;
  int unit = 6;
  if (bytes >= 1073741824) {
    amount = bytes / 1048576;
    unit = 8;
  } else if (bytes >= 1048576) {
    amount = bytes / 1024;
    unit = 7;
  }
  // The sign is taken off before grouping and put back in front, so a negative count is still
  // grouped correctly.
  std::string digits = std::to_string(amount < 0 ? -amount : amount);
  // Commas are inserted from the right in steps of three: "1234567" becomes "1234,567" and then
  // "1,234,567".
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (amount < 0 ? "-" : "") + digits + " " + script::engine_message(unit);
}

// Keeps a leading pair of backslashes for a network path and folds any other run of backslashes
// into one: "C:\\Dir\\\x" gives "C:\Dir\x", and "\\srv\\share" gives "\\srv\share".
std::string collapse_backslashes(std::string_view text) {
  std::string result;
  std::size_t start = 0;
  if (text.substr(0, 2) == "\\\\") {
    result = "\\\\";
    start = 2;
  }
  for (std::size_t i = start; i < text.size(); ++i) {
    // The size check keeps the first backslash after the network prefix, because the prefix's own
    // backslashes must not absorb it.
    if (text[i] == '\\' && !result.empty() && result.back() == '\\' && result.size() > start) continue;
    result.push_back(text[i]);
  }
  return result;
}

DialogHost::DialogHost(script::TVariableManager& variables, WindowLayer& windows, HostServices services)
    : variables_(variables), windows_(windows), services_(std::move(services)) {
  // The cancel flag exists as FALSE from the start, so rules can read it before any page has been
  // shown.
  variables_.assign("KEZU_IsCancelled", "FALSE", kShowOrigin);
}

// Only pages whose window was created have anything to destroy; pages never shown have a window of
// 0.
DialogHost::~DialogHost() {
  for (auto& [key, form] : registry_)
    if (form->window != 0) windows_.destroy_window(*form);
}

// Both the dialog file and its "<path>.ovuf" rule file must be readable; either one missing throws
// before the registry changes.
void DialogHost::register_dialog(const std::string& key, const std::string& path) {
  const std::optional<std::string> bytes = services_.read_file(path);
  if (!bytes) throw std::runtime_error("Cannot open file \"" + path + "\". The system cannot find the file specified");
  const std::optional<std::string> rules = services_.read_file(path + ".ovuf");
  if (!rules)
    throw std::runtime_error("Cannot open file \"" + path + ".ovuf\". The system cannot find the file specified");
  // The page's hint is the file name after the last slash or backslash, or the whole path when
  // there is none.
  const std::size_t slash = path.find_last_of("\\/");
  auto form = std::make_unique<DialogForm>();
  try {
    // The binary form, as the authoring tool ships pages; a page kept in the
    // readable text form is read as well.
    const std::size_t start = bytes->find_first_not_of(" \t\r\n");
    // The text form is recognised by its first keyword after leading white space; any other
    // content goes to the binary reader.
    const bool text = start != std::string::npos && (bytes->compare(start, 7, "object ") == 0 ||
                                                     bytes->compare(start, 10, "inherited ") == 0 ||
                                                     bytes->compare(start, 7, "inline ") == 0);
    DialogFile file;
    if (text) {
      file.root = parse_dialog_text(*bytes);
    } else {
      file = read_dialog_file(*bytes);
    }
    *form = make_dialog_form(file, slash == std::string::npos ? path : path.substr(slash + 1));
  } catch (const DialogFileError& error) {
    // Parse errors are thrown again with the path in front, so the message names the file that
    // failed.
    throw DialogFileError(path + ": " + error.what());
  }
  form->rules = split_lines(*rules);

  // Keys are stored upper-cased, so statements that differ only in letter case share one registry
  // entry.
  const std::string upper = script::to_ascii_upper(key);
  for (auto& entry : registry_) {
    if (entry.first != upper) continue;
    // Registering the same key again replaces the page in place, after hiding and destroying its
    // window. design_texts_ is not touched, so cached texts of a page with the same file name
    // stay.
    if (entry.second->window != 0) {
      windows_.hide_window(*entry.second);
      windows_.destroy_window(*entry.second);
    }
    // shown_ must not keep pointing at the form that is about to be freed.
    if (shown_ == entry.second.get()) shown_ = nullptr;
    entry.second = std::move(form);
    return;
  }
  registry_.emplace_back(upper, std::move(form));
}

// Linear search over the registry with the same upper-casing that register_dialog uses.
DialogForm* DialogHost::find(std::string_view key) {
  const std::string upper = script::to_ascii_upper(key);
  for (auto& entry : registry_)
    if (entry.first == upper) return entry.second.get();
  return nullptr;
}

// ---- preparation -------------------------------------------------------------

std::optional<std::string> DialogHost::bound_value(const Control& control) const {
  // The Hint names the bound variable, either bare or wrapped in dollar signs: "$TARGETDIR$" looks
  // up "TARGETDIR". It returns nothing when there is no hint or no such variable, and otherwise
  // the expanded value.
  std::string name = control.hint();
  if (name.empty()) return std::nullopt;
  if (name.size() >= 2 && name.front() == '$' && name.back() == '$') name = name.substr(1, name.size() - 2);
  std::optional<std::string> value = variables_.find(name);
  if (!value) return std::nullopt;
  return expand(*value);
}

// The variable named by the upper-cased Hint is created if needed; a control without a Hint writes
// nothing.
void DialogHost::write_bound(const Control& control, std::string_view value, std::string_view origin) {
  const std::string name = control.hint();
  if (name.empty()) return;
  // The name is the Hint as written, with any dollar signs kept; unlike bound_value, it strips
  // nothing.
  variables_.create_and_assign(script::to_ascii_upper(name), value, origin);
}

// The first call for a page and control stores its design text, localized when a language is set
// and the localizer answers. Later calls return that stored text, so preparing again starts from
// the design rather than from text already expanded into the control.
std::string DialogHost::remember(DialogForm& form, const Control& control, const std::string& text) {
  const std::string key = script::to_ascii_upper(form.hint) + "." + script::to_ascii_upper(control.name);
  auto found = design_texts_.find(key);
  if (found != design_texts_.end()) return found->second;
  std::string design = text;
  if (!language_.empty() && services_.localized) {
    if (std::optional<std::string> localized = services_.localized(form.hint, control.name)) design = *localized;
  }
  design_texts_.emplace(key, design);
  return design;
}

void DialogHost::prepare_text(DialogForm& form, Control& control) {
  const std::string design = remember(form, control, control.text());
  // The control's text is replaced by the expanded form, while the cache keeps the unexpanded
  // design.
  control.set_text(expand(design));
}

void DialogHost::prepare_items(DialogForm& form, Control& control) {
  // Items are cached as one CR LF-joined text under the same key scheme as single texts.
  const std::string design = remember(form, control, join_lines(control.items));
  std::vector<std::string> items;
  for (const std::string& line : split_lines(design)) {
    std::string item = expand(line);
    // Items that expand to nothing are dropped, so a line whose variable is empty leaves no blank
    // entry.
    if (!item.empty()) items.push_back(std::move(item));
  }
  control.items = std::move(items);
  // Ticks and selection marks are rebuilt to match the new item count, all cleared, and nothing is
  // selected.
  control.checked.assign(control.items.size(), false);
  control.selected.assign(control.items.size(), false);
  control.set("ItemIndex", "-1");
}

void DialogHost::apply_title_suffix(Control& form) {
  std::string caption = form.text();
  // With KEZULOGO set to TRUE, every occurrence of the suffix is removed. Otherwise it is appended
  // only when missing, so preparing again never doubles it.
  if (variables_.get("KEZULOGO") == "TRUE") {
    caption = replace_all(caption, kTitleSuffix, "");
  } else if (caption.find(kTitleSuffix) == std::string::npos) {
    caption += kTitleSuffix;
  }
  form.set_text(std::move(caption));
}

// Order of precedence: the bound value, then the design text, then a Tag default. A masked edit
// keeps its value unaltered, since collapsing backslashes could break its mask.
void DialogHost::prepare_edit(DialogForm& form, Control& control) {
  std::string text = remember(form, control, control.text());
  const bool masked = control.kind == ControlKind::masked_edit;
  if (std::optional<std::string> value = bound_value(control)) text = masked ? *value : collapse_backslashes(*value);
  if (text.empty()) {
    // Tags 1 to 4 choose the placeholder used when the text is still empty: Tag 2 gives
    // "$TARGETDIR$", which is then expanded. Entry 0 is never chosen because the check starts at
    // 1.
    static constexpr std::string_view kDefaults[] = {"", "$STARTMENU$", "$TARGETDIR$", "$USERNAME$", "$USERCOMPANY$"};
    const int tag = control.tag();
    if (tag >= 1 && tag <= 4) text = kDefaults[tag];
    text = expand(text);
    if (!masked) text = collapse_backslashes(text);
  }
  control.set_text(std::move(text));
}

void DialogHost::load_viewer(Control& control) {
  const bool rich = control.kind == ControlKind::rich_edit;
  // Tag 1 looks for a readme; every other tag that reaches here looks for a license.
  const std::string base = control.tag() == 1 ? "readme" : "license";
  std::vector<std::string> candidates;
  // A rich edit tries ".rtf" before ".txt", and each extension tries the language-specific name
  // before the plain one. With language "de" the order is readme.de.rtf, readme.rtf,
  // readme.de.txt, readme.txt.
  for (const char* extension : rich ? std::vector<const char*>{".rtf", ".txt"} : std::vector<const char*>{".txt"}) {
    if (!language_.empty()) candidates.push_back(support_directory_ + base + "." + language_ + extension);
    candidates.push_back(support_directory_ + base + extension);
  }
  for (const std::string& file : candidates) {
    // The first file that can be read wins and becomes the whole Text.
    if (std::optional<std::string> text = services_.read_file(file)) {
      control.set("Text", *text);
      return;
    }
  }
  // When no file is found, the control shows instructions naming the files it looked for.
  const std::string language = language_;
  std::string hint = (control.tag() == 1 ? "Add a readme." : "Add a license.") + language;
  hint += rich ? ".rtf or " + base + ".rtf, or " + base + "." + language + ".txt or " + base +
                     ".txt file to your project as a support file/creative to display it here."
               : ".txt or " + base + ".txt file to your project as a support file/creative to display it here.";
  control.set("Text", hint);
}

void DialogHost::prepare_memo(DialogForm& form, Control& control) {
  const std::string design = remember(form, control, control.text());
  const bool bound = !control.hint().empty();
  // Only a bound memo is editable; an unbound one is read-only.
  control.set("ReadOnly", bound ? "False" : "True");
  const int tag = control.tag();
  if (tag == 1 || tag == 2) {
    // An unreadable MaxLength counts as 0 and is raised as well.
    const std::int64_t length = to_integer(control.get("MaxLength")).value_or(0);
    if (length < kViewerMaxLength) control.set("MaxLength", std::to_string(kViewerMaxLength));
  }
  // Three cases: a bound memo with a value shows that value; an unbound memo shows its expanded
  // design; a bound memo whose variable does not exist shows its design unexpanded. In every case
  // $NEWLINE$ markers that reach the text become line breaks.
  if (std::optional<std::string> value = bound ? bound_value(control) : std::nullopt) {
    control.set("Text", replace_all(collapse_backslashes(*value), kNewline, "\r\n"));
  } else if (!bound) {
    control.set("Text", replace_all(expand(design), kNewline, "\r\n"));
  } else {
    control.set("Text", design);
  }
  // Viewer memos then overwrite Text with the readme or license file, so a file's content wins
  // over the design text.
  if (tag == 1 || tag == 2) load_viewer(control);
}

void DialogHost::prepare_control(DialogForm& form, Control& control) {
  switch (control.kind) {
    case ControlKind::form:
    case ControlKind::label:
    case ControlKind::panel:
    case ControlKind::group_box:
    case ControlKind::tab_sheet:
    case ControlKind::button:
    case ControlKind::bit_button:
    case ControlKind::speed_button:
    case ControlKind::bitmap_button:
      prepare_text(form, control);
      // Only the form gets the title suffix, applied after its caption has been expanded.
      if (control.kind == ControlKind::form) apply_title_suffix(control);
      break;
    case ControlKind::static_text:
      prepare_text(form, control);
      // Tag 1 static texts show the expanded PROGRESSTEXT variable instead of their design text.
      if (control.tag() == 1) control.set_text(expand(variables_.get("PROGRESSTEXT")));
      break;
    case ControlKind::check_box:
    case ControlKind::radio_button:
      if (std::optional<std::string> value = bound_value(control))
        control.set("Checked", script::truth(*value) ? "True" : "False");
      prepare_text(form, control);
      break;
    case ControlKind::edit:
    case ControlKind::masked_edit:
      prepare_edit(form, control);
      break;
    case ControlKind::memo:
    case ControlKind::rich_edit:
      prepare_memo(form, control);
      break;
    case ControlKind::list_box:
    case ControlKind::check_list_box: {
      prepare_items(form, control);
      // A Tag 1 check-list box with a component table takes its items and ticks from the table
      // instead of the design, and skips the bound-value handling below.
      if (control.kind == ControlKind::check_list_box && control.tag() == 1 && services_.components) {
        // The component list: top-level components that are not hidden,
        // ticked by their selection state.
        control.items.clear();
        control.checked.clear();
        for (const interpreter::CheckListItem& item : interpreter::fill_check_list(*services_.components)) {
          control.items.push_back(item.text);
          control.checked.push_back(item.checked);
        }
        control.selected.assign(control.items.size(), false);
        break;
      }
      const std::optional<std::string> value = bound_value(control);
      if (!value) break;
      // A list box selects only the first item equal to the value, compared exactly, and sets
      // ItemIndex to that item.
      if (control.kind == ControlKind::list_box) {
        for (std::size_t i = 0; i < control.items.size(); ++i) {
          if (control.items[i] != *value) continue;
          control.selected[i] = true;
          control.set("ItemIndex", std::to_string(i));
          break;
        }
      } else if (control.tag() != 1) {
        // Other check-list boxes tick each item found among the value's lines: with "A$NEWLINE$C",
        // items A and C are ticked. A Tag 1 box without a component table ticks nothing.
        const std::vector<std::string> lines = value_lines(*value);
        for (std::size_t i = 0; i < control.items.size(); ++i)
          control.checked[i] = std::find(lines.begin(), lines.end(), control.items[i]) != lines.end();
      }
      break;
    }
    case ControlKind::combo_box: {
      prepare_items(form, control);
      const std::optional<std::string> value = bound_value(control);
      if (!value) break;
      // A drop-down list can only show one of its items, so the value is matched ignoring case and
      // the item's own spelling is shown. An unmatched value leaves the text unchanged. Other
      // styles take the value as free text.
      if (control.get("Style") == "csDropDownList") {
        for (std::size_t i = 0; i < control.items.size(); ++i) {
          if (!script::equals_ignoring_ascii_case(control.items[i], *value)) continue;
          control.set("ItemIndex", std::to_string(i));
          control.set_text(control.items[i]);
          break;
        }
      } else {
        control.set_text(*value);
      }
      break;
    }
    case ControlKind::track_bar:
      if (std::optional<std::string> value = bound_value(control)) {
        const std::optional<std::int64_t> position = to_integer(*value);
        // A bound value that is not a whole number stops preparation with an error naming the
        // value.
        if (!position) throw std::runtime_error("'" + *value + "' is not a valid integer value");
        control.set("Position", std::to_string(*position));
      }
      break;
    case ControlKind::progress_bar:
    case ControlKind::gauge:
      // A Tag 1 progress bar always shows PROGRESS; a Tag 1 gauge does so only when the variable
      // exists. An unreadable value counts as 100 and the result is clamped, so "150" shows 100.
      if (control.tag() == 1 && (control.kind == ControlKind::progress_bar || variables_.exists("PROGRESS"))) {
        const std::int64_t progress = to_integer(variables_.get("PROGRESS")).value_or(100);
        control.set(control.kind == ControlKind::gauge ? "Progress" : "Position",
                    std::to_string(std::clamp<std::int64_t>(progress, 0, 100)));
      }
      break;
    case ControlKind::tree_view:
      control.set("ReadOnly", "True");
      if (control.tag() == 1 && services_.components) {
        // The component tree: the hierarchy of the components, every node
        // expanded, the first one selected.
        control.items.clear();
        control.item_parents.clear();
        for (const interpreter::FeatureTreeNode& node : interpreter::fill_feature_tree(*services_.components)) {
          control.items.push_back(node.text);
          control.item_parents.push_back(node.parent ? static_cast<int>(*node.parent) : -1);
        }
        // The first node is selected when the tree has any.
        control.set("ItemIndex", control.items.empty() ? "-1" : "0");
      }
      // Node texts are expanded, and missing parent entries are padded with -1, so designed trees
      // without a parent list have one root per item.
      for (std::string& item : control.items) item = expand(item);
      control.item_parents.resize(control.items.size(), -1);
      break;
    default:
      break;
  }
}

// Walks up until a folder exists or a root is reached; the root is returned even if it does not
// exist. With only "D:\Apps" existing, "D:\Apps\New\Sub" gives "D:\Apps".
std::string DialogHost::nearest_existing(std::string folder) const {
  while (!folder.empty() && !services_.folder_exists(folder)) {
    const std::string parent = parent_folder(folder);
    if (parent == without_backslash(folder)) break;
    folder = parent;
  }
  return folder;
}

void DialogHost::prepare(const std::string& key) {
  // A silent run prepares nothing.
  if (silent_) return;
  DialogForm* form = find(key);
  if (!form) throw std::runtime_error("no dialog registered for statement " + key);
  // The flag is set before anything runs, so the handlers called at the end of preparation are
  // already attached.
  form->events_attached = true;
  for (std::size_t i = 1; i < form->controls.size(); ++i)
    if (!script::equals_ignoring_ascii_case(form->controls[i].name, "cmpFormDesigner"))
      prepare_control(*form, form->controls[i]);
  // The form is prepared after all its controls.
  prepare_control(*form, form->form());
  update_status_texts(*form);
  // Status texts are computed before the rules run, and both run before the selection hand-over
  // below, which triggers them again through after_event.
  evaluate_rules(*form);
  // Tree views report their selected node, check-list boxes hand their first
  // values to their variables.
  for (std::size_t i = 1; i < form->controls.size(); ++i) {
    Control& control = form->controls[i];
    if (control.kind == ControlKind::tree_view) {
      const std::int64_t node = to_integer(control.get("ItemIndex")).value_or(-1);
      if (node >= 0) tree_selection_changed(*form, static_cast<int>(i), static_cast<int>(node));
    }
    // The component list (Tag 1) always hands over its ticks, while other check-list boxes do so
    // only when bound. Either way the first values reach the variables before the user changes
    // anything.
    if (control.kind == ControlKind::check_list_box && (control.tag() == 1 || !control.hint().empty()))
      item_checked(*form, static_cast<int>(i));
  }
  // A window that already exists is redrawn from the prepared properties.
  if (form->window != 0) windows_.refresh(*form);
}

// ---- showing -----------------------------------------------------------------

DialogHost::Shown DialogHost::show(const std::string& key, bool modal) {
  DialogForm* form = find(key);
  if (!form) throw std::runtime_error("no dialog registered for statement " + key);
  // Showing always starts with the cancel flag cleared, and records this key as the current page.
  variables_.assign("KEZU_IsCancelled", "FALSE", kShowOrigin);
  current_ = key;
  Shown shown;
  if (silent_) {
    // Nothing is shown; a non-modal page still has a (hidden) window that a
    // plug-in may use as an owner, where windows can be made at all: a silent
    // run on a machine without a desktop (a service, a build agent) goes on
    // without it.
    if (!modal) {
      if (form->window == 0) {
        try {
          // A failure to create the window is swallowed and leaves window as 0.
          form->window = windows_.create_window(*form);
        } catch (const std::exception&) {
          form->window = 0;
        }
      }
      shown.window = form->window;
    }
    // In a silent run a modal page returns Next at once, without waiting for the user.
    shown.code = modal ? kResultNext : kResultNotModal;
    return shown;
  }

  // Width and Height that cannot be read count as 0.
  const int width = static_cast<int>(to_integer(form->form().get("Width")).value_or(0));
  const int height = static_cast<int>(to_integer(form->form().get("Height")).value_or(0));
  // A page whose size differs from the last centred size is centred; otherwise it reuses the last
  // position, so pages of equal size replace each other in place.
  if (!centre_next_ && (width != last_width_ || height != last_height_)) centre_next_ = true;
  int left = last_left_, top = last_top_;
  if (centre_next_) {
    const auto [screen_width, screen_height] = windows_.screen_size();
    // For example, a 500 by 380 page on a 1920 by 1080 screen is placed at left 710 and top 350.
    left = (screen_width - width) / 2;
    top = (screen_height - height) / 2;
    last_width_ = width;
    last_height_ = height;
  }
  centre_next_ = false;

  variables_.assign("KEZU_IsCancelled", "FALSE", kShowOrigin);
  // The window is created on first show and kept afterwards, then refreshed so it shows the
  // prepared properties.
  if (form->window == 0) form->window = windows_.create_window(*form);
  windows_.refresh(*form);
  form->close_allowed = false;
  windows_.show_window(*form, left, top);
  // The previously shown page is allowed to close and is hidden only after the new one is visible.
  if (shown_ && shown_ != form) {
    shown_->close_allowed = true;
    windows_.hide_window(*shown_);
  }
  shown_ = form;

  if (modal) {
    // The result code stays at the running value until an event sets another one and the loop
    // ends.
    form->result_code = kResultRunning;
    form->custom_result.clear();
    windows_.run_modal(*form);
    shown.code = form->result_code;
    // The custom result is copied only for a custom result code.
    if (shown.code == kResultCustom) shown.custom_result = form->custom_result;
    current_.clear();
  } else {
    shown.window = form->window;
  }
  // The final position is remembered, so the next page of the same size appears in the same place.
  std::tie(last_left_, last_top_) = windows_.position(*form);
  return shown;
}

void DialogHost::release(const std::string& key) {
  DialogForm* form = find(key);
  if (!form) return;
  // Events stop being attached, and the status texts and rules run one last time against the
  // page's current state.
  form->events_attached = false;
  update_status_texts(*form);
  evaluate_rules(*form);
}

void DialogHost::hide_current() {
  // An empty or unknown current key just clears it.
  DialogForm* form = current_.empty() ? nullptr : find(current_);
  if (!form) {
    current_.clear();
    return;
  }
  // Closing is allowed before hiding, and the position is remembered for the next page.
  form->close_allowed = true;
  if (form->window != 0) {
    windows_.hide_window(*form);
    std::tie(last_left_, last_top_) = windows_.position(*form);
  }
  if (shown_ == form) shown_ = nullptr;
  current_.clear();
}

// ---- events ------------------------------------------------------------------

void DialogHost::after_event(DialogForm& form) {
  // The common tail of every event that changes state: recompute status texts, run the rules, then
  // redraw if there is a window.
  update_status_texts(form);
  evaluate_rules(form);
  if (form.window != 0) windows_.refresh(form);
}

void DialogHost::clicked(DialogForm& form, int index) {
  if (!events_live(form)) return;
  Control& control = form.controls[static_cast<std::size_t>(index)];
  // A click on a check box is handled as a change of its Checked property.
  if (control.kind == ControlKind::check_box) return checked_changed(form, index, control.is_true("Checked"));
  if (!is_button_like(control.kind)) return;
  // The code is reset to running first, so Tags 4 and 6, a cancel that is not confirmed, and any
  // unknown tag leave the page open.
  form.result_code = kResultRunning;
  switch (control.tag()) {
    case 1:
      form.result_code = kResultNext;
      break;
    case 2:
      form.result_code = kResultBack;
      break;
    case 3:
      // Cancel asks for confirmation with engine message 40. Only a yes sets the cancel flag,
      // disables the button and ends the page with the cancel code.
      if (windows_.confirm_cancel(form, script::engine_message(40))) {
        variables_.assign("KEZU_IsCancelled", "TRUE", kShowOrigin);
        control.set("Enabled", "False");
        form.result_code = kResultCancel;
      }
      break;
    case 4: {
      // A cancelled browse changes nothing, whatever control opened it: an
      // empty choice must not blank the target folder.
      const std::string folder = windows_.browse_folder(form);
      if (!folder.empty()) set_target_folder(form, folder);
      break;
    }
    case 5:
      // Tag 5 ends the page with the clicked control's name as the custom result.
      form.result_code = kResultCustom;
      form.custom_result = control.name;
      break;
    case 6: {
      const std::string folder = windows_.browse_folder(form);
      // Tag 6 stores the chosen folder in the variable named after the clicked control, not after
      // its Hint.
      if (!folder.empty()) set_custom_folder(form, folder, control.name);
      break;
    }
    default:
      break;
  }
  after_event(form);
}

void DialogHost::text_changed(DialogForm& form, int index, std::string text) {
  Control& control = form.controls[static_cast<std::size_t>(index)];
  // The text is stored even while events are detached, so the model keeps matching the window.
  control.set_text(text);
  if (!events_live(form)) return;
  switch (control.kind) {
    case ControlKind::edit:
      write_bound(control, text, "Edit1Change");
      break;
    case ControlKind::masked_edit:
      write_bound(control, text, "MaskEdit1Change");
      break;
    case ControlKind::memo:
    case ControlKind::rich_edit: {
      // CR LF is replaced before lone LF; the other order would turn each CR LF into a CR followed
      // by a marker.
      const std::string value = replace_all(replace_all(text, "\r\n", kNewline), "\n", kNewline);
      write_bound(control, value, control.kind == ControlKind::memo ? "Memo1Change" : "RichEdit1Change");
      break;
    }
    case ControlKind::combo_box:
      write_bound(control, text, "ComboBox1Change");
      break;
    default:
      // Other kinds store their text but write no variable and do not trigger after_event.
      return;
  }
  after_event(form);
}

void DialogHost::checked_changed(DialogForm& form, int index, bool checked) {
  Control& control = form.controls[static_cast<std::size_t>(index)];
  control.set("Checked", checked ? "True" : "False");
  if (!events_live(form)) return;
  if (control.kind == ControlKind::check_box) {
    write_bound(control, checked ? "TRUE" : "FALSE", "CheckBox1Click");
  } else if (control.kind == ControlKind::radio_button) {
    // Every radio button on the page rewrites its variable from its own Checked property, not only
    // the clicked one.
    for (Control& radio : form.controls)
      if (radio.kind == ControlKind::radio_button)
        write_bound(radio, radio.is_true("Checked") ? "TRUE" : "FALSE", "RadioButton1Click");
  }
  after_event(form);
}

void DialogHost::selection_changed(DialogForm& form, int index) {
  if (!events_live(form)) return;
  Control& control = form.controls[static_cast<std::size_t>(index)];
  if (control.kind == ControlKind::list_box) {
    std::string value;
    for (std::size_t i = 0; i < control.items.size(); ++i)
      if (i < control.selected.size() && control.selected[i]) value += control.items[i] + std::string(kNewline);
    write_bound(control, value, "ListBox1Click");
  } else if (control.kind == ControlKind::combo_box) {
    // An ItemIndex within range copies that item into the text before the text is written;
    // otherwise the typed text is written as it is.
    const std::int64_t item = to_integer(control.get("ItemIndex")).value_or(-1);
    if (item >= 0 && static_cast<std::size_t>(item) < control.items.size())
      control.set_text(control.items[static_cast<std::size_t>(item)]);
    write_bound(control, control.text(), "ComboBox1Click");
  }
  after_event(form);
}

void DialogHost::item_checked(DialogForm& form, int index) {
  if (!events_live(form)) return;
  Control& control = form.controls[static_cast<std::size_t>(index)];
  // Check-list boxes other than the component list write their ticked items in the same
  // marker-ended form as list boxes.
  if (control.tag() != 1) {
    std::string value;
    for (std::size_t i = 0; i < control.items.size(); ++i)
      if (i < control.checked.size() && control.checked[i]) value += control.items[i] + std::string(kNewline);
    write_bound(control, value, "CheckListBox1ClickCheck");
  } else if (services_.components) {
    // Every tick goes to the component it names; locked components snap
    // back, and the list shows what the table holds afterwards.
    std::vector<interpreter::CheckListItem> items;
    for (std::size_t i = 0; i < control.items.size(); ++i)
      items.push_back({control.items[i], i < control.checked.size() && control.checked[i]});
    // The table decides the final ticks, and these are copied back into the control.
    interpreter::apply_check_list(*services_.components, items);
    for (std::size_t i = 0; i < items.size() && i < control.checked.size(); ++i) control.checked[i] = items[i].checked;
    // The focused item becomes the selected component used by the status texts.
    const std::int64_t item = to_integer(control.get("ItemIndex")).value_or(-1);
    if (item >= 0 && static_cast<std::size_t>(item) < control.items.size())
      form.selected_component = control.items[static_cast<std::size_t>(item)];
  }
  after_event(form);
}

void DialogHost::position_changed(DialogForm& form, int index, int position) {
  // The position is stored even while events are detached.
  Control& control = form.controls[static_cast<std::size_t>(index)];
  control.set("Position", std::to_string(position));
  if (!events_live(form)) return;
  write_bound(control, std::to_string(position), "TrackBar1Change");
  after_event(form);
}

void DialogHost::tree_selection_changed(DialogForm& form, int index, int node) {
  if (!events_live(form)) return;
  Control& control = form.controls[static_cast<std::size_t>(index)];
  // A node outside the items is ignored completely, with no variable write and no after_event.
  if (node < 0 || static_cast<std::size_t>(node) >= control.items.size()) return;
  control.set("ItemIndex", std::to_string(node));
  write_bound(control, control.items[static_cast<std::size_t>(node)], "TreeView1Change");
  if (control.tag() == 1) {
    // The path of node texts from the root down; a malformed parent chain
    // ends the walk instead of looping.
    std::string path = control.items[static_cast<std::size_t>(node)];
    int parent = control.item_parents[static_cast<std::size_t>(node)];
    for (std::size_t steps = 0; parent >= 0 && static_cast<std::size_t>(parent) < control.items.size() &&
                                steps < control.items.size();
         ++steps) {
      // For items Main, Docs and Extras with parents -1, 0 and 1, node 2 gives "Main\Docs\Extras".
      // The step limit equals the item count.
      path = control.items[static_cast<std::size_t>(parent)] + "\\" + path;
      parent = control.item_parents[static_cast<std::size_t>(parent)];
    }
    form.selected_component = path;
  }
  after_event(form);
}

void DialogHost::scrolled_to_end(DialogForm& form, int index) {
  Control& control = form.controls[static_cast<std::size_t>(index)];
  // The marker is written only once, so repeated scrolling to the end runs the rules only the
  // first time.
  if (control.get("MaxLength") == std::to_string(kReadToEndMarker)) return;
  control.set("MaxLength", std::to_string(kReadToEndMarker));
  // Scroll tracking stays attached after release: the rules run anyway.
  evaluate_rules(form);
  if (form.window != 0) windows_.refresh(form);
}

// ---- folders and status texts ---------------------------------------------

std::string DialogHost::target_folder_text(const std::string& folder) const {
  if (folder.empty()) return {};
  // The path comes from the expanded TARGETDIR with its backslashes collapsed.
  const std::string target = collapse_backslashes(variables_.expand(variables_.get("TARGETDIR")));
  std::string tail;
  if (!target.empty()) {
    // The tail is the part of the target below its nearest existing folder. With "C:\Program
    // Files" existing and a target of "C:\Program Files\Acme\App", the tail is "Acme\App".
    const std::string existing = nearest_existing(without_backslash(target));
    if (existing != without_backslash(target)) {
      tail = without_backslash(target).substr(std::min(existing.size(), without_backslash(target).size()));
      while (!tail.empty() && tail.front() == '\\') tail.erase(0, 1);
    }
  }
  // Choosing a folder that already begins the target, ignoring case, keeps the target whole. Any
  // other choice gets the tail appended: "D:\Tools" gives "D:\Tools\Acme\App", or "D:\Tools\" when
  // the whole target exists.
  if (script::starts_with_ignoring_ascii_case(target, folder)) return target;
  return with_backslash(folder) + tail;
}

void DialogHost::set_target_folder(DialogForm& form, const std::string& folder) {
  const std::string text = target_folder_text(folder);
  for (std::size_t i = 0; i < form.controls.size(); ++i) {
    Control& control = form.controls[i];
    // Every edit with Tag 2 on the page takes the new folder and writes its own bound variable.
    if (control.kind != ControlKind::edit || control.tag() != 2) continue;
    control.set_text(text);
    write_bound(control, text, "Edit1Change");
  }
  after_event(form);
}

void DialogHost::set_custom_folder(DialogForm& form, const std::string& folder, const std::string& name) {
  // The variable is named after the upper-cased control name, and the folder always ends in a
  // backslash.
  variables_.create_and_assign(script::to_ascii_upper(name), with_backslash(folder), "SetCustomDirectoryEditText");
  after_event(form);
}

void DialogHost::update_status_texts(DialogForm& form) {
  interpreter::ComponentTable* table = services_.components;
  for (Control& control : form.controls) {
    if (control.kind != ControlKind::static_text) continue;
    const int tag = control.tag();
    // Only static texts with Tags 2 to 6 are status texts; each one is rewritten on every call.
    if (tag < 2 || tag > 6) continue;
    // A text that cannot be computed is empty. The free-space texts (Tags 5
    // and 6) need the machine's disks, which the page does not ask yet.
    std::string text;
    // Tags 2 and 3 need both a component table and a selected component, and stay empty otherwise.
    if (table && !form.selected_component.empty()) {
      if (tag == 2) {
        // The description comes from a component whose name matches ignoring case; if several
        // match, the last one wins.
        for (const interpreter::Component& component : table->components())
          if (script::equals_ignoring_ascii_case(component.name, form.selected_component))
            text = replace_all(component.description, kNewline, "\r\n");
      } else if (tag == 3) {
        text = size_text(table->size(form.selected_component));
      }
    }
    // Tag 4 shows the table's total required space, whether or not a component is selected.
    if (table && tag == 4) text = size_text(table->required_space());
    control.set_text(std::move(text));
  }
}

}  // namespace zx::dialogs
