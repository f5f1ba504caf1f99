/*
 * Turns two pin lists, the previous installation's and this run's, into pin and unpin calls on the
 * shell, and reads and writes their "shortcut|letters|target" lines. process_pins drives apply.
 * For each line, apply parses it, drops the letters that the other list already holds for the same
 * shortcut, and passes what is left to Shell::pin with the pin flag. On install, current is pinned
 * before previous is unpinned, and each pass compares its list against the other.
 */
#include "interpreter/pins.h"

#include "script/text_lines.h"

namespace zx::interpreter {

namespace {

// Letters of from that do not occur in taken.
std::string letters_without(std::string_view from, std::string_view taken) {
  std::string kept;
  for (const char letter : from)
    if (taken.find(letter) == std::string_view::npos) kept += letter;
  return kept;
}

// The letters the other list holds for the same shortcut (all its lines).
std::string letters_for(const std::vector<std::string>& list, const std::string& shortcut) {
  std::string letters;
  for (const std::string& text : list)
    if (const auto line = parse_pin_line(text); line && script::equals_ignoring_ascii_case(line->shortcut, shortcut))
      letters += line->letters;
  return letters;
}

void apply(Shell& shell, const std::vector<std::string>& lines, const std::vector<std::string>& other, bool pin) {
  for (const std::string& text : lines) {
    const auto line = parse_pin_line(text);
    if (!line || line->letters.empty()) continue;
    // Example: current "a.lnk|X7|t" against previous "A.LNK|X|t" gives letters_for "X" and keeps
    // "7", so only the taskbar pin is made; in the unpin pass "X" minus "X7" is empty and the line
    // is skipped.
    const std::string letters = letters_without(line->letters, letters_for(other, line->shortcut));
    if (letters.empty()) continue;
    shell.pin({line->shortcut, line->target, letters, pin});
  }
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string pin_line_text(const PinLine& line) { return line.shortcut + "|" + line.letters + "|" + line.target; }

std::optional<PinLine> parse_pin_line(std::string_view text) {
  // Both splits use the first two bars, so empty fields are kept; "||" yields three empty strings.
  const std::size_t first = text.find('|');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('|', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return PinLine{std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1)),
                 std::string(text.substr(second + 1))};
}

std::string pin_list_file_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void process_pins(Shell& shell, PinMode mode, const std::vector<std::string>& previous,
                  const std::vector<std::string>& current) {
  if (mode == PinMode::remove) {
    // With an empty other list nothing is subtracted, so every letter of every parsable previous
    // line is unpinned.
    apply(shell, previous, {}, false);
    return;
  }
  apply(shell, current, previous, true);
  apply(shell, previous, current, false);
}

std::string short_file_name_form(std::string_view name) {
  // substr clamps, so names shorter than six work. Example: "  My App.lnk" takes "  My A", trims
  // to "My A" and gives "My A~1|  My App.lnk"; an empty name gives "~1|".
  return std::string(trim_blanks(name.substr(0, 6))) + "~1|" + std::string(name);
}

}  // namespace zx::interpreter
