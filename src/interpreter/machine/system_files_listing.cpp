// Folder listings, attributes and INI lookups of the system machine.
#include "interpreter/machine/ini_text.h"
#include "interpreter/machine/system_parts.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/shell_folders.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#endif

namespace zx::interpreter {

#ifdef _WIN32

// Lists the folder's direct entries, each with a directory flag and a reparse-point flag.
std::optional<std::vector<FolderEntry>> SystemFiles::list_folder(const std::string& folder) {
  WIN32_FIND_DATAA found{};
  // with_backslash makes sure a separator comes before the wildcard, so "C:\\Data" and
  // "C:\\Data\\" both search "C:\\Data\\*.*".
  const std::string pattern = platform::with_backslash(folder) + "*.*";
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A search that finds nothing gives an empty listing. Any other failure, such as a missing
    // folder, gives nothing, so callers can tell the two apart.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  // The loop stops at the first FindNextFileA failure, whatever its cause, and returns the entries
  // gathered up to that point.
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

// Sets the normal attribute, which replaces read-only, hidden and the other attributes. Returns
// whether the call succeeded.
bool SystemFiles::set_normal_attributes(const std::string& path) {
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

std::string SystemFiles::ini_value(const std::string& file, const std::string& section, const std::string& key) {
  // The lookup passes "" as the default, so a missing file, section or key gives an empty string.
  // Values longer than the buffer are cut to kIniValueBuffer - 1 characters.
  std::string buffer(kIniValueBuffer, '\0');
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), file.c_str());
  buffer.resize(length);
  return buffer;
}

// Gathers the Windows, system, 32-bit system and program-files folders. Nothing removes
// duplicates, so one folder can appear several times.
std::vector<std::string> SystemFiles::protected_folders() {
  std::vector<std::string> folders;
  char buffer[MAX_PATH + 1] = {};
  // A return of 0 means failure, and a value of MAX_PATH or more means the path did not fit. Both
  // are skipped.
  if (const UINT n = GetWindowsDirectoryA(buffer, MAX_PATH); n > 0 && n < MAX_PATH)
    folders.push_back(platform::with_backslash(std::string(buffer, n)));
  if (const UINT n = GetSystemDirectoryA(buffer, MAX_PATH); n > 0 && n < MAX_PATH)
    folders.push_back(platform::with_backslash(std::string(buffer, n)));
  using SystemWow64Directory = UINT(WINAPI*)(LPSTR, UINT);
  // GetSystemWow64DirectoryA is looked up at run time, so the folder is simply left out when
  // kernel32 does not export it.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto wow64_directory = kernel ? reinterpret_cast<SystemWow64Directory>(reinterpret_cast<void*>(
                                            GetProcAddress(kernel, "GetSystemWow64DirectoryA")))
                                      : nullptr;
  if (wow64_directory)
    if (const UINT n = wow64_directory(buffer, MAX_PATH); n > 0 && n < MAX_PATH)
      folders.push_back(platform::with_backslash(std::string(buffer, n)));
  // Shell-folder paths are added as returned, without with_backslash, and only when not empty.
  for (const auto folder : {platform::ShellFolder::program_files, platform::ShellFolder::common_program_files})
    if (std::string path = platform::shell_folder(folder); !path.empty()) folders.push_back(path);
  for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
                               "CommonProgramFiles(x86)", "CommonProgramW6432"}) {
    if (const DWORD n = GetEnvironmentVariableA(variable, buffer, MAX_PATH); n > 0 && n < MAX_PATH)
      folders.push_back(platform::with_backslash(std::string(buffer, n)));
  }
  return folders;
}

#else

namespace {

// Turns every backslash into a slash, so Windows-style script paths resolve here.
std::filesystem::path native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

// directory_iterator never yields "." or "..". Failing to open the folder gives nothing, while an
// error partway through ends the listing with what was read so far.
std::optional<std::vector<FolderEntry>> SystemFiles::list_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(native(folder), error);
  if (error) return std::nullopt;
  std::vector<FolderEntry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    // Both flags come from the entry's cached status. A query error leaves error set, and the next
    // increment call then overwrites it.
    const bool link = it->is_symlink(error);
    entries.push_back({it->path().filename().string(), it->is_directory(error), link});
  }
  return entries;
}

// The closest match to clearing attributes here: owner write permission is added, and the
// permissions of a symlink's target are left alone.
bool SystemFiles::set_normal_attributes(const std::string& path) {
  std::error_code error;
  std::filesystem::permissions(native(path), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, error);
  return !error;
}

std::string SystemFiles::ini_value(const std::string& file, const std::string& section, const std::string& key) {
  const std::optional<std::string> text = read_file(file);
  if (!text) return {};
  std::string value = ini_lookup(*text, section, key);
  // Truncated the same way the Windows branch truncates, so a value never exceeds kIniValueBuffer
  // - 1 characters on either system.
  if (value.size() >= kIniValueBuffer) value.resize(kIniValueBuffer - 1);
  return value;
}

// Only the program-files shell folder is protected here, and only when it resolves.
std::vector<std::string> SystemFiles::protected_folders() {
  std::vector<std::string> folders;
  if (std::string path = platform::shell_folder(platform::ShellFolder::program_files); !path.empty())
    folders.push_back(path);
  return folders;
}

#endif

}  // namespace zx::interpreter
