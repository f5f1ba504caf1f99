#include "script/condition.h"

#include <algorithm>

namespace zx::script {

namespace {

// Every "(" costs one level of recursion. Hand-written expressions nest a
// few levels; the cap keeps a hostile text from exhausting the stack (the
// evaluator also runs on threads with small stacks). Deeper input counts as
// malformed.
constexpr int kMaxNestingDepth = 1000;

constexpr int kFailed = -1;

// Recursive descent over the text, consuming it from the left. Results are
// 1 (true), 0 (false) or kFailed.
class Parser {
 public:
  explicit Parser(std::string_view text) : rest_(text) {}

  std::string_view rest() const { return rest_; }

  int expression() {
    int result = factor();
    if (result == kFailed) return kFailed;
    while (!rest_.empty()) {
      skip_blanks();
      if (rest_.empty() || rest_.front() == ')') return result;
      const std::string_view word = take_word();
      const int right = factor();
      if (right == kFailed) return kFailed;
      if (word == "and") {
        result = (result == 1 && right == 1) ? 1 : 0;
      } else if (word == "or") {
        result = (result == 1 || right == 1) ? 1 : 0;
      } else {
        return kFailed;
      }
    }
    return result;
  }

 private:
  int factor() {
    skip_blanks();
    if (rest_.empty()) return kFailed;
    if (rest_.front() == '(') {
      if (depth_ >= kMaxNestingDepth) return kFailed;
      rest_.remove_prefix(1);
      ++depth_;
      const int result = expression();
      --depth_;
      skip_blanks();
      if (rest_.empty() || rest_.front() != ')') return kFailed;
      rest_.remove_prefix(1);
      return result;
    }
    if (rest_.front() == '"') return comparison();
    return kFailed;
  }

  int comparison() {
    skip_blanks();
    if (rest_.empty() || rest_.front() != '"') return kFailed;
    const std::string left = quoted();
    skip_blanks();
    const std::string_view op = take_word();
    skip_blanks();
    if (rest_.empty() || rest_.front() != '"') return kFailed;
    const std::string right = quoted();
    skip_blanks();
    // Byte-wise on unsigned 8-bit values; a prefix is smaller.
    const int order = compare_bytes(left, right);
    if (op == "=") return order == 0;
    if (op == "<>") return order != 0;
    if (op == "<=") return order <= 0;
    if (op == "<") return order < 0;
    if (op == ">=") return order >= 0;
    if (op == ">") return order > 0;
    return kFailed;
  }

  // rest_ starts with a double quote. Two double quotes stand for one. An
  // unclosed text yields the rest and consumes nothing, so the caller fails
  // at its next step.
  std::string quoted() {
    std::string value;
    for (std::size_t i = 1; i < rest_.size(); ++i) {
      if (rest_[i] != '"') {
        value += rest_[i];
      } else if (i + 1 < rest_.size() && rest_[i + 1] == '"') {
        value += '"';
        ++i;
      } else {
        rest_.remove_prefix(i + 1);
        return value;
      }
    }
    return value;
  }

  // Characters up to the next double quote or blank, or to the end.
  std::string_view take_word() {
    const std::size_t end = std::min(rest_.find_first_of("\" "), rest_.size());
    const std::string_view word = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return word;
  }

  // Only the blank counts as white space.
  void skip_blanks() {
    const std::size_t start = std::min(rest_.find_first_not_of(' '), rest_.size());
    rest_.remove_prefix(start);
  }

  static int compare_bytes(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }

  std::string_view rest_;
  int depth_ = 0;
};

}  // namespace

std::string evaluate_expression(std::string_view text) {
  std::string wrapped;
  wrapped.reserve(text.size() + 2);
  wrapped.append(1, '(').append(text).append(1, ')');
  Parser parser(wrapped);
  const int result = parser.expression();
  if (!parser.rest().empty()) return "ERROR";
  if (result == 1) return "TRUE";
  if (result == 0) return "FALSE";
  return {};
}

bool expression_syntax_ok(std::string_view text) {
  std::string quoted(text);
  std::replace(quoted.begin(), quoted.end(), '$', '"');
  return evaluate_expression(quoted) != "ERROR";
}

}  // namespace zx::script
