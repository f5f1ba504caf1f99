// Translation of the script's texts: the choice of the language at the start
// of a run, the translation tables of the active language, and the lookups of
// statement texts and dialog control texts.
//
// Pure logic over file texts; every file is reached through
// TranslationFileSource, so tests hand in texts and the engine the support
// directory. The files (all in the support directory, one entry per line):
//   <product title>.mtx           keys: statement identifiers, control names
//   translations.Original         the source texts, parallel to the keys
//   translations.<language>       the translated texts, parallel to the keys
//   translations.Map              dialog names on the lines of control texts
//   shared.translations.<language> optional engine message file
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/variables.h"

namespace zx::script {

// Names of the translation files in the support directory.
inline constexpr std::string_view kTranslationsPrefix = "translations.";  // + language name
inline constexpr std::string_view kSharedTranslationsPrefix = "shared.translations.";  // + language name
inline constexpr std::string_view kOriginalLanguage = "Original";  // "translations.Original": the source texts
inline constexpr std::string_view kMapLanguage = "Map";  // "translations.Map": the dialog texts

// What the engine needs of the file system here.
class TranslationFileSource {
 public:
  virtual ~TranslationFileSource() = default;
  virtual bool exists(const std::string& path) const = 0;
  // The whole file, or nothing when it cannot be read.
  virtual std::optional<std::string> read(const std::string& path) const = 0;
  // Full paths of the files in folder (trailing backslash) whose names match
  // "translations.*", in the order the system lists them.
  virtual std::vector<std::string> list_translations(const std::string& folder) const = 0;
};

// The localization mode, from the compiler variable LOCMODE.
enum class LocalizationMode {
  normal,
  new_only,   // "NEWONLY": a text changed since its translation stays as written
  vars_only,  // "VARSONLY": only "Localization Variable" texts are translated
};
LocalizationMode localization_mode(std::string_view locmode);

// The key under which "Localization Variable" finds the text of a variable.
std::string variable_localization_key(std::string_view variable);

// The language dialog: gets the remaining translation files, returns the
// chosen language name, or nothing when the user cancelled.
using SelectLanguage = std::function<std::optional<std::string>(const std::vector<std::string>& translation_files)>;

struct LanguageChoice {
  std::string language;    // empty: the run is not translated
  bool cancelled = false;  // the user cancelled the language dialog: the run ends at once
};

// The setup's facts that localization works from.
struct LocalizationSetup {
  std::string support_folder;  // with a trailing backslash
  // The product title as the compiled script stores it, never expanded or
  // replaced: it names the matrix file.
  std::string matrix_title;
  std::string default_language;  // the script's default language
  bool language_dialog = false;  // the script asks for the language dialog
  // The name of the user's language for engine message files:
  // language_name(user_language_id("language")).
  std::string message_language;
};

// The translation tables of one language, loaded from the support directory.
class Translations {
 public:
  // Reads the four tables of language; false (and empty tables) when one of
  // them is missing or unreadable.
  bool load(const TranslationFileSource& files, const LocalizationSetup& setup, const std::string& language);

  // Text number n (from 1) of the statement whose key is key, translated, or
  // text itself. expand_compiler resolves #NAME# in a translation.
  std::string localize(std::string_view text, std::string_view key, int n, LocalizationMode mode,
                       const std::function<std::string(std::string_view)>& expand_compiler) const;

  // The translated text of control of dialog (unexpanded), or design_text
  // when the tables hold none. A form's caption uses the dialog name as both.
  std::string dialog_text(std::string_view dialog, std::string_view control, std::string_view design_text) const;

 private:
  std::vector<std::string> keys_;        // the matrix
  std::vector<std::string> originals_;   // translations.Original
  std::vector<std::string> translated_;  // translations.<language>
  std::vector<std::string> dialogs_;     // translations.Map
  // Upper-case key -> first matrix line; upper-case dialog + "\n" + control
  // -> first line.
  std::unordered_map<std::string, std::size_t> key_lines_;
  std::unordered_map<std::string, std::size_t> control_lines_;
};

// The engine side of localization: holds the setup's facts and the tables of
// the last loaded language. One per run; main thread only.
class Localizer {
 public:
  Localizer(const TranslationFileSource& files, LocalizationSetup setup);

  // The language at the start of a run. maintenance: MAINTENANCE is true;
  // patch_present: the setup's patch file lies in the support directory;
  // cache_language_file: the engine cache's language file (its first line
  // names the language of the installation). select is asked only when the
  // dialog is wanted.
  LanguageChoice choose_language(bool maintenance, bool patch_present, const std::string& cache_language_file,
                                 const SelectLanguage& select) const;

  // Loads the tables of language and, when the support directory holds its
  // shared translation file, the engine messages from it. Throws
  // std::runtime_error when a file is missing or unreadable (the engine then
  // runs untranslated).
  void load_language(const std::string& language);

  // Text number n of the statement with this key, for the active language;
  // the mode comes from #LOCMODE#, and translations are compiler-expanded.
  std::string localize(std::string_view text, std::string_view key, int n, const TVariableManager& store) const;

  std::string dialog_text(std::string_view dialog, std::string_view control, std::string_view design_text) const {
    return translations_.dialog_text(dialog, control, design_text);
  }

 private:
  const TranslationFileSource& files_;
  LocalizationSetup setup_;
  Translations translations_;
};

}  // namespace zx::script
