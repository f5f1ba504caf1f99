/*
 * Table-driven tests of validate. Each Case is turned into a statement table by ScriptText, loaded
 * through load_compiled_script, validated on its own, and checked for the failing index and the
 * message. Index -1 with kOk is a pass, kBlocks is the index reported for unbalanced blocks, and
 * any other index names the statement that failed. The groups cover block balance and labels,
 * variable declarations and requirements, conditions, per-kind argument checks, and the change
 * markers validate writes. The last test covers statements that read past the stored arguments.
 */
#include "interpreter/validation.h"

#include <gtest/gtest.h>

#include "script_text.h"

namespace zx::interpreter {

using script::ScriptError;
using script::StatementTable;
using script::load_compiled_script;
namespace {

using script::testing::ScriptText;
using script::testing::TestStatement;

// A flag of "C" marks the statement as commented, which the cases below use to show what commented
// statements still count for.
TestStatement S(std::string kind, std::vector<std::string> arguments = {}, std::string flag = "") {
  return {std::move(kind), std::move(arguments), std::move(flag)};
}

// A trailing "Comment" with a block of empty lines lets the statements read
// more arguments than they carry, as the authoring tool's full blocks do.
StatementTable table_of(std::vector<TestStatement> statements, bool pad = true) {
  ScriptText text;
  text.statements = std::move(statements);
  // The padding Comment is a real statement: in ChangeMarkers five statements produce six markers,
  // the last one for this Comment.
  if (pad) text.statements.push_back({"Comment", std::vector<std::string>(10), ""});
  return load_compiled_script(text.text()).statements;
}

// what labels a failing case; index and message are compared exactly.
struct Case {
  const char* what;
  std::vector<TestStatement> statements;
  long long index;
  std::string message;
};

constexpr const char* kOk = "Script compiled successfully";
// Stands for the index validate reports for unbalanced blocks.
constexpr long long kBlocks = kUnbalancedBlocksIndex;
const char* const kWizard = "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP";

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Each case gets its own table, so no case sees another's declarations or markers.
    StatementTable table = table_of(c.statements);
    const ValidationResult result = validate(table);
    EXPECT_EQ(result.failing_index, c.index) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
  }
}

// Balance is checked before duplicate labels, since a stray End wins over a re-defined label. A
// Label inside an unclosed Wizard Loop reports the nesting at index 1 instead. Commented End
// statements are not counted, and a commented Label escapes the nesting check. A commented Label
// is still collected as a duplicate and as a GoTo target. Label names compare without regard to
// case, and the message quotes the later spelling.
TEST(Validation, BlocksAndLabels) {
  run_cases({
      {"empty script", {}, -1, kOk},
      {"balanced", {S("If", {"TITLE", "=", "x"}), S("Else"), S("End")}, -1, kOk},
      {"If without End", {S("If", {"TITLE", "=", "x"})}, kBlocks, "Insufficient END statements"},
      {"stray End", {S("End")}, kBlocks, "Too many END statements"},
      {"commented End does not count", {S("If", {"TITLE"}), S("End", {}, "C")}, kBlocks, "Insufficient END statements"},
      {"Label inside If", {S("If", {"TITLE"}), S("Label", {"A"}), S("End")}, 1,
       "LABEL statements cannot be nested inside loops/conditionals"},
      {"nesting beats the count",
       {S("Wizard Loop"), S("Label", {"A"})}, 1, "LABEL statements cannot be nested inside loops/conditionals"},
      {"commented Label inside If", {S("If", {"TITLE"}), S("Label", {"A"}, "C"), S("End")}, -1, kOk},
      {"balance comes before labels", {S("Label", {"A"}), S("Label", {"a"}), S("End")}, kBlocks,
       "Too many END statements"},
      {"Label re-defined, any case", {S("Label", {"Start"}), S("Label", {"START"})}, 1, "LABEL re-defined: START"},
      {"commented Label is still collected", {S("Label", {"A"}, "C"), S("Label", {"A"})}, 1, "LABEL re-defined: A"},
      {"GoTo a commented Label", {S("GoTo Label", {"a"}), S("Label", {"A"}, "C")}, -1, kOk},
      {"GoTo undefined", {S("GoTo Label", {"Nowhere"})}, 0, "LABEL undefined: Nowhere"},
  });
}

// A Set Variable name ending in $KEZU$KEZU$TRUE declares it for the whole script, even when
// commented, so a use at index 0 passes. The FALSE form declares only from its own position, so
// the earlier use fails at 0. Lookups ignore case: KEEP is matched by keep. Empty names are
// declared by Get Folder Location but not by Run Program. Kinds validate does not know pass
// untouched.
TEST(Validation, Declarations) {
  run_cases({
      {"persistent Set Variable declares early",
       {S("Replace String", {"KEEP", "a", "b"}), S("Set Variable", {"KEEP$KEZU$KEZU$TRUE", "1"})}, -1, kOk},
      {"non-persistent Set Variable declares late",
       {S("Replace String", {"KEEP", "a", "b"}), S("Set Variable", {"KEEP$KEZU$KEZU$FALSE", "1"})}, 0,
       "Variable not defined: KEEP"},
      {"commented persistent Set Variable still declares",
       {S("Set Variable", {"KEEP$KEZU$KEZU$TRUE"}, "C"), S("Convert Path", {"keep"})}, -1, kOk},
      {"commented statement declares nothing in pass 5",
       {S("Set Variable", {"X"}, "C"), S("Convert Case", {"X"})}, 1, "Variable not defined: X"},
      {"declared before use", {S("Set Variable", {"X$KEZU$KEZU$FALSE"}), S("Extract Path", {"x"})}, -1, kOk},
      {"predefined names", {S("Replace String", {"targetdir"}), S("Convert Path", {"SUPPORTDIR"})}, -1, kOk},
      {"declare k", {S("Parse String", {"s", "d", "P1", "P2"}), S("Replace String", {"P2"})}, -1, kOk},
      {"declare 8 of Run Program As", {S("Run Program As", {"", "", "", "", "", "", "", "RC"}),
                                       S("Replace String", {"RC"})}, -1, kOk},
      {"declare if set leaves empty names undeclared",
       {S("Run Program", {"a", "b", "c", ""}), S("Replace String", {""})}, 1, "Variable not defined: "},
      {"plain declare takes an empty name", {S("Get Folder Location", {""}), S("Replace String", {""})}, -1, kOk},
      {"require", {S("Find All Files", {"a", "b", "c", ""})}, 0, "Variable required"},
      {"require then declare", {S("Check Disk Space", {"FREE"}), S("Convert Path", {"FREE"})}, -1, kOk},
      {"Is MSI Setup Installed requires 2", {S("Is MSI Setup Installed", {"{code}", ""})}, 0, "Variable required"},
      {"unknown kinds and plug-ins pass", {S("My Plugin", {"anything"})}, -1, kOk},
  });
}

// If's argument 1 must name a known variable, while argument 3 is checked only when written as a
// $...$ reference. When both are unknown, the argument 3 message is the one reported. Display
// Dialog declares its argument 2 before checking argument 4, so "choice" resolves against CHOICE.
TEST(Validation, Conditions) {
  run_cases({
      {"If on a predefined name", {S("If", {"TITLE", "=", "x"}), S("End")}, -1, kOk},
      {"If on a reference", {S("If", {"$TITLE$", "=", "$VERSION$"}), S("End")}, -1, kOk},
      {"If requires argument 1", {S("If", {"", "=", "x"}), S("End")}, 0, "Variable required"},
      {"If on an unknown name", {S("If", {"NOPE", "=", "x"}), S("End")}, 0, "Variable not defined: NOPE"},
      {"plain argument 3 is a value", {S("If", {"TITLE", "=", "NOPE"}), S("End")}, -1, kOk},
      {"argument 3 reference unknown", {S("If", {"TITLE", "=", "$NOPE$"}), S("End")}, 0,
       "Variable not defined: $NOPE$"},
      {"argument 3 wins", {S("If", {"$ONE$", "=", "$TWO$"}), S("End")}, 0, "Variable not defined: $TWO$"},
      {"Else If too", {S("If", {"TITLE"}), S("Else If", {"X"}), S("End")}, 1, "Variable not defined: X"},
      {"Evaluate Expression ok", {S("Evaluate Expression", {"$TITLE$ = \"1\"", "RESULT"}), S("Convert Case", {"RESULT"})},
       -1, kOk},
      {"Evaluate Expression syntax", {S("Evaluate Expression", {"$TITLE$ = 1", "RESULT"})}, 0,
       "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax."},
      {"Display Dialog name", {S("Display Dialog", {""})}, 0, "Dialog name not specified"},
      {"Display Dialog argument 4", {S("Display Dialog", {"Welcome", "", "", "$NOPE$"})}, 0,
       "Variable not defined: $NOPE$"},
      {"Display Dialog declares 2 first", {S("Display Dialog", {"Welcome", "CHOICE", "", "choice"})}, -1, kOk},
  });
}

TEST(Validation, CommandRows) {
  // The two sentences are joined by a lone carriage return.
  const std::string install_message =
      "A target folder must be specified for files that are being installed.\r"
      "The value $TARGETDIR$ represents the destination folder chosen by the user.";
  // The Web Media Block name is checked only after its last '/', '\' or ':', so "a/b\c:block" is
  // judged by "block". A missing URL is reported even when the name is also illegal, and an
  // all-empty block passes. For Delete Files, "true" in argument 3 or "-1" in argument 4 counts as
  // a mode. Inside a Wizard Loop only Display Dialog, Comment, Ignore and commented statements
  // pass, so the Set Variable at index 2 fails, while one after End is fine.
  run_cases({
      {"Web Media Block ok", {S("Web Media Block", {"C:\\x\\block1", "http://a"})}, -1, kOk},
      {"Web Media Block illegal name", {S("Web Media Block", {"blo*ck", "http://a"})}, 0,
       "Web Media Block name must be a legal file name"},
      {"only the part after the last separator counts", {S("Web Media Block", {"a/b\\c:block", "http://a"})}, -1, kOk},
      {"Web Media Block without URL", {S("Web Media Block", {"block", ""})}, 0,
       "Web Media Block must have at least one download URL"},
      {"URL message wins", {S("Web Media Block", {"bl|ock", ""})}, 0,
       "Web Media Block must have at least one download URL"},
      {"empty Web Media Block", {S("Web Media Block", {"", ""})}, -1, kOk},
      {"Delete Files no mode", {S("Delete Files", {"a", "b", "FALSE", "no"})}, 0,
       "At least one delete mode must be selected"},
      {"Delete Files -1", {S("Delete Files", {"a", "b", "FALSE", "-1"})}, -1, kOk},
      {"Delete Files true", {S("Delete Files", {"a", "b", "true", ""})}, -1, kOk},
      {"Install Files target", {S("Install Files", {"a", "b", ""})}, 0, install_message},
      {"Set Variable in Wizard Loop", {S("Wizard Loop"), S("Display Dialog", {"A", "", "", ""}), S("Set Variable", {"X"}), S("End")},
       2, kWizard},
      {"Comment, Ignore and commented statements in Wizard Loop",
       {S("Wizard Loop"), S("Comment"), S("Ignore"), S("Set Variable", {"X"}, "C"), S("Display Dialog", {"A", "", "", ""}), S("End"),
        S("Set Variable", {"Y"})},
       -1, kOk},
  });
}

TEST(Validation, ChangeMarkers) {
  StatementTable table = table_of({S("Set Variable", {"X"}), S("Install Files", {"a", "b", "$TARGETDIR$"}),
                                   S("Write Registry", {}, "C"), S("Create Folder", {"x"}), S("Comment")});
  EXPECT_TRUE(validate(table).ok());
  // Markers per statement: Set Variable SKIP, Install Files FALSE, commented Write Registry SKIP,
  // Create Folder FALSE, Comment SKIP, padding Comment SKIP.
  EXPECT_EQ(table.change_markers, (std::vector<std::string>{"SKIP", "FALSE", "SKIP", "FALSE", "SKIP", "SKIP"}));
  // A second run starts from a clean list.
  EXPECT_TRUE(validate(table).ok());
  // Six markers again, not twelve, so validate clears the list before refilling it.
  EXPECT_EQ(table.change_markers.size(), 6u);
}

TEST(Validation, ArgumentsPastTheEndOfTheStoreRaise) {
  // The last block carries fewer lines than Install Files reads.
  StatementTable table = table_of({S("Install Files", {"a"})}, false);
  EXPECT_THROW(validate(table), ScriptError);
}

}  // namespace
}  // namespace zx::interpreter
