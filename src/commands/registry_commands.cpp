#include "commands/registry_commands.h"

#include "commands/recording.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

// "Write Registry": the package holds the value; only arguments that carry
// a variable ("$" as written) are handed over, and an argument without one
// leaves its property number unused.
void write_registry(StatementContext& context) {
  std::vector<std::optional<std::string>> values;
  for (const int argument : {3, 4, 5}) {
    const std::string& written = context.argument(argument);
    if (written.find('$') == std::string::npos) {
      values.emplace_back();
    } else {
      values.emplace_back(path_form_of_expanded(context, written));
    }
  }
  record_change(context, values);
}

}  // namespace

void register_registry_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::registry).add(Kind::WriteRegistry, write_registry);
}

}  // namespace zx::commands
