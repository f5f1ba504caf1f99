// The Windows Installer queries of the bootstrap. msi.dll is loaded by name
// for each query and freed after it, so the engine starts on machines
// without Windows Installer; such a machine has nothing installed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// ---- running an installation (installer thread) -----------------------------
// msi.dll stays loaded for the rest of the process once an installation ran:
// the message sink stays registered with it.

// Receives every installer message: its type (kind in the high byte, the
// message-box style below) and text; returns the answer.
using InstallerMessageSink = std::function<int(std::uint32_t type, std::string_view text)>;

// No user interface of Windows Installer's own (source resolution only), and
// the messages of the filter sent to sink.
void set_installer_ui(InstallerMessageSink sink, std::uint32_t filter);

// Windows Installer appends its own log of every later installation to path.
void enable_installer_log(const std::string& path);

// MsiInstallProduct and MsiApplyPatch; the Windows error code (1603 when
// msi.dll is missing).
unsigned install_product(const std::string& package, const std::string& command_line);
unsigned apply_patch(const std::string& package, const std::string& command_line);

// Registers source as a network source of the product, for user (empty: the
// current user).
void add_product_source(const std::string& product_code, const std::string& user, const std::string& source);

// "DOMAIN\user" of the process token; empty when it cannot be read.
std::string process_account_name();

// A new GUID in braces, upper-case.
std::string new_guid();

// The system's text for a Windows error code.
std::string system_error_text(unsigned code);

}  // namespace zx::platform
