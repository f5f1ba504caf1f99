// A registry stand-in for native runs: one in-memory tree per process, empty
// at start, so the portable core and its tests see what they wrote.
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/registry.h"

namespace zx::platform {
namespace {

// Returns text with only the ASCII letters a to z raised to upper case. Every other byte passes
// unchanged, including UTF-8 sequences, so non-ASCII letters still compare byte for byte.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Key and value names are compared ignoring case, as on Windows; value names
// keep their spelling for listing.
using KeyAddress = std::pair<RegistryRoot, std::string>;
using Address = std::tuple<RegistryRoot, std::string, std::string>;

// The type a value was written with decides which reader sees it: text and expandable text both
// come back from read_registry_text, and dword only from read_registry_dword.
enum class ValueType { text, expandable_text, dword };

// Holds one field for each type, and only the field matching type means anything. name keeps the
// caller's spelling, while the map key holds the upper-cased form.
struct Value {
  ValueType type = ValueType::text;
  std::string text;
  std::uint32_t number = 0;
  std::string name;  // as written
};

// The single process-wide tree. Every public function below takes mutex before it touches keys or
// values.
struct Store {
  std::mutex mutex;
  std::set<KeyAddress> keys;
  std::map<Address, Value> values;
};

// The store is a function-local static, so it is built on first use and its construction is
// thread-safe.
Store& store() {
  static Store instance;
  return instance;
}

// Upper-cases the key and strips trailing backslashes, so "Software\Zx\" and "SOFTWARE\ZX" address
// the same key; leading backslashes are kept.
std::string key_path(const std::string& key) {
  std::string k = upper(key);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

Address address(RegistryRoot root, const std::string& key, const std::string& value_name) {
  return {root, key_path(key), upper(value_name)};
}

// Creates key and every missing parent; callers hold the lock.
void create_key(RegistryRoot root, const std::string& key) {
  // Walks from the full path upward: "A\B\C" inserts "A\B\C", then "A\B", then "A". The set
  // ignores duplicates, so parents that already exist cost nothing, and an empty path inserts
  // nothing.
  std::string path = key_path(key);
  while (!path.empty()) {
    store().keys.insert({root, path});
    const auto separator = path.rfind('\\');
    if (separator == std::string::npos) break;
    path.resize(separator);
  }
}

// Always returns true. It overwrites any earlier value at the same address whatever its type, and
// the new spelling of value_name replaces the stored one.
bool write_value(RegistryRoot root, const std::string& key, const std::string& value_name, Value value) {
  std::lock_guard lock(store().mutex);
  create_key(root, key);
  // The name is set here, so callers build the Value with an empty name.
  value.name = value_name;
  store().values[address(root, key, value_name)] = std::move(value);
  return true;
}

}  // namespace

std::optional<std::string> read_registry_text(RegistryRoot root, const std::string& key,
                                              const std::string& value_name) {
  std::lock_guard lock(store().mutex);
  auto found = store().values.find(address(root, key, value_name));
  // An expandable text is returned exactly as stored; nothing is expanded.
  if (found == store().values.end() || found->second.type == ValueType::dword) return std::nullopt;
  return found->second.text;
}

std::optional<std::uint32_t> read_registry_dword(RegistryRoot root, const std::string& key,
                                                 const std::string& value_name) {
  std::lock_guard lock(store().mutex);
  auto found = store().values.find(address(root, key, value_name));
  if (found == store().values.end() || found->second.type != ValueType::dword) return std::nullopt;
  return found->second.number;
}

bool write_registry_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& value) {
  return write_value(root, key, value_name, {ValueType::text, value, 0, {}});
}

bool write_registry_expandable_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                                    const std::string& value) {
  return write_value(root, key, value_name, {ValueType::expandable_text, value, 0, {}});
}

bool write_registry_dword(RegistryRoot root, const std::string& key, const std::string& value_name,
                          std::uint32_t value) {
  return write_value(root, key, value_name, {ValueType::dword, {}, value, {}});
}

bool delete_registry_value(RegistryRoot root, const std::string& key, const std::string& value_name) {
  std::lock_guard lock(store().mutex);
  // Creates the key even when no value gets deleted, so registry_key_exists reports the key
  // afterwards.
  create_key(root, key);
  return store().values.erase(address(root, key, value_name)) > 0;
}

bool registry_key_exists(RegistryRoot root, const std::string& key) {
  std::lock_guard lock(store().mutex);
  return store().keys.count({root, key_path(key)}) > 0;
}

std::vector<std::string> registry_value_names(RegistryRoot root, const std::string& key) {
  std::lock_guard lock(store().mutex);
  const std::string path = key_path(key);
  std::vector<std::string> names;
  // Scans every stored value. The map orders entries by upper-cased name, so names come back in
  // that order. The default value, stored under an empty name, is skipped.
  for (const auto& [where, value] : store().values)
    if (std::get<0>(where) == root && std::get<1>(where) == path && !value.name.empty()) names.push_back(value.name);
  return names;
}

bool delete_registry_key(RegistryRoot root, const std::string& key) {
  std::lock_guard lock(store().mutex);
  const std::string path = key_path(key);
  // An empty path is refused, which covers the root itself and a key of only backslashes. A
  // missing key returns false before anything is erased.
  if (path.empty() || store().keys.erase({root, path}) == 0) return false;
  // The trailing separator keeps siblings that merely share a prefix: deleting "A\B" removes
  // "A\B\C" but not "A\BC".
  const std::string below = path + "\\";
  const auto inside = [&](RegistryRoot r, const std::string& k) {
    return r == root && (k == path || k.compare(0, below.size(), below) == 0);
  };
  std::erase_if(store().keys, [&](const KeyAddress& k) { return inside(k.first, k.second); });
  // Values stored under the key or any of its subkeys are erased along with the keys.
  std::erase_if(store().values, [&](const auto& entry) {
    return inside(std::get<0>(entry.first), std::get<1>(entry.first));
  });
  return true;
}

}  // namespace zx::platform
