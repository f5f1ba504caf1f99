#include "script/engine_messages.h"

#include <gtest/gtest.h>

namespace zx::script {
namespace {

// A block of 115 lines "<prefix> n".
std::string block(const std::string& prefix, int lines = kMessageCount) {
  std::string text;
  for (int n = 1; n <= lines; ++n) text += prefix + " " + std::to_string(n) + "\r\n";
  return text;
}

TEST(EngineMessages, BuiltInTable) {
  restore_builtin_messages();
  EXPECT_EQ(builtin_messages().size(), 115u);
  EXPECT_EQ(message(2), "Setup resource not found");
  EXPECT_EQ(message(20), "Runtime error in setup script:");
  EXPECT_EQ(message(27), " Proxy Information (optional) ");
  EXPECT_EQ(message(54), "");
  EXPECT_EQ(message(87), "Accept ranges");
  EXPECT_EQ(message(90), "Please select the language to use during the installation:");
  for (int n = 91; n <= 111; ++n) EXPECT_EQ(message(n), "") << n;
  EXPECT_EQ(message(112), "Unable to play Flash movie");
  EXPECT_EQ(message(115), "Entire feature will be &unavailable");
  EXPECT_EQ(message(0), "");
  EXPECT_EQ(message(116), "");
  EXPECT_EQ(&engine_message(3), &message(3));
}

TEST(EngineMessages, LanguageBlockSelection) {
  const std::string file = block("default") + "German\r\n" + block("de") + "French\r\n" + block("fr");
  struct Case {
    const char* language;
    const char* text_1;
  };
  const Case cases[] = {
      {"German", "de 1"}, {"GERMAN", "de 1"}, {"french", "fr 1"},
      {"Spanish", "fr 1"},  // no match: the last block stands
      {"", "fr 1"},
  };
  for (const Case& c : cases) {
    const MessageTable table = parse_message_file(file, c.language);
    EXPECT_EQ(table[0], c.text_1) << c.language;
    EXPECT_EQ(table[89], std::string(c.text_1).substr(0, 3) + "90") << c.language;
    EXPECT_EQ(table[90], "") << c.language;  // reserved lines are dropped
    EXPECT_EQ(table[114], std::string(c.text_1).substr(0, 3) + "115") << c.language;
  }
  EXPECT_EQ(parse_message_file(block("default"), "German")[0], "default 1");
}

TEST(EngineMessages, ShortAndUntidyFiles) {
  // A short file leaves the texts past its end empty.
  MessageTable table = parse_message_file(block("x", 3), "English");
  EXPECT_EQ(table[2], "x 3");
  EXPECT_EQ(table[3], "");
  EXPECT_EQ(parse_message_file("", "English")[0], "");
  // A short language block overwrites the whole table too.
  table = parse_message_file(block("default") + "German\r\n" + block("de", 2), "German");
  EXPECT_EQ(table[1], "de 2");
  EXPECT_EQ(table[2], "");
  // Lone line feeds end lines as well; blank lines at the end are no entry.
  table = parse_message_file("a\nb\n" + std::string(113, '\n') + "\r\n\n", "German");
  EXPECT_EQ(table[0], "a");
  EXPECT_EQ(table[1], "b");
}

TEST(EngineMessages, LoadReplacesTheCurrentTable) {
  load_messages(block("de"), "German");
  EXPECT_EQ(message(2), "de 2");
  restore_builtin_messages();
  EXPECT_EQ(message(2), "Setup resource not found");
}

}  // namespace
}  // namespace zx::script
