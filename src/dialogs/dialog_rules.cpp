/*
 * Parses and applies the rule lines of a page. parse_rule cuts a line at fixed separators into a
 * condition on one control property and an assignment to another. evaluate_rules walks the lines
 * in order and resolves each value either as a literal or as the current text of
 * Component.Property. When the condition holds it writes the target property and records that
 * control's index. Because every line reads the form afresh, a later rule sees what earlier rules
 * in the same pass wrote.
 */
#include "dialogs/dialog_rules.h"

namespace zx::dialogs {

namespace {

// The separator includes the closing parenthesis and exactly two spaces on each side of THEN, so a
// line spaced any other way fails to parse and is skipped.
constexpr std::string_view kThen = ")  THEN  ";
constexpr std::string_view kAssign = " := ";

// The text up to separator, and the rest after it; false when absent.
bool take_until(std::string_view& rest, std::string_view separator, std::string& part) {
  // The first occurrence is the one taken, so a part cannot itself contain its separator.
  const std::size_t at = rest.find(separator);
  if (at == std::string_view::npos) return false;
  part = std::string(rest.substr(0, at));
  rest.remove_prefix(at + separator.size());
  return true;
}

// A literal, or the current text of Component.Property when the value holds
// a "." (empty when that control or property does not exist).
std::string resolve(DialogForm& form, const std::string& value) {
  // Only the first dot splits the value: the text before it names the control, and everything
  // after it is handed to get as the property name.
  const std::size_t dot = value.find('.');
  if (dot == std::string::npos) return value;
  Control* control = form.find(std::string_view(value).substr(0, dot));
  return control ? control->get(std::string_view(value).substr(dot + 1)) : std::string();
}

}  // namespace

bool parse_rule(std::string_view line, Rule& rule) {
  // The first four characters are skipped unread, so a shorter line cannot be a rule.
  if (line.size() < 4) return false;
  std::string_view rest = line.substr(4);
  Rule parsed;
  // The operator is chosen once, by looking for " <> " anywhere after the prefix; the property is
  // then cut at that operator.
  parsed.not_equal = rest.find(" <> ") != std::string_view::npos;
  // Example: "xxxxEdit1.Text = abc)  THEN  Button1.Enabled := True;" gives Edit1, Text, abc,
  // Button1, Enabled and True. Text after the ";" is ignored.
  if (!take_until(rest, ".", parsed.component)) return false;
  if (!take_until(rest, parsed.not_equal ? " <> " : " = ", parsed.property)) return false;
  if (!take_until(rest, kThen, parsed.value)) return false;
  if (!take_until(rest, ".", parsed.target_component)) return false;
  if (!take_until(rest, kAssign, parsed.target_property)) return false;
  if (!take_until(rest, ";", parsed.target_value)) return false;
  // The caller's rule is assigned only after all six parts were found.
  rule = std::move(parsed);
  return true;
}

std::vector<int> evaluate_rules(DialogForm& form) {
  std::vector<int> changed;
  for (const std::string& line : form.rules) {
    Rule rule;
    if (!parse_rule(line, rule)) continue;
    const std::string expected = resolve(form, rule.value);
    const std::string current = resolve(form, rule.component + "." + rule.property);
    // Equality is compared with not_equal, so the rule is skipped when they agree: equal texts
    // under "<>" give true == true, and different texts under "=" give false == false.
    if ((current == expected) == rule.not_equal) continue;
    Control* target = form.find(rule.target_component);
    if (!target) continue;
    // The target value is resolved as well, so a rule can copy another control's property.
    target->set(rule.target_property, resolve(form, rule.target_value));
    // The offset from the start of form.controls is the index returned. A control written by
    // several rules appears once for each write.
    changed.push_back(static_cast<int>(target - form.controls.data()));
  }
  return changed;
}

}  // namespace zx::dialogs
