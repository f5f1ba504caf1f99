// Registry values the engine reads and removes outside the recorded changes:
// its own cache registration, the uninstall entries and the resume entry.
// Text values only; every failure is reported as "nothing there".
#pragma once

#include <optional>
#include <string>

namespace zx::platform {

enum class RegistryRoot { local_machine, current_user };

// The text value value_name (empty: the key's default value) of key, opened
// read-only in the process's own registry view. Nothing when the key or value is missing or
// is no text.
std::optional<std::string> read_registry_text(RegistryRoot root, const std::string& key,
                                              const std::string& value_name);

// Creates key when missing and writes a text value; false on failure.
bool write_registry_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& value);

// Opens key for writing, creating it when missing, and deletes value_name.
// False when nothing was deleted.
bool delete_registry_value(RegistryRoot root, const std::string& key, const std::string& value_name);

}  // namespace zx::platform
