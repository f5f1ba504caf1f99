// The machine the engine runs on, through the platform layer.
#pragma once

#include "interpreter/machine/machine.h"

namespace zx::interpreter {

// The process's system machine; it keeps no state of its own.
Machine& system_machine();

}  // namespace zx::interpreter
