// The languages a setup can be translated into: the names its translation
// files carry and the Windows language identifiers that match them to the
// user's locale.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zx::script {

struct LanguageRow {
  std::string_view name;
  std::uint32_t id;
};

// Every known language. The two Portuguese names keep the spelling of the
// translation files the authoring tool writes ("Portugese").
std::span<const LanguageRow> language_table();

inline constexpr std::uint32_t kEnglishLanguageId = 1033;
inline constexpr std::string_view kEnglishLanguageName = "English";

// The identifier of the language named name (ignoring letter case), or none.
std::optional<std::uint32_t> find_language_id(std::string_view name);
// As a decimal text; "1033" (English) for a name the table does not hold.
std::string language_id(std::string_view name);

// The platform's English name of a language identifier ("German" for 2055);
// empty when it has none.
using EnglishLanguageName = std::function<std::string(std::uint32_t id)>;

// The table's name of identifier id. An identifier the table does not hold
// (a regional variant such as German of Switzerland) is matched through the
// platform's English name of its language; anything still unknown is English.
std::string language_name(std::uint32_t id, const EnglishLanguageName& english_name);

}  // namespace zx::script
