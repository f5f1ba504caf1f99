// Installer-applied recording. Many statements change nothing when they run:
// the package already holds their change as a row of the statement, and the
// statement only switches that row on and hands its run-time values to
// Windows Installer as properties. "Apply Changes" applies them all later.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/dispatcher.h"

namespace zx::commands {

using interpreter::StatementContext;

// A value as recorded: expanded, then in path form (expanded again, doubled
// backslashes made single, a network path's leading pair kept).
std::string path_form_of_expanded(const StatementContext& context, std::string_view argument);

// Records the statement: its change marker becomes "TRUE", its action
// property "A" + header is set to "TRUE", then its parameter properties
// "P" + header + "_n" (n from 1) get values in order, each added to the
// database property list and appended to the installer parameter list.
// A value that is nothing keeps its number unused. Raises the runtime error
// "Unable to obtain command headers. Please rebuild your project." when the
// compiled script has no header for the statement.
void record_change(const StatementContext& context, const std::vector<std::optional<std::string>>& values);

// The values of the kind's parameter properties (as the kind table lists
// their arguments), each the path form of the expanded argument; arguments
// the kind translates are translated first.
std::vector<std::optional<std::string>> table_parameter_values(const StatementContext& context);

// Records the statement with the values of table_parameter_values.
void record_from_table(StatementContext& context);

}  // namespace zx::commands
