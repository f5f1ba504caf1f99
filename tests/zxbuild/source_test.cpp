/*
 * Checks parse_source, which turns script text into settings and, after the script line,
 * statements made of a kind, |-separated arguments and @ attributes. The cases cover the trimming
 * and backtick quoting of cells, how attributes and source lines are recorded, how settings are
 * read, the file:line prefix of each error, and that format_cell output parses back to the same
 * value.
 */
#include <gtest/gtest.h>

#include "source_script.h"

namespace zx::zxbuild {
namespace {

// The least a script needs before its statements: a product code and the script line.
constexpr const char* kHeader = "product-code {6F1C0E52-8D3A-4B7E-9C21-5A0F3B6D7E10}\nscript\n";

// Expects exactly one statement; with none it returns an empty statement instead of indexing an
// empty vector, so the test fails without crashing.
SourceStatement only_statement(const std::string& body) {
  SourceScript script = parse_source(std::string(kHeader) + body, "t.zxs");
  EXPECT_EQ(script.statements.size(), 1u) << body;
  return script.statements.empty() ? SourceStatement{} : script.statements[0];
}

TEST(SourceScript, ArgumentForms) {
  struct Case {
    const char* body;
    std::vector<std::string> arguments;
  };
  // Unquoted cells are trimmed; a cell starting with a backtick runs to its closing backtick and
  // keeps blanks, | and line breaks, with `` standing for one backtick; a backtick inside an
  // unquoted cell is plain text.
  const Case cases[] = {
      {"End", {}},
      {"End |", {""}},
      {"Set Variable | A | ", {"A", ""}},
      {"Set Variable |  A  |  b c  ", {"A", "b c"}},
      {"Set Variable | A | | x", {"A", "", "x"}},
      {"Set Variable | A | $", {"A", "$"}},
      {"Set Variable | A | `  blanks kept  `", {"A", "  blanks kept  "}},
      {"Set Variable | A | `a | b`", {"A", "a | b"}},
      {"Set Variable | A | `say ``hi```", {"A", "say `hi`"}},
      {"Set Variable | A | ``", {"A", ""}},
      {"Set Variable | A | it`s `not` quoted", {"A", "it`s `not` quoted"}},
      {"Run Program | \"C:\\a b\\x.exe\" /s", {"\"C:\\a b\\x.exe\" /s"}},
      {"Set Variable | A | #NAME# @x", {"A", "#NAME# @x"}},
      {"Set Variable | A | `line 1\n  line 2\n\n# not a comment\n` | next", {"A", "line 1\n  line 2\n\n# not a comment\n", "next"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(only_statement(c.body).arguments, c.arguments) << c.body;
  }
}

TEST(SourceScript, AttributesAndLines) {
  SourceScript script = parse_source(std::string(kHeader) +
                                         "# comment\n"
                                         "\n"
                                         "  @off @id={0A0B0C0D-0000-0000-0000-000000000001} Set Variable | A | 1\n"
                                         "@block=`Web 1\\` @flag=X @line=40 Install Files | a\r\n"
                                         "@at=`other.zxs*7` `#Plug` | `multi\nline`\n"
                                         "Label | AFTER\n",
                                     "t.zxs");
  ASSERT_EQ(script.statements.size(), 4u);
  const SourceStatement& first = script.statements[0];
  EXPECT_EQ(first.line, 5);
  EXPECT_EQ(first.flag, "C");
  EXPECT_EQ(first.identifier, "{0A0B0C0D-0000-0000-0000-000000000001}");
  const SourceStatement& second = script.statements[1];
  EXPECT_EQ(second.web_media_block, "Web 1\\");
  EXPECT_EQ(second.flag, "X");
  EXPECT_EQ(second.position_line, 40);
  // The CRLF ending is not part of the last argument.
  EXPECT_EQ(second.arguments, std::vector<std::string>{"a"});
  // Quoting the kind keeps its leading # from starting a comment.
  EXPECT_EQ(script.statements[2].kind, "#Plug");
  EXPECT_EQ(script.statements[2].position, "other.zxs*7");
  EXPECT_EQ(script.statements[3].line, 9);  // after the two-line statement
}

TEST(SourceScript, Settings) {
  SourceScript script = parse_source(
      "product-code {6F1C0E52-8D3A-4B7E-9C21-5A0F3B6D7E10}\n"
      "title   `  Demo | Co  `\n"
      "comments\n"
      "media-mode 2\n"
      "language-dialog TRUE\n"
      "plugin MyPlug\n"
      "password offline | secret\n"
      "scrambled-password web | 1234\n"
      "component Main | 100\n"
      "file Web1 | 1A\\x.txt | Web1\\4F2A\\1A\\\n"
      "compiler-variable SINGLEINSTANCE | TRUE\n",
      "t.zxs");
  // The quoted title keeps its blanks and |; a setting with no value gives empty text.
  EXPECT_EQ(script.title->text, "  Demo | Co  ");
  EXPECT_EQ(script.comments->text, "");
  EXPECT_EQ(script.media_mode, 2);
  EXPECT_EQ(script.language_dialog, true);
  ASSERT_EQ(script.passwords.size(), 2u);
  EXPECT_FALSE(script.passwords[0].scrambled);
  EXPECT_TRUE(script.passwords[1].scrambled);
  EXPECT_EQ(script.files.at(0).destination, "Web1\\4F2A\\1A\\");
  // Without a script line there are no statements.
  EXPECT_TRUE(script.statements.empty());
}

TEST(SourceScript, ErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Errors carry the file name and the line where the fault starts; an unclosed quote is reported
  // at the line where it opens.
  const Case cases[] = {
      {"title a | b\n", "t.zxs:1: setting title takes one value"},
      {"\n\ntitle a\ntitle b\n", "t.zxs:4: setting title given twice"},
      {"Set Variable | A | 1\n", "t.zxs:1: unknown setting \"Set\""},
      {"product-code 123\n", "t.zxs:1: setting product-code needs a GUID"},
      {"media-mode two\n", "t.zxs:1: setting media-mode needs a whole number"},
      {"component Main | 10 kB\n", "t.zxs:1: component size must be a decimal number"},
      {"file a | b\n", "t.zxs:1: setting file takes three values"},
      {"title `a\nb`\n", "t.zxs:1: setting title cannot hold a line break"},
      {"\xEF\xBB\xBFtitle a\n", "t.zxs:1: the file starts with a UTF-8 byte-order mark"},
      {"script\nEnd\nSet Variable | A | `never\nclosed\n", "t.zxs:3: quoted value is never closed"},
      {"script\nSet Variable | A | `x` y\n", "t.zxs:2: unexpected text after a quoted value"},
      {"script\n@off\n", "t.zxs:2: statement kind missing"},
      {"script\n | a\n", "t.zxs:2: statement kind missing"},
      {"script\n@bogus End\n", "t.zxs:2: unknown attribute @bogus"},
      {"script\n@line=x End\n", "t.zxs:2: attribute @line needs a line number"},
      {"script\n@id End\n", "t.zxs:2: attribute @id needs a value"},
      {"script\n@off=1 End\n", "t.zxs:2: attribute @off takes no value"},
      {"script\n`a\nb` | x\n", "t.zxs:2: a statement kind cannot hold a line break"},
  };
  for (const Case& c : cases) {
    try {
      parse_source(c.text, "t.zxs");
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const SourceError& error) {
      // rfind at position 0 checks that the message begins with the expected text and allows more
      // after it.
      EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
    }
  }
}

TEST(SourceScript, FormatCellReadsBackUnchanged) {
  const std::string values[] = {"", "plain", "$", " lead", "trail\t", "a|b", "`q", "mid`dle", "two\nlines", "#x", "@y"};
  for (const std::string& value : values) {
    for (bool first : {false, true}) {
      // Kinds cannot be empty or span lines, so those values are tried only as arguments.
      if (first && (value.empty() || value.find('\n') != std::string::npos)) continue;  // no such kinds
      // When first is set, the value is formatted as the statement kind with one argument after
      // it; otherwise it is the only argument of kind Kind.
      const std::string line = first ? format_cell(value, true) + " | z" : "Kind | " + format_cell(value);
      const SourceStatement statement = only_statement(line);
      EXPECT_EQ(first ? statement.kind : statement.arguments.at(0), value) << line;
    }
  }
}

}  // namespace
}  // namespace zx::zxbuild
