// The handler table of the engine: the dispatcher's own handlers plus every
// statement family's. One line per family in engine_handlers.cpp.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::interpreter {

Handlers engine_handlers();

}  // namespace zx::interpreter
