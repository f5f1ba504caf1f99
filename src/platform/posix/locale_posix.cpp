// Stand-in for the native build: the language comes from the POSIX locale
// variables, and names from a table of the primary languages the engine's
// language table knows.
#include "platform/locale.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace zx::platform {

namespace {

struct PosixLanguage {
  std::string_view code;    // ISO 639-1, optionally with "_" + region
  std::uint32_t id;         // Windows language identifier
  std::string_view english;
};

// Region-specific entries come before the bare language code.
constexpr std::array<PosixLanguage, 37> kLanguages{{
    {"ar", 0x0401, "Arabic"},      {"ca", 0x0403, "Catalan"},     {"zh_TW", 0x0404, "Chinese"},
    {"zh", 0x0804, "Chinese"},     {"cs", 0x0405, "Czech"},       {"da", 0x0406, "Danish"},
    {"de", 0x0407, "German"},      {"el", 0x0408, "Greek"},       {"en", 0x0409, "English"},
    {"es", 0x0C0A, "Spanish"},     {"et", 0x0425, "Estonian"},    {"fi", 0x040B, "Finnish"},
    {"fr", 0x040C, "French"},      {"he", 0x040D, "Hebrew"},      {"hu", 0x040E, "Hungarian"},
    {"it", 0x0410, "Italian"},     {"ja", 0x0411, "Japanese"},    {"ko", 0x0412, "Korean"},
    {"lt", 0x0427, "Lithuanian"},  {"lv", 0x0426, "Latvian"},     {"nl", 0x0413, "Dutch"},
    {"nb", 0x0414, "Norwegian"},   {"no", 0x0414, "Norwegian"},   {"pl", 0x0415, "Polish"},
    {"pt_BR", 0x0416, "Portuguese"}, {"pt", 0x0816, "Portuguese"}, {"ro", 0x0418, "Romanian"},
    {"ru", 0x0419, "Russian"},     {"hr", 0x041A, "Croatian"},    {"sk", 0x041B, "Slovak"},
    {"sv", 0x041D, "Swedish"},     {"th", 0x041E, "Thai"},        {"tr", 0x041F, "Turkish"},
    {"sl", 0x0424, "Slovenian"},   {"vi", 0x042A, "Vietnamese"},  {"eu", 0x042D, "Basque"},
    {"C", 0x0409, "English"},
}};

// The low ten bits of an identifier name the language, the rest its region.
constexpr std::uint32_t kPrimaryLanguageMask = 0x3FF;

std::string_view locale_name() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

std::uint32_t user_language_id(UserLanguage) {
  const std::string_view locale = locale_name();
  for (const PosixLanguage& language : kLanguages) {
    if (!locale.starts_with(language.code)) continue;
    const std::size_t end = language.code.size();
    if (end == locale.size() || locale[end] == '_' || locale[end] == '.' || locale[end] == '@') return language.id;
  }
  return 0;
}

std::string english_language_name(std::uint32_t id) {
  for (const PosixLanguage& language : kLanguages)
    if ((language.id & kPrimaryLanguageMask) == (id & kPrimaryLanguageMask)) return std::string(language.english);
  return {};
}

}  // namespace zx::platform
