/*
 * Tests the compiled-script writer against a hand-built script: the exact CRLF text and field
 * order, a round trip through the loader, refusal of values the line format cannot carry, and the
 * output for an empty script. Each test starts from small_script, which gives every settings field
 * and a two-statement table distinct values, so a field written in the wrong place shows up in the
 * expected text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "script/compiled_script.h"
#include "script/compiled_script_writer.h"

namespace zx::script {
namespace {

// Two statements, so each per-statement column holds two entries; the columns must match in
// length, which the refusal test breaks on purpose.
CompiledScript small_script() {
  CompiledScript script;
  StatementTable& table = script.statements;
  table.kinds = {"Set Variable", "End"};
  table.identifiers = {"{A}", "{B}"};
  table.flags = {"", "C"};
  table.web_media_blocks = {"Web1\\", ""};
  table.source_positions = {"setup.zxs*3", "setup.zxs*4"};
  // The one argument list holds a lone "$" and an empty argument, the two cases the writer must
  // escape or keep apart from a terminator.
  table.arguments.add_list({"{A}", "NAME", "$", ""});
  ScriptSettings& s = script.settings;
  s.product_code = "{P}";
  s.product_title = "Title";
  s.plugin_names = {"Plug"};
  s.publisher = "Pub";
  s.contact = "Con";
  s.help_link = "Help";
  s.update_info_link = "Upd";
  s.comments = "Com";
  s.product_version = "1.2";
  s.block_passwords = {{"offline", "pw"}};
  s.media_mode = 2;
  s.component_sizes = {{"KEZU-PREDEF-COMPONENT", "0"}};
  s.revision_code = "{R}";
  s.file_records = {{"Web1", "1A\\f.txt", "Web1\\4F2A\\1A\\"}};
  s.language_dialog = true;
  s.default_language = "English";
  s.command_headers = {{"4F2A", "0"}};
  s.compiler_variables = {{"SINGLEINSTANCE", "TRUE"}};
  s.code_page = 1251;
  return script;
}

TEST(CompiledScriptWriter, WritesAllFieldsInOrder) {
  // Lists end with a lone "$" line, while single values take one line each; the lone "$" argument
  // is written as $DOLLAR$, and the trailing empty argument as an empty line just before its
  // terminator.
  const std::string expected =
      "Set Variable\r\nEnd\r\n$\r\n"                    // 1
      "{A}\r\n{B}\r\n$\r\n"                             // 2
      "{A}\r\nNAME\r\n$DOLLAR$\r\n\r\n$\r\n"            // 3
      "\r\nC\r\n$\r\n"                                  // 4
      "{P}\r\nTitle\r\nPlug\r\n$\r\n"                   // 5-7
      "Pub\r\nCon\r\nHelp\r\nUpd\r\nCom\r\n1.2\r\n"     // 8-13
      "offline\r\npw\r\n$\r\n"                          // 14
      "Web1\\\r\n\r\n$\r\n"                             // 15
      "2\r\n"                                           // 16
      "KEZU-PREDEF-COMPONENT\r\n0\r\n$\r\n"             // 17
      "{R}\r\n"                                         // 18
      "Web1\r\n1A\\f.txt\r\nWeb1\\4F2A\\1A\\\r\n$\r\n"  // 19
      "TRUE\r\nEnglish\r\n"                             // 20, 21
      "4F2A\r\n0\r\n$\r\n"                              // 22
      "SINGLEINSTANCE\r\nTRUE\r\n$\r\n"                 // 23
      "1251\r\n"                                        // 24
      "setup.zxs*3\r\nsetup.zxs*4\r\n$\r\n"             // 25
      "\r\n";
  EXPECT_EQ(write_compiled_script(small_script()), expected);
}

TEST(CompiledScriptWriter, LoaderReadsBackWhatWasWritten) {
  const CompiledScript original = small_script();
  const CompiledScript loaded = load_compiled_script(write_compiled_script(original));
  EXPECT_EQ(loaded.statements.kinds, original.statements.kinds);
  EXPECT_EQ(loaded.statements.flags, original.statements.flags);
  EXPECT_EQ(loaded.statements.arguments.lists(), original.statements.arguments.lists());
  // The escaped $DOLLAR$ comes back as a lone "$", so the loader undoes the writer's escaping.
  EXPECT_EQ(loaded.statements.argument(0, 2), "$");
  EXPECT_EQ(loaded.settings.code_page, 1251);
  EXPECT_TRUE(loaded.settings.language_dialog);
  ASSERT_EQ(loaded.settings.file_records.size(), 1u);
  EXPECT_EQ(loaded.settings.file_records[0].destination, "Web1\\4F2A\\1A\\");
  // Exactly the twelve list terminators, whatever the content.
  const std::string text = write_compiled_script(original);
  std::size_t terminators = 0;
  // Advancing by 3 rather than by the pattern's 5 characters lets adjacent terminators share a
  // CRLF, so "\r\n$\r\n$\r\n" counts as two.
  for (std::size_t at = 0; (at = text.find("\r\n$\r\n", at)) != std::string::npos; at += 3) ++terminators;
  EXPECT_EQ(terminators, 12u);
}

// Each case changes one field of an otherwise writable script; a lone "$" outside the argument
// store, a CR or LF in any value, and columns of unequal length must all throw WriteError.
TEST(CompiledScriptWriter, RefusesWhatTheFormatCannotCarry) {
  const std::vector<std::pair<const char*, std::function<void(CompiledScript&)>>> cases = {
      {"lone $ as plug-in name", [](CompiledScript& s) { s.settings.plugin_names.push_back("$"); }},
      {"lone $ as statement kind", [](CompiledScript& s) { s.statements.kinds[1] = "$"; }},
      {"lone $ as component name", [](CompiledScript& s) { s.settings.component_sizes.push_back({"$", "1"}); }},
      {"lone $ as compiler variable value", [](CompiledScript& s) { s.settings.compiler_variables[0].value = "$"; }},
      {"lone $ as file record", [](CompiledScript& s) { s.settings.file_records[0].archive_path = "$"; }},
      {"lone $ as title", [](CompiledScript& s) { s.settings.product_title = "$"; }},
      {"line feed in title", [](CompiledScript& s) { s.settings.product_title = "a\nb"; }},
      {"carriage return in version", [](CompiledScript& s) { s.settings.product_version = "1\r2"; }},
      {"line feed in argument", [](CompiledScript& s) { s.statements.arguments.add_list({"x\ny"}); }},
      {"line feed in source position", [](CompiledScript& s) { s.statements.source_positions[0] = "a\n*1"; }},
      {"missing flag", [](CompiledScript& s) { s.statements.flags.pop_back(); }},
      {"extra identifier", [](CompiledScript& s) { s.statements.identifiers.push_back("{C}"); }},
      {"missing source position", [](CompiledScript& s) { s.statements.source_positions.clear(); }},
      {"missing web media block", [](CompiledScript& s) { s.statements.web_media_blocks.pop_back(); }},
  };
  for (const auto& [name, change] : cases) {
    CompiledScript script = small_script();
    change(script);
    // The case name is streamed into the failure message, so the failing case can be told apart.
    EXPECT_THROW(write_compiled_script(script), WriteError) << name;
  }
}

TEST(CompiledScriptWriter, EmptyScriptHasLoneTerminators) {
  CompiledScript script;
  const std::string text = write_compiled_script(script);
  // With no statements, the first four lists are each just a terminator, and the settings begin
  // with an empty product-code line, which gives 4 × 3 + 2 = 14 characters.
  EXPECT_EQ(text.substr(0, 14), "$\r\n$\r\n$\r\n$\r\n\r\n");
  const CompiledScript loaded = load_compiled_script(text);
  EXPECT_EQ(loaded.statements.size(), 0u);
  // A code page of 0 shows that neither the writer nor the loader supplies a default code page.
  EXPECT_EQ(loaded.settings.code_page, 0);
}

}  // namespace
}  // namespace zx::script
