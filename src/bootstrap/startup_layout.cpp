/*
 * Pure arithmetic and text helpers for the start-up windows and the language dialog. They centre a
 * window, place the initialization window beside a splash, and pick the language the dialog
 * preselects, all without touching any real window.
 */
#include "bootstrap/startup_layout.h"

#include <algorithm>

namespace zx::bootstrap {
namespace {

// Folds only ASCII A–Z, so other bytes must match exactly; strings of different length never
// match.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

}  // namespace

WindowRect centred(int width, int height, ScreenSize screen) {
  // Example: on an 800x600 screen a 1000x300 window gets left max(0,-100)=0 and top 150.
  return {std::max(0, (screen.width - width) / 2), std::max(0, (screen.height - height) / 2), width, height};
}

WindowRect init_window_below_splash(const WindowRect& splash, int width, int height, ScreenSize screen) {
  // Example: a splash at {100,100,400,300} with a 300x100 window on 800x600 gives left 350 and top
  // 425. The limits are 475 and 455, so nothing is pulled back.
  WindowRect rect{splash.left + splash.width / 2 + kInitOffsetFromSplashMiddle,
                  splash.top + splash.height + kInitGapBelowSplash, width, height};
  const int lowest_top = screen.height - height - kInitBottomMargin;
  const int rightmost_left = screen.width - width - kInitRightMargin;
  if (rect.top > lowest_top) rect.top = lowest_top;
  if (rect.left > rightmost_left) rect.left = rightmost_left;
  // On a screen too small for the margins the caption must stay reachable.
  rect.top = std::max(rect.top, 0);
  rect.left = std::max(rect.left, 0);
  return rect;
}

std::string language_of_translation_file(std::string_view file) {
  const auto dot = file.find_last_of('.');
  // A name without a dot gives the whole name. A name ending in a dot gives an empty language.
  return std::string(dot == std::string_view::npos ? file : file.substr(dot + 1));
}

std::optional<std::size_t> preselected_language(const std::vector<std::string>& items,
                                                std::string_view script_default_language,
                                                std::string_view user_default_language) {
  if (items.empty()) return std::nullopt;
  std::size_t fallback = 0;
  // The scan continues after a script-default hit so that a user-default match anywhere wins. When
  // the script default matches several items, the last of them becomes the fallback.
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (same_ignoring_case(items[k], script_default_language)) fallback = k;
    if (same_ignoring_case(items[k], user_default_language)) return k;
  }
  return fallback;
}

}  // namespace zx::bootstrap
