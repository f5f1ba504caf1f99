// Shortcuts and file types. All four statements are recorded for Windows
// Installer; besides that, shortcuts queue their translated name and
// description for the package and may ask to be pinned, and advertised file
// types queue their translated ProgId and description.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_shortcut_commands(interpreter::HandlerTable& handlers);

}  // namespace zx::commands
