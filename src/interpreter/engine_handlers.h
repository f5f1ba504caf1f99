// The handler table of the portable statement families. The engine adds the
// families that need more of it (the installer statements) in the start-up.
#pragma once

#include "interpreter/dispatcher.h"
#include "interpreter/variable_commands.h"

namespace zx::interpreter {

// Registers every portable family; the variable commands keep their state
// in variable_state.
void register_portable_families(HandlerTable& handlers, VariableCommandState& variable_state);

}  // namespace zx::interpreter
