// The component table, its statements, the dialog bindings and the
// feature-selection file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/selection_file.h"

namespace zx::interpreter {
namespace {

// ---- feature-selection file --------------------------------------------------------

constexpr std::string_view kSavedFile =
    "KEZU-PREDEF-COMPONENT\r\nDocs\r\nDocs\\Samples\r\n$\r\n"
    "TRUE\r\nFALSE\r\nTRUE\r\n$\r\n"
    "Docs\\Samples\r\n$\r\n"
    "Docs\r\n$\r\n"
    "$\r\n"
    "Docs\r\n1024\r\nDocs\\Samples\r\n-7\r\n$\r\n"
    "C:\\Program Files\\Sample\\\r\nTRUE\r\nSample\r\nD:\\MEDIA~1\\\r\n"
    "NOTES\r\nline one$NEWLINE$line two\r\n"
    "EMPTY\r\n\r\n"
    "KEZU64WOW\r\nx64\r\n"
    "OVERRIDECACHE\r\nC:\\cache\\\r\n";

TEST(SelectionFile, ParsesEverySectionAndThePairs) {
  const SelectionFile file = parse_selection_file(kSavedFile);
  EXPECT_EQ(file.names, (std::vector<std::string>{"KEZU-PREDEF-COMPONENT", "Docs", "Docs\\Samples"}));
  EXPECT_EQ(file.states, (std::vector<std::string>{"TRUE", "FALSE", "TRUE"}));
  EXPECT_EQ(file.deleted, std::vector<std::string>{"Docs\\Samples"});
  EXPECT_EQ(file.hidden, std::vector<std::string>{"Docs"});
  EXPECT_TRUE(file.choice_locked.empty());
  ASSERT_EQ(file.sizes.size(), 2u);
  EXPECT_EQ(file.sizes[1].name, "Docs\\Samples");
  EXPECT_EQ(file.sizes[1].value, "-7");
  EXPECT_TRUE(file.complete_sections);
  EXPECT_EQ(file.target_dir, "C:\\Program Files\\Sample\\");
  EXPECT_EQ(file.all_users, "TRUE");
  EXPECT_EQ(file.start_menu, "Sample");
  EXPECT_EQ(file.media_folder, "D:\\MEDIA~1\\");
  ASSERT_EQ(file.variables.size(), 2u);
  EXPECT_EQ(file.variables[0].value, "line one$NEWLINE$line two");  // markers stay as read
  EXPECT_EQ(file.variables[1].name, "EMPTY");
  EXPECT_EQ(file.variables[1].value, "");
  EXPECT_EQ(file.platform, "x64");
  ASSERT_TRUE(file.cache_override.has_value());
  EXPECT_EQ(file.cache_override->name, "OVERRIDECACHE");
  EXPECT_EQ(file.cache_override->value, "C:\\cache\\");
  // Written back byte for byte.
  EXPECT_EQ(write_selection_file(file), kSavedFile);
}

TEST(SelectionFile, LineBreaksInsideValuesNeverSplitALine) {
  SelectionFile file;
  file.names = {"A"};
  file.states = {"TRUE"};
  file.target_dir = "C:\\x\\";
  file.all_users = "FALSE";
  file.start_menu = "S";
  file.media_folder = "";
  file.variables = {{"CRLF", "a\r\nb"}, {"LONE", "c\nd\re"}, {"NEXT", "after"}};
  file.platform = "Win32";
  file.cache_override = script::NamedValue{"OVERRIDECACHE", ""};

  const std::string text = write_selection_file(file);
  EXPECT_NE(text.find("\r\na$NEWLINE$b\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nc$NEWLINE$d$NEWLINE$e\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("KEZU64WOW\r\nWin32\r\nOVERRIDECACHE\r\n\r\n"));

  const SelectionFile back = parse_selection_file(text);
  ASSERT_EQ(back.variables.size(), 3u);
  EXPECT_EQ(back.variables[2].name, "NEXT");
  EXPECT_EQ(back.variables[2].value, "after");
  EXPECT_EQ(back.platform, "Win32");
  ASSERT_TRUE(back.cache_override.has_value());
  EXPECT_EQ(back.cache_override->value, "");
}

TEST(SelectionFile, ShortFilesLoadWhatTheyHold) {
  struct Case {
    std::string_view text;
    std::size_t names, states;
    bool complete;
    bool has_target;
    std::size_t variables;
  };
  const Case cases[] = {
      {"", 0, 0, false, false, 0},
      {"A\r\nB\r\n$\r\nTRUE", 2, 1, false, false, 0},
      {"A\r\n$\r\n$\r\n$\r\n$\r\n$\r\n$\r\n", 1, 0, true, false, 0},
      {"A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\t\\\r\nTRUE", 1, 1, true, true, 0},
      // LF-only line ends read the same; a lone name line counts as an empty value.
      {"$\n$\n$\n$\n$\n$\nT\nA\nS\nM\nNAME", 0, 0, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const SelectionFile file = parse_selection_file(c.text);
    EXPECT_EQ(file.names.size(), c.names);
    EXPECT_EQ(file.states.size(), c.states);
    EXPECT_EQ(file.complete_sections, c.complete);
    EXPECT_EQ(file.target_dir.has_value(), c.has_target);
    EXPECT_EQ(file.variables.size(), c.variables);
  }
}

TEST(SelectionFile, PairsAfterTheOverridePairArePersistentAgain) {
  const SelectionFile file =
      parse_selection_file("$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\n\r\nKEZU64WOW\r\nia64\r\nX\r\n1\r\nY\r\n2\r\n");
  EXPECT_EQ(file.platform, "ia64");
  ASSERT_TRUE(file.cache_override.has_value());
  EXPECT_EQ(file.cache_override->name, "X");
  ASSERT_EQ(file.variables.size(), 1u);
  EXPECT_EQ(file.variables[0].name, "Y");
  // The platform marker is compared exactly.
  EXPECT_EQ(parse_selection_file("$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\n\r\nkezu64wow\r\nx64\r\n").variables.size(), 1u);
}

}  // namespace
}  // namespace zx::interpreter
