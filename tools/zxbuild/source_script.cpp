/*
 * Parses script source text into a SourceScript, and formats single values back into source cells.
 * parse_source runs one Parser over the physical lines of the text. Lines before the marker line
 * are settings: a key word followed by "|"-separated cells. Lines after it are statements: leading
 * "@" attributes, a kind cell, then argument cells. The parser keeps one cursor (line index, line
 * view, byte position); read_quoted can move that cursor onto later lines, so the main loop
 * resumes after the last line a value consumed. Each error throws SourceError with the 1-based
 * line where the setting or statement began, or where an unclosed quote opened.
 */
#include "source_script.h"

#include <charconv>

namespace zx::zxbuild {

namespace {

// The backquote both opens and closes a quoted value; doubled inside one, it stands for a single
// backquote.
constexpr char kQuote = '`';
constexpr char kSeparator = '|';
constexpr char kAttributeSign = '@';
constexpr char kCommentSign = '#';

// Only space and tab count as blanks; a CR is removed only at a line end, by split_lines.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts ASCII digits only, with no sign and no length limit, so "0012" passes; callers keep such
// values as text.
bool is_decimal(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// from_chars accepts a leading minus but not a plus or blanks, and overflow yields an error. The
// whole text must be consumed, so "12x" stops at "x" and gives nullopt.
std::optional<std::int64_t> parse_integer(std::string_view text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// Splits the file into physical lines: LF or CR LF ends a line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    // Only a CR directly before the LF is dropped, so "a\r\nb" gives "a" and "b"; a lone CR
    // elsewhere stays in the line.
    std::size_t content_end = (end > start && text[end - 1] == '\r') ? end - 1 : end;
    lines.push_back(text.substr(start, content_end - start));
    // A last line without LF ends the loop here; when the text ends with LF, the loop condition
    // stops it instead, so no empty trailing line is added.
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
  return lines;
}

class Parser {
 public:
  // lines_ holds views into text, so text must outlive the parser; parse_source keeps it alive for
  // its single parse call.
  Parser(std::string_view text, std::string file) : lines_(split_lines(text)), file_(std::move(file)) {}

  SourceScript parse() {
    SourceScript script;
    script.file_name = file_;
    script.last_line = static_cast<int>(lines_.size());
    // The check looks only at the first line, so a byte-order mark elsewhere goes unnoticed.
    if (!lines_.empty() && lines_[0].substr(0, 3) == "\xEF\xBB\xBF") {
      fail(1, "the file starts with a UTF-8 byte-order mark; save it as 8-bit text in the script's code page");
    }
    bool in_statements = false;
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      const std::string_view content = trim(lines_[index_]);
      // Blank and comment lines are skipped in both parts, but only when "#" is the first
      // non-blank character; lines inside a quoted value never reach this check.
      if (content.empty() || content.front() == kCommentSign) continue;
      line_ = lines_[index_];
      position_ = 0;
      skip_blanks();
      // Recorded before any quoted value can advance index_, so fail() reports the line where the
      // setting or statement began.
      start_line_ = current_line();
      if (!in_statements) {
        // The trimmed line must be exactly the marker; after it, every line is a statement, and a
        // second marker line would be read as a statement of that kind.
        if (content == kScriptMarker) {
          in_statements = true;
          continue;
        }
        parse_setting(script);
      } else {
        script.statements.push_back(parse_statement());
      }
    }
    return script;
  }

 private:
  int current_line() const { return static_cast<int>(index_) + 1; }

  [[noreturn]] void fail(int line, const std::string& message) const { throw SourceError(file_, line, message); }
  [[noreturn]] void fail(const std::string& message) const { fail(start_line_, message); }

  bool at_end() const { return position_ >= line_.size(); }
  // Callers must check at_end() first; peek does not guard the index.
  char peek() const { return line_[position_]; }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) ++position_;
  }

  // A backquoted value; may run over several lines, each break becoming "\n".
  std::string read_quoted() {
    // Entered with position_ on the opening quote. At each line end before the closing quote, it
    // moves to the next physical line and appends "\n", even across blank or "#" lines. For
    // example, `a``b` reads as a`b.
    const int opened_at = current_line();
    ++position_;  // opening quote
    std::string value;
    for (;;) {
      if (at_end()) {
        // An unclosed quote is reported at the line where it opened, not at the end of the file.
        if (index_ + 1 >= lines_.size()) fail(opened_at, "quoted value is never closed");
        ++index_;
        line_ = lines_[index_];
        position_ = 0;
        value += '\n';
        continue;
      }
      const char c = peek();
      ++position_;
      if (c != kQuote) {
        value += c;
        continue;
      }
      if (!at_end() && peek() == kQuote) {  // a doubled quote stands for one
        value += kQuote;
        ++position_;
        continue;
      }
      // The cursor is left just after the closing quote, possibly on a later line than the one
      // where the value opened.
      return value;
    }
  }

  // One cell: a quoted value, or the text up to the next separator with its
  // surrounding blanks removed.
  std::string read_cell() {
    skip_blanks();
    if (!at_end() && peek() == kQuote) {
      std::string value = read_quoted();
      skip_blanks();
      // After a quoted value, only blanks may come before the separator or the line end.
      if (!at_end() && peek() != kSeparator) {
        fail(current_line(), "unexpected text after a quoted value (use \"|\" between values)");
      }
      return value;
    }
    // A bare cell runs to the next "|" and is trimmed; it cannot hold "|", and a leading backquote
    // would make it a quoted cell.
    const std::size_t start = position_;
    while (!at_end() && peek() != kSeparator) ++position_;
    return std::string(trim(line_.substr(start, position_ - start)));
  }

  // Cells separated by "|" up to the end of the logical line.
  std::vector<std::string> read_cells() {
    std::vector<std::string> cells;
    skip_blanks();
    // A line with nothing after the key gives no cells, while "title |" gives two empty cells,
    // because a trailing separator is followed by one more empty cell.
    if (at_end()) return cells;
    for (;;) {
      cells.push_back(read_cell());
      if (at_end()) return cells;
      ++position_;  // separator
    }
  }

  std::vector<std::string> read_separated_cells() {
    // Entered with position_ on the "|" after the kind, or at the line end. Each pass skips that
    // one separator character. "End" thus gets no arguments, and "X |" gets one empty argument.
    std::vector<std::string> cells;
    while (!at_end()) {
      ++position_;  // separator
      cells.push_back(read_cell());
    }
    return cells;
  }

  // A setting or attribute name; attribute names also end at "=".
  std::string read_word(bool stop_at_equals) {
    // A setting key stops only at a blank, so "title|x" is read as the single key "title|x" and
    // fails as unknown.
    const std::size_t start = position_;
    while (!at_end() && !is_blank(peek()) && !(stop_at_equals && peek() == '=')) ++position_;
    return std::string(line_.substr(start, position_ - start));
  }

  SourceStatement parse_statement() {
    SourceStatement statement;
    statement.line = start_line_;
    skip_blanks();
    // Attributes must come before the kind, each starting with "@". A repeated attribute
    // overwrites the value set by an earlier one, so "@off @flag=X" leaves the flag "X".
    while (!at_end() && peek() == kAttributeSign) {
      ++position_;
      parse_attribute(statement);
      skip_blanks();
    }
    if (at_end()) fail("statement kind missing after the attributes");
    // The kind is read as a cell, so it may be quoted; that is how a kind beginning with "#" or
    // "@" is written.
    statement.kind = read_cell();
    if (statement.kind.empty()) fail("statement kind missing");
    if (statement.kind.find('\n') != std::string::npos) fail("a statement kind cannot hold a line break");
    statement.arguments = read_separated_cells();
    return statement;
  }

  void parse_attribute(SourceStatement& statement) {
    const std::string name = read_word(true);
    std::optional<std::string> value;
    if (!at_end() && peek() == '=') {
      ++position_;
      // A bare value runs to the next blank; a quoted value may hold blanks but may not span
      // lines, as checked below.
      if (!at_end() && peek() == kQuote) {
        value = read_quoted();
      } else {
        const std::size_t start = position_;
        while (!at_end() && !is_blank(peek())) ++position_;
        value = std::string(line_.substr(start, position_ - start));
      }
      if (value->find('\n') != std::string::npos) fail("attribute @" + name + " cannot hold a line break");
    }
    auto need_value = [&]() -> const std::string& {
      if (!value) fail("attribute @" + name + " needs a value (@" + name + "=...)");
      return *value;
    };
    auto no_value = [&] {
      if (value) fail("attribute @" + name + " takes no value");
    };
    if (name == "off") {
      no_value();
      statement.flag = "C";
    } else if (name == "flag") {
      statement.flag = need_value();
    } else if (name == "id") {
      if (need_value().empty()) fail("attribute @id needs a value");
      statement.identifier = *value;
    } else if (name == "block") {
      statement.web_media_block = need_value();
    } else if (name == "line") {
      auto number = parse_integer(need_value());
      // The number is stored as written (0-based); line_offset in the script is applied elsewhere,
      // not here.
      if (!number || *number < 0) fail("attribute @line needs a line number (0-based), not \"" + *value + "\"");
      statement.position_line = number;
    } else if (name == "at") {
      statement.position = need_value();
    } else {
      fail("unknown attribute @" + name + " (known: @off, @flag, @id, @block, @line, @at)");
    }
  }

  void parse_setting(SourceScript& script) {
    const std::string key = read_word(false);
    std::vector<std::string> cells = read_cells();
    const int line = start_line_;
    for (const std::string& cell : cells) {
      if (cell.find('\n') != std::string::npos) fail("setting " + key + " cannot hold a line break");
    }

    // Zero cells give an empty text; more than one fails. A duplicate error names the line of the
    // first occurrence.
    auto single = [&](std::optional<SourceText>& target) {
      if (target) fail("setting " + key + " given twice (first on line " + std::to_string(target->line) + ")");
      if (cells.size() > 1) fail("setting " + key + " takes one value; quote a value that holds \"|\"");
      target = SourceText{cells.empty() ? std::string() : cells[0], line};
    };
    auto guid = [&](std::optional<SourceText>& target) {
      single(target);
      // Checks length 38, braces at both ends, only hex digits, dashes and braces, and dashes at
      // offsets 9, 14, 19 and 24.
      if (target->text.size() != 38 || target->text.front() != '{' || target->text.back() != '}' ||
          target->text.find_first_not_of("0123456789abcdefABCDEF-{}") != std::string::npos ||
          target->text[9] != '-' || target->text[14] != '-' || target->text[19] != '-' || target->text[24] != '-') {
        fail("setting " + key + " needs a GUID in braces, like {6F1C0E52-8D3A-4B7E-9C21-5A0F3B6D7E10}");
      }
    };
    auto integer = [&](std::optional<std::int64_t>& target) {
      if (target) fail("setting " + key + " given twice");
      // Exactly one cell is required; none, or a value such as "+5" or "5 | 6", fails.
      auto value = cells.size() == 1 ? parse_integer(cells[0]) : std::nullopt;
      if (!value) fail("setting " + key + " needs a whole number");
      target = value;
    };
    auto count = [&](std::size_t wanted, std::string_view form) {
      if (cells.size() != wanted) fail("setting " + key + " takes " + std::string(form));
    };

    if (key == "product-code") {
      guid(script.product_code);
    } else if (key == "revision-code") {
      guid(script.revision_code);
    } else if (key == "title") {
      single(script.title);
    } else if (key == "publisher") {
      single(script.publisher);
    } else if (key == "contact") {
      single(script.contact);
    } else if (key == "help-link") {
      single(script.help_link);
    } else if (key == "update-link") {
      single(script.update_link);
    } else if (key == "comments") {
      single(script.comments);
    } else if (key == "version") {
      single(script.version);
    } else if (key == "default-language") {
      single(script.default_language);
    } else if (key == "source-file") {
      single(script.source_file);
    } else if (key == "setup-name") {
      single(script.setup_name);
      const std::string& name = script.setup_name->text;
      // Any of these characters fails, even inside a quoted value, which can hold "|".
      if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos) {
        fail("setting setup-name needs a file name without folder or extension");
      }
    } else if (key == "media-mode") {
      integer(script.media_mode);
    } else if (key == "code-page") {
      integer(script.code_page);
    } else if (key == "line-offset") {
      integer(script.line_offset);
    } else if (key == "language-dialog") {
      if (script.language_dialog) fail("setting language-dialog given twice");
      // Only these four spellings are accepted; "True" fails.
      if (cells.size() == 1 && (cells[0] == "TRUE" || cells[0] == "true")) {
        script.language_dialog = true;
      } else if (cells.size() == 1 && (cells[0] == "FALSE" || cells[0] == "false")) {
        script.language_dialog = false;
      } else {
        fail("setting language-dialog takes TRUE or FALSE");
      }
    } else if (key == "plugin") {
      count(1, "one plug-in name");
      // plugin may repeat; each entry is appended in order, but an empty name fails.
      if (cells[0].empty()) fail("setting plugin needs a name");
      script.plugins.push_back({cells[0], line});
    } else if (key == "password" || key == "scrambled-password") {
      count(2, "a block name and a password: " + key + " NAME | PASSWORD");
      script.passwords.push_back({cells[0], cells[1], key == "scrambled-password", line});
    } else if (key == "component") {
      count(2, "a component name and its size in bytes: component NAME | SIZE");
      // The size is checked as decimal text but stored as the text, so leading zeros are kept.
      if (!is_decimal(cells[1])) fail("component size must be a decimal number of bytes, not \"" + cells[1] + "\"");
      script.components.push_back({cells[0], cells[1], line});
    } else if (key == "file") {
      count(3, "three values: file BLOCK | PATH IN ARCHIVE | DESTINATION FOLDER");
      // The three cells are stored as written, without any check of their content.
      script.files.push_back({cells[0], cells[1], cells[2], line});
    } else if (key == "command-header") {
      count(2, "a header and a 0-based statement index: command-header HEADER | INDEX");
      if (!is_decimal(cells[1])) fail("command-header index must be a decimal number, not \"" + cells[1] + "\"");
      script.command_headers.push_back({cells[0], cells[1], line});
    } else if (key == "compiler-variable") {
      count(2, "a name and a value: compiler-variable NAME | VALUE");
      script.compiler_variables.push_back({cells[0], cells[1], line});
    } else if (key.empty()) {
      fail("expected a setting name");
    } else {
      fail("unknown setting \"" + key + "\" (statements go after the line \"" + std::string(kScriptMarker) + "\")");
    }
  }

  // Views into the caller's text, one per physical line.
  std::vector<std::string_view> lines_;
  std::string file_;
  // 0-based index of the current line, advanced both by the main loop and by read_quoted.
  std::size_t index_ = 0;
  std::string_view line_;
  std::size_t position_ = 0;
  // 1-based line where the current setting or statement began, used by the one-argument fail.
  int start_line_ = 0;
};

bool needs_quotes(std::string_view value, bool first_cell) {
  // An empty value stays bare because an empty bare cell reads back as empty.
  if (value.empty()) return false;
  if (value.find_first_of("|\n") != std::string_view::npos) return true;
  if (value.front() == kQuote || is_blank(value.front()) || is_blank(value.back())) return true;
  // At the start of a line, "#" would make a comment and "@" an attribute, so the kind must be
  // quoted.
  if (first_cell && (value.front() == kCommentSign || value.front() == kAttributeSign)) return true;
  return false;
}

}  // namespace

SourceScript parse_source(std::string_view text, const std::string& file_name) {
  return Parser(text, file_name).parse();
}

// Inverse of read_cell. Backquotes are doubled and "\n" is written as a real line break, which
// read_quoted turns back into "\n". For example, "`a" becomes "```a`", and "x|y" becomes "`x|y`".
std::string format_cell(std::string_view value, bool first_cell) {
  if (!needs_quotes(value, first_cell)) return std::string(value);
  std::string quoted(1, kQuote);
  for (char c : value) {
    quoted += c;
    if (c == kQuote) quoted += kQuote;
  }
  quoted += kQuote;
  return quoted;
}

}  // namespace zx::zxbuild
