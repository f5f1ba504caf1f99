#include "script/condition.h"

#include <gtest/gtest.h>

namespace zx::script {
namespace {

TEST(EvaluateExpression, Table) {
  struct Case {
    std::string text;
    const char* result;
  };
  const Case cases[] = {
      {R"("a" = "a")", "TRUE"},
      {R"("a" = "A")", "FALSE"},
      {R"("10" < "9")", "TRUE"},
      {R"("a"="a")", "TRUE"},
      {R"("a" <> "b")", "TRUE"},
      {R"("ab" > "a")", "TRUE"},  // a prefix is smaller
      {R"("a" >= "a")", "TRUE"},
      {R"("a" <= "b")", "TRUE"},
      {R"("b" <= "a")", "FALSE"},
      {"\"\xE9\" > \"z\"", "TRUE"},  // unsigned bytes
      {R"("a" = "a" or "b" = "c" and "d" = "d")", "TRUE"},
      {R"("a" = "b" and "c" = "c" or "d" = "d")", "TRUE"},
      {R"("a" = "a" or "b" = "b" and "c" = "d")", "FALSE"},  // no precedence
      {R"("a" = "a" AND "b" = "b")", ""},
      {R"("a" = "a" Or "b" = "b")", ""},
      {"", ""},
      {R"(("a" = "a"))", "TRUE"},
      {R"(("a" = "a")))", "ERROR"},
      {R"(( ( "a" = "b" ) or ("c" = "c") ))", "TRUE"},
      {"x", "ERROR"},
      {R"("a" = "a" extra)", ""},
      {R"("a" == "a")", ""},
      {R"("a""b" = "a""b")", "TRUE"},
      {R"("a""b" = "a"b")", "ERROR"},
      {"\"a\"\t=\t\"a\"", ""},  // tabs are part of the operator word
      {R"("a" = "a)", "ERROR"},   // unclosed quote consumes nothing
      {R"("a" = "a" and)", ""},
      {R"("a" =)", ""},  // the operator word swallows the closing parenthesis
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate_expression(c.text), c.result) << c.text;
}

TEST(EvaluateExpression, SyntaxTest) {
  EXPECT_TRUE(expression_syntax_ok(R"($TITLE$ = "1")"));
  EXPECT_FALSE(expression_syntax_ok("$TITLE$ = 1"));
  EXPECT_TRUE(expression_syntax_ok(""));
  EXPECT_TRUE(expression_syntax_ok(R"($A$ = "x" AND $B$ = "y")"));  // empty result still passes
}

TEST(EvaluateExpression, NestingDepthIsCapped) {
  const auto nested = [](int depth) {
    return std::string(depth, '(') + R"("a" = "a")" + std::string(depth, ')');
  };
  EXPECT_EQ(evaluate_expression(nested(900)), "TRUE");
  // Deeper than the cap: malformed, with the rest left unread.
  EXPECT_EQ(evaluate_expression(nested(5000)), "ERROR");
  EXPECT_EQ(evaluate_expression(std::string(1'000'000, '(')), "ERROR");
}

}  // namespace
}  // namespace zx::script
