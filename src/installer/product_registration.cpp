/*
 * Writes and removes the registry entries and the identity file that let the cached engine
 * maintain or remove a product, and rewrites Windows Installer's source list of an installed
 * product. register_product derives the cache folder and engine path from ProductRegistration and
 * writes the uninstall entry under one root; unregister_product deletes under both roots.
 * repair_source_list packs the product code into Windows Installer's key form and edits each
 * source-list root that already has the product's key. Registry calls report nothing back, and
 * only the identity-file write catches a failure.
 */
#include "installer/product_registration.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "installer/registration_keys.h"
#include "platform/registry.h"

namespace zx::installer {
namespace {

using platform::RegistryRoot;

// Where Windows Installer keeps the source lists of per-user and
// per-machine products (+ packed product code + "\SourceList\").
struct SourceListRoot {
  RegistryRoot root;
  const char* key;
};
// Both roots are tried in this order, and each one that has the product's key is rewritten.
constexpr SourceListRoot kSourceListRoots[] = {
    {RegistryRoot::current_user, "SOFTWARE\\Microsoft\\Installer\\Products\\"},
    {RegistryRoot::classes_root, "Installer\\Products\\"},
};

// from_chars takes no sign, blank or prefix: "12" gives 12, while "", "12a", "-1" or a number
// above 32 bits give nullopt.
std::optional<std::uint32_t> whole_number(const std::string& text) {
  std::uint32_t number = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// The product code as Windows Installer writes it in registry keys: no
// braces or dashes, the first three groups reversed character by character,
// the last two swapped in character pairs.
std::string packed_code(const std::string& product_code) {
  std::string hex;
  for (char c : product_code)
    if (c != '{' && c != '}' && c != '-') hex += c;
  // A code that is not 32 characters once braces and dashes are removed is returned stripped but
  // not packed.
  if (hex.size() != 32) return hex;
  std::string packed;
  // Example: {12345678-ABCD-EF01-2345-6789ABCDEF01} gives 87654321 DCBA 10FE here, then the pairs
  // 23 45 67 89 AB CD EF 01 swapped give 32547698BADCFE10.
  for (auto [from, length] : {std::pair{0, 8}, std::pair{8, 4}, std::pair{12, 4}}) {
    std::string group = hex.substr(from, length);
    std::reverse(group.begin(), group.end());
    packed += group;
  }
  for (std::size_t i = 16; i + 1 < hex.size(); i += 2) {
    packed += hex[i + 1];
    packed += hex[i];
  }
  return packed;
}

}  // namespace

std::pair<unsigned, unsigned> version_major_minor(const std::string& version) {
  const std::size_t first_dot = version.find('.');
  const std::string major = version.substr(0, first_dot);
  std::string minor;
  if (first_dot != std::string::npos) {
    const std::size_t second_dot = version.find('.', first_dot + 1);
    // The minor part runs from after the first dot to the second, or to the end: "5.12.3" gives
    // {5, 12}, "5" gives {5, 0}, "5.x" gives {5, 0}.
    minor = version.substr(first_dot + 1, second_dot == std::string::npos ? std::string::npos : second_dot - first_dot - 1);
  }
  return {whole_number(major).value_or(0), whole_number(minor).value_or(0)};
}

void register_product(const ProductRegistration& product) {
  const RegistryRoot root =
      product.all_users || product.windows_9x ? RegistryRoot::local_machine : RegistryRoot::current_user;
  const std::string cache_folder = product.cache_folder();
  const std::string engine = cache_folder + product.executable_name;
  const std::string uninstall_key(kUninstallKey);

  // This second entry, keyed by the product code and not the title, starts the setup's base-name
  // program in the cache folder, not the engine with REMOVE=TRUE.
  if (product.windows_2000_or_later)
    platform::write_registry_text(root, uninstall_key + product.product_code, "UninstallString",
                                  cache_folder + product.base_name + ".exe");

  const std::string key = uninstall_key + product.title;
  const auto text = [&](const char* name, const std::string& value) {
    platform::write_registry_text(root, key, name, value);
  };
  text("DisplayIcon", engine);
  text("DisplayName", product.title);
  text("UninstallString", "\"" + engine + "\" REMOVE=TRUE MODIFY=FALSE");
  text("ModifyPath", engine);
  text("Publisher", product.publisher);
  text("Contact", product.contact);
  text("HelpLink", product.help_link);
  text("URLUpdateInfo", product.update_url);
  text("Comments", product.comments);
  text("DisplayVersion", product.version);
  // The versions are DWORD values, so a version like "beta" writes 0 and 0.
  const auto [major, minor] = version_major_minor(product.version);
  platform::write_registry_dword(root, key, "VersionMajor", major);
  platform::write_registry_dword(root, key, "VersionMinor", minor);
  text("InstallLocation", product.install_location);

  // The empty name writes the key's default value, the cache folder, which ends with a backslash.
  platform::write_registry_text(root, std::string(kCacheRegistrationKey) + product.product_code, "",
                                cache_folder);

  // The identity the cached engine acts for (read by the cache bootstrap).
  try {
    // The three lines end with CRLF, in the order product code, revision code, title.
    platform::write_file(cache_folder + std::string(kIdentityFileName),
                         product.product_code + "\r\n" + product.revision_code + "\r\n" + product.title + "\r\n");
  } catch (const std::exception&) {
    // A cache folder that cannot take it keeps the script's identity.
  }
}

void unregister_product(const std::string& title, const std::string& product_code) {
  // Both roots are cleared whatever root register_product chose, since the caller need not know
  // it.
  for (RegistryRoot root : {RegistryRoot::local_machine, RegistryRoot::current_user}) {
    platform::delete_registry_key(root, std::string(kUninstallKey) + title);
    platform::delete_registry_key(root, std::string(kCacheRegistrationKey) + product_code);
  }
}

void repair_source_list(const std::string& product_code, const std::string& msi_folder,
                        const std::string& data_folder, const std::string& media_path, bool windows_nt) {
  const std::string packed = packed_code(product_code);
  for (const SourceListRoot& where : kSourceListRoots) {
    const std::string key = where.key + packed + "\\SourceList\\";
    // A root without the product's source list is skipped, so nothing is created there.
    if (!platform::registry_key_exists(where.root, key)) continue;
    const auto write = [&](const std::string& subkey, const std::string& name, const std::string& value) {
      if (windows_nt)
        platform::write_registry_expandable_text(where.root, key + subkey, name, value);
      else
        platform::write_registry_text(where.root, key + subkey, name, value);
    };

    // "n;1;C:\Old\": the media type and index stay, the folder is ours.
    const std::string last_used = platform::read_registry_text(where.root, key, "LastUsedSource").value_or("");
    // The text up to and including the last semicolon stays: "n;1;C:\Old\" becomes "n;1;" +
    // msi_folder; a value without a semicolon becomes msi_folder alone.
    const std::size_t last_separator = last_used.rfind(';');
    write("", "LastUsedSource",
          (last_separator == std::string::npos ? std::string() : last_used.substr(0, last_separator + 1)) +
              msi_folder);

    // MediaPackage is rewritten only when the value already exists, even if it is empty.
    if (platform::read_registry_text(where.root, key + "Media\\", "MediaPackage"))
      write("Media\\", "MediaPackage", media_path);

    // Names that are not whole numbers count as 0: with "1" and "2" present the MSI folder goes to
    // "3" and the data folder to "4"; an empty Net key gives "1" and "2".
    std::uint32_t highest = 0;
    for (const std::string& name : platform::registry_value_names(where.root, key + "Net\\"))
      highest = std::max(highest, whole_number(name).value_or(0));
    write("Net\\", std::to_string(highest + 1), msi_folder);
    write("Net\\", std::to_string(highest + 2), data_folder);
  }
}

}  // namespace zx::installer
