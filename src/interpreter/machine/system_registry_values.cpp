// Registry values as stored, in a chosen view, for the registry statements.
#include "interpreter/machine/system_parts.h"
#include "script/text_lines.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zx::interpreter {

#ifdef _WIN32

namespace {

// Maps each hive to its predefined root handle. A value outside the enumeration falls back to
// HKEY_CURRENT_USER.
HKEY root_key(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::classes_root: return HKEY_CLASSES_ROOT;
    case RegistryHive::current_user: return HKEY_CURRENT_USER;
    case RegistryHive::local_machine: return HKEY_LOCAL_MACHINE;
    case RegistryHive::users: return HKEY_USERS;
    case RegistryHive::current_config: return HKEY_CURRENT_CONFIG;
  }
  return HKEY_CURRENT_USER;
}

// The process view adds no flag, so the process's own view applies. The other two views force the
// 64-bit or 32-bit view.
REGSAM view_flag(RegistryView view) {
  switch (view) {
    case RegistryView::wow64_64: return KEY_WOW64_64KEY;
    case RegistryView::wow64_32: return KEY_WOW64_32KEY;
    case RegistryView::process: break;
  }
  return 0;
}

// Delete access on the parent key, for the keys the accessor removes.
constexpr REGSAM kDeleteAccess = 0x2001F;

// Uses advapi32 if it is already loaded and loads it otherwise. Returns null when either the
// module or the export is missing.
template <typename Function>
Function advapi32_function(const char* name) {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  if (!advapi) advapi = LoadLibraryA("advapi32.dll");
  if (!advapi) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(advapi, name)));
}

using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

LONG delete_subkey(HKEY parent, const std::string& name, REGSAM view) {
  // Looked up once and kept for later calls. If it is absent, RegDeleteKeyA deletes in the default
  // view and ignores the requested one.
  static const auto delete_key_ex = advapi32_function<DeleteKeyEx>("RegDeleteKeyExA");
  if (delete_key_ex) return delete_key_ex(parent, name.c_str(), view, 0);
  return RegDeleteKeyA(parent, name.c_str());
}

// Removes every subkey of key (opened with access), depth first.
void delete_subkeys(HKEY key, REGSAM flag) {
  // Always enumerates index 0, because each deletion moves the remaining subkeys down. The loop
  // ends when enumeration fails (including when no subkeys are left) or when a deletion fails;
  // without that second exit, it would retry the same name forever.
  for (;;) {
    char name[256] = {};
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return;
    HKEY child = nullptr;
    // The child is opened only to empty it first. If it cannot be opened, the deletion below is
    // still tried.
    if (RegOpenKeyExA(key, name, 0, kDeleteAccess | flag, &child) == ERROR_SUCCESS) {
      delete_subkeys(child, flag);
      RegCloseKey(child);
    }
    if (delete_subkey(key, name, flag) != ERROR_SUCCESS) return;
  }
}

}  // namespace

// A _WIN64 build returns true before any check. A 32-bit build asks IsWow64Process, looked up at
// run time; a missing function or a failed call gives false.
bool SystemRegistry::wow64_process() {
#ifdef _WIN64
  // A 64-bit build stands in for the 32-bit engine on 64-bit Windows: it
  // chooses the views that engine would.
  return true;
#endif
  using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto is_wow64 =
      kernel ? reinterpret_cast<IsWow64>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process"))) : nullptr;
  BOOL wow64 = FALSE;
  return is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64;
}

// Opens the key in the requested view. The first query only learns the size and type, and the loop
// then reads into a buffer of that size.
RegistryData SystemRegistry::read_value(RegistryHive hive, const std::string& key, const std::string& name,
                                        RegistryView view) {
  RegistryData result;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root_key(hive), key.c_str(), 0, KEY_READ | view_flag(view), &opened) != ERROR_SUCCESS) {
    result.status = RegistryData::Status::no_key;
    return result;
  }
  DWORD type = 0;
  DWORD size = 0;
  LONG status = RegQueryValueExA(opened, name.c_str(), nullptr, &type, nullptr, &size);
  // ERROR_MORE_DATA means the value grew between calls; the buffer is resized to the new size and
  // the read is tried again.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    result.bytes.resize(size);
    status = RegQueryValueExA(opened, name.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(result.bytes.data()), &size);
    if (status == ERROR_SUCCESS) {
      result.bytes.resize(size);
      break;
    }
  }
  RegCloseKey(opened);
  // Failing to open the key gives no_key, a missing value gives no_value, and any other failure
  // gives error. Type and bytes are kept only when the value was found.
  if (status == ERROR_FILE_NOT_FOUND) {
    result.status = RegistryData::Status::no_value;
  } else if (status != ERROR_SUCCESS) {
    result.status = RegistryData::Status::error;
  } else {
    result.status = RegistryData::Status::found;
    result.type = type;
  }
  if (result.status != RegistryData::Status::found) result.bytes.clear();
  return result;
}

// Needs the key opened with kDeleteAccess in the chosen view. Returns false if the key cannot be
// opened or the value is not deleted.
bool SystemRegistry::delete_value_in(RegistryHive hive, const std::string& key, const std::string& name,
                                     RegistryView view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root_key(hive), key.c_str(), 0, kDeleteAccess | view_flag(view), &opened) != ERROR_SUCCESS)
    return false;
  const bool deleted = RegDeleteValueA(opened, name.c_str()) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return deleted;
}

// Empties the key depth first, then deletes the key itself from its root in the same view.
// Failures among the subkeys are not reported, but they make the final deletion fail.
bool SystemRegistry::delete_key_tree(RegistryHive hive, const std::string& key, RegistryView view) {
  const REGSAM flag = view_flag(view);
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root_key(hive), key.c_str(), 0, kDeleteAccess | flag, &opened) != ERROR_SUCCESS) return false;
  delete_subkeys(opened, flag);
  RegCloseKey(opened);
  return delete_subkey(root_key(hive), key, flag) == ERROR_SUCCESS;
}

// Opens the parent without a view flag, then deletes the named child in the 64-bit view when
// RegDeleteKeyExA is available.
bool SystemRegistry::delete_leaf_key_64(RegistryHive hive, const std::string& parent, const std::string& name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root_key(hive), parent.c_str(), 0, KEY_WRITE, &opened) != ERROR_SUCCESS) return false;
  const bool deleted = delete_subkey(opened, name, KEY_WOW64_64KEY) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return deleted;
}

#else

namespace {

// The native stand-in keeps three roots; the other two are empty.
std::optional<RegistryRoot> root_of(RegistryHive hive) {
  // Users and current_config have no root here, so requests on them read nothing and delete
  // nothing.
  switch (hive) {
    case RegistryHive::classes_root: return RegistryRoot::classes_root;
    case RegistryHive::current_user: return RegistryRoot::current_user;
    case RegistryHive::local_machine: return RegistryRoot::local_machine;
    case RegistryHive::users:
    case RegistryHive::current_config: break;
  }
  return std::nullopt;
}

}  // namespace

bool SystemRegistry::wow64_process() { return false; }

// The view is ignored. Text is tried first and stored with a terminating zero; a number is stored
// as four bytes, low byte first, so 0x01020304 becomes 04 03 02 01.
RegistryData SystemRegistry::read_value(RegistryHive hive, const std::string& key, const std::string& name,
                                        RegistryView) {
  RegistryData result;
  const auto root = root_of(hive);
  if (!root || !key_exists(*root, key)) return result;
  result.status = RegistryData::Status::found;
  if (auto text = read_text(*root, key, name)) {
    result.type = registry_type::text;
    result.bytes = *text + '\0';
  } else if (auto number = read_number(*root, key, name)) {
    result.type = registry_type::dword;
    for (int i = 0; i < 4; ++i) result.bytes += static_cast<char>((*number >> (8 * i)) & 0xFF);
  } else {
    result.status = RegistryData::Status::no_value;
  }
  return result;
}

bool SystemRegistry::delete_value_in(RegistryHive hive, const std::string& key, const std::string& name,
                                     RegistryView) {
  const auto root = root_of(hive);
  // The key must exist before the value is deleted.
  return root && key_exists(*root, key) && delete_value(*root, key, name);
}

bool SystemRegistry::delete_key_tree(RegistryHive hive, const std::string& key, RegistryView) {
  const auto root = root_of(hive);
  return root && delete_key(*root, key);
}

// Always false on these systems.
bool SystemRegistry::delete_leaf_key_64(RegistryHive, const std::string&, const std::string&) { return false; }

#endif

}  // namespace zx::interpreter
