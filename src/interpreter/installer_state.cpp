/*
 * Adds property pairs to both lists and keeps one process-wide InstallerState, a function-local
 * static built on first use; clear() assigns a fresh default.
 */
#include "interpreter/installer_state.h"

#include "script/variables.h"

namespace zx::interpreter {

void InstallerState::add_property(const std::string& name, const std::string& value) {
  // Encoded once, so both lists hold the same text.
  std::string stored = script::encode_newlines(value);
  if (!database_properties) database_properties.emplace();
  database_properties->pairs.emplace_back(name, stored);
  parameters.push_back(name);
  parameters.push_back(std::move(stored));
}

void InstallerState::clear() { *this = InstallerState{}; }

InstallerState& installer_state() {
  static InstallerState state;
  return state;
}

}  // namespace zx::interpreter
