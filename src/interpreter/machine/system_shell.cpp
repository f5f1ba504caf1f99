// Pins through the shell's verbs. The shell offers pinning only as verbs of a
// file's context menu, named by localized texts that shell32 carries as
// string resources; the engine finds the verb by its text and invokes it
// through the shell's automation object.
//
// Under Wine the shell has no pin verbs, and its automation object is not
// asked at all there: a request is kept instead. So is every request on a
// system without the verb texts, and every request of a non-Windows build.
// Kept requests go, one line each, to the file named by the environment
// variable ZX_PIN_RECORD when it is set (the Windows tests read it).
#include <cstdlib>
#include <string>

#include "interpreter/machine/system_parts.h"
#include "platform/platform.h"
#include "platform/registry.h"

#ifdef _WIN32
#include <windows.h>
#include <ole2.h>
#include <shldisp.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>
#endif

namespace zx::interpreter {

namespace {

void keep_request(const PinRequest& request) {
  const char* record = std::getenv("ZX_PIN_RECORD");
  if (!record || !*record) return;
  std::string line = std::string(request.pin ? "pin " : "unpin ") + request.letters + " " + request.shortcut + " -> " +
                     request.target + "\r\n";
  std::string text;
  if (platform::file_exists(record)) {
    try {
      text = platform::read_file(record);
    } catch (const platform::SystemError&) {
    }
  }
  try {
    platform::write_file(record, text + line);
  } catch (const platform::SystemError&) {
  }
}

#ifdef _WIN32

// Shell string resources of the verbs.
constexpr UINT kPinToStartMenu = 5381;
constexpr UINT kUnpinFromStartMenu = 5382;
constexpr UINT kPinToTaskbar = 5386;
constexpr UINT kUnpinFromTaskbar = 5387;

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::wstring system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(buffer, length) + L"\\";
}

// The files that carry the shell's texts: shell32.dll itself before Vista,
// its language files in the system folder's subfolders since.
std::vector<std::wstring> text_modules(unsigned major) {
  const std::wstring system = system_folder();
  if (system.empty()) return {};
  if (major < 6) return {system + L"shell32.dll"};
  std::vector<std::wstring> modules;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((system + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return modules;
  do {
    const std::wstring name = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
    const std::wstring candidate = system + name + L"\\shell32.dll.mui";
    if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) modules.push_back(candidate);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return modules;
}

// The texts of one verb in every language found, sorted, without duplicates.
std::vector<std::wstring> verb_texts(const std::vector<std::wstring>& modules, UINT id) {
  std::vector<std::wstring> texts;
  for (const std::wstring& path : modules) {
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) continue;
    wchar_t buffer[256];
    const int length = LoadStringW(module, id, buffer, 256);
    if (length > 0) texts.emplace_back(buffer, static_cast<std::size_t>(length));
    FreeLibrary(module);
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

std::wstring without_ampersands(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

bool names_verb(const std::wstring& name, const std::vector<std::wstring>& texts) {
  for (const std::wstring& text : texts) {
    if (lstrcmpiW(name.c_str(), text.c_str()) == 0) return true;
    if (lstrcmpiW(without_ampersands(name).c_str(), without_ampersands(text).c_str()) == 0) return true;
  }
  return false;
}

template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : b_(SysAllocString(text.c_str())) {}
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  BSTR* out() { return &b_; }

 private:
  BSTR b_ = nullptr;
};

// Invokes the first verb of path's item whose name is one of texts; false
// when the item or such a verb is missing.
bool invoke_verb(IShellDispatch& shell, const std::string& path, const std::vector<std::wstring>& texts) {
  if (texts.empty()) return false;
  const std::size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return false;
  Bstr folder_name(wide(path.substr(0, slash)));
  VARIANT folder_variant;
  VariantInit(&folder_variant);
  folder_variant.vt = VT_BSTR;
  folder_variant.bstrVal = folder_name.get();
  Com<Folder> folder;
  if (FAILED(shell.NameSpace(folder_variant, folder.out())) || !folder) return false;
  Bstr item_name(wide(path.substr(slash + 1)));
  Com<FolderItem> item;
  if (FAILED(folder->ParseName(item_name.get(), item.out())) || !item) return false;
  Com<FolderItemVerbs> verbs;
  if (FAILED(item->Verbs(verbs.out())) || !verbs) return false;
  long count = 0;
  if (FAILED(verbs->get_Count(&count))) return false;
  for (long i = 0; i < count; ++i) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    Com<FolderItemVerb> verb;
    if (FAILED(verbs->Item(index, verb.out())) || !verb) continue;
    Bstr name;
    if (FAILED(verb->get_Name(name.out())) || !name.get()) continue;
    if (!names_verb(name.get(), texts)) continue;
    return SUCCEEDED(verb->DoIt());
  }
  return false;
}

std::string base_name_of(const std::string& path) {
  std::string name = path.substr(path.find_last_of('\\') + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

// Where the shell keeps its pinned links (the quick-launch folder's
// "User Pinned" subfolders).
std::string pinned_folder(bool taskbar) {
  const auto app_data = platform::read_registry_text(
      platform::RegistryRoot::current_user, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      "AppData");
  if (!app_data || app_data->empty()) return {};
  std::string folder = *app_data;
  if (folder.back() != '\\') folder += '\\';
  return folder + "Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\" + (taskbar ? "TaskBar\\" : "StartMenu\\");
}

// One part (Start menu or taskbar) of a request.
void pin_part(IShellDispatch& shell, const PinRequest& request, bool taskbar, const std::vector<std::wstring>& texts) {
  if (invoke_verb(shell, request.shortcut, texts)) return;
  if (!platform::file_exists(request.target)) return;
  // The shell offers no verb on the shortcut: pin its target, and keep the
  // pinned link under the shortcut's name so that it shows that name.
  const std::string folder = pinned_folder(taskbar);
  const std::string as_shortcut = folder + base_name_of(request.shortcut) + ".lnk";
  const std::string as_target = folder + base_name_of(request.target) + ".lnk";
  if (!request.pin && !folder.empty()) platform::rename_path(as_shortcut, as_target);
  invoke_verb(shell, request.target, texts);
  if (request.pin && !folder.empty()) platform::rename_path(as_target, as_shortcut);
}

#endif  // _WIN32

}  // namespace

void SystemShell::pin(const PinRequest& request) {
#ifdef _WIN32
  if (under_wine()) return keep_request(request);
  if (!platform::file_exists(request.shortcut) && !platform::file_exists(request.target)) return;
  const auto [major, minor] = platform::os_version();
  const bool start_menu = request.letters.find('X') != std::string::npos && (major > 5 || (major == 5 && minor > 0));
  const bool taskbar = request.letters.find('7') != std::string::npos && (major > 6 || (major == 6 && minor >= 1));
  if (!start_menu && !taskbar) return;
  const std::vector<std::wstring> modules = text_modules(major);
  const std::vector<std::wstring> start_texts =
      start_menu ? verb_texts(modules, request.pin ? kPinToStartMenu : kUnpinFromStartMenu) : std::vector<std::wstring>();
  const std::vector<std::wstring> taskbar_texts =
      taskbar ? verb_texts(modules, request.pin ? kPinToTaskbar : kUnpinFromTaskbar) : std::vector<std::wstring>();
  if (start_texts.empty() && taskbar_texts.empty()) return keep_request(request);

  const HRESULT initialized = CoInitialize(nullptr);
  try {
    Com<IShellDispatch> shell;
    if (SUCCEEDED(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                                   reinterpret_cast<void**>(shell.out()))) &&
        shell) {
      if (start_menu) pin_part(*shell.operator->(), request, false, start_texts);
      if (taskbar) pin_part(*shell.operator->(), request, true, taskbar_texts);
    }
  } catch (...) {
    // A pin never fails the setup.
  }
  if (SUCCEEDED(initialized)) CoUninitialize();
#else
  keep_request(request);
#endif
}

}  // namespace zx::interpreter
