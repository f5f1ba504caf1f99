// Files, folders, INI and text files. "Create Folder", "Copy/Move Local
// Files", "Delete Files", "Edit INI File" and "Install Files" are recorded
// for Windows Installer.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_file_commands(interpreter::HandlerTable& handlers);

}  // namespace zx::commands
