/*
 * Turns the translation files of the support folder into line-parallel tables and answers text
 * lookups from them. Translations::load reads the matrix, source, translated and map files, then
 * indexes the first line of each key and of each dialog and control pair. localize and dialog_text
 * go from a key to a line number and take that line of the translated file. Localizer picks the
 * language with choose_language; until load_language succeeds its tables are empty and lookups
 * return the texts unchanged.
 */
#include "script/localization.h"

#include <stdexcept>

#include "script/engine_messages.h"
#include "script/text_lines.h"

namespace zx::script {

namespace {

const std::string kMapFile = std::string(kTranslationsPrefix) + std::string(kMapLanguage);
const std::string kOriginalFile = std::string(kTranslationsPrefix) + std::string(kOriginalLanguage);
constexpr std::string_view kMatrixExtension = ".mtx";
// For VARSONLY, a key counts as a variable key only when it contains both markers;
// variable_localization_key wraps a variable name in them.
constexpr std::string_view kVariableKeyOpen = "TARVESIL$";
constexpr std::string_view kVariableKeyClose = "$TARVESIL";

std::string_view file_name(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Line index of text number n of a key on line m; nothing before the start.
std::optional<std::size_t> text_line(std::size_t m, int n) {
  const long long line = static_cast<long long>(m) + n - 1;
  if (line < 0) return std::nullopt;
  return static_cast<std::size_t>(line);
}

// The newline between the upper-cased names keeps "AB" with "C" apart from "A" with "BC", for
// names without line ends.
std::string control_key(std::string_view dialog, std::string_view control) {
  return to_ascii_upper(dialog) + "\n" + to_ascii_upper(control);
}

}  // namespace

LocalizationMode localization_mode(std::string_view locmode) {
  if (equals_ignoring_ascii_case(locmode, "VARSONLY")) return LocalizationMode::vars_only;
  if (equals_ignoring_ascii_case(locmode, "NEWONLY")) return LocalizationMode::new_only;
  return LocalizationMode::normal;
}

std::string variable_localization_key(std::string_view variable) {
  return std::string(kVariableKeyOpen) + std::string(variable) + std::string(kVariableKeyClose);
}

// ---- tables --------------------------------------------------------------------

bool Translations::load(const TranslationFileSource& files, const LocalizationSetup& setup,
                        const std::string& language) {
  *this = Translations();
  const std::string& folder = setup.support_folder;
  // All four files are read before any is split, and a failure leaves the tables empty from the
  // reset above.
  const auto dialogs = files.read(folder + kMapFile);
  const auto translated = files.read(folder + std::string(kTranslationsPrefix) + language);
  const auto originals = files.read(folder + kOriginalFile);
  const auto keys = files.read(folder + setup.matrix_title + std::string(kMatrixExtension));
  if (!dialogs || !translated || !originals || !keys) return false;

  dialogs_ = split_lines(*dialogs);
  translated_ = split_lines(*translated);
  originals_ = split_lines(*originals);
  keys_ = split_lines(*keys);
  // emplace keeps an existing entry, so a key repeated in the matrix maps to its first line.
  // Control entries exist only for lines that the map file reaches.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    key_lines_.emplace(to_ascii_upper(keys_[i]), i);
    if (i < dialogs_.size()) control_lines_.emplace(control_key(dialogs_[i], keys_[i]), i);
  }
  return true;
}

std::string Translations::localize(std::string_view text, std::string_view key, int n, LocalizationMode mode,
                                   const std::function<std::string(std::string_view)>& expand_compiler) const {
  std::string result(text);
  if (mode == LocalizationMode::vars_only &&
      (key.find(kVariableKeyOpen) == std::string_view::npos || key.find(kVariableKeyClose) == std::string_view::npos))
    return result;
  const auto found = key_lines_.find(to_ascii_upper(key));
  if (found == key_lines_.end()) return result;
  // Texts the translation files do not reach (a statement with more texts
  // than were translated) stay as written.
  const auto line = text_line(found->second, n);
  if (!line || *line >= translated_.size()) return result;
  // NEWONLY translates only when the source line still equals text; a missing source line counts
  // as changed.
  if (mode == LocalizationMode::new_only && (*line >= originals_.size() || originals_[*line] != text)) return result;
  return expand_compiler ? expand_compiler(translated_[*line]) : translated_[*line];
}

std::string Translations::dialog_text(std::string_view dialog, std::string_view control,
                                      std::string_view design_text) const {
  const auto found = control_lines_.find(control_key(dialog, control));
  // The matched line may lie beyond the end of a translated file shorter than the matrix; then the
  // design text stays.
  if (found == control_lines_.end() || found->second >= translated_.size()) return std::string(design_text);
  return translated_[found->second];
}

// ---- the engine side --------------------------------------------------------------

Localizer::Localizer(const TranslationFileSource& files, LocalizationSetup setup)
    : files_(files), setup_(std::move(setup)) {}

LanguageChoice Localizer::choose_language(bool maintenance, bool patch_present,
                                          const std::string& cache_language_file,
                                          const SelectLanguage& select) const {
  LanguageChoice choice;
  const std::string& folder = setup_.support_folder;
  if (!files_.exists(folder + setup_.matrix_title + std::string(kMatrixExtension))) return choice;

  const std::string map_path = folder + kMapFile;
  const std::string original_path = folder + kOriginalFile;
  const std::string default_path = folder + std::string(kTranslationsPrefix) + setup_.default_language;
  std::vector<std::string> languages = files_.list_translations(folder);
  // Walks from the back, so erasing an entry does not shift the entries still to be visited.
  // Finding the default language's file makes it the choice, which the cache file or the dialog
  // may then replace.
  for (std::size_t i = languages.size(); i-- > 0;) {
    const std::string& path = languages[i];
    if (!setup_.default_language.empty() && equals_ignoring_ascii_case(path, default_path))
      choice.language = setup_.default_language;
    // Only the file's own name tells a shared message file; the folder's
    // path may hold the word for reasons of its own.
    if (equals_ignoring_ascii_case(path, map_path) || equals_ignoring_ascii_case(path, original_path) ||
        file_name(path).find("shared") != std::string_view::npos)
      languages.erase(languages.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (languages.empty()) return choice;

  if (maintenance || patch_present) {
    if (const auto text = files_.read(cache_language_file)) {
      LineReader reader(*text);
      const std::string_view first = reader.next_line();
      if (!first.empty()) choice.language = first;
    }
  } else if (setup_.language_dialog) {
    // Without a select callback, the current choice is wrapped as the selection, so only a
    // callback that returns nothing cancels.
    const std::optional<std::string> selected = select ? select(languages) : choice.language;
    if (!selected) {
      choice.language.clear();
      choice.cancelled = true;
    } else {
      choice.language = *selected;
    }
  }
  return choice;
}

void Localizer::load_language(const std::string& language) {
  // A failed load has reset the tables, so after this throw the run is untranslated. A throw for
  // the shared file comes after the tables are already loaded.
  if (!translations_.load(files_, setup_, language))
    throw std::runtime_error("Translation files of " + language + " cannot be read");
  const std::string shared = setup_.support_folder + std::string(kSharedTranslationsPrefix) + language;
  if (!files_.exists(shared)) return;
  const auto messages = files_.read(shared);
  if (!messages) throw std::runtime_error("Cannot read " + shared);
  // The message file's block is chosen by the user's language name from the setup, not by
  // language.
  load_messages(*messages, setup_.message_language);
}

std::string Localizer::localize(std::string_view text, std::string_view key, int n,
                                const TVariableManager& store) const {
  // The mode is read from #LOCMODE# on every call, and the callback uses store only during this
  // call.
  return translations_.localize(text, key, n, localization_mode(store.expand_compiler("#LOCMODE#")),
                                [&store](std::string_view translated) { return store.expand_compiler(translated); });
}

}  // namespace zx::script
