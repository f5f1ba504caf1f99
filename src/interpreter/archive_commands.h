// The statement "Extract 7Zip Archive": one archive into one folder on a
// worker thread, with its result in a variable.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::interpreter {

void register_archive_commands(HandlerTable& handlers);

}  // namespace zx::interpreter
