// Localization of a packaged setup under wine64: the language chosen from the
// user's locale (Wine takes it from LC_ALL) with and without the language
// dialog, the localization modes, engine messages switched by a shared
// translation file, and the installation's language kept in the engine
// cache for a maintenance run. The runs report through the end-of-run
// variable dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kProduct = "{7C2E3F40-1111-4D5E-8F90-0123456789AB}";
constexpr const char* kRevision = "{7C2E3F40-2222-4D5E-8F90-0123456789AB}";
constexpr const char* kGreetingId = "{7C2E3F40-0001-4D5E-8F90-0123456789AB}";
constexpr const char* kEveningId = "{7C2E3F40-0002-4D5E-8F90-0123456789AB}";
constexpr const char* kDialogTitle = "Select Setup Language";

struct SetupProject {
  bool language_dialog = true;
  std::string locmode;       // the compiler variable LOCMODE; empty: none
  std::string extra_script;  // statements after the translated ones
  bool archive = false;      // data\words.7z for "Extract 7Zip Archive"
};

std::string lines(std::initializer_list<const char*> items) {
  std::string text;
  for (const char* item : items) text += std::string(item) + "\r\n";
  return text;
}

// The translated texts: GREETING (the value, text 1 of its statement, on the
// statement's own line), EVENING (translated from "Good evening" while the
// script now says "Good night") and the localization variable BUTTON.
std::string translations(const char* greeting, const char* evening, const char* button) {
  return lines({greeting, evening, button});
}

fs::path package_setup(const std::string& name, const SetupProject& options) {
  Project project(name);
  std::string script = std::string("product-code ") + kProduct + "\nrevision-code " + kRevision +
                       "\ntitle Loc Test\nversion 1.0.0\nsetup-name setup\ndefault-language English\n" +
                       "language-dialog " + (options.language_dialog ? "TRUE" : "FALSE") + "\n";
  if (!options.locmode.empty()) script += "compiler-variable LOCMODE | " + options.locmode + "\n";
  script += std::string("\nscript\n") + "Set Variable | FIRST | ran\n" + "@id=" + kGreetingId +
            " Set Variable | GREETING | Hello\n" + "@id=" + kEveningId + " Set Variable | EVENING | Good night\n" +
            "Localization Variable | BUTTON | Next\n" + options.extra_script;
  project.write("setup.zxs", script);

  project.write("support/Loc Test.mtx",
                lines({kGreetingId, kEveningId, "TARVESIL$BUTTON$TARVESIL"}));
  project.write("support/translations.Map", lines({"", "", ""}));
  project.write("support/translations.Original", translations("Hello", "Good evening", "Next"));
  project.write("support/translations.English", translations("Hello", "Good evening", "Next"));
  project.write("support/translations.German", translations("Hallo", "Guten Abend", "Weiter"));
  project.write("support/translations.French", translations("Bonjour", "Bonsoir", "Suivant"));
  // German engine messages: only text 21 ("% complete") differs from empty.
  std::string messages;
  for (int n = 1; n <= 115; ++n) messages += (n == 21 ? "% fertig" : "") + std::string("\r\n");
  project.write("support/shared.translations.German", messages);

  if (options.archive) {
    project.write("words/word.txt", "word");
    fs::create_directories(project.dir() / "data");
    std::string out;
    EXPECT_EQ(run_command("cd " + shell_quote((project.dir() / "words").string()) + " && 7zz a -bd -y " +
                              shell_quote((project.dir() / "data" / "words.7z").string()) + " word.txt",
                          &out),
              0)
        << out;
  }
  return project.package();
}

struct SetupRun {
  int code = -1;
  bool dialog_seen = false;
  std::map<std::string, std::string> variables;
};

// A setup run under the given locale. key: the key pressed in the language
// dialog (which must then appear); empty: a silent run.
SetupRun run_setup(WinePrefix& prefix, const fs::path& setup, const std::string& locale,
                   const std::string& key = {}) {
  const fs::path variables = prefix.dir().string() + ".variables";
  const fs::path status = prefix.dir().string() + ".status";
  fs::remove(variables);
  fs::remove(status);
  std::string command = "(env " + shell_quote("LC_ALL=" + locale) + " " +
                        shell_quote("ZX_TEST_VARIABLES_FILE=" + windows_path(variables)) + " " +
                        shell_quote("ZX_WINE_PREFIX=" + prefix.dir().string()) + " " +
                        shell_quote(paths().wine_run.string()) + " " + shell_quote((setup / "setup.exe").string()) +
                        (key.empty() ? " /s" : "") + " >/dev/null 2>&1; echo $? > " + shell_quote(status.string()) +
                        ") >/dev/null 2>&1 &";
  run_command(command);
  SetupRun run;
  if (!key.empty()) {
    const std::string search =
        "xdotool search --onlyvisible --name " + shell_quote(std::string("^") + kDialogTitle + "$");
    for (int i = 0; i < 300 && !fs::exists(status); ++i) {
      std::string ids;
      if (run_command(search, &ids) == 0 && !ids.empty()) {
        run.dialog_seen = true;
        run_command("xdotool windowfocus --sync " + ids.substr(0, ids.find('\n')) + " key " + key);
        break;
      }
      usleep(100 * 1000);
    }
  }
  for (int i = 0; i < 900 && !fs::exists(status); ++i) usleep(100 * 1000);
  // The shell makes the status file before it writes the code into it.
  std::string code = read_text(status);
  for (int i = 0; i < 20 && code.empty(); ++i) {
    usleep(50 * 1000);
    code = read_text(status);
  }
  run.code = code.empty() ? -1 : std::atoi(code.c_str());
  run.variables = read_variable_dump(variables);
  return run;
}

// The language dialog preselects the language of the user's locale; Return
// takes it, Escape ends the run before its first statement. A silent run
// takes the preselection without a dialog.
TEST(Localization, UserLocaleChoosesTheLanguage) {
  const fs::path setup = package_setup("locale", {});
  WinePrefix prefix("locale");
  struct Case {
    const char* locale;
    const char* key;  // empty: silent run
    const char* language;
    const char* greeting;
  } cases[] = {
      {"de_DE.UTF-8", "Return", "German", "Hallo"},
      {"fr_FR.UTF-8", "Return", "French", "Bonjour"},
      {"it_IT.UTF-8", "Return", "English", "Hello"},
      {"fr_FR.UTF-8", "", "French", "Bonjour"},
      {"de_DE.UTF-8", "", "German", "Hallo"},
  };
  const bool display = std::getenv("DISPLAY") != nullptr;
  for (const Case& c : cases) {
    if (*c.key && !display) continue;
    SetupRun run = run_setup(prefix, setup, c.locale, c.key);
    const std::string label = std::string(c.locale) + (*c.key ? " dialog" : " silent");
    EXPECT_EQ(run.code, 0) << label;
    EXPECT_EQ(run.dialog_seen, *c.key != '\0') << label;
    EXPECT_EQ(run.variables["LANGUAGE"], c.language) << label;
    EXPECT_EQ(run.variables["GREETING"], c.greeting) << label;
  }
  if (!display) GTEST_SKIP() << "no DISPLAY: the language dialog was not shown";

  SetupRun cancelled = run_setup(prefix, setup, "de_DE.UTF-8", "Escape");
  EXPECT_TRUE(cancelled.dialog_seen);
  EXPECT_EQ(cancelled.code, 0);
  EXPECT_EQ(cancelled.variables.count("FIRST"), 0u) << "no statement runs after a cancelled language choice";
  EXPECT_EQ(cancelled.variables["LANGUAGE"], "");
}

// Normal: every text with a translation; NEWONLY: not the text changed since
// it was translated; VARSONLY: only localization variables.
TEST(Localization, LocalizationModes) {
  struct Case {
    const char* locmode;
    const char* greeting;
    const char* evening;
  } cases[] = {
      {"", "Hallo", "Guten Abend"},
      {"NEWONLY", "Hallo", "Good night"},
      {"varsonly", "Hello", "Good night"},
  };
  WinePrefix prefix("modes");
  for (const Case& c : cases) {
    SetupProject setup;
    setup.locmode = c.locmode;
    const fs::path folder = package_setup(std::string("mode-") + c.locmode, setup);
    SetupRun run = run_setup(prefix, folder, "de_DE.UTF-8");
    EXPECT_EQ(run.code, 0) << c.locmode;
    EXPECT_EQ(run.variables["LANGUAGE"], "German") << c.locmode;
    EXPECT_EQ(run.variables["GREETING"], c.greeting) << c.locmode;
    EXPECT_EQ(run.variables["EVENING"], c.evening) << c.locmode;
    EXPECT_EQ(run.variables["BUTTON"], "Weiter") << c.locmode;
  }
}

// Without the dialog the default language is active from the start; a
// script that switches to German loads its tables before the next statement
// and, with "shared.translations.German", the German engine messages.
TEST(Localization, SharedTranslationSwitchesEngineMessages) {
  SetupProject setup;
  setup.language_dialog = false;
  setup.archive = true;
  setup.extra_script = R"(Set Variable | START_LANGUAGE | $LANGUAGE$
Extract 7Zip Archive | $EXEDIR$data\words.7z | $TEMPDIR$words1 | RESULT1 | | TRUE | TRUE
Set Variable | WORD_BEFORE | $KEZU_thProgressText$
Set Variable | BUTTON_BEFORE | $BUTTON$
Set Variable | LANGUAGE | German
Localization Variable | BUTTON | Next
Extract 7Zip Archive | $EXEDIR$data\words.7z | $TEMPDIR$words2 | RESULT2 | | TRUE | TRUE
Set Variable | WORD_AFTER | $KEZU_thProgressText$
)";
  const fs::path folder = package_setup("shared", setup);
  WinePrefix prefix("shared");
  SetupRun run = run_setup(prefix, folder, "fr_FR.UTF-8");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.variables["START_LANGUAGE"], "English");
  EXPECT_EQ(run.variables["BUTTON_BEFORE"], "Next");
  EXPECT_EQ(run.variables["RESULT1"], "SUCCESS");
  EXPECT_TRUE(run.variables["WORD_BEFORE"].ends_with("% complete")) << run.variables["WORD_BEFORE"];
  EXPECT_EQ(run.variables["LANGUAGE"], "German");
  EXPECT_EQ(run.variables["BUTTON"], "Weiter");
  EXPECT_EQ(run.variables["RESULT2"], "SUCCESS");
  EXPECT_TRUE(run.variables["WORD_AFTER"].ends_with("% fertig")) << run.variables["WORD_AFTER"];
}

// The run that chose German keeps it in the engine cache; a maintenance run
// takes it from there under a French locale, without asking.
TEST(Localization, MaintenanceRunTakesTheCachedLanguage) {
  SetupProject setup;
  setup.extra_script = "Set Variable | MODE | $MAINTENANCE$\n";
  const fs::path folder = package_setup("maintenance", setup);
  WinePrefix prefix("maintenance");
  // The cache folder as the installation leaves it; the end of every run
  // then records the language there.
  const fs::path cache = prefix.dir() / "drive_c" / "ProgramData" / kRevision;
  fs::create_directories(cache);
  SetupRun first = run_setup(prefix, folder, "de_DE.UTF-8");
  EXPECT_EQ(first.variables["MODE"], "FALSE");
  EXPECT_EQ(first.variables["LANGUAGE"], "German");
  EXPECT_EQ(read_text(cache / "setup.lan"), "German\r\n");

  // The product installed with this build's package code: maintenance.
  const fs::path package = paths().work_dir / "maintenance-product.msi";
  fs::copy_file(folder / "setup.msi", package, fs::copy_options::overwrite_existing);
  std::string out;
  ASSERT_EQ(run_command("msibuild " + shell_quote(package.string()) + " -s 'Loc Test' Tests 'x64;1033' " +
                            shell_quote(kRevision),
                        &out),
            0)
      << out;
  ASSERT_EQ(prefix.run("C:\\windows\\system32\\msiexec.exe", {"/i", windows_path(package), "/qn"}), 0);

  SetupRun maintenance = run_setup(prefix, folder, "fr_FR.UTF-8");
  EXPECT_EQ(maintenance.code, 0);
  EXPECT_EQ(maintenance.variables["MODE"], "TRUE");
  EXPECT_EQ(maintenance.variables["LANGUAGE"], "German");
  EXPECT_EQ(maintenance.variables["GREETING"], "Hallo");
}

}  // namespace
}  // namespace zx::e2e
