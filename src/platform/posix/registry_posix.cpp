// A registry stand-in for native runs: one in-memory tree per process, empty
// at start, so the portable core and its tests see what they wrote.
#include <map>
#include <mutex>
#include <tuple>

#include "platform/registry.h"

namespace zx::platform {
namespace {

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Key and value names are compared ignoring case, as on Windows.
using Address = std::tuple<RegistryRoot, std::string, std::string>;

struct Store {
  std::mutex mutex;
  std::map<Address, std::string> values;
};

Store& store() {
  static Store instance;
  return instance;
}

Address address(RegistryRoot root, const std::string& key, const std::string& value_name) {
  std::string k = upper(key);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return {root, k, upper(value_name)};
}

}  // namespace

std::optional<std::string> read_registry_text(RegistryRoot root, const std::string& key,
                                              const std::string& value_name) {
  std::lock_guard lock(store().mutex);
  auto found = store().values.find(address(root, key, value_name));
  if (found == store().values.end()) return std::nullopt;
  return found->second;
}

bool write_registry_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& value) {
  std::lock_guard lock(store().mutex);
  store().values[address(root, key, value_name)] = value;
  return true;
}

bool delete_registry_value(RegistryRoot root, const std::string& key, const std::string& value_name) {
  std::lock_guard lock(store().mutex);
  return store().values.erase(address(root, key, value_name)) > 0;
}

}  // namespace zx::platform
