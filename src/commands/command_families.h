// Every family of the statements that query or change the machine.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::commands {

// One line per family in command_families.cpp.
void register_command_families(interpreter::HandlerTable& handlers);

}  // namespace zx::commands
