/*
 * Tests for the zxbuild compiler. Each test turns script source into compiled bytes through
 * compile_text (parse_source, then compile, then write_compiled_script), then loads, dumps or
 * validates those bytes and checks the result. with_header adds the required product-code, version
 * and script lines, so a case only has to give its statements, and compile_error turns a
 * SourceError into its message. The last test runs the built program through std::system in a
 * temporary folder and reads its error output from a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "compiler.h"
#include "dumper.h"
#include "script/compiled_script.h"
#include "script/compiled_script_writer.h"
#include "interpreter/validation.h"
#include "test_support.h"

namespace zx::zxbuild {
namespace {

using testing::read_file;
using testing::test_data;
using testing::TempFolder;
using testing::write_file;

// The fixed product code used by with_header. It seeds the generated identifiers, so every
// with_header source gets the same ones.
constexpr const char* kProductCode = "{6F1C0E52-8D3A-4B7E-9C21-5A0F3B6D7E10}";

// The file name only labels source positions and error messages. Passing validate as false skips
// the validation pass, and the Refusals test shows that this removes only the validation refusals.
std::string compile_text(const std::string& source, const std::string& file = "t.zxs", bool validate = true) {
  CompileOptions options;
  options.validate = validate;
  return script::write_compiled_script(compile(parse_source(source, file), options).script);
}

std::string with_header(const std::string& statements) {
  return std::string("product-code ") + kProductCode + "\nversion 1.0\nscript\n" + statements;
}

// The message of the SourceError a source raises ("" when it compiles).
std::string compile_error(const std::string& source, bool validate = true) {
  // Only SourceError is caught. Any other exception propagates and fails the test.
  try {
    compile_text(source, "t.zxs", validate);
  } catch (const SourceError& error) {
    return error.what();
  }
  return "";
}

// The two paths differ in folder and in separator style, yet the bytes must match, so the folder
// part of the file name never reaches the output.
TEST(Compile, SameSourceGivesSameBytes) {
  const std::string source = read_file(test_data("roundtrip.zxs"));
  const std::string once = compile_text(source, "/one/place/roundtrip.zxs");
  EXPECT_EQ(once, compile_text(source, "other\\place\\roundtrip.zxs"));
  // The product code seeds every generated identifier.
  std::string other_product = source;
  // "{3C9E5D21" is nine characters, so this changes only the last digit of the first group.
  other_product.replace(other_product.find("{3C9E5D21"), 9, "{3C9E5D22");
  EXPECT_NE(once, compile_text(other_product, "roundtrip.zxs"));
}

TEST(Compile, StatementTableAndSettings) {
  const std::string source = read_file(test_data("roundtrip.zxs"));
  const script::CompiledScript loaded = script::load_compiled_script(compile_text(source, "roundtrip.zxs"));
  const script::StatementTable& table = loaded.statements;

  // A set drops duplicates, so equal sizes mean every identifier in the table is unique.
  std::set<std::string> identifiers(table.identifiers.begin(), table.identifiers.end());
  EXPECT_EQ(identifiers.size(), table.size());
  // 38 is 32 hex digits plus four hyphens and two braces.
  EXPECT_EQ(table.identifiers[0], generated_identifier("{3C9E5D21-7A44-4F0B-8E6D-2B1A9C0F4E77}", 0));
  EXPECT_EQ(table.identifiers[0].size(), 38u);
  EXPECT_EQ(table.identifiers[0][15], '5');  // name-based GUID, version 5
  // An identifier given explicitly in the source is kept as written.
  EXPECT_NE(identifiers.count("{11111111-2222-4333-8444-555555555555}"), 0u);

  EXPECT_EQ(table.source_positions[0], "roundtrip.zxs*25");  // 0-based line of "Comment | ..."
  // These cover an empty argument, a lone "$" and spaces at both ends, which are all kept
  // unchanged.
  EXPECT_EQ(table.argument(1, 2), "");
  EXPECT_EQ(table.argument(2, 2), "$");
  EXPECT_EQ(table.argument(3, 2), "  leading and trailing  ");
  EXPECT_EQ(table.argument(6, 2), "first line$NEWLINE$  second line, indented$NEWLINE$$NEWLINE$fourth after an empty line");
  EXPECT_EQ(table.source_positions[7], "roundtrip.zxs*35");  // after the four-line statement

  // Command headers: the change-making statements that can run, and no
  // others; four hex digits, never all digits, unique.
  std::set<std::string> headers;
  // This counter shadows the with_header helper for the rest of this test.
  std::size_t with_header = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // An empty header means the statement gets none.
    const std::string header = script::command_header(loaded.settings, i, false);
    const bool change = (table.kinds[i] == "Write Registry" || table.kinds[i] == "Install Files");
    EXPECT_EQ(!header.empty(), change) << table.kinds[i];
    if (header.empty()) continue;
    ++with_header;
    headers.insert(header);
    EXPECT_EQ(header.size(), 4u);
    EXPECT_EQ(header.find_first_not_of("0123456789ABCDEF"), std::string::npos) << header;
    // Requiring at least one letter from A to F is what rules out an all-digit header.
    EXPECT_NE(header.find_first_of("ABCDEF"), std::string::npos) << header;
  }
  // Because every Write Registry or Install Files statement must have a header, this count also
  // pins the fixture to exactly two such statements.
  EXPECT_EQ(with_header, 2u);
  EXPECT_EQ(headers.size(), 2u);

  const script::ScriptSettings& s = loaded.settings;
  // ASSERT stops the test here, before the indexing below could read past the end.
  ASSERT_GE(s.component_sizes.size(), 3u);
  EXPECT_EQ(s.component_sizes[0].name, "KEZU-PREDEF-COMPONENT");
  EXPECT_EQ(s.component_sizes[0].value, "0");
  EXPECT_EQ(s.component_sizes[1].name, "Main Program");
  EXPECT_EQ(s.product_title, "Round | Trip  ");
  EXPECT_EQ(s.code_page, 1251);
  EXPECT_EQ(s.media_mode, 2);
  EXPECT_TRUE(s.language_dialog);
  // The revision code is derived from the product code and "2.0.1", so it changes when either one
  // does.
  EXPECT_EQ(s.revision_code, generated_revision_code(s.product_code, "2.0.1"));
  ASSERT_EQ(s.block_passwords.size(), 3u);
  // The first password is stored scrambled, while the third compares as stored.
  EXPECT_EQ(unscramble_password(s.block_passwords[0].value), "s3cret");
  EXPECT_EQ(s.block_passwords[2].value, "1234");
  ASSERT_EQ(s.compiler_variables.size(), 2u);  // a name may repeat
}

TEST(Compile, PasswordScrambleMatchesTheEngineRule) {
  // "A" = 0x41: digits low-first "14", then each XOR its position: '1', '4'^1.
  EXPECT_EQ(scramble_password("A"), "15");
  EXPECT_EQ(unscramble_password("15"), "A");
  // Both an odd length and non-hex characters give nullopt.
  EXPECT_EQ(unscramble_password("1"), std::nullopt);
  EXPECT_EQ(unscramble_password("zz"), std::nullopt);
}

TEST(Compile, Refusals) {
  const std::string id = "{0A0B0C0D-0000-4000-8000-000000000001}";
  struct Case {
    std::string source;
    std::string error;
  };
  // Each expected text only has to be a prefix of the message, so a message may carry more after
  // it.
  const Case cases[] = {
      {"title x\nscript\nEnd\n", "t.zxs:1: setting product-code missing"},
      {with_header("@id=" + id + " Comment\n@id=" + id + " Comment\n"),
       "t.zxs:5: statement identifier " + id + " is already used by the statement on line 4"},
      {with_header("@id=" + id + " Comment\nSet Variable | A | " + "{0a0b0c0d-0000-4000-8000-000000000001}\n"),
       "t.zxs:5: argument 2 equals the identifier of the statement on line 4"},
      {with_header("Comment\nGoTo Label | NOWHERE\n"), "t.zxs:5: validation: LABEL undefined: NOWHERE"},
      {with_header("If | TARGETDIR | 0 | x | FALSE\n"), "t.zxs:4: validation: Insufficient END statements"},
      {with_header("Comment\nDisplay Dialog | welcome | WIZARD | TRUE\nComment\n"),
       "t.zxs:5: validation: this statement has fewer arguments than the engine reads"},
      {std::string("product-code ") + kProductCode + "\npassword offline | " + std::string(40, 'x') + "\n",
       "t.zxs:2: this password cannot be stored"},
  };
  // compile_error is called a second time only to print the full message when the check fails.
  for (const Case& c : cases) EXPECT_EQ(compile_error(c.source).rfind(c.error, 0), 0u) << compile_error(c.source);
  // Validation can be left out; the other refusals cannot.
  EXPECT_EQ(compile_error(with_header("GoTo Label | NOWHERE\n"), false), "");
}

TEST(Compile, WarnsAboutUnknownKinds) {
  // The three warnings come from a misspelled kind, an undeclared plug-in name and a MessageBox
  // with too few arguments.
  CompileResult result =
      compile(parse_source(with_header("Set Varible | A | 1\nMy Plug\nMessageBox | T | text | 0 | 1\n"), "t.zxs"),
              CompileOptions{false});
  ASSERT_EQ(result.warnings.size(), 3u);
  EXPECT_EQ(result.warnings[0].rfind("t.zxs:4: warning: \"Set Varible\"", 0), 0u) << result.warnings[0];
  EXPECT_EQ(result.warnings[2].rfind("t.zxs:6: warning: \"MessageBox\" has 4 arguments; the engine reads 5", 0), 0u)
      << result.warnings[2];
  // Declaring the plug-in in the header makes "My Plug" a known kind, so it raises no warning.
  result = compile(parse_source(std::string("product-code ") + kProductCode + "\nplugin My Plug\nscript\nMy Plug\n", "t.zxs"));
  EXPECT_TRUE(result.warnings.empty());
}

// dump(compile(x)) compiles back to the same bytes, for the fixture with every
// form and for the demo project.
TEST(Compile, DumpRoundTrip) {
  for (const std::filesystem::path& path :
       {test_data("roundtrip.zxs"), std::filesystem::path(ZX_SAMPLES_DIR) / "demo" / "setup.zxs"}) {
    const std::string compiled = compile_text(read_file(path), path.string());
    const DumpResult dump = dump_compiled_text(compiled);
    EXPECT_EQ(dump.difference, "") << path;
    EXPECT_EQ(compile_text(dump.source, "dumped.zxs"), compiled) << path;
    // Statements keep their lines through blank lines, not attributes.
    EXPECT_EQ(dump.source.find("@line="), std::string::npos) << dump.source;
  }
}

TEST(Compile, DumpNotesWhatItCannotReproduce) {
  // A script from elsewhere: LF line ends and no predefined component.
  std::string foreign = compile_text(with_header("Comment | x\n"));
  // Dropping every '\r' gives LF line ends, which the dump must report as a difference while still
  // recovering the statement text.
  std::string lf;
  for (char c : foreign) {
    if (c != '\r') lf += c;
  }
  const DumpResult dump = dump_compiled_text(lf);
  EXPECT_NE(dump.difference, "");
  EXPECT_NE(dump.source.find("Comment | x"), std::string::npos);
}

TEST(Compile, DemoProjectValidates) {
  const std::filesystem::path path = std::filesystem::path(ZX_SAMPLES_DIR) / "demo" / "setup.zxs";
  // The script is compiled without validation and then validated here, so a failure reports an
  // index and a message instead of throwing.
  script::CompiledScript loaded = script::load_compiled_script(compile_text(read_file(path), "setup.zxs", false));
  const interpreter::ValidationResult result = interpreter::validate(loaded.statements);
  EXPECT_TRUE(result.ok()) << result.failing_index << ": " << result.message;
  EXPECT_GE(loaded.statements.size(), 200u);
}

TEST(Compile, CommandLineReportsFileAndLine) {
  TempFolder folder;
  const std::filesystem::path source = folder.path() / "bad.zxs";
  write_file(source, with_header("Comment\nSet Variable | A | `open\n"));
  // stderr goes to err.txt so the exact message can be compared.
  const std::string command = std::string(ZXBUILD_PROGRAM) + " compile " + source.string() + " -o " +
                              (folder.path() / "out.ovu").string() + " 2>" + (folder.path() / "err.txt").string();
  const int status = std::system(command.c_str());
  EXPECT_NE(status, 0);
  EXPECT_EQ(read_file(folder.path() / "err.txt"), source.string() + ":5: quoted value is never closed\n");
  // A failed compile leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.ovu"));
}

}  // namespace
}  // namespace zx::zxbuild
