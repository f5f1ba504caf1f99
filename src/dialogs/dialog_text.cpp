/*
 * Reads and writes the text form of a dialog file. parse_dialog_text turns nested "object Name:
 * Class ... end" blocks into a Component tree with typed property values, and format_dialog_text
 * writes such a tree back in the same syntax. TextParser is a recursive-descent reader holding one
 * string_view and a cursor; its token readers skip blanks and "//" comments first. Every error
 * throws DialogFileError carrying the line of the cursor. Strings are gathered as code points and
 * stored narrow when all are ASCII, otherwise as UTF-16; the formatter turns them back into code
 * points through codes_of.
 */
#include "dialogs/dialog_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zx::dialogs {

namespace {

bool is_identifier_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// A dot counts as a name character, so "Font.Style" is read as one identifier. Digits and dots may
// follow the first character but not begin a name.
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9') || c == '.'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  // OR with 0x20 lower-cases 'A' to 'F', so one formula serves both cases: 'C' becomes 'c', which
  // gives 12.
  return (c | 0x20) - 'a' + 10;
}

// Keyword comparison that ignores ASCII case, so "END" matches "end".
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// Decodes one UTF-8 sequence at text[i]; 0 when there is none there.
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::uint32_t& code) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t length;
  // Leads 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would exceed
  // U+10FFFF, so they start no sequence.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not decoded.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  // Indexed by length, the table rejects overlong forms, such as a three-byte encoding of a code
  // below 0x800. Surrogate halves and codes above 0x10FFFF are rejected too, and on 0 the caller
  // keeps the lead byte as one code.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

class TextParser {
 public:
  explicit TextParser(std::string_view text) : text_(text) {}

  // The text must hold exactly one top-level object, with only blanks and comments after its
  // "end".
  Component parse() {
    skip_blanks();
    Component root = object();
    skip_blanks();
    if (position_ < text_.size()) fail("text after the last \"end\"");
    return root;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    int line = 1;
    for (std::size_t i = 0; i < position_ && i < text_.size(); ++i) line += text_[i] == '\n' ? 1 : 0;
    throw DialogFileError("dialog text, line " + std::to_string(line) + ": " + what);
  }

  void skip_blanks() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      // A "//" comment runs up to the newline, and the next pass of the loop consumes that
      // newline.
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++position_;
      } else if (c == '/' && position_ + 1 < text_.size() && text_[position_ + 1] == '/') {
        while (position_ < text_.size() && text_[position_] != '\n') ++position_;
      } else {
        return;
      }
    }
  }

  char peek() {
    skip_blanks();
    return position_ < text_.size() ? text_[position_] : '\0';
  }

  void expect(char c) {
    if (peek() != c) fail(std::string("\"") + c + "\" expected");
    ++position_;
  }

  std::string identifier() {
    skip_blanks();
    if (position_ >= text_.size() || !is_identifier_start(text_[position_])) fail("name expected");
    const std::size_t start = position_;
    while (position_ < text_.size() && is_identifier_char(text_[position_])) ++position_;
    return std::string(text_.substr(start, position_ - start));
  }

  // The next word without consuming it ("" when the next token is no name).
  std::string_view next_word() {
    skip_blanks();
    std::size_t end = position_;
    while (end < text_.size() && is_identifier_char(text_[end])) ++end;
    // A word must begin with a letter or underscore. Otherwise an empty view is returned, which
    // the callers report as an error.
    if (end == position_ || !is_identifier_start(text_[position_])) return {};
    return text_.substr(position_, end - position_);
  }

  // Nesting is bounded as in the binary reader.
  struct Depth {
    // Objects and values both count toward one depth, so nested lists, sets and objects share the
    // kMaxNesting limit. The destructor gives the level back when the value or object is done.
    explicit Depth(TextParser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMaxNesting) parser_.fail("nesting deeper than " + std::to_string(kMaxNesting));
    }
    ~Depth() { --parser_.depth_; }
    TextParser& parser_;
  };

  // A child object starts with object, inherited or inline, in any case, unless the word is a
  // property name followed by "=".
  bool at_object_start() {
    const std::string_view word = next_word();
    if (!same_word(word, "object") && !same_word(word, "inherited") && !same_word(word, "inline")) return false;
    // A property that happens to carry such a name is followed by "=".
    std::size_t after = position_ + word.size();
    while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
    // Only spaces and tabs are skipped before the "=" test. A keyword at the very end of the text
    // counts as an object start, and object() then reports what is missing.
    return after >= text_.size() || text_[after] != '=';
  }

  Component object() {
    Depth guard(*this);
    Component result;
    const std::string keyword = identifier();
    if (same_word(keyword, "inherited")) {
      result.flags |= kInherited;
    } else if (same_word(keyword, "inline")) {
      result.flags |= kInline;
    } else if (!same_word(keyword, "object")) {
      fail("\"object\" expected");
    }
    std::string first = identifier();
    // With a colon the first name is the component and the second its class: "object Button1:
    // TButton" gives name Button1 and class TButton. "object TButton" leaves the name empty.
    if (peek() == ':') {
      ++position_;
      result.name = std::move(first);
      result.class_name = identifier();
    } else {
      result.class_name = std::move(first);
    }
    // The optional "[n]" after the class sets kChildPosition; a non-integer such as "[2.5]" fails.
    if (peek() == '[') {
      ++position_;
      result.flags |= kChildPosition;
      result.child_position = integer_token();
      expect(']');
    }
    for (;;) {
      const std::string_view word = next_word();
      if (word.empty()) fail("property, object or \"end\" expected");
      // "end" is consumed by stepping past the word just peeked. Properties and children may
      // interleave in the text but are kept in two lists, and the formatter writes all properties
      // before the children.
      if (same_word(word, "end")) {
        position_ += word.size();
        return result;
      }
      if (at_object_start()) {
        result.children.push_back(object());
      } else {
        result.properties.push_back(property());
      }
    }
  }

  Property property() {
    Property result;
    result.name = identifier();
    expect('=');
    result.value = value();
    return result;
  }

  std::int64_t integer_token() {
    Value number = numeric();
    if (!number.is_integer()) fail("integer expected");
    return number.integer;
  }

  Value value() {
    Depth guard(*this);
    const char c = peek();
    Value result;
    if (c == '\'' || c == '#') return string_value();
    // A sign or "$" starts a number, and "$" marks hexadecimal.
    if (is_digit(c) || c == '-' || c == '+' || c == '$') return numeric();
    if (c == '[') {
      ++position_;
      result.type = ValueType::set;
      // An empty set "[]" is accepted; its elements must be names separated by commas.
      if (peek() != ']') {
        for (;;) {
          result.names.push_back(identifier());
          if (peek() != ',') break;
          ++position_;
        }
      }
      expect(']');
      return result;
    }
    if (c == '(') {
      ++position_;
      result.type = ValueType::list;
      // At the end of the text peek returns '\0', so the check inside the loop reports a list
      // whose ")" is missing.
      while (peek() != ')') {
        if (position_ >= text_.size()) fail("\")\" missing");
        result.items.push_back(value());
      }
      ++position_;
      return result;
    }
    if (c == '{') {
      ++position_;
      result.type = ValueType::binary;
      // pending holds the high nibble until its partner arrives: "{0A1F}" gives the bytes 0x0A and
      // 0x1F. Blanks between digits are allowed, since peek skips them.
      int pending = -1;
      for (;;) {
        const char h = peek();
        // At the end of the text peek returns '\0', which is no hex digit, so an unclosed brace
        // fails there.
        if (h == '}') break;
        if (!is_hex(h)) fail("hexadecimal digit expected");
        ++position_;
        if (pending < 0) {
          pending = hex_value(h);
        } else {
          result.text.push_back(static_cast<char>(pending * 16 + hex_value(h)));
          pending = -1;
        }
      }
      if (pending >= 0) fail("odd number of hexadecimal digits");
      ++position_;
      return result;
    }
    if (c == '<') {
      ++position_;
      result.type = ValueType::collection;
      while (peek() != '>') {
        if (!same_word(next_word(), "item")) fail("\"item\" or \">\" expected");
        // The four letters of "item" are stepped over after the case-insensitive match.
        position_ += 4;
        CollectionItem item;
        if (peek() == '[') {
          ++position_;
          item.order = integer_token();
          expect(']');
        }
        for (;;) {
          const std::string_view word = next_word();
          if (word.empty()) fail("property or \"end\" expected");
          if (same_word(word, "end")) {
            position_ += word.size();
            break;
          }
          item.properties.push_back(property());
        }
        result.collection.push_back(std::move(item));
      }
      ++position_;
      return result;
    }
    // True, False and nil are recognised in any case and keep no text; any other name is stored as
    // an identifier.
    if (is_identifier_start(c)) {
      result.text = identifier();
      if (same_word(result.text, "true")) {
        result.type = ValueType::true_value;
        result.text.clear();
      } else if (same_word(result.text, "false")) {
        result.type = ValueType::false_value;
        result.text.clear();
      } else if (same_word(result.text, "nil")) {
        result.type = ValueType::nil;
        result.text.clear();
      } else {
        result.type = ValueType::ident;
      }
      return result;
    }
    fail("value expected");
  }

  Value numeric() {
    skip_blanks();
    const std::size_t start = position_;
    Value result;
    bool negative = false;
    if (position_ < text_.size() && (text_[position_] == '-' || text_[position_] == '+')) {
      negative = text_[position_] == '-';
      ++position_;
    }
    // The digits are read unsigned and a minus is applied by unsigned negation, so "-$10" gives
    // -16.
    if (position_ < text_.size() && text_[position_] == '$') {
      ++position_;
      const std::size_t digits = position_;
      while (position_ < text_.size() && is_hex(text_[position_])) ++position_;
      std::uint64_t magnitude = 0;
      const auto [end, error] = std::from_chars(text_.data() + digits, text_.data() + position_, magnitude, 16);
      if (digits == position_ || error != std::errc()) fail("bad hexadecimal number");
      (void)end;
      result.type = ValueType::int64;
      result.integer = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
      return result;
    }
    bool is_float = false;
    // Digits, '.', 'e' and 'E' form the token, and a sign right after 'e' or 'E' belongs to the
    // exponent, so "1.5e-3" is one token. Any dot or exponent makes the number floating-point.
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (is_digit(c)) {
        ++position_;
      } else if (c == '.' || c == 'e' || c == 'E') {
        is_float = true;
        ++position_;
        if (c != '.' && position_ < text_.size() && (text_[position_] == '-' || text_[position_] == '+')) ++position_;
      } else {
        break;
      }
    }
    const std::string_view token = text_.substr(start, position_ - start);
    // from_chars accepts no leading '+', so that sign is stepped over; a '-' stays in the token.
    const char* first = token.data() + (token[0] == '+' ? 1 : 0);
    const char* last = token.data() + token.size();
    // A trailing s, c or d in either case selects single, currency or date and forces a
    // floating-point read: "12c" is a currency amount of 12.
    char suffix = position_ < text_.size() ? static_cast<char>(text_[position_] | 0x20) : '\0';
    if (suffix == 's' || suffix == 'c' || suffix == 'd') {
      ++position_;
      is_float = true;
    } else {
      suffix = '\0';
    }
    if (!is_float) {
      std::int64_t number = 0;
      const auto [end, error] = std::from_chars(first, last, number);
      // A token of a sign alone, or one from_chars cannot fully convert, fails here.
      if (error != std::errc() || end != last) fail("bad number \"" + std::string(token) + "\"");
      result.type = ValueType::int64;
      result.integer = number;
      return result;
    }
    long double number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last) fail("bad number \"" + std::string(token) + "\"");
    result.number = number;
    switch (suffix) {
      case 's':
        result.type = ValueType::single;
        break;
      case 'c':
        result.type = ValueType::currency;
        // A currency keeps the long double and also an exact integer taken from the token's
        // digits.
        result.integer = currency_of(token);
        break;
      case 'd':
        result.type = ValueType::date;
        break;
      default:
        result.type = ValueType::extended;
    }
    return result;
  }

  // A currency amount in units of 1/10000, read from its decimal digits so
  // that no digit is lost to floating point.
  std::int64_t currency_of(std::string_view token) {
    // Example: "12.34567" gives whole part 12 and fraction "34567". The first four fraction
    // digits, 3456, are used and the rest dropped, so the result is 123456.
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) token.remove_prefix(1);
    const std::size_t point = token.find('.');
    const std::string_view whole = token.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : token.substr(point + 1);
    for (char c : fraction)
      if (!is_digit(c)) fail("bad currency value");
    std::uint64_t units = 0;
    const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
    if (whole.empty() || error != std::errc() || end != whole.data() + whole.size()) fail("bad currency value");
    std::uint64_t small = 0;
    // A fraction shorter than four digits is padded with zeros: ".5" gives 5000.
    for (std::size_t i = 0; i < 4; ++i) small = small * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0u);
    constexpr std::uint64_t kLimit = 9223372036854775807ull;
    // The first test keeps units * 10000 from wrapping. The second compares the total with the
    // int64 limit, raised by one for negative amounts so that the most negative value can be
    // reached.
    if (units > (kLimit - small) / 10000 + 1 || units * 10000 + small > kLimit + (negative ? 1 : 0))
      fail("currency value out of range");
    const std::uint64_t total = units * 10000 + small;
    return negative ? static_cast<std::int64_t>(0 - total) : static_cast<std::int64_t>(total);
  }

  Value string_value() {
    std::vector<std::uint32_t> codes;
    skip_blanks();
    for (;;) {
      // Parts follow each other without a gap ('a'#13'b'), or across lines
      // after a plus sign.
      if (position_ >= text_.size()) break;
      const char c = text_[position_];
      if (c == '\'') {
        ++position_;
        for (;;) {
          // A quoted part cannot run past the end of its line.
          if (position_ >= text_.size() || text_[position_] == '\n' || text_[position_] == '\r')
            fail("string without its closing quote");
          const char q = text_[position_];
          if (q == '\'') {
            // A doubled quote inside a quoted part stands for one quote: 'it''s' reads as it's.
            if (position_ + 1 < text_.size() && text_[position_ + 1] == '\'') {
              codes.push_back('\'');
              position_ += 2;
              continue;
            }
            ++position_;
            break;
          }
          std::uint32_t code = static_cast<unsigned char>(q);
          // Bytes from 0x80 up are decoded as UTF-8 when they form a valid sequence; otherwise the
          // single byte's value becomes the code.
          std::size_t length = code >= 0x80 ? utf8_sequence(text_, position_, code) : 1;
          if (length == 0) {
            code = static_cast<unsigned char>(q);
            length = 1;
          }
          codes.push_back(code);
          position_ += length;
        }
      } else if (c == '#') {
        ++position_;
        std::uint32_t code = 0;
        // "#13" is decimal and "#$0D" hexadecimal; codes above 0x10FFFF are refused.
        const bool hex = position_ < text_.size() && text_[position_] == '$';
        if (hex) ++position_;
        const std::size_t digits = position_;
        while (position_ < text_.size() && (hex ? is_hex(text_[position_]) : is_digit(text_[position_]))) ++position_;
        const auto [end, error] = std::from_chars(text_.data() + digits, text_.data() + position_, code, hex ? 16 : 10);
        (void)end;
        if (digits == position_ || error != std::errc() || code > 0x10FFFF) fail("bad character code");
        codes.push_back(code);
      } else {
        // Outside a part, the string continues only when the next non-blank is '+', as in 'abc' +
        // 'def' across lines. Otherwise the loop ends with the cursor left before the blanks.
        std::size_t after = position_;
        while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t' || text_[after] == '\r' || text_[after] == '\n'))
          ++after;
        if (after >= text_.size() || text_[after] != '+') break;
        position_ = after + 1;
        const char next = peek();
        if (next != '\'' && next != '#') fail("string expected after \"+\"");
      }
    }
    Value result;
    // The value is narrow only when every code is below 0x80, so even a byte from 0x80 up that was
    // kept undecoded makes it a wide string.
    bool narrow = true;
    for (std::uint32_t code : codes) narrow = narrow && code < 0x80;
    if (narrow) {
      result.type = ValueType::string;
      result.text.assign(codes.begin(), codes.end());
      return result;
    }
    result.type = ValueType::wide_string;
    for (std::uint32_t code : codes) {
      // Codes above the BMP become a surrogate pair: U+1F600 gives 0xD83D and then 0xDE00.
      if (code >= 0x10000) {
        code -= 0x10000;
        result.wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        result.wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
      } else {
        result.wide.push_back(static_cast<char16_t>(code));
      }
    }
    return result;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  int depth_ = 0;
};

// ---- formatting ----------------------------------------------------------------

void append_codes(std::string& out, const std::vector<std::uint32_t>& codes) {
  // An empty string is written as ''.
  if (codes.empty()) {
    out += "''";
    return;
  }
  bool quoted = false;
  for (std::uint32_t code : codes) {
    // Printable ASCII is written inside quotes, and every other code as "#" and its decimal value,
    // with quotes opened and closed as runs change: 'a', 13, 'b' gives 'a'#13'b'. A quote inside
    // is doubled.
    if (code >= 32 && code < 127) {
      if (!quoted) out += '\'';
      quoted = true;
      out += static_cast<char>(code);
      if (code == '\'') out += '\'';
    } else {
      if (quoted) out += '\'';
      quoted = false;
      out += '#';
      out += std::to_string(code);
    }
  }
  if (quoted) out += '\'';
}

// Wide strings rejoin valid surrogate pairs into one code and keep unpaired units as they are.
// utf8_string bytes are decoded as UTF-8, and other narrow strings are taken byte by byte.
std::vector<std::uint32_t> codes_of(const Value& v) {
  std::vector<std::uint32_t> codes;
  if (v.type == ValueType::wide_string) {
    for (std::size_t i = 0; i < v.wide.size(); ++i) {
      const std::uint32_t unit = v.wide[i];
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < v.wide.size() && v.wide[i + 1] >= 0xDC00 && v.wide[i + 1] < 0xE000) {
        codes.push_back(0x10000 + ((unit - 0xD800) << 10) + (v.wide[i + 1] - 0xDC00));
        ++i;
      } else {
        codes.push_back(unit);
      }
    }
    return codes;
  }
  for (std::size_t i = 0; i < v.text.size();) {
    std::uint32_t code = static_cast<unsigned char>(v.text[i]);
    std::size_t length = 1;
    if (v.type == ValueType::utf8_string && code >= 0x80) {
      length = utf8_sequence(v.text, i, code);
      if (length == 0) {
        code = static_cast<unsigned char>(v.text[i]);
        length = 1;
      }
    }
    codes.push_back(code);
    i += length;
  }
  return codes;
}

std::string format_number(long double number) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // A result with no dot, exponent or "n" (as in inf or nan) gets ".0", so 3 is written "3.0" and
  // reads back as floating-point, not int64.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // stays a floating-point value
  return text;
}

// Names are written bare, so only names the parser reads back are written.
const std::string& spelled(const std::string& name) {
  // The name must start with a letter or underscore and contain only name characters. Anything
  // else throws instead of being written in a form the parser would misread.
  bool valid = !name.empty() && is_identifier_start(name[0]);
  for (char c : name) valid = valid && is_identifier_char(c);
  if (!valid) throw DialogFileError("dialog file: the name \"" + name + "\" cannot be written as text");
  return name;
}

class TextFormatter {
 public:
  std::string& out() { return out_; }

  void component(const Component& c, int level) {
    indent(level);
    // When both flags are set, inherited is written.
    out_ += (c.flags & kInherited) ? "inherited " : (c.flags & kInline) ? "inline " : "object ";
    if (!c.name.empty()) out_ += spelled(c.name) + ": ";
    out_ += spelled(c.class_name);
    if (c.flags & kChildPosition) out_ += " [" + std::to_string(c.child_position) + "]";
    out_ += '\n';
    properties(c.properties, level + 1);
    for (const Component& child : c.children) component(child, level + 1);
    indent(level);
    out_ += "end\n";
  }

 private:
  // Two spaces per nesting level.
  void indent(int level) { out_.append(static_cast<std::size_t>(level) * 2, ' '); }

  void properties(const std::vector<Property>& list, int level) {
    for (const Property& p : list) {
      indent(level);
      out_ += spelled(p.name) + " = ";
      value(p.value, level);
      out_ += '\n';
    }
  }

  void value(const Value& v, int level) {
    switch (v.type) {
      case ValueType::null:
        out_ += "nil";
        break;
      case ValueType::int8:
      case ValueType::int16:
      case ValueType::int32:
      case ValueType::int64:
        out_ += std::to_string(v.integer);
        break;
      case ValueType::extended:
      case ValueType::double_value:
        out_ += format_number(v.number);
        break;
      case ValueType::single:
        // The value is narrowed to float before printing, so the digits are the shortest form of
        // the float, followed by "s".
        out_ += format_number(static_cast<long double>(static_cast<float>(v.number))) + "s";
        break;
      case ValueType::date:
        out_ += format_number(v.number) + "d";
        break;
      case ValueType::currency: {
        // Division truncates toward zero, so -5000 gives whole 0 and fraction -5000; the minus is
        // added by hand because "0" carries none, giving "-0.5000c". -12345 gives "-1.2345c".
        const std::int64_t whole = v.integer / 10000;
        std::int64_t fraction = v.integer % 10000;
        if (v.integer < 0 && whole == 0) out_ += '-';
        out_ += std::to_string(whole) + '.';
        if (fraction < 0) fraction = -fraction;
        std::string digits = std::to_string(fraction);
        // The fraction is padded to four digits: 5 is written "0005".
        out_ += std::string(4 - digits.size(), '0') + digits + "c";
        break;
      }
      case ValueType::string:
      case ValueType::long_string:
      case ValueType::wide_string:
      case ValueType::utf8_string:
        append_codes(out_, codes_of(v));
        break;
      case ValueType::ident:
        out_ += spelled(v.text);
        break;
      case ValueType::false_value:
        out_ += "False";
        break;
      case ValueType::true_value:
        out_ += "True";
        break;
      case ValueType::nil:
        out_ += "nil";
        break;
      case ValueType::set:
        out_ += '[';
        // Set elements are written separated by ", ", as in "[akLeft, akTop]".
        for (std::size_t i = 0; i < v.names.size(); ++i) out_ += (i ? ", " : "") + spelled(v.names[i]);
        out_ += ']';
        break;
      case ValueType::list:
        out_ += '(';
        for (const Value& item : v.items) {
          out_ += '\n';
          indent(level + 1);
          value(item, level + 1);
        }
        out_ += ')';
        break;
      case ValueType::binary: {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out_ += '{';
        for (std::size_t i = 0; i < v.text.size(); ++i) {
          // Binary data is written 32 bytes, or 64 hex digits, per line, each line one level
          // deeper than the property.
          if (i % 32 == 0) {
            out_ += '\n';
            indent(level + 1);
          }
          const unsigned char b = static_cast<unsigned char>(v.text[i]);
          out_ += kHex[b >> 4];
          out_ += kHex[b & 15];
        }
        out_ += '}';
        break;
      }
      case ValueType::collection:
        out_ += '<';
        for (const CollectionItem& item : v.collection) {
          out_ += '\n';
          indent(level + 1);
          out_ += "item";
          // The "[n]" order is written only when the item has one.
          if (item.order) out_ += " [" + std::to_string(*item.order) + "]";
          out_ += '\n';
          properties(item.properties, level + 2);
          indent(level + 1);
          out_ += "end";
        }
        out_ += '>';
        break;
    }
  }

  std::string out_;
};

}  // namespace

Component parse_dialog_text(std::string_view text) {
  // A byte-order mark of a UTF-8 file is not part of the text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // The parser reads the view in place, so the text must outlive the call, which it does because
  // parse returns before this function ends.
  return TextParser(text).parse();
}

std::string format_dialog_text(const Component& root) {
  TextFormatter formatter;
  formatter.component(root, 0);
  return std::move(formatter.out());
}

}  // namespace zx::dialogs
