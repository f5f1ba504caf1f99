/*
 * Tests the bootstrap's command-line reading. The line is split into parameters, and the text
 * after the program is recovered exactly as typed. Switches, letter options and NAME=value
 * variables are then gathered into one structure.
 */
#include <gtest/gtest.h>

#include "bootstrap/command_line.h"

namespace zx::bootstrap {
namespace {

TEST(CommandLine, SplitKeepsBackslashesAndDropsQuotes) {
  // Quotes only toggle grouping and are removed, and backslashes stay literal. So the backslash
  // before the closing quote in "C:\My App\" stays in the value. A quoted part followed by more
  // text, as "A B"C, gives the one parameter "A BC".
  auto p = split_parameters(R"("C:\Setup Folder\setup.exe" /S TARGETDIR="C:\My App\" "A B"C)");
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], R"(C:\Setup Folder\setup.exe)");
  EXPECT_EQ(p[1], "/S");
  EXPECT_EQ(p[2], R"(TARGETDIR=C:\My App\)");
  EXPECT_EQ(p[3], "A BC");
  // A line of only spaces yields no parameters at all.
  EXPECT_TRUE(split_parameters("   ").empty());
}

TEST(CommandLine, TextAfterTheProgramAsTyped) {
  struct Case {
    const char* full;
    const char* text;
  } cases[] = {
      {R"("C:\a b\setup.exe" /S  TARGETDIR="C:\x y\")", R"(/S  TARGETDIR="C:\x y\")"},
      {"setup.exe /s A=1", "/s A=1"},
      {"setup.exe", ""},
      {R"("setup.exe")", ""},
      {R"("setup.exe"X/s)", "/s"},  // the character after the quote is dropped whatever it is
  };
  // The remainder keeps its spacing, such as the double space after /S. After a closing quote the
  // next character is skipped, so in "setup.exe"X/s the X goes and /s is left.
  for (const auto& c : cases) EXPECT_EQ(command_line_text(c.full), c.text) << c.full;
}

TEST(CommandLine, SwitchesOptionsAndVariables) {
  // Trace: /S sets silent. /L=... is taken before -x/l=abc because it comes first. /x=1 and
  // -x/l=abc begin with a switch character and give no variables. That leaves TARGETDIR, A=1, a=2,
  // X= and Y=a=b.
  auto line = read_command_line(R"(setup.exe /S TARGETDIR="C:\My App\" /L=C:\Logs\Setup.TXT A=1 a=2 /x=1 -x/l=abc X= Y=a=b)");
  EXPECT_TRUE(line.silent);
  EXPECT_FALSE(line.update_mode);
  // The first parameter containing "/l=" wins, lower-cased, three characters cut.
  EXPECT_EQ(line.trace_log_path, R"(c:\logs\setup.txt)");
  // Variable names are upper-cased, so a=2 becomes a second "A": duplicates are kept in order, not
  // merged. The value is everything after the first '=', which gives "a=b" for Y, and "X=" gives
  // an empty value.
  ASSERT_EQ(line.variables.size(), 5u);
  EXPECT_EQ(line.variables[0].name, "TARGETDIR");
  EXPECT_EQ(line.variables[0].value, R"(C:\My App\)");
  EXPECT_EQ(line.variables[1].name, "A");
  EXPECT_EQ(line.variables[2].name, "A");
  EXPECT_EQ(line.variables[2].value, "2");
  EXPECT_EQ(line.variables[3].name, "X");
  EXPECT_EQ(line.variables[3].value, "");
  EXPECT_EQ(line.variables[4].value, "a=b");
  // The text starts after the program and keeps the quotes that splitting removed.
  EXPECT_EQ(line.text, R"(/S TARGETDIR="C:\My App\" /L=C:\Logs\Setup.TXT A=1 a=2 /x=1 -x/l=abc X= Y=a=b)");
}

TEST(CommandLine, OptionCutsThreeCharactersWhateverTheyAre) {
  // The cut counts from the start of the parameter, not from the "/l=" inside it: "-x/l=abc" minus
  // three characters is "l=abc". /P and /m values come out lower-cased.
  auto line = read_command_line("setup.exe -x/l=abc /P=D:\\Media /g=\\\\srv\\gpo\\x.msi /m=C:\\W\\wrap.exe");
  EXPECT_EQ(line.trace_log_path, "l=abc");
  EXPECT_EQ(line.source_folder, "d:\\media");
  EXPECT_EQ(line.policy_path, "\\\\srv\\gpo\\x.msi");
  EXPECT_EQ(line.wrapper_path, "c:\\w\\wrap.exe");
  // Parameters with a switch character are options even though they contain '='.
  EXPECT_TRUE(line.variables.empty());
}

// Each case gives the expected silent and update flags. /QN, -s, -Update and /updatesetup are
// recognised, /silent is not, and a word without / or - is never a switch.
TEST(CommandLine, SwitchNamesMatchWholeWordsInAnyCase) {
  struct Case {
    const char* full;
    bool silent;
    bool update;
  } cases[] = {
      {"setup.exe /QN", true, false},   {"setup.exe -s", true, false},
      {"setup.exe /silent", false, false}, {"setup.exe -Update", false, true},
      {"setup.exe /updatesetup", false, true}, {"s /s", true, false},
      {"setup.exe s", false, false},
  };
  for (const auto& c : cases) {
    auto line = read_command_line(c.full);
    EXPECT_EQ(line.silent, c.silent) << c.full;
    EXPECT_EQ(line.update_mode, c.update) << c.full;
  }
  // The program itself is never a switch.
  EXPECT_FALSE(read_command_line("/s").silent);
}

}  // namespace
}  // namespace zx::bootstrap
