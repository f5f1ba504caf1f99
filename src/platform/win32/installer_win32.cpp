// Windows Installer queries through msi.dll, loaded by name for each query.
#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "platform/installer.h"

namespace zx::platform {
namespace {

using QueryProductState = INT(WINAPI*)(LPCSTR);
using GetProductInfo = UINT(WINAPI*)(LPCSTR, LPCSTR, LPSTR, DWORD*);

constexpr UINT kMoreData = 234;  // ERROR_MORE_DATA

// Each Msi loads msi.dll when constructed and frees it when destroyed, so a function pointer from
// find is valid only while that Msi object lives.
class Msi {
 public:
  Msi() : library_(LoadLibraryA("msi.dll")) {}
  ~Msi() {
    if (library_) FreeLibrary(library_);
  }
  Msi(const Msi&) = delete;
  Msi& operator=(const Msi&) = delete;

  // Returns nullptr when the library failed to load or lacks the export.
  template <typename Function>
  Function find(const char* name) const {
    if (!library_) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
  }

 private:
  HMODULE library_;
};

}  // namespace

// Reports kInstallStateUnknown when msi.dll or its export cannot be found.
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
  // The first call uses a 64-byte buffer. On ERROR_MORE_DATA, size holds the length without the
  // terminator, so the retry allocates size + 1. After success, size is the text length and resize
  // drops the terminator.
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

// ---- running an installation ----------------------------------------------------

namespace zx::platform {
namespace {

using SetInternalUI = INT(WINAPI*)(INT, HWND*);
using ExternalHandler = INT(WINAPI*)(LPVOID, UINT, LPCSTR);
using SetExternalUI = ExternalHandler(WINAPI*)(ExternalHandler, DWORD, LPVOID);
using EnableLog = UINT(WINAPI*)(DWORD, LPCSTR, DWORD);
using InstallProduct = UINT(WINAPI*)(LPCSTR, LPCSTR);
using ApplyPatch = UINT(WINAPI*)(LPCSTR, LPCSTR, INT, LPCSTR);
using SourceListAddSource = UINT(WINAPI*)(LPCSTR, LPCSTR, DWORD, LPCSTR);

constexpr INT kUiLevelNone = 2;
constexpr INT kUiLevelSourceResOnly = 0x100;
constexpr DWORD kLogAppendAndFlush = 3;
constexpr DWORD kLogModes = 0x3FDF;
constexpr UINT kInstallFailure = 1603;  // ERROR_INSTALL_FAILURE

// Loaded once, never freed: the external handler stays registered with it.
HMODULE installer_library() {
  // Loaded once by a thread-safe static. A failed load stays null for the whole process and is
  // never retried.
  static HMODULE library = LoadLibraryA("msi.dll");
  return library;
}

template <typename Function>
Function installer_function(const char* name) {
  HMODULE library = installer_library();
  if (!library) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The sink that forward_message calls; each set_installer_ui replaces it.
InstallerMessageSink& message_sink() {
  static InstallerMessageSink sink;
  return sink;
}

// Returns 0 when no sink is set, and a null text reaches the sink as an empty view.
INT WINAPI forward_message(LPVOID, UINT type, LPCSTR text) {
  InstallerMessageSink& sink = message_sink();
  if (!sink) return 0;
  return sink(type, text ? std::string_view(text) : std::string_view());
}

}  // namespace

void set_installer_ui(InstallerMessageSink sink, std::uint32_t filter) {
  // The sink is stored before the handler is registered, so a message arriving right after
  // registration finds it.
  message_sink() = std::move(sink);
  if (auto internal = installer_function<SetInternalUI>("MsiSetInternalUI"))
    internal(kUiLevelNone | kUiLevelSourceResOnly, nullptr);
  if (auto external = installer_function<SetExternalUI>("MsiSetExternalUIA"))
    external(forward_message, filter, nullptr);
}

void enable_installer_log(const std::string& path) {
  if (auto enable = installer_function<EnableLog>("MsiEnableLogA")) enable(kLogModes, path.c_str(), kLogAppendAndFlush);
}

unsigned install_product(const std::string& package, const std::string& command_line) {
  auto install = installer_function<InstallProduct>("MsiInstallProductA");
  // A missing msi.dll or export is reported as 1603, so callers see an ordinary install failure
  // code.
  if (!install) return kInstallFailure;
  return install(package.c_str(), command_line.c_str());
}

unsigned apply_patch(const std::string& package, const std::string& command_line) {
  auto apply = installer_function<ApplyPatch>("MsiApplyPatchA");
  if (!apply) return kInstallFailure;
  return apply(package.c_str(), nullptr, 0 /* INSTALLTYPE_DEFAULT */, command_line.c_str());
}

void add_product_source(const std::string& product_code, const std::string& user, const std::string& source) {
  // An empty user is passed as null rather than as an empty string.
  if (auto add = installer_function<SourceListAddSource>("MsiSourceListAddSourceA"))
    add(product_code.c_str(), user.empty() ? nullptr : user.c_str(), 0, source.c_str());
}

std::string process_account_name() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::string name;
  DWORD size = 0;
  // This first call only asks for the needed size, and its failure is expected. A size of 0 leaves
  // the name empty.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    auto* user = reinterpret_cast<TOKEN_USER*>(buffer.data());
    char account[256];
    char domain[256];
    DWORD account_size = sizeof account;
    DWORD domain_size = sizeof domain;
    SID_NAME_USE use;
    // Produces "domain\account". A name longer than a 256-byte buffer makes the lookup fail and
    // leaves the result empty.
    if (LookupAccountSidA(nullptr, user->User.Sid, account, &account_size, domain, &domain_size, &use))
      name = std::string(domain) + "\\" + account;
  }
  CloseHandle(token);
  return name;
}

std::string system_error_text(unsigned code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  // When the code has no system message, the text "Windows error <code>" is used instead. The
  // buffer FormatMessage allocated is freed either way.
  std::string message = length && text ? std::string(text, length) : "Windows error " + std::to_string(code);
  if (text) LocalFree(text);
  return message;
}

}  // namespace zx::platform

namespace zx::platform {

std::string new_guid() {
  GUID guid{};
  CoCreateGuid(&guid);
  char text[40];
  // Produces the braced, upper-case 38-character form, which fits with its terminator in the
  // 40-byte buffer.
  snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
           static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
           guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace zx::platform
