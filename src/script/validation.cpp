/*
 * Checks a script's statement table before a run and returns the first failure found, with the
 * statement index and message, or an empty ValidationResult. validate runs five passes in a fixed
 * order: block balance, label collection, declaration of persistent variables, the per-statement
 * rules, and the wizard-loop check. The passes share one DeclaredNames, seeded with
 * kPredefinedNames, and one label set. Statement rules run in table order, so a variable used
 * before the statement that declares it fails unless it is predefined or persistent. The statement
 * pass also rebuilds table.change_markers, one entry per statement it visits.
 */
#include "script/validation.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "script/condition.h"
#include "script/predefined_names.h"
#include "script/text_lines.h"

namespace zx::script {

namespace {

// Separates the variable name of a "Set Variable" from its persist flag.
constexpr std::string_view kPersistMarker = "$KEZU$KEZU$";
// check_statements gives each statement it visits kChangeMarkerSkip; rules for statements that
// change the machine overwrite it with kChangeMarkerPending.
constexpr std::string_view kChangeMarkerSkip = "SKIP";
constexpr std::string_view kChangeMarkerPending = "FALSE";

using Failure = std::optional<std::string>;

// The names a script declares before use, compared without regard to
// letter case.
class DeclaredNames {
 public:
  // Names are stored upper-cased, so "targetdir" and "TARGETDIR" are one name; declaring a name
  // twice changes nothing.
  void declare(std::string_view name) { names_.insert(to_ascii_upper(name)); }
  bool defined(std::string_view name) const { return names_.contains(to_ascii_upper(name)); }

 private:
  std::unordered_set<std::string> names_;
};

// A text is true when it reads "TRUE" in any letter case or is "-1".
bool is_true(std::string_view text) { return equals_ignoring_ascii_case(text, "TRUE") || text == "-1"; }

// "$NAME$" with a non-empty NAME free of "$".
bool is_variable_reference(std::string_view text) {
  // size > 2 rejects "$" and "$$"; "$A$" passes, but "$A$B$" fails because its inner part holds a
  // "$".
  return text.size() > 2 && text.front() == '$' && text.back() == '$' &&
         text.substr(1, text.size() - 2).find('$') == std::string_view::npos;
}

// The variable an argument names, written either plainly or as a reference.
std::string_view named_variable(std::string_view argument) {
  // "$TARGETDIR$" gives "TARGETDIR"; a plain "TARGETDIR" is returned unchanged.
  return is_variable_reference(argument) ? argument.substr(1, argument.size() - 2) : argument;
}

std::string not_defined(std::string_view argument) { return "Variable not defined: " + std::string(argument); }

// One statement as seen by a validation rule.
struct Statement {
  // References only, valid for the one rule call; the table is non-const because mark_change
  // writes its change_markers.
  StatementTable& table;
  std::size_t index;
  DeclaredNames& names;
  const std::unordered_set<std::string>& labels;

  std::string argument(int k) const { return table.argument(index, k); }
  void declare(int k) const { names.declare(argument(k)); }
  // Unlike declare, an empty argument is not declared.
  void declare_if_set(int k) const {
    const std::string value = argument(k);
    if (!value.empty()) names.declare(value);
  }
  Failure require(int k) const {
    if (argument(k).empty()) return "Variable required";
    return std::nullopt;
  }
  Failure defined(int k) const {
    const std::string value = argument(k);
    if (!names.defined(value)) return not_defined(value);
    return std::nullopt;
  }
  // Relies on check_statements having pushed this statement's marker before calling the rule, so
  // index is in range.
  void mark_change() const { table.change_markers[index] = kChangeMarkerPending; }
};

using Rule = Failure (*)(const Statement&);

// The comma operator declares the argument and then yields nullopt; these rules declare argument N
// even when it is empty.
Failure declare_1(const Statement& s) { return s.declare(1), std::nullopt; }
Failure declare_2(const Statement& s) { return s.declare(2), std::nullopt; }
Failure declare_3(const Statement& s) { return s.declare(3), std::nullopt; }
Failure declare_4(const Statement& s) { return s.declare(4), std::nullopt; }
Failure declare_1_if_set(const Statement& s) { return s.declare_if_set(1), std::nullopt; }
Failure declare_2_if_set(const Statement& s) { return s.declare_if_set(2), std::nullopt; }
Failure declare_3_if_set(const Statement& s) { return s.declare_if_set(3), std::nullopt; }
Failure mark_change(const Statement& s) { return s.mark_change(), std::nullopt; }
Failure defined_1(const Statement& s) { return s.defined(1); }

// The emptiness check comes first, so an empty name is never declared.
Failure require_and_declare(const Statement& s, int k) {
  if (Failure failure = s.require(k)) return failure;
  s.declare(k);
  return std::nullopt;
}

Failure web_media_block(const Statement& s) {
  const std::string name = s.argument(1);
  // The URL check applies only when a name is given; an empty name passes every check here.
  if (!name.empty() && s.argument(2).empty()) return "Web Media Block must have at least one download URL";
  // The file name is the text after the last "\" or ":"; for "C:\dl\a?b" it is "a?b", which fails.
  // Because "/" is in the forbidden set, any "/" after the last separator fails too.
  const std::size_t separator = name.find_last_of("\\:");
  const std::string_view file_name =
      separator == std::string::npos ? std::string_view(name) : std::string_view(name).substr(separator + 1);
  if (file_name.find_first_of("/*?\"<>|") != std::string_view::npos) {
    return "Web Media Block name must be a legal file name";
  }
  return std::nullopt;
}

Failure delete_files(const Statement& s) {
  // is_true accepts "TRUE" in any case or "-1"; the statement fails only when neither argument 3
  // nor argument 4 is true.
  if (!is_true(s.argument(3)) && !is_true(s.argument(4))) return "At least one delete mode must be selected";
  s.mark_change();
  return std::nullopt;
}

Failure install_files(const Statement& s) {
  if (s.argument(3).empty()) {
    return "A target folder must be specified for files that are being installed.\r"
           "The value $TARGETDIR$ represents the destination folder chosen by the user.";
  }
  s.mark_change();
  return std::nullopt;
}

// Argument 2 receives the result and is declared; argument 1 is the expression text that
// expression_syntax_ok checks.
Failure evaluate_expression_rule(const Statement& s) {
  s.declare(2);
  if (!expression_syntax_ok(s.argument(1))) {
    return "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct "
           "syntax.";
  }
  return std::nullopt;
}

Failure set_variable(const Statement& s) {
  const std::string name = s.argument(1);
  // "MYVAR$KEZU$KEZU$TRUE" declares "MYVAR"; without the marker, find gives npos and substr keeps
  // the whole argument.
  s.names.declare(std::string_view(name).substr(0, name.find(kPersistMarker)));
  return std::nullopt;
}

Failure goto_label(const Statement& s) {
  const std::string label = s.argument(1);
  // The label set comes from collect_labels and includes commented-out labels, so a jump to one of
  // those passes.
  if (!s.labels.contains(to_ascii_upper(label))) return "LABEL undefined: " + label;
  return std::nullopt;
}

// Argument 1 must be defined, whether written plainly or as a reference; argument 3 is checked
// only when it is a "$NAME$" reference, so a literal compare value passes.
Failure if_condition(const Statement& s) {
  if (Failure failure = s.require(1)) return failure;
  // Argument 3 is checked first: its failure is the one reported when both
  // sides name unknown variables.
  const std::string value = s.argument(3);
  if (is_variable_reference(value) && !s.names.defined(named_variable(value))) return not_defined(value);
  const std::string variable = s.argument(1);
  if (!s.names.defined(named_variable(variable))) return not_defined(variable);
  return std::nullopt;
}

Failure display_dialog(const Statement& s) {
  if (s.argument(1).empty()) return "Dialog name not specified";
  // The variable in argument 2 is declared, while the one in argument 4 must already be defined.
  s.declare_if_set(2);
  const std::string variable = s.argument(4);
  if (!variable.empty() && !s.names.defined(named_variable(variable))) return not_defined(variable);
  return std::nullopt;
}

// Keys are matched exactly, letter case included; statement kinds missing from the map have no
// rule and always pass. Capture-free lambdas convert to the Rule function pointer, and the
// string_view keys point at literals, so they live as long as the map.
const std::unordered_map<std::string_view, Rule>& statement_rules() {
  static const std::unordered_map<std::string_view, Rule> rules = {
      {"Web Media Block", web_media_block},
      {"Get Folder Location", declare_1},
      {"Mathematics", declare_4},
      {"Is MSI Setup Installed", [](const Statement& s) { return require_and_declare(s, 2); }},
      {"Get INI File Settings", declare_1},
      {"Extract 7Zip Archive", declare_3},
      {"Run Light Mode Setup", declare_2},
      {"Read from Text File", [](const Statement& s) { return s.declare(2), s.declare(3), Failure(); }},
      {"Parse String", [](const Statement& s) { return s.declare(3), s.declare(4), Failure(); }},
      {"Check File Version", declare_1},
      {"Delete Files", delete_files},
      {"Copy/Move Local Files", mark_change},
      {"Create Folder", mark_change},
      {"Create Shortcut", mark_change},
      {"Advertised Shortcut", mark_change},
      {"Edit INI File", mark_change},
      {"Install Files", install_files},
      {"Install Assembly", mark_change},
      {"Set Environment", mark_change},
      {"Install Service", mark_change},
      {"Install ODBC Driver", mark_change},
      {"Create ODBC DSN", mark_change},
      {"Control Service", mark_change},
      {"Write Registry", mark_change},
      {"Create File Type", mark_change},
      {"Advertised File Type", mark_change},
      {"Convert Path", defined_1},
      {"Convert Case", defined_1},
      {"Extract Path", defined_1},
      {"Get System Settings", declare_1},
      {"Get OS or SP Level", declare_1},
      {"Evaluate Expression", evaluate_expression_rule},
      {"Read Registry", declare_1},
      {"Check Registry", declare_1},
      {"Does File/Folder Exist", declare_1},
      {"Run Program", [](const Statement& s) { return s.declare_if_set(4), Failure(); }},
      {"Run Program As", [](const Statement& s) { return s.declare_if_set(8), Failure(); }},
      {"Set Variable", set_variable},
      {"Localization Variable", declare_1},
      {"Get Temporary File", declare_1},
      {"Get IIS Site List", declare_1},
      {"Get IIS Property", declare_1},
      {"Get File Version", declare_2},
      {"Get Environment", declare_2},
      {"Get IIS Site Index", declare_2},
      {"GoTo Label", goto_label},
      {"Find All Files", [](const Statement& s) { return require_and_declare(s, 4); }},
      {"Check Disk Space", [](const Statement& s) { return require_and_declare(s, 1); }},
      {"Replace String", defined_1},
      {"If", if_condition},
      {"Else If", if_condition},
      {"MessageBox", [](const Statement& s) { return s.declare_if_set(5), Failure(); }},
      {"Check Service", declare_3_if_set},
      {"Register Library", declare_3_if_set},
      {"Check Process", declare_2_if_set},
      {"Apply Changes", declare_2_if_set},
      {"Apply Patch", declare_1_if_set},
      {"Display Dialog", display_dialog},
      {"Get Component State", declare_2_if_set},
      {"Get Component Space", declare_2_if_set},
      {"IIS Anonymous User", declare_1_if_set},
  };
  return rules;
}

ValidationResult failure_at(long long index, std::string message) {
  return ValidationResult{index, std::move(message)};
}

// A flagged statement counts as commented out and is skipped by the balance, statement and
// wizard-loop passes.
bool commented_out(const StatementTable& table, std::size_t i) { return table.flagged(i); }

// Blocks opened by "If" and "Wizard Loop" must be closed by as many "End"
// statements, and a "Label" may not stand inside one.
std::optional<ValidationResult> check_balance(const StatementTable& table) {
  // Counts run over the whole table and depth follows If and Wizard Loop against End, so a Label
  // fails whenever depth is not zero at that point.
  long long opened = 0;
  long long ended = 0;
  long long depth = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (commented_out(table, i)) continue;
    const std::string& kind = table.kinds[i];
    if (kind == "If" || kind == "Wizard Loop") {
      ++opened;
      ++depth;
    } else if (kind == "End") {
      ++ended;
      --depth;
    } else if (kind == "Label" && depth != 0) {
      return failure_at(static_cast<long long>(i), "LABEL statements cannot be nested inside loops/conditionals");
    }
  }
  // These failures carry kUnbalancedBlocksIndex rather than a statement index; "If, If, End" gives
  // opened 2, ended 1 and "Insufficient END statements".
  if (opened > ended) return failure_at(kUnbalancedBlocksIndex, "Insufficient END statements");
  if (opened < ended) return failure_at(kUnbalancedBlocksIndex, "Too many END statements");
  return std::nullopt;
}

// Every label, commented out or not, in upper case; a label may be defined
// once only.
std::optional<ValidationResult> collect_labels(const StatementTable& table,
                                               std::unordered_set<std::string>& labels) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table.kinds[i] != "Label") continue;
    const std::string label = table.argument(i, 1);
    // Labels compare in upper case, so "Start" and "START" collide and the failure points at the
    // second one.
    if (!labels.insert(to_ascii_upper(label)).second) {
      return failure_at(static_cast<long long>(i), "LABEL re-defined: " + label);
    }
  }
  return std::nullopt;
}

// Variables that persist for maintenance runs count as declared everywhere,
// even before the statement that sets them.
void declare_persistent_variables(const StatementTable& table, DeclaredNames& names) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Commented-out "Set Variable" statements count here as well.
    if (table.kinds[i] != "Set Variable") continue;
    const std::string argument = table.argument(i, 1);
    const std::size_t marker = argument.find(kPersistMarker);
    if (marker == std::string::npos) continue;
    // Only the exact text "TRUE" after the marker makes a variable persistent; unlike is_true,
    // "true" or "-1" do not.
    if (std::string_view(argument).substr(marker + kPersistMarker.size()) != "TRUE") continue;
    const std::string_view name = std::string_view(argument).substr(0, marker);
    if (!names.defined(name)) names.declare(name);
  }
}

std::optional<ValidationResult> check_statements(StatementTable& table, DeclaredNames& names,
                                                 const std::unordered_set<std::string>& labels) {
  const auto& rules = statement_rules();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The marker is pushed before the commented-out test, so change_markers stays aligned with the
    // table indices. After a failure the loop stops, and later statements get no marker.
    table.change_markers.emplace_back(kChangeMarkerSkip);
    if (commented_out(table, i)) continue;
    const auto rule = rules.find(table.kinds[i]);
    if (rule == rules.end()) continue;
    if (Failure failure = rule->second(Statement{table, i, names, labels})) {
      return failure_at(static_cast<long long>(i), std::move(*failure));
    }
  }
  return std::nullopt;
}

// Inside a "Wizard Loop" only dialogs (and statements that never run) may
// stand.
std::optional<ValidationResult> check_wizard_loops(const StatementTable& table) {
  // A flag rather than a depth: the first End after a Wizard Loop leaves it, whatever block that
  // End closes.
  bool inside = false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& kind = table.kinds[i];
    if (kind == "Wizard Loop") {
      inside = true;
    } else if (kind == "End" && inside) {
      inside = false;
    } else if (inside && kind != "Display Dialog" && kind != "Comment" && !commented_out(table, i) &&
               kind != "Ignore") {
      return failure_at(static_cast<long long>(i), "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP");
    }
  }
  return std::nullopt;
}

}  // namespace

// The table is non-const because change_markers is cleared here and rebuilt by check_statements.
ValidationResult validate(StatementTable& table) {
  table.change_markers.clear();
  DeclaredNames names;
  for (std::string_view name : kPredefinedNames) names.declare(name);
  std::unordered_set<std::string> labels;

  // Labels are collected before the statement pass so a GoTo may jump forward. Persistent
  // variables are declared before it so they count as declared at every statement. The wizard-loop
  // check runs only once every statement rule has passed.
  if (auto failure = check_balance(table)) return *failure;
  if (auto failure = collect_labels(table, labels)) return *failure;
  declare_persistent_variables(table, names);
  if (auto failure = check_statements(table, names, labels)) return *failure;
  if (auto failure = check_wizard_loops(table)) return *failure;
  return ValidationResult{};
}

}  // namespace zx::script
