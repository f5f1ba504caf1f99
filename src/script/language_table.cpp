/*
 * Maps the language names of translation files to numeric language identifiers and back. Both
 * directions use a fixed table searched linearly, and English is the answer for anything not
 * found.
 */
#include "script/language_table.h"

#include <array>

#include "script/text_lines.h"

namespace zx::script {

namespace {

// Each name and each identifier occurs once, so the order of the rows does not change any lookup
// result.
constexpr std::array<LanguageRow, 35> kLanguages{{
    {"Arabic", 1025},
    {"Catalan", 1027},
    {"Chinese (Taiwan)", 1028},
    {"Chinese (PRC)", 2052},
    {"Czech", 1029},
    {"Danish", 1030},
    {"German", 1031},
    {"Greek", 1032},
    {"English", 1033},
    {"Spanish", 3082},
    {"Estonian", 1061},
    {"Finnish", 1035},
    {"French", 1036},
    {"Hebrew", 1037},
    {"Hungarian", 1038},
    {"Italian", 1040},
    {"Japanese", 1041},
    {"Korean", 1042},
    {"Lithuanian", 1063},
    {"Latvian", 1062},
    {"Dutch", 1043},
    {"Norwegian", 1044},
    {"Polish", 1045},
    {"Portugese (Brazil)", 1046},
    {"Portugese (Portugal)", 2070},
    {"Romanian", 1048},
    {"Russian", 1049},
    {"Croatian", 1050},
    {"Slovak", 1051},
    {"Swedish", 1053},
    {"Thai", 1054},
    {"Turkish", 1055},
    {"Slovenian", 1060},
    {"Vietnamese", 1066},
    {"Basque", 1069},
}};

std::optional<std::string_view> table_name(std::uint32_t id) {
  for (const LanguageRow& row : kLanguages)
    if (row.id == id) return row.name;
  return std::nullopt;
}

}  // namespace

std::span<const LanguageRow> language_table() { return kLanguages; }

std::optional<std::uint32_t> find_language_id(std::string_view name) {
  for (const LanguageRow& row : kLanguages)
    if (equals_ignoring_ascii_case(row.name, name)) return row.id;
  return std::nullopt;
}

// A name outside the table, such as "Klingon", gives "1033", the English identifier as decimal
// text.
std::string language_id(std::string_view name) {
  return std::to_string(find_language_id(name).value_or(kEnglishLanguageId));
}

std::string language_name(std::uint32_t id, const EnglishLanguageName& english_name) {
  if (const auto name = table_name(id)) return std::string(*name);
  // The platform's name leads to the table's identifier of that language,
  // whose name the table knows; it never leads back to id itself, so the
  // lookup cannot go round in circles.
  const std::string platform_name = english_name ? english_name(id) : std::string();
  // The found identifier comes from the table, so table_name cannot miss here. For 2055 the
  // platform gives "German", whose identifier 1031 yields the table's "German". An empty
  // english_name callback gives an empty name, which matches no row, so the result is English.
  if (const auto found = find_language_id(platform_name)) return std::string(*table_name(*found));
  return std::string(kEnglishLanguageName);
}

}  // namespace zx::script
