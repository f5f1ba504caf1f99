// Registry values the engine reads, writes and removes outside the recorded
// changes: its own cache registration, the uninstall entries, the resume
// entry and the source list Windows Installer keeps for an installed product.
// Every failure is reported as "nothing there" or false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zx::platform {

enum class RegistryRoot { local_machine, current_user, classes_root };

// The text value value_name (empty: the key's default value) of key, opened
// read-only in the process's own registry view. Nothing when the key or value is missing or
// is no text.
std::optional<std::string> read_registry_text(RegistryRoot root, const std::string& key,
                                              const std::string& value_name);

// The 32-bit number value_name of key (REG_DWORD); nothing when the key or
// value is missing or is no such number.
std::optional<std::uint32_t> read_registry_dword(RegistryRoot root, const std::string& key,
                                                 const std::string& value_name);

// Creates key when missing and writes a text value; false on failure.
bool write_registry_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& value);

// As write_registry_text, stored as an expandable text (REG_EXPAND_SZ).
bool write_registry_expandable_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                                    const std::string& value);

// Creates key when missing and writes a 32-bit number (REG_DWORD); false on
// failure.
bool write_registry_dword(RegistryRoot root, const std::string& key, const std::string& value_name,
                          std::uint32_t value);

// Opens key for writing, creating it when missing, and deletes value_name.
// False when nothing was deleted.
bool delete_registry_value(RegistryRoot root, const std::string& key, const std::string& value_name);

// True when key exists (it is not created).
bool registry_key_exists(RegistryRoot root, const std::string& key);

// The names of key's values, in the registry's order; the default value is
// left out. Empty when the key is missing.
std::vector<std::string> registry_value_names(RegistryRoot root, const std::string& key);

// Deletes key with all its subkeys and values. False when the key was
// missing or could not be deleted.
bool delete_registry_key(RegistryRoot root, const std::string& key);

}  // namespace zx::platform
