// The registry as statements see it, in the process's own view. A failure is
// "nothing there" or false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace zx::interpreter {

using platform::RegistryRoot;

// The roots as the script numbers them (0 to 4).
enum class RegistryHive : std::uint8_t { classes_root, current_user, local_machine, users, current_config };

// The view of the registry a 32-bit process on 64-bit Windows works in:
// its own (redirected) one unless a view is named.
enum class RegistryView : std::uint8_t { process, wow64_64, wow64_32 };

// Value types as the registry stores them.
namespace registry_type {
inline constexpr std::uint32_t none = 0, text = 1, expandable_text = 2, binary = 3, dword = 4, multi_text = 7,
                               qword = 11;
}

// A value read as stored.
struct RegistryData {
  enum class Status : std::uint8_t { found, no_key, no_value, error };
  Status status = Status::no_key;
  std::uint32_t type = registry_type::none;
  std::string bytes;
};

class Registry {
 public:
  virtual ~Registry() = default;

  virtual std::optional<std::string> read_text(RegistryRoot root, const std::string& key, const std::string& name) = 0;
  virtual std::optional<std::uint32_t> read_number(RegistryRoot root, const std::string& key,
                                                   const std::string& name) = 0;
  virtual bool key_exists(RegistryRoot root, const std::string& key) = 0;
  virtual std::vector<std::string> value_names(RegistryRoot root, const std::string& key) = 0;

  virtual bool write_text(RegistryRoot root, const std::string& key, const std::string& name,
                          const std::string& value) = 0;
  virtual bool write_expandable_text(RegistryRoot root, const std::string& key, const std::string& name,
                                     const std::string& value) = 0;
  virtual bool write_number(RegistryRoot root, const std::string& key, const std::string& name,
                            std::uint32_t value) = 0;
  virtual bool delete_value(RegistryRoot root, const std::string& key, const std::string& name) = 0;
  // Deletes key with all its subkeys.
  virtual bool delete_key(RegistryRoot root, const std::string& key) = 0;

  // The process is a 32-bit one on 64-bit Windows (or a 64-bit build, which
  // chooses the views such a process would).
  virtual bool wow64_process() = 0;
  // Value name of key (opened read-only, not created), type and bytes.
  virtual RegistryData read_value(RegistryHive hive, const std::string& key, const std::string& name,
                                  RegistryView view) = 0;
  // Deletes value name of key when both exist; false otherwise.
  virtual bool delete_value_in(RegistryHive hive, const std::string& key, const std::string& name,
                               RegistryView view) = 0;
  // Deletes key with its subkeys, depth first.
  virtual bool delete_key_tree(RegistryHive hive, const std::string& key, RegistryView view) = 0;
  // Deletes the subkey name of parent in the 64-bit view; only a key without
  // subkeys goes.
  virtual bool delete_leaf_key_64(RegistryHive hive, const std::string& parent, const std::string& name) = 0;
};

}  // namespace zx::interpreter
