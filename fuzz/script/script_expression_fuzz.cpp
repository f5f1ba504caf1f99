// The expression evaluator on arbitrary text: one of its four answers, and
// no stack exhaustion however deep the parentheses go.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/condition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string result = zx::script::evaluate_expression(text);
  if (result != "TRUE" && result != "FALSE" && result != "ERROR" && !result.empty()) __builtin_trap();
  (void)zx::script::expression_syntax_ok(text);
  return 0;
}
