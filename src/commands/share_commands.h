// "Create Share", "Delete Share" and "Set Access Control": network shares of
// folders and the access lists of files, folders, shares, registry keys,
// services and printers, changed at once.
#pragma once

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_share_commands(interpreter::HandlerTable& handlers);

}  // namespace zx::commands
