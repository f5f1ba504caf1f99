// The dialog host: registers the pages of a setup, prepares a page for
// display (design texts restored and expanded, controls filled from their
// bound variables, rules applied), shows it modally or not through the
// window layer, and turns control events into variable writes, navigation
// results and rule evaluation. All of it is plain logic over DialogForm; the
// window layer is the only thing that touches windows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/dialog_form.h"
#include "interpreter/components.h"
#include "script/variables.h"

namespace zx::dialogs {

// Result codes a control gives a modal page.
inline constexpr int kResultRunning = -1;
inline constexpr int kResultNotModal = 0;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultNext = 6;
inline constexpr int kResultBack = 7;
inline constexpr int kResultCustom = 8;

// MaxLength of a read-only memo once its text was scrolled to the end: the
// marker a licence page's rules test before the "I agree" option is enabled.
inline constexpr std::int64_t kReadToEndMarker = 2147483647;

// The windows of the pages. The Win32 layer draws real windows; tests use a
// fake that records what it was asked and plays the user.
class WindowLayer {
 public:
  virtual ~WindowLayer() = default;
  // Creates the page's window, hidden, with a child window per control;
  // returns its handle. Asked when the page first needs a window.
  virtual std::uintptr_t create_window(DialogForm& form) = 0;
  // The page's controls changed (texts, items, ticks, properties).
  virtual void refresh(DialogForm& form) = 0;
  virtual void show_window(DialogForm& form, int left, int top) = 0;
  virtual void hide_window(DialogForm& form) = 0;
  virtual void destroy_window(DialogForm& form) = 0;
  // Handles window messages until form.result_code is no longer
  // kResultRunning.
  virtual void run_modal(DialogForm& form) = 0;
  // The page's position on screen (left, top).
  virtual std::pair<int, int> position(DialogForm& form) = 0;
  // The cancel question: Yes and No, No the default; true for Yes.
  virtual bool confirm_cancel(DialogForm& form, const std::string& question) = 0;
  // A folder-browse dialog owned by the page; empty when cancelled.
  virtual std::string browse_folder(DialogForm& form) = 0;
  virtual std::pair<int, int> screen_size() = 0;
};

// What the host reads from the machine.
struct HostServices {
  std::function<bool(const std::string& path)> folder_exists;
  // The file's bytes, or nothing when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  // The translated text of a control while a language is active (dialog
  // file name and control name), or nothing.
  std::function<std::optional<std::string>(const std::string& dialog, const std::string& control)> localized;
  // The component table the component list and the status texts show;
  // nullptr when the run has none.
  interpreter::ComponentTable* components = nullptr;
};

// A byte count as the status texts show it: "1,048,575 bytes", "1,024 KB",
// "1,024 MB" (the units are the engine's message texts).
std::string size_text(std::int64_t bytes);

// Collapses every doubled backslash to one, except a leading "\\" of a
// network path.
std::string collapse_backslashes(std::string_view text);

class DialogHost {
 public:
  DialogHost(script::TVariableManager& variables, WindowLayer& windows, HostServices services);
  ~DialogHost();

  void set_support_directory(std::string folder) { support_directory_ = std::move(folder); }
  void set_silent(bool silent) { silent_ = silent; }
  // The active language ("" when none).
  void set_language(std::string language) { language_ = std::move(language); }

  // Creates or replaces the page of key from a dialog file and its rules
  // file (path + ".ovuf", which must exist and may be empty). Throws
  // DialogFileError or std::runtime_error naming the file.
  void register_dialog(const std::string& key, const std::string& path);
  DialogForm* find(std::string_view key);
  std::size_t size() const { return registry_.size(); }

  // Makes the page ready for display; nothing in silent runs.
  void prepare(const std::string& key);

  struct Shown {
    int code = kResultNotModal;  // a result code; kResultNotModal when not modal
    std::uintptr_t window = 0;   // the page's window when not modal
    std::string custom_result;   // control name for kResultCustom
  };
  Shown show(const std::string& key, bool modal);
  // Detaches the engine's events from the page's controls.
  void release(const std::string& key);
  void hide_current();
  // The key of the page being shown ("" when none).
  const std::string& current() const { return current_; }

  // ---- events from the window layer (index into form.controls) ---------------
  // Ignored while the page's events are detached or suspended.
  void clicked(DialogForm& form, int control);
  // An edit, masked edit, memo, rich edit or combo box has a new text.
  void text_changed(DialogForm& form, int control, std::string text);
  // A check box or radio button was ticked or unticked (the layer has set
  // Checked of every radio button of its group already).
  void checked_changed(DialogForm& form, int control, bool checked);
  // A list box's selection marks or a combo box's ItemIndex changed.
  void selection_changed(DialogForm& form, int control);
  // A check-list box's ticks changed (control.checked set by the layer).
  void item_checked(DialogForm& form, int control);
  void position_changed(DialogForm& form, int control, int position);
  // A tree view's selected node changed (an index into control.items).
  void tree_selection_changed(DialogForm& form, int control, int node);
  // A scroll-tracked read-only memo or rich edit was scrolled to its end (or
  // its text fits without scrolling).
  void scrolled_to_end(DialogForm& form, int control);

  // The text every Tag 2 edit gets when the user chose folder.
  std::string target_folder_text(const std::string& folder) const;

 private:
  bool events_live(const DialogForm& form) const { return form.events_attached && !form.events_suspended; }
  std::string expand(std::string_view text) const { return variables_.expand(text); }
  std::optional<std::string> bound_value(const Control& control) const;
  void write_bound(const Control& control, std::string_view value, std::string_view origin);
  std::string remember(DialogForm& form, const Control& control, const std::string& text);
  void prepare_text(DialogForm& form, Control& control);
  void prepare_items(DialogForm& form, Control& control);
  void prepare_control(DialogForm& form, Control& control);
  void prepare_edit(DialogForm& form, Control& control);
  void prepare_memo(DialogForm& form, Control& control);
  void load_viewer(Control& control);
  void apply_title_suffix(Control& form);
  void after_event(DialogForm& form);
  void set_target_folder(DialogForm& form, const std::string& folder);
  void set_custom_folder(DialogForm& form, const std::string& folder, const std::string& name);
  void update_status_texts(DialogForm& form);
  std::string nearest_existing(std::string folder) const;

  script::TVariableManager& variables_;
  WindowLayer& windows_;
  HostServices services_;
  std::string support_directory_;
  std::string language_;
  bool silent_ = false;

  // Pages by upper-cased key, in registration order.
  std::vector<std::pair<std::string, std::unique_ptr<DialogForm>>> registry_;
  std::string current_;
  DialogForm* shown_ = nullptr;
  // Design texts by upper-cased dialog file name + "." + control name.
  std::map<std::string, std::string> design_texts_;
  // Placement memory.
  int last_left_ = 0, last_top_ = 0, last_width_ = -1, last_height_ = -1;
  bool centre_next_ = true;
};

}  // namespace zx::dialogs
