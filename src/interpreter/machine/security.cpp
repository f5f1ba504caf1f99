/*
 * Pure helpers that build access-entry lists, turn registry key names into the system's object
 * names, recognize SID texts and normalize share folders, without calling the machine.
 */
#include "interpreter/machine/security.h"

#include <array>
#include <cctype>
#include <utility>

#include "script/text_lines.h"

namespace zx::interpreter {

std::vector<AccessEntry> access_entries(SecurityObject kind, AccessLevel level) {
  constexpr std::uint8_t kObjectInherit = 0x1, kContainerInherit = 0x2, kInheritOnly = 0x8;
  if (kind == SecurityObject::printer) {
    // Printers get one entry without inheritance for read, and two entries for full access.
    if (level == AccessLevel::read) return {{0x20008, 0}};
    return {{0xF000C, 0}, {0xF0010, kObjectInherit | kInheritOnly}};
  }
  const std::uint8_t inherited = kObjectInherit | kContainerInherit;
  // Every other kind gets one entry inherited by both objects and containers, with its mask picked
  // by level.
  return {{level == AccessLevel::read ? 0x1200A9u : 0x1F01FFu, inherited}};
}

std::string security_object_name(SecurityObject kind, std::string_view name) {
  if (kind != SecurityObject::registry_key) return std::string(name);
  // The prefix is matched in any case: hkey_local_machine\Software becomes local_machine\Software,
  // and the loop below turns it into MACHINE\Software.
  if (name.size() >= 5 && script::to_ascii_upper(name.substr(0, 5)) == "HKEY_") name.remove_prefix(5);
  const std::size_t slash = name.find('\\');
  const std::string root = script::to_ascii_upper(name.substr(0, slash));
  // Only the root is upper-cased; the rest keeps its case and its leading backslash.
  const std::string rest = slash == std::string_view::npos ? std::string() : std::string(name.substr(slash));
  static const std::array<std::pair<const char*, const char*>, 13> kAliases = {{
      {"MACHINE", "MACHINE"}, {"HKLM", "MACHINE"}, {"LOCAL_MACHINE", "MACHINE"},
      {"USERS", "USERS"}, {"HKU", "USERS"},
      {"CURRENT_USER", "CURRENT_USER"}, {"HKCU", "CURRENT_USER"}, {"USER", "CURRENT_USER"},
      {"CONFIG", "CONFIG"}, {"HKCC", "CONFIG"}, {"CURRENT_CONFIG", "CONFIG"},
      {"HKCR", "CLASSES_ROOT"}, {"CLASSES", "CLASSES_ROOT"},
  }};
  for (const auto& [alias, canonical] : kAliases) {
    if (root == alias) return canonical + rest;
  }
  // An unknown root such as foo\x comes back as FOO\x.
  return root + rest;
}

// S-1-5 and s-1-5 pass; S-1- is too short, and S-1-x fails the digit test.
bool is_sid_text(std::string_view text) {
  return text.size() >= 5 && (text[0] == 'S' || text[0] == 's') && text.substr(1, 3) == "-1-" &&
         std::isdigit(static_cast<unsigned char>(text[4]));
}

std::string share_folder(std::string_view folder) {
  std::string result = script::to_ascii_upper(folder);
  if (result.size() == 2 && result[1] == ':') return result + "\\";
  if (result.size() > 3 && result.back() == '\\') result.pop_back();
  return result;
}

}  // namespace zx::interpreter
