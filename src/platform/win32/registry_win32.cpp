// Registry values on the Win32 registry API, in the process's own view.
#include <windows.h>

#include "platform/registry.h"

namespace zx::platform {
namespace {

HKEY handle_of(RegistryRoot root) {
  return root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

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

const char* value_name_or_default(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

}  // namespace

std::optional<std::string> read_registry_text(RegistryRoot root, const std::string& key,
                                              const std::string& value_name) {
  OpenKey opened;
  if (RegOpenKeyExA(handle_of(root), key.c_str(), 0, KEY_READ, opened.out()) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  const char* name = value_name_or_default(value_name);
  if (RegQueryValueExA(opened.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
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

bool write_registry_text(RegistryRoot root, const std::string& key, const std::string& value_name,
                         const std::string& value) {
  OpenKey opened;
  if (RegCreateKeyExA(handle_of(root), key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, opened.out(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  return RegSetValueExA(opened.get(), value_name_or_default(value_name), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1)) ==
         ERROR_SUCCESS;
}

bool delete_registry_value(RegistryRoot root, const std::string& key, const std::string& value_name) {
  OpenKey opened;
  if (RegCreateKeyExA(handle_of(root), key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, opened.out(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  return RegDeleteValueA(opened.get(), value_name_or_default(value_name)) == ERROR_SUCCESS;
}

}  // namespace zx::platform
