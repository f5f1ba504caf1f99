// The entries of one folder, for the steps that walk a tree of files
// (moving a downloaded block into place, copying the offline media).
#pragma once

#include <string>
#include <vector>

namespace zx::platform {

struct FolderEntry {
  std::string name;
  bool folder = false;
};

// The entries of folder without "." and ".."; empty when it cannot be read.
// Links to folders are listed as files, so a walk never follows them.
std::vector<FolderEntry> list_folder(const std::string& folder);

}  // namespace zx::platform
