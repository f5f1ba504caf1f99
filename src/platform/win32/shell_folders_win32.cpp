// Named folders from the shell, folder listing and attributes on Win32.
#include <windows.h>
#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>

#include "platform/shell_folders.h"

namespace zx::platform {
namespace {

int csidl_of(ShellFolder folder) {
  switch (folder) {
    case ShellFolder::common_app_data: return CSIDL_COMMON_APPDATA;
    case ShellFolder::local_app_data: return CSIDL_LOCAL_APPDATA;
    case ShellFolder::roaming_app_data: return CSIDL_APPDATA;
    case ShellFolder::program_files: return CSIDL_PROGRAM_FILES;
    case ShellFolder::common_program_files: return CSIDL_PROGRAM_FILES_COMMON;
    case ShellFolder::documents: return CSIDL_PERSONAL;
    case ShellFolder::desktop: return CSIDL_DESKTOPDIRECTORY;
  }
  return CSIDL_DESKTOPDIRECTORY;
}

std::string with_backslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Extensions are ASCII; the ANSI letters above it do not occur in them.
bool ends_with_ignoring_case(const std::string& text, const std::string& tail) {
  if (tail.size() > text.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return lower_ascii(a) == lower_ascii(b); });
}

template <typename Keep>
std::vector<std::string> list(const std::string& folder, Keep keep) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((with_backslash(folder) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (keep(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

}  // namespace

std::string shell_folder(ShellFolder folder) {
  char path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl_of(folder), nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return with_backslash(path);
}

bool is_windows_9x() { return (GetVersion() & 0x80000000u) != 0; }

std::vector<std::string> files_with_extension(const std::string& folder, const std::string& extension) {
  return list(folder, [&](const std::string& name, bool is_folder) {
    return !is_folder && ends_with_ignoring_case(name, extension);
  });
}

std::vector<std::string> subfolders(const std::string& folder) {
  return list(folder, [](const std::string&, bool is_folder) { return is_folder; });
}

bool set_hidden_only(const std::string& path) {
  std::string p = path;
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  return SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_HIDDEN) != 0;
}

bool set_folder_compression(const std::string& folder, bool compressed) {
  HANDLE handle = CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  USHORT format = compressed ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
  DWORD returned = 0;
  const BOOL ok =
      DeviceIoControl(handle, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  return ok != 0;
}

bool rename_file(const std::string& from, const std::string& to) { return MoveFileA(from.c_str(), to.c_str()) != 0; }

}  // namespace zx::platform
