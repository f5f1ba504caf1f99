#include "interpreter/engine_handlers.h"

namespace zx::interpreter {

Handlers engine_handlers() {
  Handlers handlers = default_handlers();
  // Each statement family adds its handlers here, one line per family.
  return handlers;
}

}  // namespace zx::interpreter
