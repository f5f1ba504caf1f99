// Commands that look at the file system as the machine really is: while the
// script has chosen a platform other than "Win32", a 32-bit engine on 64-bit
// Windows switches the redirection of the system folders off around them
// (and back on afterwards, whatever happens).
#pragma once

#include "interpreter/dispatcher.h"
#include "platform/paths.h"

namespace zx::commands {

// handler, run with the redirection of the script thread suspended. Workers
// suspend it on their own threads.
inline interpreter::Handler without_redirection(void (*handler)(interpreter::StatementContext&)) {
  return [handler](interpreter::StatementContext& context) {
    const platform::RedirectionSuspension suspended;
    handler(context);
  };
}

}  // namespace zx::commands
