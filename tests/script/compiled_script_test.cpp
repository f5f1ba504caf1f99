/*
 * Tests the loader that turns compiled script text into a CompiledScript, whose StatementTable
 * holds one column per per-statement field and whose ScriptSettings hold the rest, plus the
 * ArgumentStore and command_header look-ups built on them. Loader inputs come from ScriptText,
 * which writes the fields in a fixed order and ends each list with a "$" line. That lets each test
 * vary one field and check where it lands, how bad values fail, and what a truncated text leaves
 * behind. The ArgumentStore and command_header tests feed hand-built tables straight to the
 * look-ups.
 */
#include "script/compiled_script.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "script_text.h"

namespace zx::script {
namespace {

using testing::ScriptText;
using testing::test_identifier;

// Gives every paired field an odd length so the last entry comes out short: three password lines
// make two pairs, the second with an empty value, and five file record lines make one full triple
// and one missing its destination.
ScriptText populated_script() {
  ScriptText s;
  // Only the middle statement is flagged "C", and it has no arguments, so ScriptText writes no
  // argument block for it.
  s.statements = {{"Set Variable", {"A", "1"}, ""}, {"Comment", {}, "C"}, {"Display Dialog", {"Welcome"}, ""}};
  s.plugins = {"MyPlugin"};
  s.passwords = {"offline", "secret", "block1"};
  s.media_mode = "2";
  s.component_sizes = {"KEZU-PREDEF-COMPONENT", "0", "Docs", "12345"};
  s.file_records = {"block1", "1A\\readme.txt", "block1\\00FF\\1A\\", "block2", "2\\x.dll"};
  s.language_dialog = "TRUE";
  s.command_headers = {"00FF", "0", "0100", "2"};
  s.compiler_variables = {"LOCMODE", "NEWONLY", "LOCMODE", "VARSONLY"};
  s.code_page = "1251";
  return s;
}

// The first "$" can sit at offset 0 when the first list is empty, which the "\r\n$\r\n" search
// cannot see, so starts_with adds it separately.
TEST(CompiledScriptLoader, EmptyScriptHasTwelveTerminatorsAndLoads) {
  const std::string text = ScriptText{}.text();
  std::size_t terminators = 0;
  // Advancing by one rather than by the pattern length lets back-to-back "$" lines, which share a
  // line end, each be counted.
  for (std::size_t at = 0; (at = text.find("\r\n$\r\n", at)) != std::string::npos; ++at) ++terminators;
  EXPECT_EQ(terminators + (text.starts_with("$\r\n") ? 1 : 0), 12u);

  // Even with no statements, the title, code page and revision code come from the fixed lines
  // ScriptText always writes.
  const CompiledScript script = load_compiled_script(text);
  EXPECT_EQ(script.statements.size(), 0u);
  EXPECT_TRUE(script.statements.identifiers.empty());
  EXPECT_TRUE(script.statements.source_positions.empty());
  EXPECT_EQ(script.settings.product_title, "Demo Product");
  EXPECT_EQ(script.settings.code_page, 1252);
  EXPECT_EQ(script.settings.revision_code, "{99999999-8888-7777-6666-555555555555}");
}

TEST(CompiledScriptLoader, EveryFieldLandsInItsMember) {
  // Both line-end styles must give the same fields.
  for (const char* line_end : {"\r\n", "\n"}) {
    ScriptText source = populated_script();
    source.line_end = line_end;
    const CompiledScript script = load_compiled_script(source.text());
    const StatementTable& t = script.statements;
    const ScriptSettings& s = script.settings;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.kinds[2], "Display Dialog");
    EXPECT_EQ(t.identifiers[1], test_identifier(1));
    EXPECT_EQ(t.flags, (std::vector<std::string>{"", "C", ""}));
    EXPECT_TRUE(t.flagged(1));
    // An index past the three statements reads as unflagged rather than failing.
    EXPECT_FALSE(t.flagged(7));
    // Fed by the per-statement list of empty lines, which still yields one entry per statement.
    EXPECT_EQ(t.web_media_blocks, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(t.source_positions[2], "C:\\src\\setup.zxs*2");
    // Position 0 of a block is the statement's own identifier, so index 2 of statement 0's block
    // {id0, "A", "1"} is "1".
    EXPECT_EQ(t.argument(0, 2), "1");
    EXPECT_EQ(s.product_code, "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(s.original_product_title, "Demo Product");
    EXPECT_EQ(s.plugin_names, std::vector<std::string>{"MyPlugin"});
    EXPECT_EQ(s.publisher, "Publisher Ltd");
    EXPECT_EQ(s.contact, "support@example.org");
    EXPECT_EQ(s.help_link, "http://help.example.org");
    EXPECT_EQ(s.update_info_link, "http://update.example.org");
    EXPECT_EQ(s.comments, "Some comments");
    EXPECT_EQ(s.product_version, "1.2.3");
    ASSERT_EQ(s.block_passwords.size(), 2u);  // odd count: the last name gets an empty value
    EXPECT_EQ(s.block_passwords[0].value, "secret");
    EXPECT_EQ(s.block_passwords[1].name, "block1");
    EXPECT_EQ(s.block_passwords[1].value, "");
    EXPECT_EQ(s.media_mode, 2);
    // Four lines make two name/value pairs; the second is {"Docs", "12345"}.
    ASSERT_EQ(s.component_sizes.size(), 2u);
    EXPECT_EQ(s.component_sizes[1].value, "12345");
    // Records are read three lines at a time; the second record gets only "block2" and "2\\x.dll",
    // so its destination stays empty.
    ASSERT_EQ(s.file_records.size(), 2u);
    EXPECT_EQ(s.file_records[0].archive_path, "1A\\readme.txt");
    EXPECT_EQ(s.file_records[0].destination, "block1\\00FF\\1A\\");
    EXPECT_EQ(s.file_records[1].archive_path, "2\\x.dll");
    EXPECT_EQ(s.file_records[1].destination, "");
    EXPECT_TRUE(s.language_dialog);
    // Comes from the fixed "English" line that follows the language-dialog line.
    EXPECT_EQ(s.default_language, "English");
    EXPECT_EQ(s.command_headers.size(), 2u);
    EXPECT_EQ(s.compiler_variables.size(), 2u);
    EXPECT_EQ(s.code_page, 1251);
  }
}

// Only the exact spelling "TRUE" sets the flag; other casing, a trailing space or "-1" all read as
// false.
TEST(CompiledScriptLoader, LanguageDialogFlagOnlyForExactTrue) {
  for (const char* flag : {"true", "True", "TRUE ", "-1", ""}) {
    ScriptText source;
    source.language_dialog = flag;
    EXPECT_FALSE(load_compiled_script(source.text()).settings.language_dialog) << flag;
  }
}

// Whole argument lines spelled "$DOLLAR$", "$Dollar$" or "$wild_dollar$" become "$". Text around
// the word, a trailing space, or the same word in a non-argument field such as plugins stays as
// written.
TEST(CompiledScriptLoader, DollarPlaceholdersOnlyInArgumentsAndOnlyWholeLines) {
  ScriptText source;
  source.statements = {{"Set Variable", {"$DOLLAR$", "$wild_dollar$", "$Dollar$", "a$DOLLAR$", "$DOLLAR$ ", "$"}, ""}};
  source.plugins = {"$DOLLAR$"};
  // A "$" argument line would end the list early, so drop the last one here.
  source.statements[0].arguments.pop_back();
  const CompiledScript script = load_compiled_script(source.text());
  const auto& arguments = script.statements.arguments.lists().at(0);
  EXPECT_EQ(arguments, (std::vector<std::string>{test_identifier(0), "$", "$", "$", "a$DOLLAR$", "$DOLLAR$ "}));
  EXPECT_EQ(script.settings.plugin_names, std::vector<std::string>{"$DOLLAR$"});
}

// Only "\r\n" or a lone "\n" ends a line, so a bare "\r" stays inside the title.
TEST(CompiledScriptLoader, LoneCarriageReturnStaysInTheLine) {
  ScriptText source;
  source.title = "a\rb";
  EXPECT_EQ(load_compiled_script(source.text()).settings.product_title, "a\rb");
}

// The integer reader skips leading blanks and line ends, takes an optional sign and digits, and
// ignores what follows.
TEST(CompiledScriptLoader, IntegerFields) {
  struct Case {
    const char* line;
    std::int64_t value;
  };
  const Case good[] = {{"2", 2}, {"  3 trailing words", 3}, {"\t-1", -1}, {"+7", 7},
                       {"\r\n\r\n 4", 4},  // line ends before the number are skipped
                       {"9223372036854775807", INT64_MAX}};
  for (const Case& c : good) {
    ScriptText source = populated_script();
    source.media_mode = c.line;
    const CompiledScript script = load_compiled_script(source.text());
    EXPECT_EQ(script.settings.media_mode, c.value) << c.line;
    // The field after it still starts on the right line.
    EXPECT_EQ(script.settings.component_sizes.at(1).name, "Docs") << c.line;
  }
  // Each bad value must throw for both integer fields. The failures are no digits, a bare sign, a
  // leading letter, a "$" terminator line, and INT64_MAX plus one.
  for (const char* bad : {"abc", "-", "+", "x2", "9223372036854775808", "$"}) {
    ScriptText source;
    source.media_mode = bad;
    EXPECT_THROW(load_compiled_script(source.text()), ScriptError) << bad;
    source = ScriptText{};
    source.code_page = bad;
    EXPECT_THROW(load_compiled_script(source.text()), ScriptError) << bad;
  }
}

// No prefix of the text may throw. A cut leaves the fields already read intact and every later
// field at its empty or zero default.
TEST(CompiledScriptLoader, TruncatedDataKeepsWhatWasReadAndLeavesTheRestEmpty) {
  const std::string text = populated_script().text();
  for (std::size_t length = 0; length <= text.size(); ++length) {
    EXPECT_NO_THROW(load_compiled_script(std::string_view(text).substr(0, length))) << length;
  }
  // Cut inside field 3: fields 1 and 2 complete, the arguments partial.
  const std::size_t first_argument = text.find("\r\nA\r\n") + 2;
  const CompiledScript script = load_compiled_script(std::string_view(text).substr(0, first_argument + 3));
  EXPECT_EQ(script.statements.kinds.size(), 3u);
  EXPECT_EQ(script.statements.identifiers.size(), 3u);
  EXPECT_EQ(script.statements.arguments.lists().at(0),
            (std::vector<std::string>{test_identifier(0), "A"}));
  EXPECT_TRUE(script.statements.flags.empty());
  EXPECT_EQ(script.settings.product_title, "");
  EXPECT_EQ(script.settings.media_mode, 0);
  EXPECT_EQ(script.settings.code_page, 0);
  EXPECT_TRUE(script.statements.source_positions.empty());
}

// Lists are flat line sequences, and an identifier's position n is counted from its line across
// later block headers. In list 0, {A} is at 0, so n=3 is "{b}".
TEST(ArgumentStore, LookupRules) {
  ArgumentStore store;
  // {B} appears twice in the first list: the last occurrence counts.
  store.add_list({"{A}", "a1", "a2", "{b}", "old", "{B}", "b1", "{C}", "c1"});
  store.add_list({"{C}", "second list", "{D}", "d1"});
  EXPECT_EQ(store.argument("{A}", 0), "{A}");
  EXPECT_EQ(store.argument("{a}", 1), "a1");           // case-insensitive
  EXPECT_EQ(store.argument("{A}", 3), "{b}");          // runs into the next block
  EXPECT_EQ(store.argument("{B}", 1), "b1");           // last match within a list
  EXPECT_EQ(store.argument("{C}", 1), "c1");           // first list that holds it
  EXPECT_EQ(store.argument("{D}", 1), "d1");           // later lists are searched too
  EXPECT_EQ(store.argument("{X}", 1), "");             // no block
  EXPECT_EQ(store.argument("", 1), "");                // no identifier
  EXPECT_THROW(store.argument("{C}", 2), ScriptError);  // past the end of its list
  EXPECT_THROW(store.argument("{D}", 2), ScriptError);
  EXPECT_THROW(store.argument("{A}", -1), ScriptError);
  // After clear() no list remains, so every look-up misses and yields "".
  store.clear();
  EXPECT_EQ(store.argument("{A}", 0), "");
}

// The argument field here is {id0, A, 1, id2, hi}. Statement 1 has no block and reads "",
// statement 0's index 3 reaches id2's header line, and statement 99 has no identifier.
TEST(ArgumentStore, StatementWithoutBlockReadsEmptyArguments) {
  ScriptText source;
  source.statements = {{"Set Variable", {"A", "1"}, ""}, {"Comment", {}, ""}, {"MessageBox", {"hi"}, ""}};
  const CompiledScript script = load_compiled_script(source.text());
  EXPECT_EQ(script.statements.argument(1, 1), "");
  EXPECT_EQ(script.statements.argument(0, 3), test_identifier(2));
  EXPECT_EQ(script.statements.argument(2, 1), "hi");
  EXPECT_THROW(script.statements.argument(2, 2), ScriptError);
  EXPECT_EQ(script.statements.argument(99, 1), "");
}

// Pairs are {header, index string}. A look-up takes the last pair whose index string matches, and
// an empty header counts as none.
TEST(CommandHeader, LastPairForTheIndexWins) {
  ScriptSettings settings;
  // The header "3" of statement 1 must not be taken for statement 3's index.
  settings.command_headers = {{"00A1", "3"}, {"3", "1"}, {"00B2", "3"}, {"", "5"}};
  EXPECT_EQ(command_header(settings, 3, true), "00B2");
  EXPECT_EQ(command_header(settings, 1, true), "3");
  // With required false a miss yields ""; with required true it throws, as for index 0 (no pair)
  // and index 5 (empty header).
  EXPECT_EQ(command_header(settings, 0, false), "");
  EXPECT_THROW(command_header(settings, 0, true), ScriptError);
  EXPECT_THROW(command_header(settings, 5, true), ScriptError);
  std::string message;
  try {
    command_header(settings, 4, true);
  } catch (const ScriptError& error) {
    message = error.what();
  }
  EXPECT_EQ(message, "Unable to obtain command headers. Please rebuild your project.");

  // All at once, as each look-up alone answers; "07" is no index.
  settings.command_headers.push_back({"00C3", "07"});
  settings.command_headers.push_back({"00C4", "+2"});
  const std::vector<std::string> all = command_headers_by_index(settings, 8);
  // Checks only that the bulk and single look-ups agree for all eight indexes, including the
  // appended "07" and "+2" pairs.
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], command_header(settings, i, false)) << i;
}

}  // namespace
}  // namespace zx::script
