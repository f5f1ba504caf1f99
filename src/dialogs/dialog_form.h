// A registered wizard page as data: the form and its controls in creation
// order, each with its published properties in the text form the dialog
// file uses ("True", "False", numbers, texts). Rules, preparation and events
// read and write these properties by name; the window layer draws them.
// No window exists until the page is first shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/dialog_file.h"

namespace zx::dialogs {

// The control classes a dialog file may contain, plus the form itself.
enum class ControlKind : std::uint8_t {
  form,
  label,
  edit,
  memo,
  button,
  check_box,
  radio_button,
  list_box,
  combo_box,
  group_box,
  panel,
  bit_button,
  speed_button,
  masked_edit,
  image,
  shape,
  bevel,
  static_text,
  gauge,
  page_control,
  tab_sheet,
  rich_edit,
  track_bar,
  progress_bar,
  up_down,
  animate,
  check_list_box,
  tree_view,
  html_viewer,
  file_list_box,
  directory_list_box,
  drive_combo_box,
  filter_combo_box,
  shell_tree,
  shell_list,
  shell_combo,
  flash_frame,
  form_shape,
  bitmap_button,
  vista_glass,
};

// The kind of a class name (exact spelling); false for an unknown class.
bool control_kind_of(std::string_view class_name, ControlKind& kind);

// Which property holds the text a control shows ("Caption", "Text"), or
// empty for controls without one.
std::string_view text_property(ControlKind kind);

class Control {
 public:
  ControlKind kind = ControlKind::form;
  std::string class_name;
  std::string name;
  int parent = -1;  // index in DialogForm::controls, -1 for the form
  // Item texts of lists, combo boxes and memo lines; their ticks and
  // selection marks run parallel.
  std::vector<std::string> items;
  std::vector<bool> checked;
  std::vector<bool> selected;
  // Tree views: the parent of each item (an index into items, -1 for a root).
  std::vector<int> item_parents;
  // Binary properties (Picture.Data, Glyph.Data) by name.
  std::vector<std::pair<std::string, std::string>> data;

  // The property's text; the default of the class when it is not set.
  std::string get(std::string_view property) const;
  bool has(std::string_view property) const;
  void set(std::string_view property, std::string value);

  int tag() const;                 // Tag as a number, 0 when not one
  std::string hint() const { return get("Hint"); }
  bool is_true(std::string_view property) const { return get(property) == "True"; }
  // The text of text_property(kind); set_text writes it.
  std::string text() const;
  void set_text(std::string value);

 private:
  std::vector<std::pair<std::string, std::string>> properties_;
};

// The form of one "Display Dialog" statement.
struct DialogForm {
  // The dialog file name without its folder ("welcome.dfm"): names the page
  // in the design-text table and the localization look-ups.
  std::string hint;
  // controls[0] is the form; the rest in creation order (depth first).
  std::vector<Control> controls;
  std::vector<std::string> rules;

  // Run-time state of the host.
  std::uintptr_t window = 0;  // 0 until the window is created
  bool close_allowed = false;
  int result_code = 0;  // -1 while a modal loop runs
  std::string custom_result;
  // Backslash-separated path of the component selected in a component list
  // or tree.
  std::string selected_component;
  bool events_attached = false;
  bool events_suspended = false;

  Control& form() { return controls[0]; }
  // The control of that name (compared without regard to letter case),
  // the form included; nullptr when none.
  Control* find(std::string_view name);
};

// Builds the form from a dialog file. The root component becomes the form,
// whatever its class; the file's unknown properties are kept and ignored; a
// child of a class outside the known set is a DialogFileError naming it.
DialogForm make_dialog_form(const DialogFile& file, std::string hint);

// Splits a text at line breaks (CR LF, CR or LF) and joins lines with CR LF.
std::vector<std::string> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string>& lines);

}  // namespace zx::dialogs
