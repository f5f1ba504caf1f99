/*
 * Evaluates a script condition from an operation code, a variable reference, a value and a
 * negation flag. Code "5" tests whether a variable exists, "6" compares version numbers and "0" to
 * "4" compare texts, with both sides treated as numbers whenever both parse as 32-bit integers.
 * Any other code gives false before negation, so a negated unknown code is true.
 */
#include "interpreter/condition.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "script/compiled_script.h"

namespace zx::interpreter {

namespace {

// Only ASCII a to z are folded; every other byte must match exactly.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return fold(x) == fold(y);
         });
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char x, char y) { return fold(x) == fold(y); }) != text.end();
}

// "$NAME$" -> "NAME"; anything else stays.
std::string_view bare_name(std::string_view text) {
  // "$A$" gives "A", while "$A$B$" stays as it is because an inner "$" remains.
  if (text.size() >= 2 && text.front() == '$' && text.back() == '$' &&
      text.substr(1, text.size() - 2).find('$') == std::string_view::npos)
    return text.substr(1, text.size() - 2);
  return text;
}

// When both sides are numbers the text tests are skipped: "10" against "9" with op "2" is true,
// and "123" with op "1" against "2" is false, since it becomes an equality test.
bool compare(std::string_view op, std::string_view left, std::string_view right) {
  const auto left_number = parse_int32(left);
  const auto right_number = parse_int32(right);
  if (left_number && right_number) {
    // Numbers know only two tests: "2" is greater, the other codes are equality.
    return op == "2" ? *left_number > *right_number : *left_number == *right_number;
  }
  if (op == "0") return left == right;
  if (op == "1") return left.find(right) != std::string_view::npos;
  if (op == "2") return left.compare(right) > 0;  // byte-wise, unsigned
  if (op == "3") return contains_ignoring_case(left, right);
  return equal_ignoring_case(left, right);  // "4"
}

}  // namespace

std::optional<std::int32_t> parse_int32(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::array<std::int64_t, 4> parse_version(std::string_view text) {
  std::array<std::int64_t, 4> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t dot = text.find('.');
    // Only the first three parts split at dots and must be integers ("1.x.3" throws). The rest is
    // read whole: "1.2" gives {1,2,0,0}, and "1.2.3.4.5" gives 0 as the fourth part because "4.5"
    // is no number.
    if (i < 3 && dot != std::string_view::npos) {
      const auto number = parse_int32(text.substr(0, dot));
      if (!number) throw script::ScriptError("'" + std::string(text.substr(0, dot)) + "' is not a valid integer value");
      parts[i] = *number;
      text.remove_prefix(dot + 1);
    } else {
      // The last part present: what is left, 0 when it is not a number.
      parts[i] = parse_int32(text).value_or(0);
      break;
    }
  }
  return parts;
}

bool evaluate_condition(const script::TVariableManager& store, const ConditionArguments& arguments) {
  const std::string_view op = arguments.op;
  bool result = false;
  if (op == "5") {
    result = store.exists(bare_name(arguments.variable));
  } else if (op == "6" || (op.size() == 1 && op[0] >= '0' && op[0] <= '4')) {
    const std::string left = store.value_of_reference(arguments.variable);
    const std::string right = store.expand(arguments.value);
    if (op == "6")
      result = parse_version(left) > parse_version(right);  // lexicographic, first part first
    else
      result = compare(op, left, right);
  }
  return script::truth(arguments.negate) ? !result : result;
}

}  // namespace zx::interpreter
