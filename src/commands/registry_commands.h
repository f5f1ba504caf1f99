// The registry statements. "Write Registry" is recorded for Windows
// Installer.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_registry_commands(interpreter::HandlerTable& handlers);

}  // namespace zx::commands
