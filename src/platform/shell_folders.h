// The shell's named folders, and the folder operations of the engine cache
// that the general file layer lacks: listing, hiding, compression, renaming.
#pragma once

#include <string>
#include <vector>

namespace zx::platform {

enum class ShellFolder {
  common_app_data,      // application data of all users
  local_app_data,       // the user's local (not roaming) application data
  roaming_app_data,     // the user's roaming application data
  program_files,
  common_program_files,
  documents,            // the user's documents
  desktop,              // the user's desktop folder
};

// The folder with a trailing backslash; empty when the system has none.
std::string shell_folder(ShellFolder folder);

// Windows 95, 98 or ME (not the NT family).
bool is_windows_9x();

// Names (not paths) of the files directly in folder whose name ends in
// extension (".dat"; letter case ignored), in the order the system lists
// them.
std::vector<std::string> files_with_extension(const std::string& folder, const std::string& extension);
// Names of the folders directly in folder.
std::vector<std::string> subfolders(const std::string& folder);

// Makes hidden the only attribute of path. False on failure.
bool set_hidden_only(const std::string& path);
// Switches file-system compression of a folder on or off. False where the
// file system cannot (which is harmless: the cache is just bigger).
bool set_folder_compression(const std::string& folder, bool compressed);

// Renames a file, replacing nothing: false when to exists or from cannot move.
bool rename_file(const std::string& from, const std::string& to);

}  // namespace zx::platform
