/*
 * Builds a DialogForm from a parsed DialogFile. add_component walks the component tree depth first
 * and appends one Control per component in pre-order, with the index of its parent, so a parent
 * always precedes its children. Each Control keeps scalar properties as text pairs, string lists
 * as items and binary properties as raw data. Control lookups compare names without regard to
 * ASCII case and fall back to the published defaults, and the kind decides which property is the
 * control's text. split_lines and join_lines convert between CRLF text and line lists, as used for
 * memo contents.
 */
#include "dialogs/dialog_form.h"

#include <charconv>

#include "script/text_lines.h"

namespace zx::dialogs {

namespace {

// Folds only ASCII a–z before comparing, so names differing in non-ASCII bytes never match.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

struct ClassRow {
  std::string_view name;
  ControlKind kind;
};

// Exact, case-sensitive class names mapped to kinds; control_kind_of scans the rows in order and
// stops at the first match.
constexpr ClassRow kClasses[] = {
    {"TPoolTemplate", ControlKind::form},
    {"TLabel", ControlKind::label},
    {"TEdit", ControlKind::edit},
    {"TMemo", ControlKind::memo},
    {"TButton", ControlKind::button},
    {"TRzCheckBox", ControlKind::check_box},
    {"TRzRadioButton", ControlKind::radio_button},
    {"TListBox", ControlKind::list_box},
    {"TComboBox", ControlKind::combo_box},
    {"TGroupBox", ControlKind::group_box},
    {"TPanel", ControlKind::panel},
    {"TBitBtn", ControlKind::bit_button},
    {"TSpeedButton", ControlKind::speed_button},
    {"TMaskEdit", ControlKind::masked_edit},
    {"TImage", ControlKind::image},
    {"TShape", ControlKind::shape},
    {"TBevel", ControlKind::bevel},
    {"TStaticText", ControlKind::static_text},
    {"TGauge", ControlKind::gauge},
    {"TPageControl", ControlKind::page_control},
    {"TTabSheet", ControlKind::tab_sheet},
    {"TRichEdit", ControlKind::rich_edit},
    {"TTrackBar", ControlKind::track_bar},
    {"TProgressBar", ControlKind::progress_bar},
    {"TUpDown", ControlKind::up_down},
    {"TAnimate", ControlKind::animate},
    {"TCheckListBox", ControlKind::check_list_box},
    {"TTreeView", ControlKind::tree_view},
    {"THTMLViewer", ControlKind::html_viewer},
    {"TFileListBox", ControlKind::file_list_box},
    {"TDirectoryListBox", ControlKind::directory_list_box},
    {"TDriveComboBox", ControlKind::drive_combo_box},
    {"TFilterComboBox", ControlKind::filter_combo_box},
    {"TPTShellTree", ControlKind::shell_tree},
    {"TPTShellList", ControlKind::shell_list},
    {"TPTShellCombo", ControlKind::shell_combo},
    {"TFlashFrame", ControlKind::flash_frame},
    {"TRzFormShape", ControlKind::form_shape},
    {"TRzBmpButton", ControlKind::bitmap_button},
    {"TVistaGlass", ControlKind::vista_glass},
};

// Defaults of the properties the engine reads, as the classes publish them.
std::string default_of(std::string_view property) {
  // Unset properties read as these defaults, so a check box without a stored Checked reports
  // "False"; a name not listed here reads as an empty string.
  if (same_name(property, "Enabled") || same_name(property, "Visible")) return "True";
  if (same_name(property, "Checked") || same_name(property, "ReadOnly")) return "False";
  if (same_name(property, "ItemIndex")) return "-1";
  if (same_name(property, "Tag") || same_name(property, "MaxLength") || same_name(property, "Position") ||
      same_name(property, "TabOrder") || same_name(property, "Left") || same_name(property, "Top") ||
      same_name(property, "Width") || same_name(property, "Height"))
    return "0";
  return {};
}

// Control texts are 8-bit text in the engine; wide characters above 255
// have no place there and become "?".
std::string narrow(const Value& value) {
  // Values other than wide strings return their bytes unchanged; wide units 0x41 and 0x263A become
  // "A?".
  if (value.type != ValueType::wide_string) return value.text;
  std::string text;
  for (char16_t unit : value.wide) text.push_back(unit < 256 ? static_cast<char>(unit) : '?');
  return text;
}

// Produces the text form kept in a Control: integers in decimal, booleans as True/False, and nil
// or null as an empty string.
std::string text_of(const Value& value) {
  switch (value.type) {
    case ValueType::int8:
    case ValueType::int16:
    case ValueType::int32:
    case ValueType::int64:
      return std::to_string(value.integer);
    case ValueType::true_value:
      return "True";
    case ValueType::false_value:
      return "False";
    case ValueType::nil:
    case ValueType::null:
      return {};
    case ValueType::extended:
    case ValueType::single:
    case ValueType::double_value:
    case ValueType::date: {
      char buffer[64];
      const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value.number));
      // If to_chars fails, the result is an empty string.
      return std::string(buffer, error == std::errc() ? end : buffer);
    }
    case ValueType::currency:
      // Integer division drops the fraction toward zero, so a stored 12345 (1.2345) shows as "1".
      return std::to_string(value.integer / 10000);
    case ValueType::set: {
      std::string text = "[";
      // Members are joined by commas without spaces, so A and B give "[A,B]".
      for (std::size_t i = 0; i < value.names.size(); ++i) text += (i ? "," : "") + value.names[i];
      return text + "]";
    }
    default:
      // String, wide-string, identifier and binary values all end here and yield their text
      // through narrow.
      return narrow(value);
  }
}

// parent is the index of the enclosing control in form.controls, or −1 for the root.
void add_component(DialogForm& form, const Component& component, int parent) {
  Control control;
  // The root is loaded into the engine's own form whatever class the file
  // names for it; every other component must be of a known class.
  if (parent < 0) {
    control.kind = ControlKind::form;
  } else if (!control_kind_of(component.class_name, control.kind) || control.kind == ControlKind::form) {
    throw DialogFileError("dialog file: unknown control class \"" + component.class_name + "\" (component \"" +
                          component.name + "\")");
  }
  control.class_name = component.class_name;
  control.name = component.name;
  control.parent = parent;
  for (const Property& property : component.properties) {
    const std::string& name = property.name;
    const Value& value = property.value;
    // Only Items.Strings and Lines.Strings lists become items, converted with text_of. Binary
    // values are kept raw under their name, and any other list or collection is dropped.
    if (value.type == ValueType::list && (same_name(name, "Items.Strings") || same_name(name, "Lines.Strings"))) {
      for (const Value& item : value.items) control.items.push_back(text_of(item));
    } else if (value.type == ValueType::binary) {
      control.data.emplace_back(name, value.text);
    } else if (value.type != ValueType::list && value.type != ValueType::collection) {
      control.set(name, text_of(value));
    }
  }
  // Memo and rich edit keep their lines as one CRLF-joined Text and no items, so lines "a" and "b"
  // become "a\r\nb".
  if (control.kind == ControlKind::memo || control.kind == ControlKind::rich_edit) {
    control.set("Text", join_lines(control.items));
    control.items.clear();
  }
  // One check flag and one selection flag per item, all false, index-aligned with items.
  control.checked.assign(control.items.size(), false);
  control.selected.assign(control.items.size(), false);
  // The index is taken before the move, so each child records this control's position as its
  // parent.
  const int index = static_cast<int>(form.controls.size());
  form.controls.push_back(std::move(control));
  for (const Component& child : component.children) add_component(form, child, index);
}

}  // namespace

// When no row matches, kind is left untouched and false is returned.
bool control_kind_of(std::string_view class_name, ControlKind& kind) {
  for (const ClassRow& row : kClasses) {
    if (row.name == class_name) {
      kind = row.kind;
      return true;
    }
  }
  return false;
}

// Kinds with neither property get an empty name, which makes text() return an empty string and
// set_text do nothing.
std::string_view text_property(ControlKind kind) {
  switch (kind) {
    case ControlKind::form:
    case ControlKind::label:
    case ControlKind::button:
    case ControlKind::check_box:
    case ControlKind::radio_button:
    case ControlKind::group_box:
    case ControlKind::panel:
    case ControlKind::bit_button:
    case ControlKind::speed_button:
    case ControlKind::static_text:
    case ControlKind::tab_sheet:
    case ControlKind::bitmap_button:
    case ControlKind::flash_frame:
      return "Caption";
    case ControlKind::edit:
    case ControlKind::masked_edit:
    case ControlKind::memo:
    case ControlKind::rich_edit:
    case ControlKind::combo_box:
      return "Text";
    default:
      return {};
  }
}

// Lookup order: the stored value; for caption kinds, Text falls back to Caption; then default_of.
std::string Control::get(std::string_view property) const {
  for (const auto& [name, value] : properties_)
    if (same_name(name, property)) return value;
  if (same_name(property, "Text") && kind != ControlKind::memo && kind != ControlKind::rich_edit &&
      text_property(kind) == "Caption")
    return get("Caption");
  return default_of(property);
}

bool Control::has(std::string_view property) const {
  for (const auto& entry : properties_)
    if (same_name(entry.first, property)) return true;
  return false;
}

// Replaces the first case-insensitive match but keeps its original spelling; otherwise appends, so
// set never creates two entries for one name.
void Control::set(std::string_view property, std::string value) {
  for (auto& entry : properties_) {
    if (same_name(entry.first, property)) {
      entry.second = std::move(value);
      return;
    }
  }
  properties_.emplace_back(std::string(property), std::move(value));
}

// The whole string must parse as an int: "12a", an empty string or an out-of-range number all give
// 0.
int Control::tag() const {
  const std::string text = get("Tag");
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string Control::text() const {
  const std::string_view property = text_property(kind);
  return property.empty() ? std::string() : get(property);
}

void Control::set_text(std::string value) {
  const std::string_view property = text_property(kind);
  if (!property.empty()) set(property, std::move(value));
}

// Returns the first control with that name in pre-order, compared without regard to ASCII case, or
// null.
Control* DialogForm::find(std::string_view name) {
  for (Control& control : controls)
    if (same_name(control.name, name)) return &control;
  return nullptr;
}

DialogForm make_dialog_form(const DialogFile& file, std::string hint) {
  DialogForm form;
  form.hint = std::move(hint);
  add_component(form, file.root, -1);
  return form;
}

// CR, LF or CRLF each end a line, and only a trailing empty line is dropped: "a\r\nb\n" gives "a"
// and "b", while "a\n\nb" keeps the empty middle line.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Joins with CRLF between lines and adds no break after the last one.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

}  // namespace zx::dialogs
