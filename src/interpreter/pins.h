// The pin list: which shortcuts a run pins to the Start menu ("X") or the
// taskbar ("7"). Each line reads shortcut file, "|", letters, "|", target.
// The list of the last installation is kept with the engine cache; before
// every installer action its pins are taken away, and after a successful one
// the pins of this run are made.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/machine/shell.h"

namespace zx::interpreter {

struct PinLine {
  std::string shortcut;
  std::string letters;
  std::string target;
};

std::string pin_line_text(const PinLine& line);
// Nothing when the line has fewer than two "|"; the target keeps any further "|".
std::optional<PinLine> parse_pin_line(std::string_view text);

// The pin list saved with the engine cache: one line each, CR LF after every
// line (as the engine cache reads its line files back).
std::string pin_list_file_text(const std::vector<std::string>& lines);

enum class PinMode { install, remove };

// Pins and unpins through shell. Remove: every line of previous with letters
// is unpinned. Install: every line of current is pinned with the letters that
// previous lacks for the same shortcut (compared ignoring case); then every
// line of previous is unpinned with the letters that current lacks for it.
// Lines that do not parse or have no letters left are skipped.
void process_pins(Shell& shell, PinMode mode, const std::vector<std::string>& previous,
                  const std::vector<std::string>& current);

// The package's short|long file name form of a shortcut name: the first six
// characters with blanks removed at both ends, "~1|", the full name.
std::string short_file_name_form(std::string_view name);

}  // namespace zx::interpreter
