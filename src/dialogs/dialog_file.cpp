/*
 * Converts dialog files between their binary form and the Component tree. A Reader checks bounds
 * on each read, a StreamParser walks the bytes recursively into Components and Values, and a
 * Writer emits the same encoding back. read_dialog_file strips an optional resource header and
 * then requires the signature before parsing. write_dialog_file wraps the output of
 * write_component_stream in a header named after the root class. A shared depth counter limits
 * recursion in component() and value(). The 80-bit extended format is converted to and from long
 * double by the two free functions.
 */
#include "dialogs/dialog_file.h"

#include <cmath>
#include <cstring>

namespace zx::dialogs {

namespace {

// The four bytes every component stream starts with; read_dialog_file refuses a stream without
// them and write_component_stream puts them first.
constexpr std::string_view kSignature = "TPF0";
// As the first byte of the file it marks the resource header; inside the header it also marks a
// numeric resource name instead of a zero-terminated one.
constexpr unsigned char kResourceMarker = 0xFF;
// The 16-bit resource type the header must carry: the reader fails on any other, and
// write_dialog_file always writes this one.
constexpr std::uint16_t kResourceTypeData = 10;
// High nibble of the optional flags byte before a class name; the low nibble holds the
// ComponentFlags bits, so 0xF2 gives flags 2, which is kChildPosition.
constexpr std::uint8_t kFlagPrefix = 0xF0;

// Folds only ASCII a–z to upper case by subtracting 32; every other byte, including those above
// 127, must match exactly, and strings of different length never match.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Reads the stream front to back; every read checks what remains first.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return bytes_.size() - offset_; }
  bool at_end() const { return offset_ >= bytes_.size(); }

  // Every parse error goes through here with the current offset, so the message points at the byte
  // where reading stopped; being noreturn lets the null case in value() end without a break.
  [[noreturn]] void fail(const std::string& what) const {
    throw DialogFileError("dialog file: " + what + " at byte " + std::to_string(offset_));
  }

  void need(std::size_t count, const char* what) const {
    if (count > remaining()) fail(std::string("truncated ") + what);
  }

  std::uint8_t byte() {
    need(1, "stream");
    return static_cast<std::uint8_t>(bytes_[offset_++]);
  }
  std::uint8_t peek() const {
    need(1, "stream");
    return static_cast<std::uint8_t>(bytes_[offset_]);
  }

  // Assembles width bytes least significant first, so bytes 0x0A 0x00 with width 2 give 10;
  // callers cast the result to a signed type when they need the sign.
  std::uint64_t little_endian(std::size_t width) {
    need(width, "number");
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
      value |= std::uint64_t{static_cast<std::uint8_t>(bytes_[offset_ + i])} << (8 * i);
    offset_ += width;
    return value;
  }

  std::string_view take(std::size_t count, const char* what) {
    need(count, what);
    std::string_view part = bytes_.substr(offset_, count);
    offset_ += count;
    return part;
  }

  // One length byte and then that many bytes, so a short string holds at most 255 bytes. A length
  // of 0 gives the empty string that ends property and set lists.
  std::string short_string(const char* what) {
    const std::uint8_t length = byte();
    return std::string(take(length, what));
  }

  // A 32-bit length, checked against the bytes left before anything is
  // allocated (unit: bytes per element).
  std::size_t length32(std::size_t unit, const char* what) {
    const std::uint32_t length = static_cast<std::uint32_t>(little_endian(4));
    // Dividing the remainder rather than multiplying the length cannot overflow. With 10 bytes
    // left and unit 2, a wide string may claim at most 5 units, so a length of 6 fails.
    if (length > remaining() / unit) fail(std::string("length of ") + what + " beyond the end");
    return length;
  }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// Recursive-descent parser over one Reader: component() reads a component with its whole subtree,
// value() reads one typed value, and both hold a Depth guard so nested components, lists and
// collections share one depth count.
class StreamParser {
 public:
  explicit StreamParser(Reader& in) : in_(in) {}

  Component component() {
    Depth guard(*this);
    Component result;
    std::uint8_t first = in_.peek();
    // Peeking first leaves the byte unread when it is a class name's length byte rather than a
    // flags byte.
    if ((first & 0xF0) == kFlagPrefix) {
      in_.byte();
      result.flags = first & 0x0F;
      // With kChildPosition an integer value follows the flags byte, before the class name; any
      // other value type fails.
      if (result.flags & kChildPosition) {
        Value position = value();
        if (!position.is_integer()) in_.fail("child position that is not an integer");
        result.child_position = position.integer;
      }
    }
    result.class_name = in_.short_string("class name");
    if (result.class_name.empty()) in_.fail("component without a class name");
    result.name = in_.short_string("component name");
    result.properties = properties();
    while (in_.peek() != 0) result.children.push_back(component());
    in_.byte();
    return result;
  }

 private:
  // Counter held for the lifetime of a component() or value() call and released even when an
  // exception unwinds; the root component is depth 1, so the 65th nested level fails.
  struct Depth {
    explicit Depth(StreamParser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMaxNesting) parser_.in_.fail("nesting deeper than " + std::to_string(kMaxNesting));
    }
    ~Depth() { --parser_.depth_; }
    StreamParser& parser_;
  };

  // Reads name/value pairs until an empty name, which is a single zero byte; repeated names are
  // kept as separate properties.
  std::vector<Property> properties() {
    std::vector<Property> result;
    for (;;) {
      std::string name = in_.short_string("property name");
      if (name.empty()) return result;
      Property property;
      property.name = std::move(name);
      property.value = value();
      result.push_back(std::move(property));
    }
  }

  Value value() {
    Depth guard(*this);
    Value result;
    const std::uint8_t code = in_.byte();
    // Codes above double_value are refused before the cast, so the switch only ever sees declared
    // enumerators.
    if (code > static_cast<std::uint8_t>(ValueType::double_value)) in_.fail("unknown value type " + std::to_string(code));
    result.type = static_cast<ValueType>(code);
    switch (result.type) {
      // A zero type code where a value belongs means the value is missing; fail never returns, so
      // control cannot fall through into the list case.
      case ValueType::null:
        in_.fail("value missing");
      case ValueType::list:
        while (in_.peek() != 0) result.items.push_back(value());
        in_.byte();
        break;
      // Each width is sign-extended into integer: int16 bytes 0xFE 0xFF read as 0xFFFE and cast to
      // -2.
      case ValueType::int8:
        result.integer = static_cast<std::int8_t>(in_.little_endian(1));
        break;
      case ValueType::int16:
        result.integer = static_cast<std::int16_t>(in_.little_endian(2));
        break;
      case ValueType::int32:
        result.integer = static_cast<std::int32_t>(in_.little_endian(4));
        break;
      case ValueType::int64:
      // Currency shares the 8-byte integer read, so integer holds the amount times 10000.
      case ValueType::currency:
        result.integer = static_cast<std::int64_t>(in_.little_endian(8));
        break;
      case ValueType::extended: {
        // The 10 raw bytes are decoded by extended_to_number, which handles sign, exponent and the
        // explicit 64-bit mantissa.
        std::string_view bytes = in_.take(10, "extended value");
        result.number = extended_to_number(reinterpret_cast<const unsigned char*>(bytes.data()));
        break;
      }
      case ValueType::single: {
        // The bits are read as an integer and copied into a float with memcpy rather than through
        // a pointer cast; the float is then widened into number.
        const std::uint32_t bits = static_cast<std::uint32_t>(in_.little_endian(4));
        float number;
        std::memcpy(&number, &bits, sizeof number);
        result.number = number;
        break;
      }
      case ValueType::date:
      case ValueType::double_value: {
        const std::uint64_t bits = in_.little_endian(8);
        double number;
        std::memcpy(&number, &bits, sizeof number);
        result.number = number;
        break;
      }
      case ValueType::string:
      case ValueType::ident:
        result.text = in_.short_string("string");
        // A string value may be empty, but an identifier may not.
        if (result.type == ValueType::ident && result.text.empty()) in_.fail("empty identifier");
        break;
      case ValueType::long_string:
      case ValueType::utf8_string:
      case ValueType::binary:
        // These three types share a 32-bit byte length, which length32 bounds by the remaining
        // bytes before the copy is made.
        result.text = std::string(in_.take(in_.length32(1, "string"), "string"));
        break;
      case ValueType::wide_string: {
        const std::size_t units = in_.length32(2, "wide string");
        result.wide.reserve(units);
        // Each UTF-16 unit is two little-endian bytes; the reserve cannot exceed what remains,
        // because length32 bounded units by remaining()/2.
        for (std::size_t i = 0; i < units; ++i) result.wide.push_back(static_cast<char16_t>(in_.little_endian(2)));
        break;
      }
      case ValueType::false_value:
      case ValueType::true_value:
      case ValueType::nil:
        break;
      case ValueType::set:
        // Set members are short strings up to the first empty one.
        for (;;) {
          std::string member = in_.short_string("set member");
          if (member.empty()) break;
          result.names.push_back(std::move(member));
        }
        break;
      case ValueType::collection:
        while (in_.peek() != 0) result.collection.push_back(collection_item());
        in_.byte();
        break;
    }
    return result;
  }

  // An item may start with an int8, int16 or int32 order value; after that the list code must
  // follow, then the item's property list.
  CollectionItem collection_item() {
    CollectionItem item;
    const std::uint8_t code = in_.peek();
    if (code == static_cast<std::uint8_t>(ValueType::int8) || code == static_cast<std::uint8_t>(ValueType::int16) ||
        code == static_cast<std::uint8_t>(ValueType::int32))
      item.order = value().integer;
    if (in_.byte() != static_cast<std::uint8_t>(ValueType::list)) in_.fail("collection item without its list mark");
    item.properties = properties();
    return item;
  }

  Reader& in_;
  int depth_ = 0;
};

// ---- writer ------------------------------------------------------------------

class Writer {
 public:
  // The Writer appends to one growing string. It throws only for an overlong short string, a value
  // of type null and a property without a name.
  void byte(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
  void code(ValueType type) { byte(static_cast<std::uint8_t>(type)); }
  void little_endian(std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // The length has to fit the single length byte, so longer text throws and the message quotes its
  // first 40 bytes.
  void short_string(std::string_view text) {
    if (text.size() > 255) throw DialogFileError("dialog file: name longer than 255 bytes: " + std::string(text.substr(0, 40)));
    byte(static_cast<std::uint8_t>(text.size()));
    out_.append(text);
  }
  // A 32-bit byte count and then the bytes, the form the reader's length32 expects.
  void long_bytes(std::string_view text) {
    little_endian(text.size(), 4);
    out_.append(text);
  }

  // Picks the smallest width that holds the value, so the stored type can differ from the one
  // read. For example, 200 exceeds int8's 127 and is written as code int16, then 0xC8 0x00.
  void integer(std::int64_t value) {
    if (value >= INT8_MIN && value <= INT8_MAX) {
      code(ValueType::int8);
      little_endian(static_cast<std::uint64_t>(value), 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
      code(ValueType::int16);
      little_endian(static_cast<std::uint64_t>(value), 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
      code(ValueType::int32);
      little_endian(static_cast<std::uint64_t>(value), 4);
    } else {
      code(ValueType::int64);
      little_endian(static_cast<std::uint64_t>(value), 8);
    }
  }

  // Mirrors StreamParser::value type by type, so a tree read and written back keeps its values.
  // Integer widths and short or long strings are chosen again on the way out.
  void value(const Value& v) {
    switch (v.type) {
      case ValueType::null:
        throw DialogFileError("dialog file: a property without a value");
      case ValueType::list:
        code(ValueType::list);
        for (const Value& item : v.items) value(item);
        byte(0);
        break;
      case ValueType::int8:
      case ValueType::int16:
      case ValueType::int32:
      case ValueType::int64:
        integer(v.integer);
        break;
      // Currency keeps its own code and always takes 8 bytes, unlike the integer types, which are
      // narrowed.
      case ValueType::currency:
        code(v.type);
        little_endian(static_cast<std::uint64_t>(v.integer), 8);
        break;
      case ValueType::extended: {
        code(v.type);
        unsigned char bytes[10];
        number_to_extended(v.number, bytes);
        out_.append(reinterpret_cast<const char*>(bytes), 10);
        break;
      }
      case ValueType::single: {
        code(v.type);
        const float number = static_cast<float>(v.number);
        std::uint32_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        little_endian(bits, 4);
        break;
      }
      case ValueType::date:
      case ValueType::double_value: {
        code(v.type);
        const double number = static_cast<double>(v.number);
        std::uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        little_endian(bits, 8);
        break;
      }
      case ValueType::string:
      case ValueType::long_string:
        // The length decides between string and long_string whatever the value was tagged, so a
        // 300-byte string value comes out as long_string.
        if (v.text.size() <= 255) {
          code(ValueType::string);
          short_string(v.text);
        } else {
          code(ValueType::long_string);
          long_bytes(v.text);
        }
        break;
      case ValueType::ident:
        code(v.type);
        short_string(v.text);
        break;
      case ValueType::utf8_string:
      case ValueType::binary:
        code(v.type);
        long_bytes(v.text);
        break;
      case ValueType::wide_string:
        code(v.type);
        little_endian(v.wide.size(), 4);
        for (char16_t unit : v.wide) little_endian(unit, 2);
        break;
      case ValueType::false_value:
      case ValueType::true_value:
      case ValueType::nil:
        code(v.type);
        break;
      case ValueType::set:
        code(v.type);
        // Members and then a zero byte: the empty name the reader stops at.
        for (const std::string& name : v.names) short_string(name);
        byte(0);
        break;
      case ValueType::collection:
        code(v.type);
        // Each item is written as an optional order integer, the list code, then its property list
        // with its own closing zero; a final zero ends the collection.
        for (const CollectionItem& item : v.collection) {
          if (item.order) integer(*item.order);
          code(ValueType::list);
          properties(item.properties);
        }
        byte(0);
        break;
    }
  }

  void properties(const std::vector<Property>& list) {
    for (const Property& property : list) {
      // An empty name would be read back as the end of the list, cutting it short, so it throws
      // here instead.
      if (property.name.empty()) throw DialogFileError("dialog file: a property without a name");
      short_string(property.name);
      value(property.value);
    }
    byte(0);
  }

  void component(const Component& c) {
    // The flags byte is written only for nonzero flags, matching the reader's optional byte, and
    // only their low nibble is kept.
    if (c.flags != 0) {
      byte(static_cast<std::uint8_t>(kFlagPrefix | (c.flags & 0x0F)));
      if (c.flags & kChildPosition) integer(c.child_position);
    }
    short_string(c.class_name);
    short_string(c.name);
    properties(c.properties);
    for (const Component& child : c.children) component(child);
    byte(0);
  }

  // Exposes the buffer so callers can append raw bytes, such as the signature or a whole stream,
  // and move the result out.
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

}  // namespace

bool Value::is_integer() const {
  return type == ValueType::int8 || type == ValueType::int16 || type == ValueType::int32 || type == ValueType::int64;
}

bool Value::is_float() const {
  // Currency is grouped with the floating types, although the reader stores its amount in integer.
  return type == ValueType::extended || type == ValueType::single || type == ValueType::double_value ||
         type == ValueType::date || type == ValueType::currency;
}

bool Value::is_text() const {
  // Identifiers and binary data also live in text but are not counted as text here.
  return type == ValueType::string || type == ValueType::long_string || type == ValueType::wide_string ||
         type == ValueType::utf8_string;
}

// A linear search with case-insensitive ASCII comparison; when names repeat, the first match wins.
const Property* Component::find(std::string_view property) const {
  for (const Property& p : properties)
    if (equal_ignoring_case(p.name, property)) return &p;
  return nullptr;
}

// Bytes 0–7 hold the mantissa with its explicit integer bit, and bytes 8–9 hold a 15-bit exponent
// plus the sign. The value is mantissa × 2^(exponent − 16383 − 63), so 1.0, stored as mantissa
// 2^63 with exponent 16383, gives 2^63 × 2^-63 = 1.
long double extended_to_number(const unsigned char bytes[10]) {
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa |= std::uint64_t{bytes[i]} << (8 * i);
  const int exponent = ((bytes[9] & 0x7F) << 8) | bytes[8];
  const bool negative = (bytes[9] & 0x80) != 0;
  long double magnitude;
  if (exponent == 0x7FFF) {
    // At the maximum exponent, shifting out the explicit top bit leaves zero for infinity;
    // anything else there is NaN.
    magnitude = (mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
  } else {
    magnitude = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -magnitude : magnitude;
}

// frexp yields a fraction in [0.5, 1), and scaling it by 2^64 puts the leading bit at bit 63. For
// 1.0 the fraction is 0.5 with exponent 1, which gives mantissa 2^63 and stored exponent 1 − 1 +
// 16383 = 16383.
void number_to_extended(long double value, unsigned char bytes[10]) {
  std::memset(bytes, 0, 10);
  const bool negative = std::signbit(value);
  std::uint64_t mantissa = 0;
  int exponent = 0;
  if (std::isnan(value)) {
    exponent = 0x7FFF;
    // NaN is written with the top two mantissa bits set, infinity with only the top bit.
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int binary_exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &binary_exponent);
    mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    exponent = binary_exponent - 1 + 16383;
    if (exponent <= 0) {  // below the normal range: stored denormal
      mantissa = 1 - exponent < 64 ? mantissa >> (1 - exponent) : 0;
      exponent = 0;
    }
  }
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(mantissa >> (8 * i));
  bytes[8] = static_cast<unsigned char>(exponent & 0xFF);
  bytes[9] = static_cast<unsigned char>(((exponent >> 8) & 0x7F) | (negative ? 0x80 : 0));
}

// One Reader parses the optional header; a second Reader covers only the declared stream, so
// offsets in later error messages count from the stream's first byte.
DialogFile read_dialog_file(std::string_view bytes) {
  DialogFile file;
  Reader header(bytes);
  std::string_view stream = bytes;
  if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == kResourceMarker) {
    header.byte();
    if (header.little_endian(2) != kResourceTypeData) header.fail("resource that is not component data");
    // The name is either numeric, as the marker then a 16-bit ordinal (ordinal 5 gives "#5"), or
    // bytes up to a terminating zero.
    if (header.peek() == kResourceMarker) {
      header.byte();
      file.resource_name = "#" + std::to_string(header.little_endian(2));
    } else {
      for (;;) {
        const char c = static_cast<char>(header.byte());
        if (c == '\0') break;
        file.resource_name.push_back(c);
      }
    }
    file.memory_flags = static_cast<std::uint16_t>(header.little_endian(2));
    // length32 bounds the declared size by the bytes after the header; anything past the declared
    // size is never read.
    const std::size_t size = header.length32(1, "resource data");
    stream = bytes.substr(header.offset(), size);
  }
  Reader in(stream);
  // The signature is checked before take(), so a missing one gets its own message instead of a
  // truncation error.
  if (in.remaining() < kSignature.size() || stream.substr(0, kSignature.size()) != kSignature)
    throw DialogFileError("dialog file: no component stream (\"TPF0\" missing)");
  in.take(kSignature.size(), "signature");
  StreamParser parser(in);
  file.root = parser.component();
  return file;
}

std::string write_component_stream(const Component& root) {
  Writer out;
  out.bytes().append(kSignature);
  out.component(root);
  return std::move(out.bytes());
}

// The resource name is the root class name with ASCII letters upper-cased and a zero terminator,
// followed by flags 0x1030 and the stream size. Read back, this gives that name as resource_name
// and the same stream.
std::string write_dialog_file(const Component& root) {
  const std::string stream = write_component_stream(root);
  Writer out;
  out.byte(kResourceMarker);
  out.little_endian(kResourceTypeData, 2);
  for (char c : root.class_name) out.byte(static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
  out.byte(0);
  out.little_endian(0x1030, 2);
  out.little_endian(stream.size(), 4);
  out.bytes().append(stream);
  return std::move(out.bytes());
}

}  // namespace zx::dialogs
