/*
 * Turns statement arguments and raw registry data into what the registry statements use. hive_of
 * and selected_view pick where to look, value_text and multi_text render the data read as text,
 * and is_marker tells rendered values apart from the marker texts.
 */
#include "commands/registry_values.h"

#include <charconv>
#include <cstdint>

#include "script/compiled_script.h"

namespace zx::commands {

namespace reg = interpreter::registry_type;

RegistryHive hive_of(std::string_view code) {
  std::string_view digits = code;
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Leading blanks and one '+' are allowed, but nothing may follow the digits: " +3" gives 3,
  // while "3 ", "" or "x" throw. A number outside the 32-bit range also throws.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || number < INT32_MIN ||
      number > INT32_MAX)
    throw script::ScriptError("'" + std::string(code) + "' is not a valid integer value");
  // A valid number outside 0..4, such as -1 or 7, falls back to the current user hive.
  if (number < 0 || number > 4) return RegistryHive::current_user;
  return static_cast<RegistryHive>(number);
}

RegistryView selected_view(bool wow64_process, interpreter::PlatformMode platform) {
  // Only a WOW64 process chooses between the 32-bit and 64-bit views, and it chooses by the
  // script's platform.
  if (!wow64_process) return RegistryView::process;
  return platform == interpreter::PlatformMode::win32 ? RegistryView::wow64_32 : RegistryView::wow64_64;
}

std::string multi_text(std::string_view bytes) {
  // One trailing NUL ends the list, and the loop stops at the first empty string. "a\0b\0\0" gives
  // "a$NEWLINE$b".
  if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  std::string joined;
  std::size_t position = 0;
  bool first = true;
  while (position < bytes.size()) {
    std::size_t end = bytes.find('\0', position);
    if (end == std::string_view::npos) end = bytes.size();
    if (end == position) break;
    if (!first) joined += "$NEWLINE$";
    first = false;
    joined.append(bytes.substr(position, end - position));
    position = end + 1;
  }
  return joined;
}

std::string value_text(const RegistryData& data) {
  switch (data.type) {
    case reg::text:
    case reg::expandable_text: {
      const auto nul = data.bytes.find('\0');
      // Cut at the first NUL; without one, npos keeps all bytes.
      return data.bytes.substr(0, nul);
    }
    case reg::dword: {
      if (data.bytes.size() != 4) return std::string(kReadError);
      std::uint32_t number = 0;
      // Read little-endian: bytes 01 00 00 00 give "1", and FF FF FF FF give "-1".
      for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(data.bytes[i]);
      return std::to_string(static_cast<std::int32_t>(number));
    }
    case reg::binary: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string text;
      for (const char c : data.bytes) {
        // Two upper-case hex digits per byte: bytes 0A FF give "0AFF".
        text += kHex[static_cast<unsigned char>(c) >> 4];
        text += kHex[static_cast<unsigned char>(c) & 0xF];
      }
      return text;
    }
    case reg::multi_text: return multi_text(data.bytes);
    default: return std::string(kUnknownType);
  }
}

bool is_marker(std::string_view text) {
  return text == kReadError || text == kNoKey || text == kNoValue || text == kUnknownType || text == kBinaryValue;
}

}  // namespace zx::commands
