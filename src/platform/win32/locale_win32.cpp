/*
 * Reads the user's language identifiers, and English language names, from Windows locale data,
 * turning every failure into 0 or an empty text.
 */
#include "platform/locale.h"

#include <windows.h>

#include <cstdlib>

namespace zx::platform {

namespace {

// Locale texts asked for here are short names and four-digit numbers.
constexpr int kLocaleTextBuffer = 128;

std::string locale_text(LCID locale, LCTYPE type) {
  char buffer[kLocaleTextBuffer] = {};
  if (GetLocaleInfoA(locale, type, buffer, kLocaleTextBuffer) == 0) return {};
  return buffer;
}

}  // namespace

std::uint32_t user_language_id(UserLanguage kind) {
  const std::string text =
      locale_text(LOCALE_USER_DEFAULT, kind == UserLanguage::language ? LOCALE_ILANGUAGE : LOCALE_IDEFAULTLANGUAGE);
  if (text.empty()) return 0;
  char* end = nullptr;
  // The locale text is hexadecimal, so "0409" gives 1033. Any character after the digits makes the
  // result 0.
  const unsigned long id = std::strtoul(text.c_str(), &end, 16);
  return end != nullptr && *end == '\0' ? static_cast<std::uint32_t>(id) : 0;
}

std::string english_language_name(std::uint32_t id) {
  // Larger values cannot fit a 16-bit LANGID.
  if (id > 0xFFFF) return {};
  return locale_text(MAKELCID(static_cast<LANGID>(id), SORT_DEFAULT), LOCALE_SENGLANGUAGE);
}

}  // namespace zx::platform
