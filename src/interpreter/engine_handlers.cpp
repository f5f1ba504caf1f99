/*
 * Registers the portable statement families into one handler table, each family adding its own
 * kinds.
 */
#include "interpreter/engine_handlers.h"

#include "interpreter/archive_commands.h"
#include "interpreter/components.h"

namespace zx::interpreter {

void register_portable_families(HandlerTable& handlers, VariableCommandState& variable_state) {
  // One line per family.
  register_messages(handlers);
  register_dialogs(handlers);
  register_components(handlers);
  // Only the variable commands keep state between statements, held in the caller's variable_state.
  register_variable_commands(handlers, variable_state);
  register_archive_commands(handlers);
}

}  // namespace zx::interpreter
