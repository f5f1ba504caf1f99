// The statement "Extract 7Zip Archive": one archive into one folder on a
// worker thread, with its result in a variable.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::interpreter {

void add_archive_commands_handlers(Handlers& handlers);

}  // namespace zx::interpreter
