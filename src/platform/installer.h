// The Windows Installer queries of the bootstrap. msi.dll is loaded by name
// for each query and freed after it, so the engine starts on machines
// without Windows Installer; such a machine has nothing installed.
#pragma once

#include <optional>
#include <string>

namespace zx::platform {

// MsiQueryProductState's answer for a product installed for this user or
// the machine.
inline constexpr int kInstallStateDefault = 5;
// The answer for an unknown product, and ours when msi.dll is missing.
inline constexpr int kInstallStateUnknown = -1;

// The installation state of the product code (a GUID in braces).
int product_state(const std::string& product_code);

// A property of an installed product ("PackageCode", "ProductName", ...);
// nothing when the product or the property is unknown or msi.dll missing.
std::optional<std::string> product_info(const std::string& product_code, const std::string& property);

}  // namespace zx::platform
