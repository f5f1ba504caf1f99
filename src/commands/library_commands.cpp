/*
 * Handles "Register Library" by passing the expanded file path and install flag to the machine's
 * libraries concern, with redirection suspended only around that call, then writes the outcome's
 * truth text to the named result variable when one is given.
 */
#include "commands/library_commands.h"

#include "commands/recording.h"
#include "interpreter/machine/machine.h"
#include "platform/paths.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

void register_library(StatementContext& context) {
  const std::string file = path_form_of_expanded(context, context.argument(1));
  // The install flag is plain-expanded, not put in path form.
  const bool install = script::truth(context.variables().expand(context.argument(2)));
  bool done = false;
  {
    platform::RedirectionSuspension suspension;
    done = context.machine().libraries().register_library(interpreter::library_method(file), file, install);
  }
  const std::string& result = context.argument(3);
  // With no result variable named, the outcome is dropped.
  if (result.empty()) return;
  context.write_result(context.variables().exists(result) ? result : script::to_ascii_upper(result),
                       script::truth_text(done));
}

}  // namespace

void register_library_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::libraries).add(Kind::RegisterLibrary, register_library);
}

}  // namespace zx::commands
