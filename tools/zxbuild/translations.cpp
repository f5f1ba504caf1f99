/*
 * Produces warning texts about the translation files in a support folder and about a message
 * language file; problems become warnings, not exceptions. check_translation_files makes one flat
 * pass over the folder to see whether any translation file is present. If so, it reads the matrix
 * named after the original product title. It then checks identifier-shaped matrix keys against the
 * script's statement identifiers, requires the original and map table files, and compares each
 * translation's line count with the matrix. check_message_language_file walks the fixed-size
 * blocks of the message file.
 */
#include "translations.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "script/engine_messages.h"
#include "script/language_table.h"
#include "script/localization.h"
#include "script/text_lines.h"

namespace zx::zxbuild {

namespace fs = std::filesystem;

namespace {

using script::kMapLanguage;
using script::kOriginalLanguage;
using script::kSharedTranslationsPrefix;
using script::kTranslationsPrefix;
using script::split_lines;
using script::starts_with_ignoring_ascii_case;

// The whole file is read in binary; nullopt means it could not be opened, which callers treat
// differently from an empty file.
std::optional<std::vector<std::string>> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return split_lines(text.str());
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the form of a statement identifier.
bool looks_like_identifier(std::string_view key) {
  // Checks only the shape, without regard to letter case; the caller uppercases both sides before
  // comparing.
  if (key.size() != 38 || key.front() != '{' || key.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = key[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> check_translation_files(const fs::path& support_dir, const script::CompiledScript& script) {
  std::vector<std::string> warnings;
  std::vector<std::string> languages;  // names after "translations."
  bool any = false;
  std::error_code ec;
  // With the error_code overload, a folder that cannot be opened gives an empty loop, and so no
  // warnings.
  for (const auto& entry : fs::directory_iterator(support_dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (starts_with_ignoring_ascii_case(name, kSharedTranslationsPrefix)) {
      any = true;
      // The language is the rest of the file name after the prefix, whose case is ignored.
      const std::string language = name.substr(kSharedTranslationsPrefix.size());
      if (!script::find_language_id(language))
        warnings.push_back(name + ": \"" + language + "\" is no language the engine knows");
    } else if (starts_with_ignoring_ascii_case(name, kTranslationsPrefix)) {
      any = true;
      languages.push_back(name.substr(kTranslationsPrefix.size()));
    } else if (entry.path().extension() == ".mtx") {
      any = true;
    }
  }
  if (!any) return warnings;

  // The matrix must be named exactly after the original product title.
  const std::string matrix_name = script.settings.original_product_title + ".mtx";
  const auto keys = read_lines(support_dir / matrix_name);
  if (!keys) {
    warnings.push_back("support holds translation files but no matrix \"" + matrix_name +
                       "\" (the title + \".mtx\"): the setup runs untranslated");
    return warnings;
  }

  std::unordered_set<std::string> identifiers;
  for (const std::string& identifier : script.statements.identifiers) identifiers.insert(script::to_ascii_upper(identifier));
  for (std::size_t i = 0; i < keys->size(); ++i) {
    const std::string& key = (*keys)[i];
    // Lines not shaped like an identifier are ignored; the warning gives the 1-based line of the
    // matrix.
    if (looks_like_identifier(key) && !identifiers.count(script::to_ascii_upper(key)))
      warnings.push_back(matrix_name + ":" + std::to_string(i + 1) + ": " + key + " is no statement of the script");
  }

  // Every language needs the source texts and the map as well: without them
  // the engine drops the language when it loads its tables.
  for (std::string_view needed : {kOriginalLanguage, kMapLanguage}) {
    bool found = false;
    for (const std::string& language : languages) found = found || language == needed;
    if (!found)
      warnings.push_back("support holds no \"" + std::string(kTranslationsPrefix) + std::string(needed) +
                         "\": the engine drops every language");
  }
  for (const std::string& language : languages) {
    const std::string name = std::string(kTranslationsPrefix) + language;
    // The original and map table files are not language names, so they skip the language lookup.
    const bool table_file = language == kOriginalLanguage || language == kMapLanguage;
    if (!table_file && !script::find_language_id(language))
      warnings.push_back(name + ": \"" + language + "\" is no language the engine knows");
    const auto lines = read_lines(support_dir / name);
    // Unreadable files are skipped here; only a translation shorter than the matrix warns. For
    // example, 100 lines against 120 keys warns that the last 20 texts stay untranslated.
    if (lines && lines->size() < keys->size())
      warnings.push_back(name + " has " + std::to_string(lines->size()) + " lines, the matrix " +
                         std::to_string(keys->size()) + ": the texts of the missing lines stay untranslated");
  }
  return warnings;
}

// The text is one default block of kMessageCount lines, then repeated blocks of one language-name
// line followed by kMessageCount messages.
std::vector<std::string> check_message_language_file(std::string_view text, const std::string& name) {
  std::vector<std::string> warnings;
  const std::vector<std::string> lines = split_lines(text);
  const std::size_t block = script::kMessageCount;
  if (lines.size() < block) {
    warnings.push_back(name + ": the first block has " + std::to_string(lines.size()) + " of " +
                       std::to_string(block) + " lines; the missing messages are empty");
    return warnings;
  }
  // With a block of N lines, language names are expected at 0-based lines N, 2N+1, 3N+2, and so
  // on.
  for (std::size_t at = block; at < lines.size(); at += block + 1) {
    const std::string& language = lines[at];
    if (!script::find_language_id(language))
      warnings.push_back(name + ":" + std::to_string(at + 1) + ": \"" + language + "\" is no language the engine knows");
    // The lines after the name line; a short final block gives a warning, and the loop then ends
    // because at passes the end.
    const std::size_t available = lines.size() - at - 1;
    if (available < block)
      warnings.push_back(name + ": the block of \"" + language + "\" has " + std::to_string(available) + " of " +
                         std::to_string(block) + " lines; the missing messages are empty");
  }
  return warnings;
}

}  // namespace zx::zxbuild
