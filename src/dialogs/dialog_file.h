// Dialog files: a component resource (16-bit resource header, then the
// "TPF0" component stream) that describes one wizard page as a tree of
// components with their published property values. This header holds the
// in-memory form of such a file, the reader of the binary form and the
// writer of it; dialog_text.h holds the readable text form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::dialogs {

// A dialog file that cannot be read: truncated, malformed or beyond the
// limits below. The message names the byte offset where reading stopped.
class DialogFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Type codes of the component stream. The numbers are the stream's own.
enum class ValueType : std::uint8_t {
  null = 0,  // ends lists, property lists and child lists
  list = 1,
  int8 = 2,
  int16 = 3,
  int32 = 4,
  extended = 5,  // 80-bit floating point
  string = 6,    // length byte + bytes
  ident = 7,
  false_value = 8,
  true_value = 9,
  binary = 10,
  set = 11,
  long_string = 12,  // 32-bit length + bytes
  nil = 13,
  collection = 14,
  single = 15,
  currency = 16,  // 64-bit integer, value times 10000
  date = 17,      // double, days since 1899-12-30
  wide_string = 18,  // 32-bit length in UTF-16 code units + code units
  int64 = 19,
  utf8_string = 20,
  double_value = 21,
};

struct Property;

// One item of a collection property ("Items = < item ... end >").
struct CollectionItem {
  std::optional<std::int64_t> order;  // written as "item [n]"
  std::vector<Property> properties;
};

// A property value. Integers of every width share `integer`; the stored
// width is chosen again when the value is written. Text values keep their
// code units: `text` holds the bytes of 8-bit and UTF-8 strings and the
// characters of identifiers; `wide` the UTF-16 units of wide strings.
struct Value {
  ValueType type = ValueType::null;
  std::int64_t integer = 0;          // int8..int64; currency: value * 10000
  long double number = 0;            // extended, single, double, date
  std::string text;                  // string, long_string, utf8_string, ident, binary bytes
  std::u16string wide;               // wide_string
  std::vector<std::string> names;    // set members
  std::vector<Value> items;          // list elements
  std::vector<CollectionItem> collection;

  bool is_integer() const;
  bool is_float() const;
  bool is_text() const;  // any of the string types
};

struct Property {
  std::string name;  // dotted for nested objects ("Font.Name")
  Value value;
};

// Flags written before a component's class name.
enum ComponentFlags : std::uint8_t {
  kInherited = 1,
  kChildPosition = 2,
  kInline = 4,
};

struct Component {
  std::uint8_t flags = 0;
  std::int64_t child_position = 0;  // meaningful with kChildPosition
  std::string class_name;
  std::string name;
  std::vector<Property> properties;
  std::vector<Component> children;

  // The property of that name (compared without regard to letter case).
  const Property* find(std::string_view property) const;
};

struct DialogFile {
  // The resource name of the header (the form's class name in upper case);
  // empty for a bare component stream without the header.
  std::string resource_name;
  std::uint16_t memory_flags = 0x1030;
  Component root;
};

// Nesting deeper than this (components inside components, lists inside
// lists) is refused: real pages nest a handful of levels, and the limit
// keeps a hostile file from exhausting the stack.
inline constexpr int kMaxNesting = 64;

// Reads a dialog file from memory: the resource header followed by the
// component stream, or a bare stream that starts with "TPF0". Every length
// and count is checked against the bytes that remain. Throws
// DialogFileError.
DialogFile read_dialog_file(std::string_view bytes);

// Writes the component stream of root, starting with "TPF0".
std::string write_component_stream(const Component& root);
// Writes the whole resource file: header named after the root's class name
// in upper case, then the stream.
std::string write_dialog_file(const Component& root);

// The 80-bit extended format of the stream, converted to and from the
// compiler's long double (the same format with GCC on x86; elsewhere the
// value is rounded to what long double holds).
long double extended_to_number(const unsigned char bytes[10]);
void number_to_extended(long double value, unsigned char bytes[10]);

}  // namespace zx::dialogs
