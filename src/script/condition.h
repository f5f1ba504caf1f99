// The expression evaluator of "Evaluate Expression": comparisons of quoted
// texts joined by "and"/"or" with parentheses, applied left to right.
#pragma once

#include <string>
#include <string_view>

namespace zx::script {

// "TRUE", "FALSE", "ERROR" (malformed, input left unread) or "" (malformed,
// read to its end).
std::string evaluate_expression(std::string_view text);

// Every "$" becomes a double quote, then evaluate; true unless "ERROR".
bool expression_syntax_ok(std::string_view text);

}  // namespace zx::script
