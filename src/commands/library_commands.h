// "Register Library": registers or unregisters a COM server or a type
// library at once and reports whether it worked.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_library_commands(interpreter::HandlerTable& handlers);

}  // namespace zx::commands
