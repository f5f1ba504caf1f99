// Files whose names the ANSI code page cannot hold: a name written in the
// code page of the setup script is converted to the system's own form of
// names (UTF-16 on Windows, UTF-8 elsewhere) for the file operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx::platform {

// Moves source folder + name to destination folder + name, where name is
// written in code_page and the folders are ANSI texts with a trailing
// separator: the destination is made writable and deleted first; when the
// source is missing and copy_from_folder is given, copy_from_folder + name
// is copied to the source first (an earlier record took the file). False
// when the name cannot be converted or the file cannot be moved.
bool move_code_page_name(const std::string& source_folder, const std::string& destination_folder,
                         std::string_view name, unsigned code_page,
                         const std::optional<std::string>& copy_from_folder);

}  // namespace zx::platform
