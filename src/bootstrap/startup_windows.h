// The engine's own start-up windows: the splash picture, the initialization
// window with its progress bar while the dialogs are prepared, and the
// language dialog at the start of a run. On Windows they are plain Win32
// windows built in code; other systems have no windows and take the
// preselected language.
//
// Test hook: when the environment variable ZX_TEST_STARTUP_HOLD_MS holds a
// number, close_startup_windows() first keeps the windows on the screen for
// that many milliseconds (at most kMaxStartupHoldMs), handling their
// messages, so that a test can find, measure and capture them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/locale.h"
#include "script/language_table.h"
#include "script/localization.h"

namespace zx::bootstrap {

// Ten minutes: long enough for any test, short enough that a forgotten
// variable cannot leave a setup hanging for ever.
inline constexpr unsigned kMaxStartupHoldMs = 600'000;

// Creates the splash and the initialization window and shows them: the
// splash only when executable_folder holds a readable "setup.bmp" (centred,
// with the initialization window below it), else the initialization window
// alone, centred.
void show_startup_windows(const std::string& executable_folder);

// The progress bar of the initialization window: range 0 to count with
// position 1, then one step per prepared dialog; each call repaints the
// shown windows. Nothing happens when the windows were not created.
void set_startup_progress_range(int count);
void advance_startup_progress();

// Hides and destroys the initialization window and the splash window.
void close_startup_windows();

// The owner of the start-up's message boxes: the initialization window while
// it exists, else none (0).
std::uintptr_t startup_message_owner();

// The language dialog: offers the languages of the translation files, with
// the user's default language or else the script's default language
// preselected, and returns the chosen one; nothing when the user cancels. A
// silent run shows no dialog and takes the preselected language.
std::optional<std::string> select_language(const std::vector<std::string>& translation_files,
                                           std::string_view script_default_language, bool silent);

// select_language bound to the script's default language and the run's
// silent flag, in the form localization asks for.
inline script::SelectLanguage language_selector(std::string script_default_language, bool silent) {
  return [default_language = std::move(script_default_language), silent](const std::vector<std::string>& files) {
    return select_language(files, default_language, silent);
  };
}

// The table's name of the user's default language, which the language
// dialog preselects when a translation for it exists.
inline std::string user_default_language_name() {
  return script::language_name(platform::user_language_id(platform::UserLanguage::default_language),
                               platform::english_language_name);
}

}  // namespace zx::bootstrap
