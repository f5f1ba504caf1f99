// The feature-selection file: a saved component selection plus the folders
// and persistent variables that belong to it. "Save Feature Selections" and
// "Load Feature Selections" use it, and the engine cache keeps its data file
// in the same layout.
//
// Layout (8-bit text, every line ends with CR LF):
//   component names, "$"
//   their states, one per name, "$"
//   deleted names, "$"
//   hidden names, "$"
//   choice-locked names, "$"
//   component sizes (name line, size line alternating), "$"
//   TARGETDIR, ALLUSERS, STARTMENU, media folder (one line each)
//   (name, value) pairs up to the end, line breaks of values as "$NEWLINE$";
//   the pair named "KEZU64WOW" carries the platform, and the pair right after
//   it (normally OVERRIDECACHE) is no persistent variable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_script.h"

namespace zx::interpreter {

inline constexpr std::string_view kSectionEnd = "$";
// Name of the pair that carries the platform ("Win32", "x64" or "ia64").
inline constexpr std::string_view kPlatformPairName = "KEZU64WOW";
inline constexpr std::string_view kCacheOverrideName = "OVERRIDECACHE";

struct SelectionFile {
  std::vector<std::string> names;
  std::vector<std::string> states;  // "TRUE" / "FALSE" as stored, parallel to names
  std::vector<std::string> deleted;
  std::vector<std::string> hidden;
  std::vector<std::string> choice_locked;
  std::vector<script::NamedValue> sizes;  // (component name, decimal size)

  // The four lines after the sections; nothing when a short file ends first.
  std::optional<std::string> target_dir;
  std::optional<std::string> all_users;
  std::optional<std::string> start_menu;
  std::optional<std::string> media_folder;

  // Persistent variables in file order. Values are held as they appear in
  // the file: "$NEWLINE$" markers stay (a later expansion turns them back
  // into line breaks).
  std::vector<script::NamedValue> variables;
  // The value of the "KEZU64WOW" pair, and the pair that follows it.
  std::optional<std::string> platform;
  std::optional<script::NamedValue> cache_override;

  // True when the file held all six sections.
  bool complete_sections = false;
};

// Reads what the text holds; a short text leaves the later parts empty.
// A final name line without its value line counts as an empty value.
SelectionFile parse_selection_file(std::string_view text);

// The whole file. Every line break inside a value becomes "$NEWLINE$" (also a
// lone CR or LF, so that no value can split into two lines and shift the
// pairs after it). Missing folder lines are written empty; the platform pair
// is written when platform is set, the pair after it when cache_override is.
std::string write_selection_file(const SelectionFile& file);

}  // namespace zx::interpreter
