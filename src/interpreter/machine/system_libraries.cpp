// Library registration through OLE automation, process creation and the
// self-registration entry points of DLLs. Other systems have none of these.
#include "interpreter/machine/system_parts.h"

#ifdef _WIN32
#include <windows.h>
#include <oleauto.h>
#endif

namespace zx::interpreter {

#ifdef _WIN32
namespace {

// Converts through the active ANSI code page. The first call measures the string including its
// terminator, so the result is sized to size and then cut by one.
std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, result.data(), size);
  result.resize(static_cast<std::size_t>(size - 1));
  return result;
}

// Keeps the trailing separator: "C:\\Lib\\a.hlp" gives "C:\\Lib\\", and a path with no separator
// gives an empty string.
std::wstring folder_of(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Loads the type library with REGKIND_NONE, so loading alone registers nothing. The actual
// registering or unregistering is done explicitly below.
bool register_type_library(const std::string& path, bool install) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  const std::wstring wide_path = wide(path);
  ITypeLib* library = nullptr;
  // The check on GetFileAttributesA before this load makes a missing file fail quietly here
  // instead of failing inside the load.
  if (FAILED(LoadTypeLibEx(wide_path.c_str(), REGKIND_NONE, &library)) || library == nullptr) return false;
  bool done = false;
  if (install) {
    BSTR help_file = nullptr;
    std::wstring help_folder;
    // Documentation index -1 asks about the library itself. Its help file's folder becomes the
    // help directory for registration.
    if (SUCCEEDED(library->GetDocumentation(-1, nullptr, nullptr, nullptr, &help_file)) && help_file != nullptr) {
      help_folder = folder_of(help_file);
      SysFreeString(help_file);
    }
    std::wstring registered_path = wide_path;
    // RegisterTypeLib takes non-const strings, so both path and help folder are passed as writable
    // copies.
    done = SUCCEEDED(RegisterTypeLib(library, registered_path.data(), help_folder.empty() ? nullptr : help_folder.data()));
  } else {
    using Unregister = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
    // UnRegisterTypeLib is looked up at run time in the loaded oleaut32. If it cannot be found,
    // the uninstall fails with false.
    HMODULE automation = GetModuleHandleA("oleaut32.dll");
    const auto unregister =
        automation ? reinterpret_cast<Unregister>(reinterpret_cast<void*>(GetProcAddress(automation, "UnRegisterTypeLib")))
                   : nullptr;
    TLIBATTR* attributes = nullptr;
    if (unregister && SUCCEEDED(library->GetLibAttr(&attributes)) && attributes != nullptr) {
      done = SUCCEEDED(unregister(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                  attributes->lcid, attributes->syskind));
      library->ReleaseTLibAttr(attributes);
    }
  }
  library->Release();
  return done;
}

// Launches the server executable with the command line built by server_registration_command. It
// does not wait, so true means only that the process started.
bool start_server(const std::string& path, bool install) {
  std::string command = server_registration_command(path, install);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessA may write into its command-line argument, which is why command is a mutable
  // string.
  if (!CreateProcessA(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // Both handles are closed at once; the process keeps running without being tracked.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool call_self_registration(const std::string& path, bool install) {
  // LOAD_WITH_ALTERED_SEARCH_PATH makes the DLL's dependencies resolve from the DLL's own folder.
  HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return false;
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  const auto entry = reinterpret_cast<EntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(library, install ? "DllRegisterServer" : "DllUnregisterServer")));
  // Only S_OK counts as success; any other result, S_FALSE included, gives false.
  const bool done = entry != nullptr && entry() == S_OK;
  FreeLibrary(library);
  return done;
}

}  // namespace

// Wraps every method in OLE initialization and a temporary change of current directory to the
// library's folder. The directory is put back before returning.
bool SystemLibraries::register_library(LibraryMethod method, const std::string& path, bool install) {
  const HRESULT ole = OleInitialize(nullptr);
  char previous[MAX_PATH + 1] = {};
  // The previous directory is saved only when it fits the buffer; otherwise the change below is
  // not undone.
  const DWORD previous_size = GetCurrentDirectoryA(sizeof previous, previous);
  const std::size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) SetCurrentDirectoryA(path.substr(0, slash + 1).c_str());
  bool done = false;
  switch (method) {
    case LibraryMethod::type_library: done = register_type_library(path, install); break;
    case LibraryMethod::server_executable: done = start_server(path, install); break;
    case LibraryMethod::self_registering: done = call_self_registration(path, install); break;
  }
  if (previous_size > 0 && previous_size < sizeof previous) SetCurrentDirectoryA(previous);
  // OleUninitialize is paired with every successful OleInitialize, including a second
  // initialization on the same thread.
  if (SUCCEEDED(ole)) OleUninitialize();
  return done;
}

#else

// No registration method exists on other systems, so every request fails.
bool SystemLibraries::register_library(LibraryMethod, const std::string&, bool) { return false; }

#endif

}  // namespace zx::interpreter
