// Windows Installer queries through msi.dll, loaded by name for each query.
#include <windows.h>

#include "platform/installer.h"

namespace zx::platform {
namespace {

using QueryProductState = INT(WINAPI*)(LPCSTR);
using GetProductInfo = UINT(WINAPI*)(LPCSTR, LPCSTR, LPSTR, DWORD*);

constexpr UINT kMoreData = 234;  // ERROR_MORE_DATA

class Msi {
 public:
  Msi() : library_(LoadLibraryA("msi.dll")) {}
  ~Msi() {
    if (library_) FreeLibrary(library_);
  }
  Msi(const Msi&) = delete;
  Msi& operator=(const Msi&) = delete;

  template <typename Function>
  Function find(const char* name) const {
    if (!library_) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }

 private:
  HMODULE library_;
};

}  // namespace

int product_state(const std::string& product_code) {
  Msi msi;
  auto query = msi.find<QueryProductState>("MsiQueryProductStateA");
  if (!query) return kInstallStateUnknown;
  return query(product_code.c_str());
}

std::optional<std::string> product_info(const std::string& product_code, const std::string& property) {
  Msi msi;
  auto get = msi.find<GetProductInfo>("MsiGetProductInfoA");
  if (!get) return std::nullopt;
  std::string value(64, '\0');
  DWORD size = static_cast<DWORD>(value.size());
  UINT result = get(product_code.c_str(), property.c_str(), value.data(), &size);
  if (result == kMoreData) {
    value.assign(size + 1, '\0');
    size = static_cast<DWORD>(value.size());
    result = get(product_code.c_str(), property.c_str(), value.data(), &size);
  }
  if (result != ERROR_SUCCESS) return std::nullopt;
  value.resize(size);
  return value;
}

}  // namespace zx::platform
