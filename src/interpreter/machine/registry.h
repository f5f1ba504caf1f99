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
};

}  // namespace zx::interpreter
