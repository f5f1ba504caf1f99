// Where a product installed by this engine is registered: the system's
// program list and the engine's own cache registration, both under
// HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, and the identity file of a cache
// folder.
#pragma once

#include <string_view>

namespace zx::installer {

// + the product's title (the entry "Remove" and "Change" start from), or + its
// product code.
inline constexpr std::string_view kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// + product code; its default value is the product's cache folder.
inline constexpr std::string_view kCacheRegistrationKey = "SOFTWARE\\Brundavel\\Zantorix\\Ident.Cache\\";
// Product code, revision code and title, one per line.
inline constexpr std::string_view kIdentityFileName = "instance.dat";

}  // namespace zx::installer
