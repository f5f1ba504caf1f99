/*
 * Passes each file operation of the interpreter to the platform layer as it is, with no state kept
 * between calls. Reading and writing are the exceptions: they turn a platform::SystemError into
 * nothing or false, so callers of these two never see that error.
 */
#include "interpreter/machine/system_parts.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace zx::interpreter {

bool SystemFiles::file_exists(const std::string& path) { return platform::file_exists(path); }
bool SystemFiles::folder_exists(const std::string& path) { return platform::folder_exists(path); }
std::optional<std::uint64_t> SystemFiles::file_size(const std::string& path) { return platform::file_size(path); }

std::optional<std::string> SystemFiles::read_file(const std::string& path) {
  try {
    // Only platform::SystemError is caught here; any other exception still reaches the caller.
    return platform::read_file(path);
  } catch (const platform::SystemError&) {
    return std::nullopt;
  }
}

bool SystemFiles::write_file(const std::string& path, std::string_view data) {
  try {
    // Success means only that platform::write_file returned without throwing.
    platform::write_file(path, data);
    return true;
  } catch (const platform::SystemError&) {
    return false;
  }
}

bool SystemFiles::create_folders(const std::string& path) { return platform::create_folders(path); }
bool SystemFiles::copy_file(const std::string& from, const std::string& to, bool replace) {
  return platform::copy_file(from, to, replace);
}
bool SystemFiles::rename(const std::string& from, const std::string& to) { return platform::rename_path(from, to); }
bool SystemFiles::delete_file(const std::string& path) { return platform::delete_file(path); }
bool SystemFiles::remove_folder(const std::string& path) { return platform::remove_folder(path); }
std::string SystemFiles::create_temporary_file(const std::string& folder, std::string_view prefix) {
  return platform::create_temporary_file(folder, prefix);
}
std::string SystemFiles::short_path(const std::string& path) { return platform::short_path_form(path); }
std::string SystemFiles::long_path(const std::string& path) { return platform::long_path_form(path); }

}  // namespace zx::interpreter
