/*
 * Turns a statement into recorded Windows Installer properties instead of running it.
 * record_change takes a list of optional values and writes the statement's action property plus
 * one numbered parameter property for each value present. table_parameter_values builds that list
 * from the kind table's parameter arguments, and record_from_table joins the two.
 */
#include "commands/recording.h"

#include <optional>

#include "interpreter/installer_state.h"
#include "script/compiled_script.h"

namespace zx::commands {

namespace {

constexpr std::string_view kChangeMarkerDone = "TRUE";

}  // namespace

std::string path_form_of_expanded(const StatementContext& context, std::string_view argument) {
  const script::TVariableManager& variables = context.variables();
  // Two expansions: the argument's variables first, then expand_path on the result.
  return variables.expand_path(variables.expand(argument));
}

void record_change(const StatementContext& context, const std::vector<std::optional<std::string>>& values) {
  const std::string header = script::command_header(context.script().settings, context.index(), true);
  // The change marker is set before any property is added.
  context.mark_change_recorded();
  interpreter::InstallerState& state = context.installer_state();
  state.add_property("A" + header, "TRUE");
  for (std::size_t n = 0; n < values.size(); ++n) {
    // Numbers follow the value's position, not the count of values present: values {a, nothing, b}
    // give P<header>_1 and P<header>_3 only.
    if (values[n]) state.add_property("P" + header + "_" + std::to_string(n + 1), *values[n]);
  }
}

std::vector<std::optional<std::string>> table_parameter_values(const StatementContext& context) {
  std::vector<std::optional<std::string>> values;
  const interpreter::KindInfo* info = context.kind_info();
  // A statement without kind information gives no values, so record_from_table then records the
  // action property alone.
  if (!info) return values;
  const script::TVariableManager& variables = context.variables();
  for (std::size_t n = 0; n < info->parameters.size(); ++n) {
    const int argument = info->parameters[n];
    // A translated argument is translated and expanded first; its path form
    // expands it once more.
    const std::string text =
        info->localizable.rank(argument) > 0 ? context.shown_text(argument) : variables.expand(context.argument(argument));
    values.emplace_back(variables.expand_path(text));
  }
  return values;
}

void record_from_table(StatementContext& context) { record_change(context, table_parameter_values(context)); }

}  // namespace zx::commands
