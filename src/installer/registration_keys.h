// Where a product installed by this engine is registered: the system's
// program list and the engine's own cache registration, both under
// HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, and the identity file of a cache
// folder.
#pragma once

#include <string>
#include <string_view>

namespace zx::installer {

// + the product's title (the entry "Remove" and "Change" start from), or + its
// product code.
inline constexpr std::string_view kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// + product code; its default value is the product's cache folder.
inline constexpr std::string_view kCacheRegistrationKey = "SOFTWARE\\Brundavel\\Zantorix\\Ident.Cache\\";
// Product code, revision code and title, one per line.
inline constexpr std::string_view kIdentityFileName = "instance.dat";

// The program an uninstall command starts: the first double quote removed
// and everything from the next one on.
inline std::string uninstall_program_path(std::string_view uninstall_string) {
  std::string path(uninstall_string);
  const auto first = path.find('"');
  if (first == std::string::npos) return path;
  path.erase(first, 1);
  const auto next = path.find('"', first);
  if (next != std::string::npos) path.erase(next);
  return path;
}

}  // namespace zx::installer
