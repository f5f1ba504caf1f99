#include "interpreter/engine_handlers.h"

#include "interpreter/archive_commands.h"
#include "interpreter/components.h"
#include "interpreter/variable_commands.h"

namespace zx::interpreter {

Handlers engine_handlers() {
  Handlers handlers = default_handlers();
  // Each statement family adds its handlers here, one line per family.
  add_components_handlers(handlers);
  add_variable_commands_handlers(handlers);
  add_archive_commands_handlers(handlers);
  return handlers;
}

}  // namespace zx::interpreter
