// Win32 implementation of the platform layer.
#include <windows.h>
#include <shlobj.h>

#include <memory>

#include "platform/platform.h"

namespace zx::platform {
namespace {

// Ensures one trailing backslash so names can be appended directly; an empty string stays empty
// rather than becoming a root.
std::string with_backslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// CreateFileA reports failure as INVALID_HANDLE_VALUE, which unique_ptr treats as a live pointer
// and hands to this deleter, so both that value and null must be skipped here.
struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

[[noreturn]] void raise_last_error(const std::string& what) {
  // The error code is read before anything else runs, so later calls such as FormatMessageA cannot
  // overwrite it.
  DWORD code = GetLastError();
  char buffer[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                           buffer, sizeof buffer, nullptr);
  std::string text(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  throw SystemError(what + (text.empty() ? "" : ": " + text), code);
}

// The mapped header bytes of a loaded module: the whole first region, which
// always holds the DOS, PE and section headers.
std::vector<std::uint8_t> module_headers(HMODULE module) {
  MEMORY_BASIC_INFORMATION info{};
  // VirtualQuery describes the region holding the module base; the copy runs from the base to the
  // end of that region, so the result's length is RegionSize minus the base's offset within the
  // region.
  if (!module || !VirtualQuery(module, &info, sizeof info)) return {};
  auto base = reinterpret_cast<const std::uint8_t*>(module);
  std::size_t available = info.RegionSize - (base - static_cast<const std::uint8_t*>(info.BaseAddress));
  return {base, base + available};
}

}  // namespace

std::string executable_path() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // The return value equals the buffer size when the name was cut short, so the buffer doubles
    // and the call repeats, e.g. 260 then 520 characters.
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) raise_last_error("GetModuleFileName");
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// A null module name yields the running executable's own image.
std::vector<std::uint8_t> own_image_headers() { return module_headers(GetModuleHandleA(nullptr)); }

std::vector<std::uint8_t> library_image_headers(const std::string& library_path) {
  // The library is loaded only for as long as its headers are copied; an empty vector means it
  // could not be loaded.
  HMODULE module = LoadLibraryExA(library_path.c_str(), nullptr, 0);
  if (!module) return {};
  auto headers = module_headers(module);
  FreeLibrary(module);
  return headers;
}

void restrict_to_first_processor() {
  using SetMask = BOOL(WINAPI*)(HANDLE, DWORD_PTR);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto set_mask = kernel ? reinterpret_cast<SetMask>(reinterpret_cast<void*>(
                               GetProcAddress(kernel, "SetProcessAffinityMask")))
                         : nullptr;
  // Mask 1 allows processor 0 alone; if the function cannot be found, the affinity is left
  // unchanged.
  if (set_mask) set_mask(GetCurrentProcess(), 1);
}

void use_safe_dll_search() {
  // Libraries loaded by bare name come from the system folder only; ovu.lib and
  // plug-ins are always loaded by full path.
  SetDllDirectoryA("");
  using SetDefault = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto set_default = kernel ? reinterpret_cast<SetDefault>(reinterpret_cast<void*>(
                                  GetProcAddress(kernel, "SetDefaultDllDirectories")))
                            : nullptr;
  // Where this call is available, the default search for later bare-name loads is also limited to
  // the system folder.
  if (set_default) set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::string temp_folder() {
  char buffer[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(MAX_PATH, buffer);
  // A count above MAX_PATH means the buffer was too small and it holds nothing usable, so this is
  // handled as a failure.
  if (n == 0 || n > MAX_PATH) raise_last_error("GetTempPath");
  return with_backslash(std::string(buffer, n));
}

std::pair<unsigned, unsigned> os_version() {
  // GetVersionEx lies to programs without a manifest; RtlGetVersion does not.
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // RtlGetVersion returns zero on success; if the call is missing or fails, the fallback {6, 1} is
  // returned.
  if (get && get(&info) == 0) return {info.dwMajorVersion, info.dwMinorVersion};
  return {6, 1};
}

bool file_exists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // A path that names a folder counts as absent here, so file_exists and folder_exists never both
  // hold.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool folder_exists(const std::string& path) {
  std::string p = path;
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool create_folders(const std::string& path) {
  std::string p = path;
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (p.empty()) return false;
  if (folder_exists(p)) return true;
  // For "C:\a\b" the parent "C:\a" is made first; its own cut sits right after "C:", so the
  // recursion stops at the drive and does not try to create it.
  auto cut = p.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0 && p[cut - 1] != ':' && p.substr(0, cut) != "\\") {
    if (!create_folders(p.substr(0, cut))) return false;
  }
  // ERROR_ALREADY_EXISTS counts as success, so a folder made between the earlier check and this
  // call is not reported as a failure.
  return CreateDirectoryA(p.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool create_new_folder(const std::string& path) {
  std::string p = path;
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return CreateDirectoryA(p.c_str(), nullptr) != 0;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  // The size comes in two 32-bit halves, e.g. high 1 and low 5 give 4294967301 bytes.
  return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string read_file(const std::string& path) {
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) raise_last_error("Cannot open file " + path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) raise_last_error("Cannot read file " + path);
  std::string data(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    // ReadFile takes a 32-bit count, so large files are read in pieces of at most 1 GiB.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file.get(), data.data() + done, chunk, &got, nullptr)) raise_last_error("Cannot read file " + path);
    // A zero read means the file ended before its reported size; the result is then cut to the
    // bytes actually read.
    if (got == 0) break;
    done += got;
  }
  data.resize(done);
  return data;
}

namespace {
void write_all(HANDLE file, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(file, data.data() + done, chunk, &wrote, nullptr)) raise_last_error("Cannot write file " + path);
    // A write may store fewer bytes than asked, so the loop continues from where it stopped until
    // all data is out.
    done += wrote;
  }
}
}  // namespace

void write_file(const std::string& path, std::string_view data) {
  // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps other openers out while it is
  // written.
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) raise_last_error("Cannot create file " + path);
  write_all(file.get(), data, path);
}

void append_file(const std::string& path, std::string_view data) {
  // With FILE_APPEND_DATA every write lands at the current end of the file, and OPEN_ALWAYS
  // creates the file if it does not exist.
  UniqueHandle file(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) raise_last_error("Cannot open file " + path);
  write_all(file.get(), data, path);
}

bool copy_file(const std::string& from, const std::string& to, bool replace) {
  // CopyFileA's third argument means "fail if the target exists", so it is the inverse of replace.
  return CopyFileA(from.c_str(), to.c_str(), replace ? FALSE : TRUE) != 0;
}

bool delete_file(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool set_normal_attributes(const std::string& path) {
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

void empty_folder(const std::string& folder) {
  std::string base = with_backslash(folder);
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA((base + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = base + name;
    // Failures to delete single entries are ignored, and the folder passed in is itself kept.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction is removed as a link; what it points at is never touched.
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) empty_folder(path);
      // Read-only and similar attributes are cleared first, because they would block the removal.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      RemoveDirectoryA(path.c_str());
    } else {
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

bool remove_folder(const std::string& folder) {
  std::string p = folder;
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  // Only an empty folder can be removed; trailing backslashes are dropped down to a
  // three-character root.
  return RemoveDirectoryA(p.c_str()) != 0;
}

void create_user_data_folder() {
  char buffer[MAX_PATH] = {};
  std::string folder;
  // Local application data is tried first, then roaming application data, then a sibling of the
  // desktop folder named "Application Data".
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) {
    folder = buffer;
  } else if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) {
    folder = buffer;
  } else if (SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK) {
    folder = buffer;
    // With a desktop folder of "C:\Profile\Desktop" the result is "C:\Profile\Application Data".
    auto cut = folder.find_last_of('\\');
    if (cut != std::string::npos) folder.resize(cut);
    folder += "\\Application Data";
  } else {
    return;
  }
  // If no known folder can be resolved, nothing is created; otherwise the whole chain down to the
  // program's own subfolder is created.
  create_folders(with_backslash(folder) + "Ferrowind\\");
}

std::string ansi_to_utf16le(std::string_view text) {
  if (text.empty()) return {};
  // Text is taken in the active ANSI code page; the first call only measures the length in UTF-16
  // units.
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (wchar_t c : wide) {
    // Each UTF-16 unit is stored low byte first, so "AB" becomes the bytes 41 00 42 00.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}

void register_shell_compatibility() {
  auto [major, minor] = os_version();
  std::string exe = executable_path();
  // Version 6.1 and later get an IsHostApp value under the executable's file name in the classes
  // root; 6.0 gets a DWORD keyed by the full executable path; older versions get nothing.
  if (major > 6 || (major == 6 && minor >= 1)) {
    std::string name = exe.substr(exe.find_last_of('\\') + 1);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ("Applications\\" + name).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
      // The size 1 stores just the terminator of an empty string.
      RegSetValueExA(key, "IsHostApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
      RegCloseKey(key);
    }
  } else if (major == 6 && minor == 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted",
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      DWORD data = 32;
      RegSetValueExA(key, exe.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
      RegCloseKey(key);
    }
  }
}

// The count is in milliseconds and 64 bits wide, so it does not wrap the way GetTickCount does.
std::uint64_t tick_count() { return GetTickCount64(); }

bool is_administrator() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // This reports whether the token is elevated rather than whether the user is in the
  // Administrators group; any failure reads as false.
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

std::pair<std::string, std::string> registered_owner_and_organization() {
  auto read = [](const char* name) {
    char buffer[512] = {};
    // One byte is held back so the buffer always ends in a zero; a missing value or one that is
    // not a string gives an empty result.
    DWORD size = sizeof buffer - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", name,
                     RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
      return std::string();
    return std::string(buffer);
  };
  return {read("RegisteredOwner"), read("RegisteredOrganization")};
}

// Asked by the dispatcher before every statement, on the main thread: the
// texts are formatted once per second of the system clock, which is cheap to
// read, and kept until it moves on.
std::pair<std::string, std::string> local_date_and_time() {
  // The all-ones start value matches no real second, so the first call always formats.
  static ULONGLONG formatted_second = ~0ULL;
  static std::pair<std::string, std::string> texts;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100-nanosecond units, so dividing by 10,000,000 gives whole seconds, e.g.
  // 25,000,000 units make second 2.
  const ULONGLONG second = ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000000ULL;
  if (second == formatted_second) return texts;
  char date[128] = {};
  char time[128] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time);
  formatted_second = second;
  texts = {date, time};
  return texts;
}

void process_pending_messages() {
  MSG message;
  // Returns as soon as the queue is empty and never waits.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void process_one_message() {
  MSG message;
  // Blocks until a message arrives; on WM_QUIT (result 0) or an error (result -1) nothing is
  // dispatched.
  if (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

std::uint32_t message_thread() {
  MSG message;
  // Peeking forces the system to create this thread's message queue, which posts from wake_thread
  // need in order to succeed.
  PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  return GetCurrentThreadId();
}

// WM_NULL does nothing itself, but it makes a waiting process_one_message on that thread return.
void wake_thread(std::uint32_t thread) { PostThreadMessageA(thread, WM_NULL, 0, 0); }

int message_box(std::uintptr_t owner, const std::string& text, const std::string& caption, MessageIcon icon) {
  UINT flags = MB_OK;
  switch (icon) {
    case MessageIcon::error: flags |= MB_ICONERROR; break;
    case MessageIcon::warning: flags |= MB_ICONWARNING; break;
    case MessageIcon::information: flags |= MB_ICONINFORMATION; break;
    case MessageIcon::question: flags |= MB_ICONQUESTION; break;
    case MessageIcon::none: break;
  }
  // Returns the id of the button pressed, or zero if the box could not be shown.
  return MessageBoxA(reinterpret_cast<HWND>(owner), text.c_str(), caption.c_str(), flags);
}

int message_box_styled(std::uintptr_t owner, const std::string& text, const std::string& caption,
                       std::uint32_t style, bool extended) {
  const HWND window = reinterpret_cast<HWND>(owner);
  // The style is passed through unchanged; language 0 lets the system choose the button language.
  if (extended) return MessageBoxExA(window, text.c_str(), caption.c_str(), style, 0);
  return MessageBoxA(window, text.c_str(), caption.c_str(), style);
}

}  // namespace zx::platform

namespace zx::platform {

bool rename_path(const std::string& from, const std::string& to) {
  return MoveFileA(from.c_str(), to.c_str()) != 0;
}

void delete_at_restart(const std::string& path) {
  std::string p = path;
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  // A null target schedules deletion rather than a move; trailing backslashes are dropped down to
  // a three-character root.
  MoveFileExA(p.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

std::string current_directory() {
  // The first call returns the size needed, including the terminator; the second returns the
  // length without it.
  const DWORD length = GetCurrentDirectoryA(0, nullptr);
  if (length == 0) return {};
  std::string folder(length, '\0');
  const DWORD written = GetCurrentDirectoryA(length, folder.data());
  // If the directory changed in between and no longer fits, the written count is not below length
  // and the result is empty.
  folder.resize(written < length ? written : 0);
  return folder;
}

bool set_current_directory(const std::string& folder) { return SetCurrentDirectoryA(folder.c_str()) != 0; }

}  // namespace zx::platform

namespace zx::platform {

std::optional<std::string> browse_for_folder(std::uintptr_t owner, const std::string& prompt) {
  // COM is needed by the new-style dialog; it is released only if this call succeeded, so the
  // counts stay balanced.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOA info{};
  info.hwndOwner = reinterpret_cast<HWND>(owner);
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  std::optional<std::string> chosen;
  if (PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info)) {
    char path[MAX_PATH] = {};
    // Cancelling, or choosing an item with no file-system path, leaves the result empty.
    if (SHGetPathFromIDListA(list, path)) chosen = std::string(path);
    CoTaskMemFree(list);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

}  // namespace zx::platform
