// Placement of the start-up windows and the preselection of the language
// dialog: plain arithmetic and text, kept apart from the windows themselves so
// that it runs and is tested on any system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::bootstrap {

struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// The initialization window keeps this far from the screen's bottom and right
// edges when it follows a splash picture, so that a taskbar does not hide it.
inline constexpr int kInitBottomMargin = 45;
inline constexpr int kInitRightMargin = 25;
// Where it sits relative to the splash picture: right of the picture's middle
// and a little below it, so both stay readable.
inline constexpr int kInitOffsetFromSplashMiddle = 50;
inline constexpr int kInitGapBelowSplash = 25;

// A window of the given size centred on the screen. A window larger than the
// screen keeps its top-left corner on the screen.
WindowRect centred(int width, int height, ScreenSize screen);

// The initialization window (of the given size) below a shown splash window:
// its left edge at the splash's middle plus 50, its top 25 below the splash,
// pulled back when it would come closer than 45 to the screen's bottom or 25
// to its right edge. Never pushed off the top or left of the screen.
WindowRect init_window_below_splash(const WindowRect& splash, int width, int height, ScreenSize screen);

// The language a translation file offers: the text after the last "." of its
// name ("translations.German" gives "German").
std::string language_of_translation_file(std::string_view file);

// The item the language dialog selects at first (index from 0): the user's
// default language when offered, else the script's default language, else the
// first item. Both compared ignoring letter case. Nothing when there are no
// items.
std::optional<std::size_t> preselected_language(const std::vector<std::string>& items,
                                                std::string_view script_default_language,
                                                std::string_view user_default_language);

}  // namespace zx::bootstrap
