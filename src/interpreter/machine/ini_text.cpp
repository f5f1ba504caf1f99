/*
 * Scans INI text line by line and keeps a flag that each section header line resets. It returns
 * the value of the first matching key in a matching section; trimmed strips only spaces and tabs.
 */
#include "interpreter/machine/ini_text.h"

#include "script/text_lines.h"

namespace zx::interpreter {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string ini_lookup(std::string_view text, std::string_view section, std::string_view key) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const std::string_view wanted_section = trimmed(section);
  const std::string_view wanted_key = trimmed(key);
  bool inside = false;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(position, end - position));
    // Steps over the line break, where CR LF counts as one break and a lone CR or LF as one. At
    // the end of the text the step runs past its size and ends the loop.
    position = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);

    if (line.starts_with('[')) {
      const auto close = line.find(']');
      // A header without ] takes the rest of the line as its name.
      const std::string_view name = trimmed(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      // Every header resets the flag, so a section name that appears again is searched again.
      inside = script::equals_ignoring_ascii_case(name, wanted_section);
      continue;
    }
    // Only lines starting with ; after trimming are comments.
    if (!inside || line.starts_with(';')) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!script::equals_ignoring_ascii_case(trimmed(line.substr(0, equals)), wanted_key)) continue;
    std::string_view value = trimmed(line.substr(equals + 1));
    // Quotes are removed only when both ends match: 'x' gives x, while "x' stays as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  // Also the result for a key with an empty value, so empty does not tell the two cases apart.
  return {};
}

}  // namespace zx::interpreter
