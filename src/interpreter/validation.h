// Static checks of a statement table before a run.
#pragma once

#include <string>

#include "script/compiled_script.h"

namespace zx::interpreter {

using script::StatementTable;

inline constexpr long long kValidationOk = -1;
// Failing index reported for unbalanced blocks.
inline constexpr long long kUnbalancedBlocksIndex = 2147483644;

struct ValidationResult {
  long long failing_index = kValidationOk;
  std::string message = "Script compiled successfully";
  bool ok() const { return failing_index == kValidationOk; }
};

// Runs the six validation passes; fills table.change_markers ("SKIP"/"FALSE").
// The names declared along the way are kept in a set of its own: the run clears
// the variable store after validation anyway. An argument lookup past the end
// of the argument store raises ScriptError, as it would during the run.
ValidationResult validate(StatementTable& table);

}  // namespace zx::interpreter
