/*
 * Builds statement tables for command tests and runs them through the dispatcher. compile_commands
 * fills the parallel per-statement columns and writes each identifier followed by a fixed number
 * of argument lines. It then passes the script through the writer and the loader, so tests get the
 * loaded form. run_commands puts a Set Variable of APP first, shifts the header choices to match,
 * and dispatches with the command families registered.
 */
#include "command_script.h"

#include "commands/command_families.h"
#include "script/compiled_script_writer.h"

namespace zx::commands::testing {

script::CompiledScript compile_commands(const std::vector<Statement>& statements, std::vector<bool> headers) {
  script::CompiledScript script;
  script.settings.product_code = "{12345678-0000-0000-0000-000000000000}";
  script.settings.revision_code = "{AAAAAAAA-0000-0000-0000-000000000000}";
  auto& table = script.statements;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const Statement& s = statements[i];
    // The twelve-digit last group keeps identifiers unique and equal in length: statement 3 gets
    // {00000000-0000-0000-0000-100000000003}.
    const std::string identifier = "{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}";
    table.kinds.push_back(s.kind);
    table.identifiers.push_back(identifier);
    table.flags.push_back(s.flagged ? "C" : "");
    table.web_media_blocks.emplace_back();
    table.source_positions.push_back("C:\\src\\setup.zxp*" + std::to_string(i));
    lines.push_back(identifier);
    // Missing arguments are padded with empty strings, so every statement takes 1 + 16 = 17 lines
    // in the argument list.
    for (int k = 0; k < kCommandArgumentLines; ++k)
      lines.push_back(k < static_cast<int>(s.arguments.size()) ? s.arguments[k] : std::string());
    // Header i is named "H"+i and has the value i.
    if (headers.empty() || headers[i]) script.settings.command_headers.push_back({"H" + std::to_string(i), std::to_string(i)});
  }
  table.arguments.add_list(std::move(lines));
  return script::load_compiled_script(script::write_compiled_script(script));
}

void run_commands(interpreter::testing::TestSession& session, LanguageHost& host, script::TVariableManager& variables,
                  const std::vector<Statement>& statements, std::vector<bool> headers) {
  std::deque<std::string> answers;
  interpreter::HandlerTable handlers = interpreter::testing::test_handlers(answers);
  register_command_families(handlers);
  std::vector<Statement> all = {{"Set Variable", {"APP", "C:\\Program Files\\App"}}};
  all.insert(all.end(), statements.begin(), statements.end());
  if (headers.empty()) headers.assign(statements.size(), true);
  // The APP statement gets no header, so the caller's n-th statement (from 1) sits at index n and
  // gets "H"+n.
  headers.insert(headers.begin(), false);
  script::CompiledScript script = compile_commands(all, std::move(headers));
  interpreter::run_dispatcher(script, variables, host, handlers, session.session, interpreter::testing::kDatabase);
}

std::vector<std::string> parameter_pairs(const interpreter::InstallerState& state) {
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i + 1 < state.parameters.size(); i += 2)
    pairs.push_back(state.parameters[i] + "=" + state.parameters[i + 1]);
  return pairs;
}

}  // namespace zx::commands::testing
