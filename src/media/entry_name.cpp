/*
 * Validates archive entry names one component at a time. safe_entry_components splits a name at
 * either separator and rejects the whole name as soon as one piece fails is_safe_component. That
 * check covers characters, surrogate pairing, a trailing dot or space, and DOS device names
 * through is_device_name. Letters are compared with ASCII-only case folding.
 */
#include "media/entry_name.h"

#include <array>

namespace zx::media {
namespace {

bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

// Only ASCII letters fold; every other character must match exactly.
char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool equals_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// Windows opens these as devices in every folder, whatever the extension.
bool is_device_name(std::u16string_view component) {
  // Only the part before the first dot counts, with trailing spaces removed. So "nul.tar.gz" is
  // checked as "nul" and "con .txt" as "con".
  std::u16string_view base = component.substr(0, component.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  static constexpr std::array<std::u16string_view, 6> fixed = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$",
                                                               u"CONOUT$"};
  for (auto device : fixed)
    if (equals_ignoring_case(base, device)) return true;
  if (base.size() == 4 && (equals_ignoring_case(base.substr(0, 3), u"COM") ||
                           equals_ignoring_case(base.substr(0, 3), u"LPT"))) {
    char16_t digit = base[3];
    // Windows also treats the superscript digits 1, 2 and 3 as port numbers.
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
  }
  return false;
}

}  // namespace

bool is_safe_component(std::u16string_view component) {
  if (component.empty() || component == u"." || component == u"..") return false;
  for (std::size_t i = 0; i < component.size(); ++i) {
    char16_t c = component[i];
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
      case u':': case u'<': case u'>': case u'"': case u'|': case u'?': case u'*': case u'/': case u'\\':
        return false;
      default:
        break;
    }
    // A high surrogate must be directly followed by a low one, and the pair is then skipped as one
    // character. A low surrogate found on its own is rejected.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= component.size() || component[i + 1] < 0xDC00 || component[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  // back() is valid here because the empty component was rejected at the top.
  char16_t last = component.back();
  if (last == u'.' || last == u' ') return false;
  return !is_device_name(component);
}

std::vector<std::u16string> safe_entry_components(std::u16string_view name) {
  std::vector<std::u16string> components;
  // A leading separator rules out absolute and UNC names. Drive prefixes fail later on the ":" in
  // is_safe_component.
  if (name.empty() || name.size() > kMaxEntryNameLength || is_separator(name.front())) return {};
  std::size_t start = 0;
  // The <= lets the loop visit the piece after a trailing separator. That piece is empty, so "a/"
  // and "a//b" are refused. For "a/b" it yields "a", then "b", then stops at start 4.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::u16string_view component = name.substr(start, end - start);
    if (!is_safe_component(component)) return {};
    components.emplace_back(component);
    start = end + 1;
  }
  return components;
}

}  // namespace zx::media
