/*
 * Lists the entries directly in a folder, skipping "." and "..", and marks each entry as a folder
 * or not.
 */
#include "platform/folder_listing.h"

#include <windows.h>

namespace zx::platform {

std::vector<FolderEntry> list_folder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  std::string base = folder;
  // A separator is added only to a non-empty folder, so an empty folder lists the current
  // directory.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA((base + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    // Reparse-point folders such as junctions are reported as non-folders.
    const bool is_folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                           !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    entries.push_back({std::move(name), is_folder});
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return entries;
}

}  // namespace zx::platform
