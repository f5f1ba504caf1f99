#include <gtest/gtest.h>

#include "bootstrap/startup_layout.h"

namespace zx::bootstrap {
namespace {

constexpr ScreenSize kScreen{1024, 768};
// The initialization window's outer size with a caption and a single border.
constexpr int kWidth = 375;
constexpr int kHeight = 118;

TEST(StartupLayout, CentredOnTheScreen) {
  EXPECT_EQ(centred(kWidth, kHeight, kScreen), (WindowRect{324, 325, kWidth, kHeight}));
  EXPECT_EQ(centred(301, 201, kScreen), (WindowRect{361, 283, 301, 201}));  // halves round down
  // A picture larger than the screen keeps its corner on it.
  EXPECT_EQ(centred(1600, 1000, kScreen), (WindowRect{0, 0, 1600, 1000}));
}

TEST(StartupLayout, InitWindowFollowsTheSplashAndKeepsOffTheEdges) {
  struct Case {
    const char* what;
    WindowRect splash;
    int left, top;
  } cases[] = {
      {"room below", {362, 234, 300, 200}, 362 + 150 + 50, 234 + 200 + 25},
      {"odd width halves down", {100, 100, 301, 100}, 100 + 150 + 50, 225},
      // Bottom would be at 768 - 45 + 1: pulled up to exactly 45 above the edge.
      {"near the bottom", {362, 100, 300, 501}, 562, 768 - kHeight - 45},
      {"splash reaching the bottom", {0, 500, 200, 268}, 150, 768 - kHeight - 45},
      {"exactly at the bottom limit stays", {362, 100, 300, 480}, 562, 605},
      {"near the right edge", {700, 100, 300, 100}, 1024 - kWidth - 25, 225},
      {"both edges", {800, 600, 400, 300}, 1024 - kWidth - 25, 768 - kHeight - 45},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(init_window_below_splash(c.splash, kWidth, kHeight, kScreen), (WindowRect{c.left, c.top, kWidth, kHeight}))
        << c.what;
  }
  // A screen smaller than the window and its margins: the caption stays on it.
  EXPECT_EQ(init_window_below_splash({0, 0, 300, 200}, kWidth, kHeight, {320, 150}), (WindowRect{0, 0, kWidth, kHeight}));
}

TEST(LanguageDialog, ItemsAreTheTextAfterTheLastDot) {
  EXPECT_EQ(language_of_translation_file(R"(C:\Temp\ovu1\translations.German)"), "German");
  EXPECT_EQ(language_of_translation_file(R"(C:\a.b\translations.Portugese (Brazil))"), "Portugese (Brazil)");
  EXPECT_EQ(language_of_translation_file("French"), "French");
}

TEST(LanguageDialog, PreselectsTheUsersLanguageThenTheScriptsThenTheFirst) {
  const std::vector<std::string> items{"English", "German", "French"};
  struct Case {
    const char* script_default;
    const char* user_default;
    std::size_t selected;
  } cases[] = {
      {"English", "French", 2},  // the user's language wins
      {"English", "Italian", 0}, // not offered: the script's default
      {"German", "Italian", 1},
      {"german", "FRENCH", 2},   // letter case does not matter
      {"Dutch", "Italian", 0},   // neither offered: the first item
      {"French", "German", 1},   // the user's language also wins when it comes first
  };
  for (const auto& c : cases)
    EXPECT_EQ(preselected_language(items, c.script_default, c.user_default), c.selected)
        << c.script_default << " / " << c.user_default;
  EXPECT_EQ(preselected_language({}, "English", "English"), std::nullopt);
}

}  // namespace
}  // namespace zx::bootstrap
