/*
 * Reads and writes the selection file. parse_selection_file fills six "$"-ended sections, then
 * four folder lines, then name/value pairs, and stops quietly wherever the text ends.
 * write_selection_file emits the same order. Every written line passes through one_line, so
 * embedded breaks become kNewlineEscape and cannot shift later lines. The sizes section is flat
 * alternating lines that are paired after reading and unpaired when written.
 */
#include "interpreter/selection_file.h"

#include <array>

#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::interpreter {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kSectionCount = 6;

// One file line per value: every CR LF, and every lone CR or LF, becomes the
// line-break marker. A raw break would split the value and shift every later
// line of the file.
std::string one_line(std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A CR directly followed by LF counts as one break: "a\r\nb" gets one marker, while "a\n\rb"
      // gets two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.append(script::kNewlineEscape);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void put(std::string& out, std::string_view line) {
  out.append(one_line(line));
  out.append(kLineEnd);
}

void put_list(std::string& out, const std::vector<std::string>& lines) {
  for (const auto& line : lines) put(out, line);
  put(out, kSectionEnd);
}

}  // namespace

SelectionFile parse_selection_file(std::string_view text) {
  SelectionFile file;
  script::LineReader reader(text);
  std::vector<std::string> size_lines;
  // The sixth section goes into a local list, because sizes are stored as pairs but read as
  // alternating name and size lines.
  const std::array<std::vector<std::string>*, kSectionCount> sections{
      &file.names, &file.states, &file.deleted, &file.hidden, &file.choice_locked, &size_lines};

  std::size_t section = 0;
  // Stops right after the sixth end marker, so the folder lines that follow are not taken as size
  // lines.
  while (section < kSectionCount && !reader.at_end()) {
    const std::string_view line = reader.next_line();
    if (line == kSectionEnd)
      ++section;
    else
      sections[section]->emplace_back(line);
  }
  for (std::size_t i = 0; i < size_lines.size(); i += 2)
    file.sizes.push_back({size_lines[i], i + 1 < size_lines.size() ? size_lines[i + 1] : std::string()});
  file.complete_sections = section == kSectionCount;
  // Without all six sections, the folders, platform and variables stay unset.
  if (!file.complete_sections) return file;

  for (auto* folder : {&file.target_dir, &file.all_users, &file.start_menu, &file.media_folder}) {
    // Folders are filled in file order; a text that ends early leaves the remaining ones as
    // nullopt.
    if (reader.at_end()) return file;
    *folder = std::string(reader.next_line());
  }

  bool after_platform = false;
  while (!reader.at_end()) {
    script::NamedValue pair{std::string(reader.next_line()), {}};
    if (!reader.at_end()) pair.value = std::string(reader.next_line());
    // Only the single pair directly after the platform pair is taken as the cache override; the
    // flag is cleared so later pairs count as variables again.
    if (after_platform) {
      file.cache_override = std::move(pair);
      after_platform = false;
    } else if (pair.name == kPlatformPairName) {
      file.platform = std::move(pair.value);
      after_platform = true;
    } else {
      file.variables.push_back(std::move(pair));
    }
  }
  return file;
}

std::string write_selection_file(const SelectionFile& file) {
  std::string out;
  put_list(out, file.names);
  put_list(out, file.states);
  put_list(out, file.deleted);
  put_list(out, file.hidden);
  put_list(out, file.choice_locked);
  for (const auto& [name, size] : file.sizes) {
    put(out, name);
    put(out, size);
  }
  // One end marker closes the flattened sizes, matching the sixth section that the parser expects.
  put(out, kSectionEnd);
  for (const auto* folder : {&file.target_dir, &file.all_users, &file.start_menu, &file.media_folder})
    put(out, folder->value_or(std::string()));
  for (const auto& [name, value] : file.variables) {
    put(out, name);
    put(out, value);
  }
  if (file.platform) {
    put(out, kPlatformPairName);
    put(out, *file.platform);
    // The override is written only inside the platform branch, because the parser recognizes it
    // solely by its position after that pair.
    if (file.cache_override) {
      put(out, file.cache_override->name);
      put(out, file.cache_override->value);
    }
  }
  return out;
}

}  // namespace zx::interpreter
