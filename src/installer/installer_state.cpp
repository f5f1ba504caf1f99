/*
 * Keeps one process-wide installer state: add_property stores each value both as a pair in
 * database_properties and as a name line then value line in the flat parameters list.
 */
#include "installer/installer_state.h"

namespace zx::installer {
namespace {

std::string with_newline_markers(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Only a CR LF pair becomes the marker; a lone CR or LF stays: "a\r\nb" becomes "a$NEWLINE$b".
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
      out += "$NEWLINE$";
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

void InstallerState::add_property(const std::string& name, const std::string& value) {
  std::string stored = with_newline_markers(value);
  // The property table is created by the first property added.
  if (!database_properties) database_properties.emplace();
  database_properties->pairs.emplace_back(name, stored);
  parameters.push_back(name);
  parameters.push_back(std::move(stored));
}

void InstallerState::clear() { *this = InstallerState{}; }

InstallerState& installer_state() {
  // Created on first call and shared by every caller.
  static InstallerState state;
  return state;
}

}  // namespace zx::installer
