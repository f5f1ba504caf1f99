/*
 * Checks a statement table before a run, in passes that each walk the statements in table order:
 * block balance, label collection, early declaration of persistent variables, the per-kind rule of
 * every active statement, and the contents of wizard loops. Each statement's kind text is looked
 * up once into a Kinds vector that all passes share; a text with no known kind becomes empty. A
 * DeclaredNames set, seeded with the predefined names, grows as statements declare variables, so a
 * name counts as defined only after an earlier declaring statement or a persistent "Set Variable".
 * The first failure ends validation and is returned with its statement index.
 */
#include "interpreter/validation.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interpreter/statement_kinds.h"
#include "script/condition.h"
#include "script/predefined_names.h"
#include "script/text_lines.h"

namespace zx::interpreter {

using script::equals_ignoring_ascii_case;
using script::expression_syntax_ok;
using script::kPredefinedNames;
using script::to_ascii_upper;

namespace {

// Separates the variable name of a "Set Variable" from its persist flag.
constexpr std::string_view kPersistMarker = "$KEZU$KEZU$";
// Default change marker, appended for each statement the rule pass reaches.
constexpr std::string_view kChangeMarkerSkip = "SKIP";
// Written over the default for a statement of a recorded kind whose rule passed.
constexpr std::string_view kChangeMarkerPending = "FALSE";

using Failure = std::optional<std::string>;

// The names a script declares before use, compared without regard to
// letter case.
class DeclaredNames {
 public:
  // Names are stored upper-cased, so "TargetDir" and "TARGETDIR" are one name.
  void declare(std::string_view name) { names_.insert(to_ascii_upper(name)); }
  bool defined(std::string_view name) const { return names_.contains(to_ascii_upper(name)); }

 private:
  std::unordered_set<std::string> names_;
};

// A text is true when it reads "TRUE" in any letter case or is "-1".
bool is_true(std::string_view text) { return equals_ignoring_ascii_case(text, "TRUE") || text == "-1"; }

// "$NAME$" with a non-empty NAME free of "$".
bool is_variable_reference(std::string_view text) {
  // The size test rejects "$$"; "$A$" passes, "$A$B$" fails the inner search.
  return text.size() > 2 && text.front() == '$' && text.back() == '$' &&
         text.substr(1, text.size() - 2).find('$') == std::string_view::npos;
}

// The variable an argument names, written either plainly or as a reference.
std::string_view named_variable(std::string_view argument) {
  // "$PATH$" gives "PATH"; "PATH" is returned as it is.
  return is_variable_reference(argument) ? argument.substr(1, argument.size() - 2) : argument;
}

std::string not_defined(std::string_view argument) { return "Variable not defined: " + std::string(argument); }

// One statement as seen by a validation rule.
struct Statement {
  // Holds references only; a Statement is built and used within one step of check_statements.
  StatementTable& table;
  std::size_t index;
  DeclaredNames& names;
  const std::unordered_set<std::string>& labels;

  std::string argument(int k) const { return table.argument(index, k); }
  void declare(int k) const { names.declare(argument(k)); }
  // An empty argument declares nothing.
  void declare_if_set(int k) const {
    const std::string value = argument(k);
    if (!value.empty()) names.declare(value);
  }
  Failure require(int k) const {
    // Only emptiness is checked; the text is not otherwise examined.
    if (argument(k).empty()) return "Variable required";
    return std::nullopt;
  }
  // The argument is looked up as written, without removing surrounding "$" signs.
  Failure defined(int k) const {
    const std::string value = argument(k);
    if (!names.defined(value)) return not_defined(value);
    return std::nullopt;
  }
  void mark_change() const { table.change_markers[index] = kChangeMarkerPending; }
};

Failure require_and_declare(const Statement& s, int k) {
  // Requiring first means an empty name is reported and never declared.
  if (Failure failure = s.require(k)) return failure;
  s.declare(k);
  return std::nullopt;
}

Failure web_media_block(const Statement& s) {
  const std::string name = s.argument(1);
  // A name without a download URL in argument 2 fails; an empty name skips this test.
  if (!name.empty() && s.argument(2).empty()) return "Web Media Block must have at least one download URL";
  // The file name is the text after the last backslash or colon, so "C:\media\clip.avi" is checked
  // as "clip.avi" and a "/" anywhere in it fails.
  const std::size_t separator = name.find_last_of("\\:");
  const std::string_view file_name =
      separator == std::string::npos ? std::string_view(name) : std::string_view(name).substr(separator + 1);
  if (file_name.find_first_of("/*?\"<>|") != std::string_view::npos) {
    return "Web Media Block name must be a legal file name";
  }
  return std::nullopt;
}

Failure delete_files(const Statement& s) {
  // Passes when either argument 3 or argument 4 reads true, "TRUE" in any case or "-1".
  if (!is_true(s.argument(3)) && !is_true(s.argument(4))) return "At least one delete mode must be selected";
  return std::nullopt;
}

Failure install_files(const Statement& s) {
  if (s.argument(3).empty()) {
    return "A target folder must be specified for files that are being installed.\r"
           "The value $TARGETDIR$ represents the destination folder chosen by the user.";
  }
  return std::nullopt;
}

Failure evaluate_expression_rule(const Statement& s) {
  // The result variable in argument 2 is declared before the expression is checked.
  s.declare(2);
  if (!expression_syntax_ok(s.argument(1))) {
    return "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct "
           "syntax.";
  }
  return std::nullopt;
}

Failure set_variable(const Statement& s) {
  const std::string name = s.argument(1);
  // find gives npos when the marker is absent, and substr then keeps the whole text.
  s.names.declare(std::string_view(name).substr(0, name.find(kPersistMarker)));
  return std::nullopt;
}

Failure goto_label(const Statement& s) {
  const std::string label = s.argument(1);
  // Labels were upper-cased by collect_labels, which also took labels of commented-out statements.
  if (!s.labels.contains(to_ascii_upper(label))) return "LABEL undefined: " + label;
  return std::nullopt;
}

Failure if_condition(const Statement& s) {
  if (Failure failure = s.require(1)) return failure;
  // Argument 3 is checked first: its failure is the one reported when both
  // sides name unknown variables.
  const std::string value = s.argument(3);
  // A literal value passes; only a "$NAME$" value must name a declared variable.
  if (is_variable_reference(value) && !s.names.defined(named_variable(value))) return not_defined(value);
  const std::string variable = s.argument(1);
  if (!s.names.defined(named_variable(variable))) return not_defined(variable);
  return std::nullopt;
}

Failure display_dialog(const Statement& s) {
  if (s.argument(1).empty()) return "Dialog name not specified";
  s.declare_if_set(2);
  const std::string variable = s.argument(4);
  if (!variable.empty() && !s.names.defined(named_variable(variable))) return not_defined(variable);
  return std::nullopt;
}

// The kind's validation rule, as the kind table gives it. Recorded kinds are
// marked as pending changes for the installer.
Failure check_statement(const KindInfo& info, const Statement& s) {
  const ValidationRule& rule = info.validation;
  Failure failure;
  // rule.first and rule.second are argument positions; a second of 0 means there is none.
  switch (rule.check) {
    case Check::none:
      break;
    case Check::declare:
      s.declare(rule.first);
      if (rule.second != 0) s.declare(rule.second);
      break;
    case Check::declare_if_set:
      s.declare_if_set(rule.first);
      break;
    case Check::require_declare:
      failure = require_and_declare(s, rule.first);
      break;
    case Check::defined:
      failure = s.defined(rule.first);
      break;
    case Check::web_media_block:
      failure = web_media_block(s);
      break;
    case Check::delete_files:
      failure = delete_files(s);
      break;
    case Check::install_files:
      failure = install_files(s);
      break;
    case Check::evaluate_expression:
      failure = evaluate_expression_rule(s);
      break;
    case Check::set_variable:
      failure = set_variable(s);
      break;
    case Check::goto_label:
      failure = goto_label(s);
      break;
    case Check::if_condition:
      failure = if_condition(s);
      break;
    case Check::display_dialog:
      failure = display_dialog(s);
      break;
  }
  // Only a passing statement is marked, and a failure ends validation, so later statements get no
  // marker at all.
  if (!failure && info.change == Change::recorded) s.mark_change();
  return failure;
}

ValidationResult failure_at(long long index, std::string message) {
  return ValidationResult{index, std::move(message)};
}

// A flagged statement is commented out and is skipped by the balance and rule passes.
bool commented_out(const StatementTable& table, std::size_t i) { return table.flagged(i); }

// Blocks opened by "If" and "Wizard Loop" must be closed by as many "End"
// statements, and a "Label" may not stand inside one.
using Kinds = std::vector<std::optional<Kind>>;

// Only active statements count. depth follows nesting, so "If, Label, End" fails at the Label's
// index 1, and a Label after a surplus End also fails because depth is then negative. A Label
// failure is returned before the totals are compared.
std::optional<ValidationResult> check_balance(const StatementTable& table, const Kinds& kinds) {
  long long opened = 0;
  long long ended = 0;
  long long depth = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (commented_out(table, i)) continue;
    const std::optional<Kind> kind = kinds[i];
    if (kind == Kind::If || kind == Kind::WizardLoop) {
      ++opened;
      ++depth;
    } else if (kind == Kind::End) {
      ++ended;
      --depth;
    } else if (kind == Kind::Label && depth != 0) {
      return failure_at(static_cast<long long>(i), "LABEL statements cannot be nested inside loops/conditionals");
    }
  }
  // Unbalanced blocks report the fixed kUnbalancedBlocksIndex instead of a statement index.
  if (opened > ended) return failure_at(kUnbalancedBlocksIndex, "Insufficient END statements");
  if (opened < ended) return failure_at(kUnbalancedBlocksIndex, "Too many END statements");
  return std::nullopt;
}

// Every label, commented out or not, in upper case; a label may be defined
// once only.
std::optional<ValidationResult> collect_labels(const StatementTable& table, const Kinds& kinds,
                                               std::unordered_set<std::string>& labels) {
  // Commented-out labels count too; "Start" then "START" fails at the second one.
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (kinds[i] != Kind::Label) continue;
    const std::string label = table.argument(i, 1);
    if (!labels.insert(to_ascii_upper(label)).second) {
      return failure_at(static_cast<long long>(i), "LABEL re-defined: " + label);
    }
  }
  return std::nullopt;
}

// Variables that persist for maintenance runs count as declared everywhere,
// even before the statement that sets them.
void declare_persistent_variables(const StatementTable& table, const Kinds& kinds, DeclaredNames& names) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (kinds[i] != Kind::SetVariable) continue;
    const std::string argument = table.argument(i, 1);
    const std::size_t marker = argument.find(kPersistMarker);
    if (marker == std::string::npos) continue;
    // Only the exact text "TRUE" after the marker makes a variable persistent, unlike is_true,
    // which also takes other letter cases and "-1".
    if (std::string_view(argument).substr(marker + kPersistMarker.size()) != "TRUE") continue;
    const std::string_view name = std::string_view(argument).substr(0, marker);
    if (!names.defined(name)) names.declare(name);
  }
}

std::optional<ValidationResult> check_statements(StatementTable& table, const Kinds& kinds, DeclaredNames& names,
                                                 const std::unordered_set<std::string>& labels) {
  // The marker is appended before any skip, so change_markers[i] always belongs to statement i.
  for (std::size_t i = 0; i < table.size(); ++i) {
    table.change_markers.emplace_back(kChangeMarkerSkip);
    if (commented_out(table, i)) continue;
    // A statement whose kind is unknown gets no rule check.
    if (!kinds[i]) continue;
    if (Failure failure = check_statement(kind_info(*kinds[i]), Statement{table, i, names, labels})) {
      return failure_at(static_cast<long long>(i), std::move(*failure));
    }
  }
  return std::nullopt;
}

// Inside a "Wizard Loop" only dialogs (and statements that never run) may
// stand.
std::optional<ValidationResult> check_wizard_loops(const StatementTable& table, const Kinds& kinds) {
  // inside is a single flag, not a count: the first End after a Wizard Loop closes it. Wizard Loop
  // and End lines are recognized whether or not they are commented out.
  bool inside = false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::optional<Kind> kind = kinds[i];
    if (kind == Kind::WizardLoop) {
      inside = true;
    } else if (kind == Kind::End && inside) {
      inside = false;
    } else if (inside && kind != Kind::DisplayDialog && kind != Kind::Comment && !commented_out(table, i) &&
               kind != Kind::Ignore) {
      return failure_at(static_cast<long long>(i), "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP");
    }
  }
  return std::nullopt;
}

}  // namespace

ValidationResult validate(StatementTable& table) {
  // Cleared so that the markers rebuilt by check_statements line up with the table indexes.
  table.change_markers.clear();
  DeclaredNames names;
  // Predefined names count as declared before any statement.
  for (std::string_view name : kPredefinedNames) names.declare(name);
  std::unordered_set<std::string> labels;

  Kinds kinds;
  kinds.reserve(table.size());
  // find_kind yields an empty optional for text that names no kind.
  for (const std::string& kind : table.kinds) kinds.push_back(find_kind(kind));

  // Balance is checked before any other pass, then labels are collected for goto_label, and
  // persistent variables are declared before the rule pass so that statements above their "Set
  // Variable" see them.
  if (auto failure = check_balance(table, kinds)) return *failure;
  if (auto failure = collect_labels(table, kinds, labels)) return *failure;
  declare_persistent_variables(table, kinds, names);
  if (auto failure = check_statements(table, kinds, names, labels)) return *failure;
  if (auto failure = check_wizard_loops(table, kinds)) return *failure;
  // A default result carries kValidationOk and the success message.
  return ValidationResult{};
}

}  // namespace zx::interpreter
