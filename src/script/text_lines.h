// Line and letter-case helpers for the engine's 8-bit text files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zx::script {

// Reads lines ended by CR LF or by a lone LF; a lone CR is an ordinary
// character. The last line needs no line end.
class LineReader {
 public:
  explicit LineReader(std::string_view data) : data_(data) {}

  bool at_end() const { return position_ >= data_.size(); }

  // The next line without its line end; empty at the end of the data.
  std::string_view next_line() {
    const std::size_t start = position_;
    const std::size_t feed = data_.find('\n', start);
    if (feed == std::string_view::npos) {
      position_ = data_.size();
      return data_.substr(start);
    }
    position_ = feed + 1;
    std::size_t end = feed;
    if (end > start && data_[end - 1] == '\r') --end;
    return data_.substr(start, end - start);
  }

  // Skips blanks, tabs and line ends (before a number).
  void skip_blanks_and_line_ends() {
    while (!at_end()) {
      const char c = data_[position_];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
      ++position_;
    }
  }

  // True when only line ends remain.
  bool only_line_ends_left() const {
    return data_.find_first_not_of("\r\n", position_) == std::string_view::npos;
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

// Every line of text, as LineReader reads them.
inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  LineReader reader(text);
  while (!reader.at_end()) lines.emplace_back(reader.next_line());
  return lines;
}

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string to_ascii_upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ascii_upper(c);
  return upper;
}

inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

inline bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace zx::script
