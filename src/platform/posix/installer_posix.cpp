// Native runs have no Windows Installer: nothing is installed.
#include "platform/installer.h"

namespace zx::platform {

int product_state(const std::string&) { return kInstallStateUnknown; }

std::optional<std::string> product_info(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace zx::platform
