/*
 * Compiles the test statements and attaches each non-empty header under its statement index as
 * text. It then runs the real dispatcher with the file and registry commands added to the test
 * handlers. parameters() pairs up the installer's flat name/value list.
 */
#include "command_run.h"

#include "commands/file_commands.h"
#include "commands/registry_commands.h"

namespace zx::interpreter::testing {

void CommandRun::run(const std::vector<Statement>& statements) {
  script::CompiledScript script = compile(statements);
  for (std::size_t i = 0; i < headers.size(); ++i)
    if (!headers[i].empty()) script.settings.command_headers.push_back({headers[i], std::to_string(i)});
  HandlerTable handlers = test_handlers(answers_);
  commands::register_file_commands(handlers);
  commands::register_registry_commands(handlers);
  run_dispatcher(script, variables, host, handlers, session.session, kDatabase);
}

std::vector<std::string> CommandRun::parameters() const {
  std::vector<std::string> items;
  const auto& lines = session.installer.parameters;
  // Entries are taken two at a time, so a trailing name with no value is dropped.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) items.push_back(lines[i] + "=" + lines[i + 1]);
  return items;
}

}  // namespace zx::interpreter::testing
