/*
 * Lists a folder on POSIX, reading backslashes as separators and using lstat so that links to
 * folders are listed as files.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

namespace zx::platform {

std::vector<FolderEntry> list_folder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  std::string base = folder;
  for (char& c : base) {
    if (c == '\\') c = '/';
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  DIR* dir = opendir(base.c_str());
  if (!dir) return entries;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // lstat does not follow links; an entry it cannot read also counts as a file.
    const bool is_folder = lstat((base + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    entries.push_back({std::move(name), is_folder});
  }
  closedir(dir);
  return entries;
}

}  // namespace zx::platform
