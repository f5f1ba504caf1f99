// Registry values on the Win32 registry API, in the process's own view.
#include <windows.h>

#include <algorithm>

#include "platform/registry.h"

namespace zx::platform {
namespace {

// A value outside the three known roots falls back to the current user's root.
HKEY handle_of(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::local_machine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::current_user: return HKEY_CURRENT_USER;
    case RegistryRoot::classes_root: return HKEY_CLASSES_ROOT;
  }
  return HKEY_CURRENT_USER;
}

// Owns one opened key and closes it on scope exit; out() passes the slot to the open and create
// calls, and copying is forbidden so no key is closed twice.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// An empty name maps to null, which addresses the key's default value.
const char* value_name_or_default(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

bool write_value(RegistryRoot root, const std::string& key, const std::string& value_name, DWORD type,
                 const BYTE* data, DWORD size) {
  OpenKey opened;
  // RegCreateKeyExA opens the key, or creates it and any missing parents, so writes never fail
  // just because the key is absent.
  if (RegCreateKeyExA(handle_of(root), key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, opened.out(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  return RegSetValueExA(opened.get(), value_name_or_default(value_name), 0, type, data, size) == ERROR_SUCCESS;
}

bool write_text(RegistryRoot root, const std::string& key, const std::string& value_name, DWORD type,
                const std::string& value) {
  // The size counts the terminator as well, e.g. "abc" is stored as 4 bytes.
  return write_value(root, key, value_name, type, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
}

// Registry names are at most 255 characters; value names up to 16383.
constexpr DWORD kKeyNameSize = 256;
constexpr DWORD kValueNameSize = 16384;

// RegDeleteKey removes only keys without subkeys on the NT family, and
// RegDeleteTree is missing before Vista: the subkeys go first, depth first.
bool delete_tree(HKEY parent, const std::string& key) {
  {
    OpenKey opened;
    if (RegOpenKeyExA(parent, key.c_str(), 0, KEY_READ | KEY_WRITE, opened.out()) != ERROR_SUCCESS) return false;
    char name[kKeyNameSize];
    // Always the first subkey: each pass removes the one it found.
    for (;;) {
      DWORD size = kKeyNameSize;
      // Enumeration fails once no subkeys are left, ending the loop; a subkey that cannot be
      // removed also ends it, and the final delete then fails.
      if (RegEnumKeyExA(opened.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (!delete_tree(opened.get(), std::string(name, size))) break;
    }
  }
  // The inner scope has already closed the key, so only this call and the parent handle still
  // refer to it.
  return RegDeleteKeyA(parent, key.c_str()) == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> read_registry_text(RegistryRoot root, const std::string& key,
                                              const std::string& value_name) {
  OpenKey opened;
  if (RegOpenKeyExA(handle_of(root), key.c_str(), 0, KEY_READ, opened.out()) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  const char* name = value_name_or_default(value_name);
  // The first query fetches only the type and byte size, so non-text values are refused before
  // anything is read.
  if (RegQueryValueExA(opened.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // One extra byte leaves room for a terminator the stored data may lack; e.g. "abc\0" has size 4,
  // gets a 5-byte buffer, and ends as "abc".
  std::string value(size + 1, '\0');
  DWORD read = size;
  if (RegQueryValueExA(opened.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &read) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // The stored text may or may not carry its terminator.
  value.resize(std::min<std::size_t>(read, value.size()));
  while (!value.empty() && value.back() == '\0') value.pop_back();
  return value;
}

std::optional<std::uint32_t> read_registry_dword(RegistryRoot root, const std::string& key,
                                                 const std::string& value_name) {
  OpenKey opened;
  if (RegOpenKeyExA(handle_of(root), key.c_str(), 0, KEY_READ, opened.out()) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  // A DWORD of any other type or byte size gives no value, rather than a partial or misread
  // number.
  if (RegQueryValueExA(opened.get(), value_name_or_default(value_name), nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

bool write_registry_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& value) {
  return write_text(root, key, value_name, REG_SZ, value);
}

bool write_registry_expandable_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                                    const std::string& value) {
  return write_text(root, key, value_name, REG_EXPAND_SZ, value);
}

bool write_registry_dword(RegistryRoot root, const std::string& key, const std::string& value_name,
                          std::uint32_t value) {
  const DWORD number = value;
  return write_value(root, key, value_name, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

bool delete_registry_value(RegistryRoot root, const std::string& key, const std::string& value_name) {
  OpenKey opened;
  // The key is created if it does not exist, so removing a value from an absent key can leave an
  // empty key behind.
  if (RegCreateKeyExA(handle_of(root), key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, opened.out(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  return RegDeleteValueA(opened.get(), value_name_or_default(value_name)) == ERROR_SUCCESS;
}

bool registry_key_exists(RegistryRoot root, const std::string& key) {
  OpenKey opened;
  return RegOpenKeyExA(handle_of(root), key.c_str(), 0, KEY_READ, opened.out()) == ERROR_SUCCESS;
}

std::vector<std::string> registry_value_names(RegistryRoot root, const std::string& key) {
  std::vector<std::string> names;
  OpenKey opened;
  if (RegOpenKeyExA(handle_of(root), key.c_str(), 0, KEY_READ, opened.out()) != ERROR_SUCCESS) return names;
  std::string name(kValueNameSize, '\0');
  for (DWORD index = 0;; ++index) {
    // The size is an in-out argument that the call shrinks, so it is reset before each index.
    DWORD size = kValueNameSize;
    if (RegEnumValueA(opened.get(), index, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    // The default value has an empty name and is left out of the list.
    if (size > 0) names.emplace_back(name.data(), size);
  }
  return names;
}

bool delete_registry_key(RegistryRoot root, const std::string& key) {
  std::string path = key;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  // An empty path would name the root itself, so it is refused instead of deleting the whole tree.
  if (path.empty()) return false;
  return delete_tree(handle_of(root), path);
}

}  // namespace zx::platform
