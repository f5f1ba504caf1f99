// Native runs have no Windows Installer: nothing is installed.
#include "platform/installer.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace zx::platform {

// Every product is unknown here, so callers see nothing installed.
int product_state(const std::string&) { return kInstallStateUnknown; }

std::optional<std::string> product_info(const std::string&, const std::string&) { return std::nullopt; }

// Nothing is registered, so no message ever reaches the sink.
void set_installer_ui(InstallerMessageSink, std::uint32_t) {}
void enable_installer_log(const std::string&) {}

// ERROR_INSTALL_FAILURE: there is nothing to install with.
unsigned install_product(const std::string&, const std::string&) { return 1603; }
unsigned apply_patch(const std::string&, const std::string&) { return 1603; }
void add_product_source(const std::string&, const std::string&, const std::string&) {}
std::string process_account_name() { return {}; }

// Builds a random GUID from two 64-bit draws: high fills the first three groups and low the last
// two.
std::string new_guid() {
  // One engine per thread, seeded once, so concurrent callers need no lock.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uint64_t high = bits(engine);
  std::uint64_t low = bits(engine);
  // Version 4 (random), variant 1, as the system makes them.
  high = (high & ~0xF000ull) | 0x4000ull;
  // Sets the top two bits of low to binary 10, the variant bits at the start of the fourth group.
  low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);
  // 38 characters plus the terminator: 32 hex digits, 4 hyphens and 2 braces.
  char text[39];
  // %X gives the upper-case digits the header promises; for example, high >> 32 becomes the first
  // eight digits.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}
// There is no system message table, so the text only names the code.
std::string system_error_text(unsigned code) { return "Windows error " + std::to_string(code); }

}  // namespace zx::platform
