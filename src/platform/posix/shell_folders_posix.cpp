// Named folders for native runs: all under $HOME (or the temporary folder),
// so tests can point them at a scratch folder. No hidden attribute and no
// compression exist here; both report failure.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/shell_folders.h"

namespace zx::platform {
namespace fs = std::filesystem;
namespace {

// Turns backslashes into '/' so callers can keep building paths with Windows separators; nothing
// else, such as a drive letter, is translated.
std::string native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// An unset or empty HOME falls back to "/tmp". The result always ends in '/', so the folder names
// below can be appended directly.
std::string home() {
  const char* h = std::getenv("HOME");
  std::string folder = h && *h ? h : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Each folder keeps its Windows-style layout below home and ends in '/'. An enum value not listed
// here reaches the empty return.
std::string shell_folder(ShellFolder folder) {
  switch (folder) {
    case ShellFolder::common_app_data: return home() + "ProgramData/";
    case ShellFolder::local_app_data: return home() + "AppData/Local/";
    case ShellFolder::roaming_app_data: return home() + "AppData/Roaming/";
    case ShellFolder::program_files: return home() + "Program Files/";
    case ShellFolder::common_program_files: return home() + "Program Files/Common Files/";
    case ShellFolder::documents: return home() + "Documents/";
    case ShellFolder::desktop: return home() + "Desktop/";
  }
  return {};
}

bool is_windows_9x() { return false; }

// When the folder cannot be opened, ec is set and the iterator is empty, so the list comes back
// empty. The extension is compared against the tail of each name with ASCII case folding, so
// "CACHE.DAT" matches ".dat", and an empty extension matches every regular file.
std::vector<std::string> files_with_extension(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(native(folder), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() >= extension.size() &&
        std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                   [](char a, char b) { return lower_ascii(a) == lower_ascii(b); }))
      names.push_back(name);
  }
  return names;
}

std::vector<std::string> subfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(native(folder), ec))
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) names.push_back(entry.path().filename().string());
  return names;
}

// Neither a hidden attribute nor compression exists here, so both always report failure.
bool set_hidden_only(const std::string&) { return false; }
bool set_folder_compression(const std::string&, bool) { return false; }

bool rename_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  // An existing target is refused up front because fs::rename would replace it on POSIX; a failed
  // rename shows up in ec.
  if (fs::exists(native(to), ec)) return false;
  fs::rename(native(from), native(to), ec);
  return !ec;
}

}  // namespace zx::platform
