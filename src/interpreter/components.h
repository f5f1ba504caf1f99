// The component table: the user-selectable parts of the product, their
// selection, visibility and locked choices, and their disk sizes. One table
// lives for the whole process (main thread only); the component statements,
// the dialog controls, the bootstrap and the installer all work on it.
//
// Names are compared ignoring the letter case of A to Z. A "\" in a name
// places the component under a parent in the feature tree ("Docs\Samples"
// sits under "Docs"); the parent need not be a component itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/dispatcher.h"
#include "interpreter/selection_file.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::interpreter {

// Carries what is always installed; defined, selected, at the start of every
// run and never shown in dialog controls.
inline constexpr std::string_view kPredefinedComponent = "KEZU-PREDEF-COMPONENT";

// Origin of the variables a selection file restores.
inline constexpr std::string_view kOriginLoadComponents = "LoadComponents";

// A size in bytes: decimal 64-bit, an optional sign, nothing around it.
std::optional<std::int64_t> parse_size(std::string_view text);

struct Component {
  std::string name;
  // "TRUE" or "FALSE" as written; empty (never set) counts as not selected.
  std::string state;
  std::string description;
};

class ComponentTable {
 public:
  // ---- run lifecycle ----
  // Replaces the size table with the compiled sizes of the script (once,
  // after loading); later runs keep them.
  void load_sizes(std::span<const script::NamedValue> compiled_sizes);
  // Start of a run: empties every list but the size table, zeroes the
  // already-installed size and defines the predefined component, selected.
  void start_run();

  // ---- queries ----
  std::optional<std::size_t> find(std::string_view name) const;
  bool is_deleted(std::string_view name) const;
  bool is_hidden(std::string_view name) const;
  bool is_choice_locked(std::string_view name) const;
  // The name itself, then each parent path ("A\B\C", "A\B", "A").
  bool is_hidden_or_ancestor_hidden(std::string_view name) const;
  bool is_choice_locked_or_ancestor(std::string_view name) const;
  // False for a missing or deleted component.
  bool get_state(std::string_view name) const;
  // The size-table entry of the first pair named so; 0 when none or when the
  // entry is no number.
  std::int64_t size(std::string_view name) const;
  // Sizes of the selected, not deleted components minus what a maintenance
  // run found installed; may be negative. Sums wrap at 64 bits.
  std::int64_t required_space() const;

  // ---- changes ----
  // A new name is appended with the given selection; an existing one keeps a
  // selection it already has, takes the description and is no longer deleted.
  // Either way the name gets a size entry ("0") when it has none.
  void define(std::string_view name, std::string_view description, bool selected);
  // Also for a deleted component (it still reads as not selected).
  void set_state(std::string_view name, bool selected);
  void set_state_by_index(std::size_t index, bool selected);
  // Each returns whether the list changed.
  bool remove(std::string_view name);              // "Delete Component"
  bool set_visible(std::string_view name, bool visible);
  bool set_choice(std::string_view name, bool user_may_change);
  // Replaces the size of the first pair named so, or appends the pair.
  void set_size(std::string_view name, std::int64_t size);
  // Appends (name, size) without looking for an existing pair.
  void append_size(std::string_view name, std::string_view size);

  // ---- selection files ----
  // The table as the first six sections of a selection file.
  void store_sections(SelectionFile& file) const;
  // Selection mode: saved states go to the components of the same name
  // (names the table lacks are ignored); the deleted, hidden and locked lists
  // are replaced by the saved ones. Sizes in the file are not used.
  void restore_selection(const SelectionFile& file);
  // Engine cache mode: the saved sections are appended to the live lists
  // (sizes only when with_sizes). A saved state list longer than the names
  // is cut, so states stay with their components.
  void append_saved(const SelectionFile& file, bool with_sizes);
  // Adds the size of every component that the saved selection marks as
  // selected (except the predefined one) to the already-installed size.
  void add_installed_sizes(const SelectionFile& saved);

  // ---- plain access ----
  const std::vector<Component>& components() const { return components_; }
  const std::vector<std::string>& deleted() const { return deleted_; }
  const std::vector<std::string>& hidden() const { return hidden_; }
  const std::vector<std::string>& choice_locked() const { return choice_locked_; }
  const std::vector<script::NamedValue>& sizes() const { return sizes_; }
  std::int64_t installed_size() const { return installed_size_; }
  void set_installed_size(std::int64_t size) { installed_size_ = size; }

 private:
  std::optional<std::size_t> find_size(std::string_view name) const;

  std::vector<Component> components_;
  std::vector<std::string> deleted_;
  std::vector<std::string> hidden_;
  std::vector<std::string> choice_locked_;
  std::vector<script::NamedValue> sizes_;
  std::int64_t installed_size_ = 0;
};

// The process-wide table.
ComponentTable& component_table();

// Engine state that a selection file carries besides the component table: the
// persistent-variable list, the platform of "Set 64 Bit Mode" and the
// redirection of 32-bit file-system calls. This base keeps the list and the
// platform in memory and never redirects (tests use it on its own); the
// engine's list lives in EngineSelectionEnvironment below.
class SelectionEnvironment {
 public:
  virtual ~SelectionEnvironment() = default;
  virtual std::vector<std::string> persistent_variables() { return persistent_; }
  // Adds the name unless it is there (ignoring case).
  virtual void add_persistent_variable(std::string_view name);
  virtual std::string platform() { return platform_; }
  virtual void set_platform(std::string_view platform) { platform_ = platform; }
  virtual void suspend_redirection() {}
  virtual void restore_redirection() {}

 private:
  std::vector<std::string> persistent_;
  std::string platform_ = "Win32";
};

// The engine's environment. Its persistent-variable list is the one that
// "Set Variable" fills (engine_variable_state()), so the names a script marks,
// the names a selection file or the cache data file brings back, and the names
// the engine cache writes at the end are one list. An environment the engine
// installs for the platform and the redirection derives from this one.
class EngineSelectionEnvironment : public SelectionEnvironment {
 public:
  std::vector<std::string> persistent_variables() override;
  void add_persistent_variable(std::string_view name) override;
};

// The engine's environment for the whole process.
SelectionEnvironment& selection_environment();

// ---- feature-selection files on the table -------------------------------------------

// The whole file for the current state (used by "Save Feature Selections"
// with an empty media folder, and by the engine cache).
SelectionFile capture_selection(const ComponentTable& table, const script::TVariableManager& variables,
                                SelectionEnvironment& environment, std::string_view media_folder);

// Restores the folders (origin "LoadComponents") and the trailing pairs:
// every pair but the platform pair and the one after it joins the
// persistent-variable list. Shared by both reading modes.
void restore_variables(const SelectionFile& file, script::TVariableManager& variables,
                       SelectionEnvironment& environment);

// Writes the whole file for the current state; false when it cannot be
// written. "Save Feature Selections" passes an empty media folder, the engine
// cache the short form of the folder the media come from.
bool write_selection(Files& files, const std::string& path, const ComponentTable& table,
                     const script::TVariableManager& variables, SelectionEnvironment& environment,
                     std::string_view media_folder);
// "Save Feature Selections": writes the file; failures are not reported.
void save_feature_selections(Files& files, const std::string& path, const ComponentTable& table,
                             const script::TVariableManager& variables, SelectionEnvironment& environment);
// "Load Feature Selections": reads the file in selection mode when it exists;
// failures are not reported.
void load_feature_selections(Files& files, const std::string& path, ComponentTable& table,
                             script::TVariableManager& variables, SelectionEnvironment& environment);

// Engine cache mode: appends the saved sections to the live table (sizes
// only when with_sizes), restores the folders and pairs as above and returns
// the media-folder line (empty when the file has none). Nothing when the file
// is missing or unreadable.
std::optional<std::string> read_cache_selection(Files& files, const std::string& path, ComponentTable& table,
                                                script::TVariableManager& variables,
                                                SelectionEnvironment& environment, bool with_sizes);

// ---- dialog bindings ------------------------------------------------------------------

struct CheckListItem {
  std::string text;
  bool checked = false;
};

// Top-level components that are not the predefined one, deleted or hidden.
std::vector<CheckListItem> fill_check_list(const ComponentTable& table);
// After the user changed the list: each item's mark goes to every component
// whose name begins with the item text (unless it or a parent is locked);
// then the item's mark is set again from its own component, so a locked
// component snaps back.
void apply_check_list(ComponentTable& table, std::vector<CheckListItem>& items);

struct FeatureTreeNode {
  std::string text;                   // one part of a component name
  std::optional<std::size_t> parent;  // index into the node list; none for a root
  // Image (and selected image): 1 selected, 0 not; -1 on nodes made only as
  // parents.
  int image = -1;
  // The component's index + 1; 0 on nodes made only as parents.
  std::size_t data = 0;
};

// Nodes in creation order; a parent always comes before its children.
std::vector<FeatureTreeNode> fill_feature_tree(const ComponentTable& table);

// ---- statements ---------------------------------------------------------------------

// The ten component statements, on the session's table and environment.
void register_components(HandlerTable& handlers);

}  // namespace zx::interpreter
