/*
 * Turns test statement lists into compiled scripts by writing them as compiled-script text and
 * loading that text back. It also builds a handler table whose Set Variable and Display Dialog
 * handlers drive test runs, and runs a script in a fresh TestSession. compile keeps the table's
 * columns parallel, one entry per statement. test_handlers captures answers by reference, so the
 * deque must outlive every run using the returned table.
 */
#include "fake_host.h"

#include "script/compiled_script_writer.h"

namespace zx::interpreter::testing {

script::CompiledScript compile(const std::vector<Statement>& statements, std::string_view source_file,
                               std::vector<std::string> plugin_names) {
  script::CompiledScript script;
  script.settings.product_code = "{12345678-0000-0000-0000-000000000000}";
  script.settings.revision_code = "{AAAAAAAA-0000-0000-0000-000000000000}";
  script.settings.plugin_names = std::move(plugin_names);
  auto& table = script.statements;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const Statement& s = statements[i];
    // Adding 100000000000 keeps the last group twelve digits long, so statement 3 gets
    // "...-100000000003}" and each index gets its own identifier.
    std::string identifier = "{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}";
    table.kinds.push_back(s.kind);
    table.identifiers.push_back(identifier);
    table.flags.push_back(s.flagged ? "C" : "");
    table.web_media_blocks.emplace_back();
    // Stored as file*line, e.g. "C:\src\setup.zxp*4" for source_line 4.
    table.source_positions.push_back(std::string(source_file) + "*" + std::to_string(s.source_line));
    lines.push_back(identifier);
    // Each statement's identifier is followed by exactly kArgumentLines lines, so it occupies 21
    // lines: arguments past the twentieth are dropped and missing ones become empty lines.
    for (int k = 0; k < kArgumentLines; ++k)
      lines.push_back(k < static_cast<int>(s.arguments.size()) ? s.arguments[k] : std::string());
  }
  table.arguments.add_list(std::move(lines));
  return script::load_compiled_script(script::write_compiled_script(script));
}

HandlerTable test_handlers(std::deque<std::string>& answers) {
  HandlerTable handlers;
  register_messages(handlers);
  FamilyRegistration(handlers, Family::variables).add(Kind::SetVariable, [](StatementContext& context) {
    std::string name = context.argument(1);
    // Without the separator, find returns npos and the whole name is kept.
    name = name.substr(0, name.find("$KEZU$KEZU$"));
    context.write_result(name, context.variables().expand(context.argument(2)));
  });
  FamilyRegistration(handlers, Family::dialogs).add(Kind::DisplayDialog, [&answers](StatementContext& context) {
    auto& variables = context.variables();
    variables.set("SHOWN", variables.get("SHOWN") + context.argument(1) + ",");
    std::string answer = "NEXT";
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (context.in_wizard_loop())
      context.set_wizard_direction(answer == "NEXT" ? 1 : answer == "BACK" ? -1 : 0);
  });
  return handlers;
}

void run_with_test_session(script::CompiledScript& script, script::TVariableManager& variables, DispatcherHost& host,
                           const HandlerTable& handlers, const std::string& database_path) {
  TestSession session;
  run_dispatcher(script, variables, host, handlers, session.session, database_path);
}

std::vector<Statement> statements_of(const golden::File& file) {
  std::vector<Statement> statements;
  for (const golden::Statement& statement : file.statements)
    statements.push_back({statement.kind, statement.arguments, statement.flagged, statement.line});
  return statements;
}

}  // namespace zx::interpreter::testing
