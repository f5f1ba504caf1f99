/*
 * Keeps the component table and the selection environment. Deletion, hiding and locking are marks
 * in separate name lists, not removals, so a deleted component keeps its state and size entry and
 * a later define revives it. Sizes sit in their own name/value list as text and are parsed on
 * every read, so a size may exist before its component is defined or after it is deleted. Every
 * lookup is a linear, ASCII case-insensitive scan that stops at the first match. The process-wide
 * table and environment are function-local statics built on first use.
 */
#include "interpreter/components.h"

#include <algorithm>
#include <charconv>

#include "interpreter/variable_commands.h"
#include "platform/platform.h"
#include "script/text_lines.h"

namespace zx::interpreter {
namespace {

using script::equals_ignoring_ascii_case;

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return equals_ignoring_ascii_case(entry, name); });
}

// Only the first match goes: after append_saved has brought "X" into the hidden list twice, making
// "X" visible once still leaves it hidden.
bool remove_first(std::vector<std::string>& list, std::string_view name) {
  const auto at = std::find_if(list.begin(), list.end(), [&](const std::string& entry) { return equals_ignoring_ascii_case(entry, name); });
  if (at == list.end()) return false;
  list.erase(at);
  return true;
}

// The name, then each parent path made by cutting at the last "\".
template <typename Test>
bool self_or_ancestor(std::string_view name, Test test) {
  // For "A\B\C" the test sees "A\B\C", then "A\B", then "A", and stops at the first true.
  for (;;) {
    if (test(name)) return true;
    const auto cut = name.rfind('\\');
    if (cut == std::string_view::npos) return false;
    name = name.substr(0, cut);
  }
}

// Sizes are summed the way the script's 64-bit arithmetic wraps, so that
// absurd sizes cannot overflow into undefined behaviour.
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  // The operands are converted to unsigned, added modulo 2^64 and converted back, so INT64_MAX
  // plus 1 gives INT64_MIN instead of undefined behaviour.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int64_t wrapping_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

std::string_view state_text(bool selected) { return script::truth_text(selected); }

}  // namespace

std::optional<std::int64_t> parse_size(std::string_view text) {
  // from_chars rejects a plus sign, so one is stripped here; "+12" gives 12, while "+", "+-5", "
  // 12", "12 " and out-of-range values give nothing.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// ---- table ------------------------------------------------------------------------------

void ComponentTable::load_sizes(std::span<const script::NamedValue> compiled_sizes) {
  sizes_.assign(compiled_sizes.begin(), compiled_sizes.end());
}

// The size table survives the reset, so compiled sizes and sizes set in an earlier run remain; the
// predefined component is defined last and so becomes entry 0.
void ComponentTable::start_run() {
  components_.clear();
  deleted_.clear();
  hidden_.clear();
  choice_locked_.clear();
  installed_size_ = 0;
  define(kPredefinedComponent, "", true);
}

std::optional<std::size_t> ComponentTable::find(std::string_view name) const {
  for (std::size_t i = 0; i < components_.size(); ++i)
    if (equals_ignoring_ascii_case(components_[i].name, name)) return i;
  return std::nullopt;
}

bool ComponentTable::is_deleted(std::string_view name) const { return contains(deleted_, name); }
bool ComponentTable::is_hidden(std::string_view name) const { return contains(hidden_, name); }
bool ComponentTable::is_choice_locked(std::string_view name) const { return contains(choice_locked_, name); }

bool ComponentTable::is_hidden_or_ancestor_hidden(std::string_view name) const {
  return self_or_ancestor(name, [this](std::string_view part) { return is_hidden(part); });
}

bool ComponentTable::is_choice_locked_or_ancestor(std::string_view name) const {
  return self_or_ancestor(name, [this](std::string_view part) { return is_choice_locked(part); });
}

bool ComponentTable::get_state(std::string_view name) const {
  const auto index = find(name);
  // A state that is empty or not a truth text reads as not selected, as does a deleted component.
  return index && !is_deleted(name) && script::truth(components_[*index].state);
}

// Only name entries are compared: a component whose name reads like a size
// must not find (and later overwrite) the pair after a size entry.
std::optional<std::size_t> ComponentTable::find_size(std::string_view name) const {
  for (std::size_t i = 0; i < sizes_.size(); ++i)
    if (equals_ignoring_ascii_case(sizes_[i].name, name)) return i;
  return std::nullopt;
}

std::int64_t ComponentTable::size(std::string_view name) const {
  const auto index = find_size(name);
  // An entry such as "abc" reads as 0, the same as a missing entry.
  return index ? parse_size(sizes_[*index].value).value_or(0) : 0;
}

// Example: A (100) and B (50) selected, 120 already installed gives 30; with 200 installed it
// gives -50.
std::int64_t ComponentTable::required_space() const {
  std::int64_t total = 0;
  for (const Component& component : components_)
    if (script::truth(component.state) && !is_deleted(component.name))
      total = wrapping_add(total, size(component.name));
  return wrapping_sub(total, installed_size_);
}

void ComponentTable::define(std::string_view name, std::string_view description, bool selected) {
  // The size entry is checked before the component, so a revived or new name always has one.
  if (!find_size(name)) sizes_.push_back({std::string(name), "0"});
  if (const auto index = find(name)) {
    remove_first(deleted_, name);
    Component& component = components_[*index];
    component.description = description;
    // The state is kept unless empty, which happens for a component that append_saved brought in
    // without a saved state.
    if (component.state.empty()) component.state = state_text(selected);
    return;
  }
  components_.push_back({std::string(name), std::string(state_text(selected)), std::string(description)});
}

void ComponentTable::set_state(std::string_view name, bool selected) {
  if (const auto index = find(name)) set_state_by_index(*index, selected);
}

void ComponentTable::set_state_by_index(std::size_t index, bool selected) {
  // An index past the end is ignored.
  if (index < components_.size()) components_[index].state = state_text(selected);
}

bool ComponentTable::remove(std::string_view name) {
  // An unknown or already deleted name returns false and leaves the list unchanged.
  if (!find(name) || is_deleted(name)) return false;
  deleted_.emplace_back(name);
  return true;
}

bool ComponentTable::set_visible(std::string_view name, bool visible) {
  // Showing or unlocking does not need the component to exist; it just drops the first matching
  // mark.
  if (visible) return remove_first(hidden_, name);
  if (!find(name) || is_hidden(name)) return false;
  hidden_.emplace_back(name);
  return true;
}

bool ComponentTable::set_choice(std::string_view name, bool user_may_change) {
  if (user_may_change) return remove_first(choice_locked_, name);
  if (!find(name) || is_choice_locked(name)) return false;
  choice_locked_.emplace_back(name);
  return true;
}

void ComponentTable::set_size(std::string_view name, std::int64_t size) {
  if (const auto index = find_size(name))
    sizes_[*index].value = std::to_string(size);
  else
    sizes_.push_back({std::string(name), std::to_string(size)});
}

void ComponentTable::append_size(std::string_view name, std::string_view size) {
  sizes_.push_back({std::string(name), std::string(size)});
}

void ComponentTable::store_sections(SelectionFile& file) const {
  file.names.clear();
  file.states.clear();
  for (const Component& component : components_) {
    file.names.push_back(component.name);
    file.states.push_back(component.state);
  }
  file.deleted = deleted_;
  file.hidden = hidden_;
  file.choice_locked = choice_locked_;
  file.sizes = sizes_;
}

void ComponentTable::restore_selection(const SelectionFile& file) {
  // Only as many pairs as both lists have are used; every table component of a saved name takes
  // its state, and when the file repeats a name the later state wins.
  const std::size_t saved = std::min(file.names.size(), file.states.size());
  for (std::size_t k = 0; k < saved; ++k)
    for (Component& component : components_)
      if (equals_ignoring_ascii_case(component.name, file.names[k])) component.state = file.states[k];
  deleted_ = file.deleted;
  hidden_ = file.hidden;
  choice_locked_ = file.choice_locked;
}

void ComponentTable::append_saved(const SelectionFile& file, bool with_sizes) {
  for (std::size_t k = 0; k < file.names.size(); ++k)
    components_.push_back({file.names[k], k < file.states.size() ? file.states[k] : std::string(), {}});
  deleted_.insert(deleted_.end(), file.deleted.begin(), file.deleted.end());
  hidden_.insert(hidden_.end(), file.hidden.begin(), file.hidden.end());
  choice_locked_.insert(choice_locked_.end(), file.choice_locked.begin(), file.choice_locked.end());
  if (with_sizes) sizes_.insert(sizes_.end(), file.sizes.begin(), file.sizes.end());
}

// Sizes come from the current size table and add to the running total without resetting it, so
// applying the same saved selection twice counts it twice.
void ComponentTable::add_installed_sizes(const SelectionFile& saved) {
  const std::size_t count = std::min(saved.names.size(), saved.states.size());
  for (std::size_t k = 0; k < count; ++k)
    if (script::truth(saved.states[k]) && !equals_ignoring_ascii_case(saved.names[k], kPredefinedComponent))
      installed_size_ = wrapping_add(installed_size_, size(saved.names[k]));
}

ComponentTable& component_table() {
  static ComponentTable table;
  return table;
}

// ---- environment --------------------------------------------------------------------------

void SelectionEnvironment::add_persistent_variable(std::string_view name) {
  // The check ignores ASCII case, so "Path" is not added when "PATH" is already listed.
  if (!contains(persistent_, name)) persistent_.emplace_back(name);
}

std::vector<std::string> EngineSelectionEnvironment::persistent_variables() {
  // The engine's overrides forward to engine_variable_state(), so the list seen here is the one
  // "Set Variable" fills.
  return engine_variable_state().persistent_variables();
}

void EngineSelectionEnvironment::add_persistent_variable(std::string_view name) {
  engine_variable_state().add_persistent(name);
}

SelectionEnvironment& selection_environment() {
  static EngineSelectionEnvironment engine;
  return engine;
}

}  // namespace zx::interpreter
