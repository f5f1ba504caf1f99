// The rules file of a page (dialog file name + ".ovuf"): one rule a line,
//   xxxxComp1.Prop1 = Value1)  THEN  Comp2.Prop2 := Value2;
// (or " <> " as the operator; the first four characters are not read).
// After every control event the rules run in file order: when Comp1.Prop1
// equals Value1 (or differs, with " <> "), Comp2.Prop2 becomes Value2. A
// value with a "." names another control's property.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_form.h"

namespace zx::dialogs {

struct Rule {
  std::string component;
  std::string property;
  bool not_equal = false;
  std::string value;
  std::string target_component;
  std::string target_property;
  std::string target_value;
};

// Parses one rule line; false (and nothing half-filled used) when a
// separator is missing.
bool parse_rule(std::string_view line, Rule& rule);

// Applies every rule line of the form in order. Returns the controls whose
// properties were written (indices into form.controls), so that the window
// layer can redraw them.
std::vector<int> evaluate_rules(DialogForm& form);

}  // namespace zx::dialogs
