/*
 * Each SystemRegistry method passes its root, key, name and value unchanged to the matching
 * platform registry function and returns that function's result as it is. Together they cover
 * reading text and 32-bit numbers, checking whether a key exists, listing value names, writing and
 * deleting.
 */
#include "interpreter/machine/system_parts.h"

namespace zx::interpreter {

std::optional<std::string> SystemRegistry::read_text(RegistryRoot root, const std::string& key,
                                                     const std::string& name) {
  return platform::read_registry_text(root, key, name);
}
// The value comes back as a 32-bit unsigned number, from the platform's DWORD reader.
std::optional<std::uint32_t> SystemRegistry::read_number(RegistryRoot root, const std::string& key,
                                                         const std::string& name) {
  return platform::read_registry_dword(root, key, name);
}
bool SystemRegistry::key_exists(RegistryRoot root, const std::string& key) {
  return platform::registry_key_exists(root, key);
}
std::vector<std::string> SystemRegistry::value_names(RegistryRoot root, const std::string& key) {
  return platform::registry_value_names(root, key);
}
bool SystemRegistry::write_text(RegistryRoot root, const std::string& key, const std::string& name,
                                const std::string& value) {
  return platform::write_registry_text(root, key, name, value);
}
// Takes the same arguments as write_text; the only difference is the platform call it makes.
bool SystemRegistry::write_expandable_text(RegistryRoot root, const std::string& key, const std::string& name,
                                           const std::string& value) {
  return platform::write_registry_expandable_text(root, key, name, value);
}
bool SystemRegistry::write_number(RegistryRoot root, const std::string& key, const std::string& name,
                                  std::uint32_t value) {
  return platform::write_registry_dword(root, key, name, value);
}
bool SystemRegistry::delete_value(RegistryRoot root, const std::string& key, const std::string& name) {
  return platform::delete_registry_value(root, key, name);
}
bool SystemRegistry::delete_key(RegistryRoot root, const std::string& key) {
  return platform::delete_registry_key(root, key);
}

}  // namespace zx::interpreter
