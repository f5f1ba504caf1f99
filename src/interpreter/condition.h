// The condition of "If" and "Else If": a variable compared with a value by an
// operator code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "script/variables.h"

namespace zx::interpreter {

// The four arguments of the statement, after localization.
struct ConditionArguments {
  std::string_view variable;  // NAME or $NAME$
  std::string_view op;        // "0" to "6"
  std::string_view value;     // expanded before the comparison
  std::string_view negate;    // truth value
};

// Evaluates the condition against the store. Operator codes:
//   "0" equal, "1" contains, "2" greater, "3" contains ignoring case,
//   "4" equal ignoring case (both sides integers: "2" is >, the rest are =),
//   "5" the variable exists, "6" greater version; anything else is false.
// The result is inverted when negate is true. A version part before a "."
// that is not an integer raises script::ScriptError.
bool evaluate_condition(const script::TVariableManager& store, const ConditionArguments& arguments);

// A signed 32-bit decimal integer, the whole text and nothing else.
std::optional<std::int32_t> parse_int32(std::string_view text);

// "a.b.c.d" as four numbers; see evaluate_condition for the failure.
std::array<std::int64_t, 4> parse_version(std::string_view text);

}  // namespace zx::interpreter
