// The variables text: every variable of the store as one text of
// comma-separated items, name 1, value 1, name 2, value 2, ... It is how
// plug-ins see the store and how they hand it back.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/variables.h"

namespace zx::interpreter {

// One item as written: enclosed in double quotes (inner ones doubled) when it
// holds a character with a code from 0 to 32, a double quote or a comma;
// otherwise as it is (the empty item too).
void append_variables_item(std::string& out, std::string_view item);

// The items joined with ",".
std::string write_variables_text(const std::vector<std::string>& items);

// The whole store, in the order the variables were created.
std::string variables_text(const script::TVariableManager& store);

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Reads a variables text back into (name, value) pairs. Blanks and control
// characters around items are skipped; a quoted item runs to its closing
// quote (a doubled quote stands for one); a "," at the very end adds an empty
// item. Throws script::ScriptError for a quote that is never closed and for
// an odd number of items: such a text is not a set of variables, and taking
// part of it would lose the rest.
NamedValues read_variables_text(std::string_view text);

// Replaces the store by the pairs, in order; the write carries no origin, so
// command-line protection does not apply. Parse first (read_variables_text)
// so that a bad text never leaves a half-replaced store.
void replace_store(script::TVariableManager& store, const NamedValues& variables);

}  // namespace zx::interpreter
