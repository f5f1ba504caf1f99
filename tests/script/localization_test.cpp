// Localization: the language choice, the translation tables and their
// lookups, engine messages from a shared translation file, and the language
// table with the platform's language names.
#include "script/localization.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/locale.h"
#include "script/engine_messages.h"
#include "script/language_table.h"

namespace zx::script {
namespace {

// Folder that MemoryFiles and setup_for default to; every stored name is appended to it.
constexpr const char* kSupport = "C:\\Temp\\ovu1\\";

// A support directory in memory: file name -> text.
class MemoryFiles : public TranslationFileSource {
 public:
  // Files added by name go under this folder, so tests can place the support directory elsewhere.
  explicit MemoryFiles(std::string folder = kSupport) : folder_(std::move(folder)) {}

  void add(const std::string& name, std::string text) { files_[folder_ + name] = std::move(text); }
  // Stores a full path as given, for files outside the support folder such as the language cache.
  void add_path(const std::string& path, std::string text) { files_[path] = std::move(text); }

  bool exists(const std::string& path) const override { return files_.contains(path); }
  std::optional<std::string> read(const std::string& path) const override {
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second;
  }
  // Returns every stored path beginning with folder + "translations." in the map's sorted key
  // order, which fixes the order a language dialog is offered. The list still includes Map,
  // Original and "translations.shared.*", so the Localizer must drop those itself.
  std::vector<std::string> list_translations(const std::string& folder) const override {
    std::vector<std::string> paths;
    for (const auto& [path, text] : files_)
      if (path.starts_with(folder + "translations.")) paths.push_back(path);
    return paths;
  }

 private:
  std::string folder_;
  std::map<std::string, std::string> files_;
};

// The matrix title "Product" makes the matrix file "Product.mtx". The message language German is
// what lets a shared German file replace the engine messages.
LocalizationSetup setup_for(std::string folder = kSupport) {
  LocalizationSetup setup;
  setup.support_folder = std::move(folder);
  setup.matrix_title = "Product";
  setup.default_language = "English";
  setup.message_language = "German";
  return setup;
}

TEST(LanguageChoice, FromFilesDialogAndCache) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // besides Map and Original
    bool matrix;
    bool dialog;
    bool maintenance;
    bool patch;
    std::optional<std::string> dialog_answer;  // nothing: the user cancels
    std::string expected;
    bool cancelled;
    bool dialog_shown;
  };
  // Traced rules: without Product.mtx nothing is chosen; without a dialog only the default
  // language's file counts. Maintenance or patch runs take the cache's first line even with no
  // French file, and a folder with only shared or bookkeeping files shows no dialog.
  const Case cases[] = {
      {"no matrix", {"English", "German"}, false, true, false, false, "German", "", false, false},
      {"default language without dialog", {"English"}, true, false, false, false, {}, "English", false, false},
      {"only the default's file is taken", {"German"}, true, false, false, false, {}, "", false, false},
      {"dialog chooses", {"English", "German"}, true, true, false, false, "German", "German", false, true},
      {"dialog cancelled", {"English", "German"}, true, true, false, false, std::nullopt, "", true, true},
      {"maintenance reads the cache", {"English", "German"}, true, true, true, false, {}, "French", false, false},
      {"a patch reads the cache", {"English", "German"}, true, true, false, true, {}, "French", false, false},
      {"only shared files", {}, true, true, false, false, "German", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    // A matrix file is what enables localization at all.
    if (c.matrix) files.add("Product.mtx", "key\r\n");
    files.add("translations.Map", "");
    files.add("translations.Original", "");
    files.add("shared.translations.German", "");
    files.add("translations.shared.German", "");
    for (const auto& language : c.files) files.add("translations." + language, "");
    // Cache file whose first line names the language for maintenance and patch runs.
    files.add_path("C:\\cache\\setup.lan", "French\r\n");
    LocalizationSetup setup = setup_for();
    setup.language_dialog = c.dialog;
    Localizer localizer(files, setup);
    std::vector<std::string> offered;
    bool shown = false;
    const LanguageChoice choice =
        localizer.choose_language(c.maintenance, c.patch, "C:\\cache\\setup.lan", [&](const auto& list) {
          shown = true;
          offered = list;
          return c.dialog_answer;
        });
    EXPECT_EQ(choice.language, c.expected);
    EXPECT_EQ(choice.cancelled, c.cancelled);
    EXPECT_EQ(shown, c.dialog_shown);
    if (shown) {
      std::vector<std::string> expected;
      // Full paths in sorted order; each c.files list is written already sorted to match.
      for (const auto& language : c.files) expected.push_back(std::string(kSupport) + "translations." + language);
      EXPECT_EQ(offered, expected);
    }
  }
}

// A support directory whose own path holds "shared" keeps its languages.
TEST(LanguageChoice, FolderNamedSharedKeepsItsFiles) {
  // The word "shared" here is in the folder path, not the file name, so the filter on shared files
  // must look only at names.
  const std::string folder = "C:\\Users\\shared\\Temp\\ovu1\\";
  MemoryFiles files(folder);
  files.add("Product.mtx", "key\r\n");
  files.add("translations.English", "");
  Localizer localizer(files, setup_for(folder));
  // An empty cache path and an empty callback are passed because this choice needs neither.
  EXPECT_EQ(localizer.choose_language(false, false, "", {}).language, "English");
}

// Matrix, source texts, German texts and map: statement S1 has three texts,
// S2 one; the dialog "Welcome" has a caption and a label.
MemoryFiles translated_setup() {
  MemoryFiles files;
  files.add("Product.mtx", "{S1}\r\n\r\n\r\n{S2}\r\nTARVESIL$GREETING$TARVESIL\r\nWelcome\r\nLabel1\r\n");
  files.add("translations.Original", "Hello\r\nWorld\r\nThird\r\nOld text\r\nHi\r\nWelcome page\r\nClick\r\n");
  // Short by the last line: Label1 of Welcome has no translation.
  files.add("translations.German", "Hallo\r\nWelt #EDITION#\r\nDritte\r\nNeuer Text\r\nServus\r\nWillkommen\r\n");
  files.add("translations.Map", "\r\n\r\n\r\n\r\n\r\nWelcome\r\nWelcome\r\n");
  return files;
}

TEST(Translations, StatementTexts) {
  const MemoryFiles files = translated_setup();
  Translations tables;
  ASSERT_TRUE(tables.load(files, setup_for(), "German"));
  // Replaces the first "#EDITION#" with "Pro"; the tables run it on translated text only.
  const auto expand = [](std::string_view text) {
    std::string result(text);
    if (const auto at = result.find("#EDITION#"); at != std::string::npos) result.replace(at, 9, "Pro");
    return result;
  };
  struct Case {
    const char* text;
    const char* key;
    int n;
    LocalizationMode mode;
    const char* expected;
  };
  // Rules traced: keys match case-insensitively. new_only keeps text that differs from the
  // Original line ("changed" vs "Third"), and vars_only translates only keys of the
  // TARVESIL$...$TARVESIL form. Unknown keys, n=0, and lines past the German file's six keep the
  // source text.
  const Case cases[] = {
      {"Hello", "{S1}", 1, LocalizationMode::normal, "Hallo"},
      {"World", "{s1}", 2, LocalizationMode::normal, "Welt Pro"},  // key case, compiler expansion
      {"changed", "{S1}", 3, LocalizationMode::normal, "Dritte"},
      {"changed", "{S1}", 3, LocalizationMode::new_only, "changed"},
      {"Third", "{S1}", 3, LocalizationMode::new_only, "Dritte"},
      {"Hello", "{S1}", 1, LocalizationMode::vars_only, "Hello"},
      {"Hi", "TARVESIL$GREETING$TARVESIL", 1, LocalizationMode::vars_only, "Servus"},
      {"unknown", "{S9}", 1, LocalizationMode::normal, "unknown"},
      {"past the end", "Label1", 1, LocalizationMode::normal, "past the end"},
      {"past the end", "{S2}", 9, LocalizationMode::normal, "past the end"},
      {"before the start", "{S1}", 0, LocalizationMode::normal, "before the start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.n));
    EXPECT_EQ(tables.localize(c.text, c.key, c.n, c.mode, expand), c.expected);
  }
}

TEST(Translations, DialogTexts) {
  const MemoryFiles files = translated_setup();
  Translations tables;
  ASSERT_TRUE(tables.load(files, setup_for(), "German"));
  EXPECT_EQ(tables.dialog_text("welcome", "WELCOME", "design"), "Willkommen");
  EXPECT_EQ(tables.dialog_text("Welcome", "Label1", "Click"), "Click");  // past the translated file
  EXPECT_EQ(tables.dialog_text("Welcome", "Button1", "Next"), "Next");
  // The control "Welcome" exists, but Map assigns its line to the dialog "Welcome", so "Other"
  // falls back to the design text.
  EXPECT_EQ(tables.dialog_text("Other", "Welcome", ""), "");
}

TEST(Translations, LocalizerModesAndLoading) {
  MemoryFiles files = translated_setup();
  files.add("translations.French", "Bonjour\r\n");
  Localizer localizer(files, setup_for());
  TVariableManager store;
  localizer.load_language("German");
  // Without compiler variables, the translation comes back unexpanded.
  EXPECT_EQ(localizer.localize("World", "{S1}", 2, store), "Welt #EDITION#");
  // The lowercase "newonly" still selects new-only mode, and EDITION now expands.
  store.set_compiler_variables({{"EDITION", "Pro"}, {"LOCMODE", "newonly"}});
  EXPECT_EQ(localizer.localize("World", "{S1}", 2, store), "Welt Pro");
  // In new-only mode, "Welt" differs from the Original "World", so the text is kept rather than
  // translated.
  EXPECT_EQ(localizer.localize("Welt", "{S1}", 2, store), "Welt");
  EXPECT_EQ(localizer.dialog_text("Welcome", "Welcome", ""), "Willkommen");

  // Missing files drop the language; a later language loads afresh.
  EXPECT_THROW(localizer.load_language("Italian"), std::runtime_error);
  EXPECT_EQ(localizer.localize("World", "{S1}", 2, store), "World");
  localizer.load_language("French");
  EXPECT_EQ(localizer.localize("Hello", "{S1}", 1, store), "Bonjour");
  EXPECT_EQ(localizer.localize("World", "{S1}", 2, store), "World");  // past the French file
}

// The shared German file holds a default block of kMessageCount lines and then a "German" block,
// like the engine message files.
TEST(Translations, SharedFileSwitchesEngineMessages) {
  std::string messages;
  for (int n = 1; n <= kMessageCount; ++n) messages += "default " + std::to_string(n) + "\r\n";
  messages += "German\r\n";
  for (int n = 1; n <= kMessageCount; ++n) messages += "de " + std::to_string(n) + "\r\n";
  MemoryFiles files = translated_setup();
  files.add("shared.translations.German", messages);
  Localizer localizer(files, setup_for());  // message language German
  localizer.load_language("German");
  EXPECT_EQ(message(21), "de 21");
  // The message table is global, so it is reset here to keep other tests from seeing the German
  // texts.
  restore_builtin_messages();
}

TEST(LanguageTable, IdentifiersAndNames) {
  // Names match case-insensitively and only with the table's own spelling "Portugese". The correct
  // spelling, unknown names and "" all fall back to 1033.
  EXPECT_EQ(language_table().size(), 35u);
  const std::pair<const char*, const char*> ids[] = {
      {"German", "1031"}, {"german", "1031"}, {"Portugese (Brazil)", "1046"},
      {"Portuguese (Brazil)", "1033"}, {"Spanish", "3082"}, {"Klingon", "1033"}, {"", "1033"},
  };
  for (const auto& [name, id] : ids) EXPECT_EQ(language_id(name), id) << name;

  const auto platform = [](std::uint32_t id) -> std::string {
    if (id == 2055) return "German";
    if (id == 4108) return "French";
    if (id == 9999) return "Klingon";
    return "";
  };
  const std::pair<std::uint32_t, const char*> names[] = {
      {1028, "Chinese (Taiwan)"}, {2070, "Portugese (Portugal)"}, {2055, "German"},
      {4108, "French"},           {9999, "English"},              {0, "English"},
  };
  // Table ids keep their table name. For other ids, the callback's name counts only if it is a
  // table language: 9999's "Klingon" falls back to "English", as does 0.
  for (const auto& [id, name] : names) EXPECT_EQ(language_name(id, platform), name) << id;
}

// The platform's names reach the table (natively from a stand-in table).
TEST(LanguageTable, PlatformEnglishNames) {
  // Uses the platform's own name function instead of a test callback, so 2055 and 3084 resolve
  // through it.
  EXPECT_EQ(language_name(2055, platform::english_language_name), "German");
  EXPECT_EQ(language_name(3084, platform::english_language_name), "French");  // French of Canada
  EXPECT_EQ(platform::english_language_name(1031), "German");
}

}  // namespace
}  // namespace zx::script
