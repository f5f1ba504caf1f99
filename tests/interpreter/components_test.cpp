// The component table, its statements, the dialog bindings and the
// feature-selection file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "fake_host.h"
#include "interpreter/engine_handlers.h"
#include "golden_file.h"
#include "interpreter/components.h"
#include "interpreter/selection_file.h"
#include "interpreter/variable_commands.h"
#include "platform/platform.h"

namespace zx::interpreter {
namespace {

namespace fs = std::filesystem;

// The component names in table order, predefined component included.
std::vector<std::string> names_of(const ComponentTable& table) {
  std::vector<std::string> names;
  for (const Component& component : table.components()) names.push_back(component.name);
  return names;
}

// A fresh folder per test for the selection files.
fs::path work_folder(std::string_view test) {
  // Removes anything left by an earlier run before creating the folder again, so each test starts
  // empty.
  const fs::path folder = fs::temp_directory_path() / ("zx_components_" + std::string(test));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// ---- table rules ---------------------------------------------------------------------

TEST(ComponentTable, DefineKeepsASelectionAndRevivesADeletedComponent) {
  // start_run puts the predefined component at index 0 before any define.
  ComponentTable table;
  table.start_run();
  // The third argument is the initial selection.
  table.define("Docs", "first", false);
  // Names match without regard to case.
  table.set_state("docs", true);
  table.define("DOCS", "second", false);  // same component, selection kept
  EXPECT_EQ(names_of(table), (std::vector<std::string>{"KEZU-PREDEF-COMPONENT", "Docs"}));
  // Redefining replaces the description.
  EXPECT_EQ(table.components()[1].description, "second");
  EXPECT_TRUE(table.get_state("Docs"));

  // remove succeeds only the first time.
  EXPECT_TRUE(table.remove("Docs"));
  EXPECT_FALSE(table.remove("docs"));  // already deleted
  EXPECT_FALSE(table.remove("Missing"));
  table.set_state("Docs", true);  // stored, but a deleted component reads as not selected
  // The state is stored as the text "TRUE".
  EXPECT_EQ(table.components()[1].state, "TRUE");
  EXPECT_FALSE(table.get_state("Docs"));
  // Redefining revives the component, and the stored TRUE wins over the false argument.
  table.define("Docs", "third", false);
  EXPECT_FALSE(table.is_deleted("Docs"));
  EXPECT_TRUE(table.get_state("Docs"));
  // An unknown component reads as not selected.
  EXPECT_FALSE(table.get_state("Missing"));

  // A new run forgets the components but not their sizes.
  table.set_size("Docs", 10);
  // start_run drops every component except the predefined one but keeps the size list.
  table.start_run();
  EXPECT_EQ(names_of(table), std::vector<std::string>{"KEZU-PREDEF-COMPONENT"});
  // The size was kept and is found without regard to case.
  EXPECT_EQ(table.size("docs"), 10);
}

// Hiding and locking a component also covers every component below it in the backslash path.
TEST(ComponentTable, VisibilityAndChoiceCoverParents) {
  ComponentTable table;
  table.start_run();
  // "Toolsmith" begins with "Tools" but is no child: ancestry follows backslash-separated parts.
  for (const char* name : {"Tools", "Tools\\Debug", "Tools\\Debug\\Symbols", "Toolsmith"}) table.define(name, "", true);
  EXPECT_FALSE(table.set_visible("Nowhere", false));  // only existing components are hidden
  // set_visible returns true only when the flag changes, so hiding an already hidden component
  // returns false.
  EXPECT_TRUE(table.set_visible("tools", false));
  EXPECT_FALSE(table.set_visible("Tools", false));
  // Hidden through its ancestor "Tools".
  EXPECT_TRUE(table.is_hidden_or_ancestor_hidden("Tools\\Debug\\Symbols"));
  EXPECT_FALSE(table.is_hidden_or_ancestor_hidden("Toolsmith"));
  // is_hidden checks only the component's own flag.
  EXPECT_FALSE(table.is_hidden("Tools\\Debug"));
  EXPECT_TRUE(table.set_visible("TOOLS", true));
  EXPECT_FALSE(table.is_hidden("Tools"));

  // A false choice locks the component, and the lock covers its children.
  EXPECT_TRUE(table.set_choice("Tools\\Debug", false));
  EXPECT_TRUE(table.is_choice_locked_or_ancestor("Tools\\Debug\\Symbols"));
  EXPECT_FALSE(table.is_choice_locked_or_ancestor("Tools"));
  // The lock is released under a differently cased name.
  EXPECT_TRUE(table.set_choice("tools\\debug", true));
  EXPECT_FALSE(table.is_choice_locked("Tools\\Debug"));
}

// Compiled sizes survive start_run; required space sums the selected, not deleted components and
// subtracts the installed size.
TEST(ComponentTable, SizesAndRequiredSpace) {
  ComponentTable table;
  // "12kb" is kept as text but is no number.
  const script::NamedValue compiled[] = {{"Core", "1000"}, {"Docs", "250"}, {"Odd", "12kb"}};
  // The sizes are loaded before the run starts.
  table.load_sizes(compiled);
  table.start_run();
  table.define("Core", "", true);
  table.define("Docs", "", true);
  table.define("Extra", "", true);  // no compiled size: gets "0"
  table.define("Odd", "", true);
  // A component without a compiled size is appended with "0" after the loaded ones, so "Extra"
  // comes after "Odd".
  EXPECT_EQ(table.sizes().back().name, "Extra");
  EXPECT_EQ(table.sizes().back().value, "0");
  EXPECT_EQ(table.size("docs"), 250);
  EXPECT_EQ(table.size("Odd"), 0);  // not a number
  // Core 1000 + Docs 250 + Odd 0 + Extra 0 = 1250.
  EXPECT_EQ(table.required_space(), 1250);
  table.remove("Docs");
  table.set_state("Core", false);
  // Docs is deleted and Core unselected, so nothing selected has a size.
  EXPECT_EQ(table.required_space(), 0);

  // What a maintenance run found installed is subtracted: the result may be negative.
  table.set_installed_size(700);
  // 0 - 700.
  EXPECT_EQ(table.required_space(), -700);

  // A component whose name reads like a size never touches the pair after a size entry.
  table.define("1000", "", true);
  // The size list holds name and value pairs, and a lookup compares only names, so "1000" never
  // catches Core's value "1000".
  table.set_size("1000", 5);
  // The new "1000" entry is appended; the existing entries keep their places.
  EXPECT_EQ(table.sizes()[1].name, "Docs");
  EXPECT_EQ(table.size("1000"), 5);
  EXPECT_EQ(table.size("Core"), 1000);

  // Sums wrap instead of overflowing.
  table.set_installed_size(0);
  // The selected entries are now Extra at max, Odd at 0 and "1000" at 2.
  table.set_size("Extra", std::numeric_limits<std::int64_t>::max());
  table.set_size("1000", 2);
  // max + 2 wraps to min + 1.
  EXPECT_EQ(table.required_space(), std::numeric_limits<std::int64_t>::min() + 1);
}

// parse_size takes an optional single sign and decimal digits only, with no spaces and no hex,
// within the 64-bit signed range.
TEST(ComponentTable, SizeTexts) {
  const struct {
    std::string_view text;
    std::optional<std::int64_t> value;
  } cases[] = {{"0", 0}, {"+12", 12}, {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
               {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {" 1", std::nullopt},
               {"1 ", std::nullopt}, {"0x10", std::nullopt}, {"+-1", std::nullopt}, {"++1", std::nullopt}};
  // The failing text is shown with the case.
  for (const auto& c : cases) EXPECT_EQ(parse_size(c.text), c.value) << c.text;
}

// ---- dialog bindings ------------------------------------------------------------------------

TEST(ComponentBindings, CheckListShowsTopLevelVisibleComponents) {
  // The check list shows only components with no backslash in the name that are neither hidden nor
  // deleted.
  ComponentTable table;
  table.start_run();
  table.define("Program", "", true);
  table.define("Program\\Help", "", true);
  table.define("Docs", "", false);
  table.define("Tools", "", true);
  table.define("Old", "", true);
  table.set_visible("Tools", false);
  table.remove("Old");
  // "Program\\Help" is a child, "Tools" is hidden and "Old" is deleted, which leaves two items.
  const auto items = fill_check_list(table);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Program");
  // The mark follows each component's selection.
  EXPECT_TRUE(items[0].checked);
  EXPECT_EQ(items[1].text, "Docs");
  EXPECT_FALSE(items[1].checked);
}

// An item changes every component whose name begins with the item's text; a locked component, or
// one under a locked parent, keeps its state.
TEST(ComponentBindings, CheckListChangesMatchByBeginningAndLockedChoicesSnapBack) {
  ComponentTable table;
  table.start_run();
  table.define("Docs", "", false);
  table.define("Docs\\Samples", "", false);
  table.define("Docs2", "", false);
  table.define("Tools", "", false);
  table.define("Tools\\Debug", "", false);
  table.define("Toolbox", "", false);
  // Locks "Tools" and, through it, "Tools\\Debug".
  table.set_choice("Tools", false);

  auto items = fill_check_list(table);
  // Every item is marked.
  for (auto& item : items) item.checked = true;
  apply_check_list(table, items);

  EXPECT_TRUE(table.get_state("Docs"));
  EXPECT_TRUE(table.get_state("Docs\\Samples"));
  EXPECT_TRUE(table.get_state("Docs2"));   // "Docs" is the beginning of "Docs2"
  EXPECT_FALSE(table.get_state("Tools"));  // locked
  EXPECT_FALSE(table.get_state("Tools\\Debug"));  // locked through its parent
  EXPECT_TRUE(table.get_state("Toolbox"));
  // After the apply each mark is rewritten from its component, so the locked "Tools" snaps back to
  // unmarked.
  for (const auto& item : items) EXPECT_EQ(item.checked, item.text != "Tools") << item.text;

  // The mark follows the item's own component, whatever a later match did.
  table.set_state("Docs", false);
  // "Docs" is now unselected and locked.
  table.set_choice("Docs", false);
  table.set_state("Docs2", false);
  std::vector<CheckListItem> docs{{"Docs", true}};
  // The "Docs" item still selects the unlocked "Docs2", whose name begins the same way.
  apply_check_list(table, docs);
  EXPECT_TRUE(table.get_state("Docs2"));
  // The mark is read back from "Docs" itself, which stayed unselected.
  EXPECT_FALSE(docs[0].checked);

  // An item that begins the predefined component's name leaves it alone.
  table.define("KEZU", "", true);
  // "KEZU" begins the predefined component's name, yet only "KEZU" itself is changed.
  std::vector<CheckListItem> kezu{{"KEZU", false}};
  apply_check_list(table, kezu);
  // The predefined component stays selected.
  EXPECT_TRUE(table.get_state(kPredefinedComponent));
  EXPECT_FALSE(table.get_state("KEZU"));
}

// Tree nodes follow the backslash paths; a parent is created for a child that comes before it and
// is filled in when its own component is defined.
TEST(ComponentBindings, FeatureTree) {
  ComponentTable table;
  table.start_run();
  table.define("Docs\\Samples", "", true);  // "Docs" becomes a parent-only node
  table.define("Docs", "", false);
  table.define("Tools", "", true);
  table.define("Tools\\Debug", "", true);
  table.define("Samples", "", true);  // a root of its own, not the child "Samples"
  table.define("Gone", "", true);
  table.set_visible("Tools", false);
  table.remove("Gone");

  // Hidden "Tools" takes its child with it, and "Gone" is deleted, leaving three nodes.
  const auto nodes = fill_feature_tree(table);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].text, "Docs");
  EXPECT_FALSE(nodes[0].parent.has_value());
  EXPECT_EQ(nodes[0].image, 0);  // filled in when "Docs" itself came
  // data is the component index plus one: predefined 0, "Docs\\Samples" 1, "Docs" 2, so "Docs"
  // carries 3.
  EXPECT_EQ(nodes[0].data, 3u);
  EXPECT_EQ(nodes[1].text, "Samples");
  EXPECT_EQ(nodes[1].parent, std::optional<std::size_t>(0));
  // image 1 is selected, 0 unselected, and -1 marks a node with no component.
  EXPECT_EQ(nodes[1].image, 1);
  EXPECT_EQ(nodes[1].data, 2u);
  EXPECT_EQ(nodes[2].text, "Samples");
  EXPECT_FALSE(nodes[2].parent.has_value());
  // The root "Samples" was defined sixth (index 5), so its data is 6.
  EXPECT_EQ(nodes[2].data, 6u);

  // A parent that is no component carries nothing.
  ComponentTable nested;
  nested.start_run();
  // Only the leaf is defined; "A" and "A\\B" come into being as parents.
  nested.define("A\\B\\C", "", false);
  const auto chain = fill_feature_tree(nested);
  ASSERT_EQ(chain.size(), 3u);
  // The middle parent has no component, so image -1 and data 0.
  EXPECT_EQ(chain[1].image, -1);
  EXPECT_EQ(chain[1].data, 0u);
  EXPECT_EQ(chain[2].parent, std::optional<std::size_t>(1));
  // The leaf hangs under the middle node and is unselected.
  EXPECT_EQ(chain[2].image, 0);
}

// ---- selection files on the table --------------------------------------------------------------

TEST(FeatureSelections, SaveAndLoadRoundTrip) {
  // Each run gets a fresh folder for the selection file.
  const fs::path folder = work_folder("round_trip");
  const std::string path = (folder / "choice.sel").string();

  ComponentTable table;
  // Sizes are loaded but, as checked below, do not travel through the file.
  table.load_sizes(std::vector<script::NamedValue>{{"Docs", "300"}});
  table.start_run();
  table.define("Docs", "", true);
  table.define("Tools", "", false);
  table.set_visible("Tools", false);
  // Locks "Docs" while it stays selected.
  table.set_choice("Docs", false);
  script::TVariableManager variables;
  // TARGETDIR, ALLUSERS and STARTMENU are written as fixed lines of the file.
  variables.set("TARGETDIR", "C:\\Program Files\\Sample\\");
  variables.set("ALLUSERS", "TRUE");
  variables.set("STARTMENU", "Sample");
  // A CR LF inside a value must not split the line it is written on.
  variables.set("NOTES", "first\r\nsecond");
  // OVERRIDECACHE goes into the last pair of the file.
  variables.set("OVERRIDECACHE", "D:\\cache\\");
  SelectionEnvironment environment;
  // Only names marked persistent are saved as extra pairs.
  environment.add_persistent_variable("NOTES");
  environment.set_platform("x64");
  // Writes through the machine's file service.
  save_feature_selections(system_machine().files(), path, table, variables, environment);

  // A later run with another selection, another script order and fresh state.
  ComponentTable later;
  // The later run defines the components in another order with the opposite selections.
  later.start_run();
  later.define("Tools", "", true);
  later.define("Docs", "", false);
  script::TVariableManager fresh;
  SelectionEnvironment fresh_environment;
  // Selections are applied by name, not by position.
  load_feature_selections(system_machine().files(), path, later, fresh, fresh_environment);

  // The file's states win over the later defines.
  EXPECT_TRUE(later.get_state("Docs"));
  EXPECT_FALSE(later.get_state("Tools"));
  EXPECT_EQ(later.hidden(), std::vector<std::string>{"Tools"});
  EXPECT_EQ(later.choice_locked(), std::vector<std::string>{"Docs"});
  EXPECT_EQ(later.size("Docs"), 0);  // sizes are not taken from a selection file
  EXPECT_EQ(fresh.get("TARGETDIR"), "C:\\Program Files\\Sample\\");
  EXPECT_EQ(fresh.get("ALLUSERS"), "TRUE");
  // The newline marker is stored in the variable as read.
  EXPECT_EQ(fresh.get("NOTES"), "first$NEWLINE$second");  // expansion restores the break later
  EXPECT_EQ(fresh.expand(fresh.get("NOTES")), "first$NEWLINE$second");
  EXPECT_EQ(fresh.get("OVERRIDECACHE"), "D:\\cache\\");
  // A loaded pair is marked persistent again.
  EXPECT_EQ(fresh_environment.persistent_variables(), std::vector<std::string>{"NOTES"});
  // The platform comes back from its pair in the file.
  EXPECT_EQ(fresh_environment.platform(), "x64");

  // The file itself: the media folder line is empty, the platform pair ends it.
  const std::string text = platform::read_file(path);
  // STARTMENU's value, then the empty media-folder line, then the NOTES pair with its marker.
  EXPECT_NE(text.find("Sample\r\n\r\nNOTES\r\nfirst$NEWLINE$second\r\n"), std::string::npos);
  // The platform pair comes before the override pair, which always ends the file.
  EXPECT_TRUE(text.ends_with("KEZU64WOW\r\nx64\r\nOVERRIDECACHE\r\nD:\\cache\\\r\n"));

  // A missing file changes nothing.
  load_feature_selections(system_machine().files(), (folder / "missing.sel").string(), later, fresh, fresh_environment);
  // The selection loaded earlier is unchanged.
  EXPECT_TRUE(later.get_state("Docs"));
  fs::remove_all(folder);
}

// Reading the engine cache returns the media folder, can load sizes, and feeds installed-size
// counting.
TEST(FeatureSelections, EngineCacheModeAppendsAndCountsInstalledSizes) {
  const fs::path folder = work_folder("cache");
  const std::string path = (folder / "setup.dat").string();
  // Six "$"-closed sections (names, states, deleted, hidden, locked, sizes), then target, all
  // users, start menu, media folder and the pairs; the states section has four entries for three
  // names.
  platform::write_file(path,
      "KEZU-PREDEF-COMPONENT\r\nCore\r\nDocs\r\n$\r\nTRUE\r\nTRUE\r\nFALSE\r\nTRUE\r\n$\r\n$\r\nDocs\r\n$\r\n$\r\n"
      "KEZU-PREDEF-COMPONENT\r\n50\r\nCore\r\n400\r\nDocs\r\n30\r\n$\r\nC:\\t\\\r\nFALSE\r\nS\r\nE:\\\r\n"
      "KEEP\r\nkept\r\nKEZU64WOW\r\nx64\r\nOVERRIDECACHE\r\n\r\n");
  ComponentTable table;
  script::TVariableManager variables;
  SelectionEnvironment environment;
  // The last argument true also loads the saved sizes; the result is the media-folder line.
  EXPECT_EQ(read_cache_selection(system_machine().files(), path, table, variables, environment, true), "E:\\");
  EXPECT_EQ(names_of(table), (std::vector<std::string>{"KEZU-PREDEF-COMPONENT", "Core", "Docs"}));
  EXPECT_EQ(table.components()[2].state, "FALSE");  // the extra saved state is dropped
  // The hidden section reaches the table.
  EXPECT_EQ(table.hidden(), std::vector<std::string>{"Docs"});
  // In this mode sizes are taken from the file.
  EXPECT_EQ(table.size("Core"), 400);
  EXPECT_EQ(variables.get("TARGETDIR"), "C:\\t\\");
  EXPECT_EQ(variables.get("KEEP"), "kept");
  // The empty override value still creates the variable.
  EXPECT_TRUE(variables.exists("OVERRIDECACHE"));
  EXPECT_EQ(environment.persistent_variables(), std::vector<std::string>{"KEEP"});
  EXPECT_EQ(environment.platform(), "x64");
  // Installed size counts the sizes of selected components other than the predefined one: Core
  // TRUE 400 counts, Docs FALSE 30 and the predefined 50 do not.
  table.add_installed_sizes(parse_selection_file(platform::read_file(path)));
  EXPECT_EQ(table.installed_size(), 400);  // selected, not the predefined component

  ComponentTable without_sizes;
  // Without sizes the read still succeeds and returns the media folder.
  EXPECT_TRUE(read_cache_selection(system_machine().files(), path, without_sizes, variables, environment, false).has_value());
  EXPECT_TRUE(without_sizes.sizes().empty());
  // A missing file gives no media folder.
  EXPECT_FALSE(read_cache_selection(system_machine().files(), (folder / "none.dat").string(), without_sizes, variables, environment, false));

  // The full write keeps the media folder it is given.
  ASSERT_TRUE(write_selection(system_machine().files(), path, table, variables, environment, "F:\\MEDIA~1\\"));
  // The media folder passed to the write is saved, not the one read earlier.
  EXPECT_EQ(parse_selection_file(platform::read_file(path)).media_folder, "F:\\MEDIA~1\\");
  fs::remove_all(folder);
}

// ---- golden scripts ------------------------------------------------------------------------------

// A host whose run starts the way the engine's does: a fresh table with the
// predefined component.
class ComponentHost : public testing::FakeHost {
 public:
  // Holds a reference, so the table must outlive the host.
  explicit ComponentHost(ComponentTable& table) : table_(table) {}
  // A run start restarts the table and puts the predefined component back, as the engine does.
  void define_predefined_component() override { table_.start_run(); }
  std::string choose_language() override { return language; }
  // Every request of kind 1 becomes "Dokumente" and every request of kind 2 "Beschreibung",
  // whatever the identifier; other kinds pass through.
  std::string localize(const std::string& identifier, int k, std::string text) override {
    (void)identifier;
    return k == 1 ? "Dokumente" : k == 2 ? "Beschreibung" : text;
  }
  std::string language;

 private:
  ComponentTable& table_;
};

TEST(ComponentScripts, RunAsExpected) {
  // The golden files are found through ZX_TEST_DATA.
  const char* data = std::getenv("ZX_TEST_DATA");
  ASSERT_NE(data, nullptr) << "ZX_TEST_DATA is not set";
  // Only the scripts of the component families under the interpreter folder are run.
  const std::vector<fs::path> scripts = golden::scripts(fs::path(data) / "interpreter", golden::kComponentFamilies);
  // An empty list would pass without testing anything.
  ASSERT_FALSE(scripts.empty());

  const fs::path folder = work_folder("scripts");
  for (const fs::path& path : scripts) {
    SCOPED_TRACE(path.string());
    const golden::File golden = golden::read(path);
    // Fails when a golden file holds a check other than these four, so no check is silently
    // skipped.
    EXPECT_EQ(golden::unhonoured(golden, {"language", "=", "missing", "exists"}), std::vector<std::string>{});
    ComponentTable table;
    // The golden scripts rely on these compiled sizes.
    table.load_sizes(std::vector<script::NamedValue>{{"Docs", "2048"}, {"Tools", "512"}});
    SelectionEnvironment environment;
    ComponentHost host(table);
    // The trailing separator lets a script put a file name straight after $TEMPDIR$.
    host.seed.temp_folder = folder.string() + static_cast<char>(fs::path::preferred_separator);
    host.language = golden.language;
    // Answers for prompts; none are queued.
    std::deque<std::string> answers;
    HandlerTable handlers = testing::test_handlers(answers);
    // Adds the component statements to the test handlers.
    register_components(handlers);
    InstallerState installer;
    // The statements reach the table, the environment and the file service through this session.
    Session session{system_machine(), table, environment, installer};
    script::TVariableManager variables;
    script::CompiledScript script = testing::compile(testing::statements_of(golden));
    run_dispatcher(script, variables, host, handlers, session, testing::kDatabase);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    // Variables the golden file expects to hold a value.
    for (const auto& [name, value] : golden.values) EXPECT_EQ(variables.get(name), value) << name;
    // Variables it expects not to exist.
    for (const auto& name : golden.missing) EXPECT_FALSE(variables.exists(name)) << name;
    // Variables it expects to exist, with any value.
    for (const auto& name : golden.existing) EXPECT_TRUE(variables.exists(name)) << name;
  }
  fs::remove_all(folder);
  // Reports how many scripts ran.
  std::cout << scripts.size() << " component golden scripts\n";
}

// Names and descriptions pass through localization before they reach the table.
TEST(ComponentScripts, DefineComponentUnderALanguage) {
  ComponentTable table;
  table.load_sizes(std::vector<script::NamedValue>{{"Docs", "2048"}});
  SelectionEnvironment environment;
  ComponentHost host(table);
  // Any language takes the host into its translating branch.
  host.language = "German";
  std::deque<std::string> answers;
  HandlerTable handlers = testing::test_handlers(answers);
  register_components(handlers);
  InstallerState installer;
  Session session{system_machine(), table, environment, installer};
  script::TVariableManager variables;
  // Defines "Docs", then reads a size under the original name and under an unrelated one.
  script::CompiledScript script = testing::compile({{"Define Component", {"Docs", "TRUE", "Documentation"}},
                                                    {"Get Component Space", {"Docs", "UNTRANSLATED"}},
                                                    {"Get Component Space", {"Anything", "TRANSLATED"}}});
  run_dispatcher(script, variables, host, handlers, session, testing::kDatabase);
  ASSERT_TRUE(host.errors.empty()) << host.errors.front();
  // The component is stored only under the translated name.
  ASSERT_TRUE(table.find("Dokumente").has_value());
  EXPECT_EQ(table.components()[*table.find("Dokumente")].description, "Beschreibung");
  // The 2048 loaded for "Docs" is what "Dokumente" reports.
  EXPECT_EQ(table.size("Dokumente"), 2048);
  // Every name argument is translated, so both lookups ask for "Dokumente".
  EXPECT_EQ(variables.get("UNTRANSLATED"), "2048");
  // "Anything" is translated to "Dokumente" too, so it finds the same size.
  EXPECT_EQ(variables.get("TRANSLATED"), "2048");
}

// ---- feature-selection file --------------------------------------------------------

constexpr std::string_view kSavedFile =
    "KEZU-PREDEF-COMPONENT\r\nDocs\r\nDocs\\Samples\r\n$\r\n"
    "TRUE\r\nFALSE\r\nTRUE\r\n$\r\n"
    "Docs\\Samples\r\n$\r\n"
    "Docs\r\n$\r\n"
    "$\r\n"
    "Docs\r\n1024\r\nDocs\\Samples\r\n-7\r\n$\r\n"
    "C:\\Program Files\\Sample\\\r\nTRUE\r\nSample\r\nD:\\MEDIA~1\\\r\n"
    "NOTES\r\nline one$NEWLINE$line two\r\n"
    "EMPTY\r\n\r\n"
    "KEZU64WOW\r\nx64\r\n"
    "OVERRIDECACHE\r\nC:\\cache\\\r\n";

// The parts are six "$"-closed sections, four fixed lines, then name and value pairs; the pair
// after KEZU64WOW gives the platform and the pair after it the cache override.
TEST(SelectionFile, ParsesEverySectionAndThePairs) {
  const SelectionFile file = parse_selection_file(kSavedFile);
  EXPECT_EQ(file.names, (std::vector<std::string>{"KEZU-PREDEF-COMPONENT", "Docs", "Docs\\Samples"}));
  EXPECT_EQ(file.states, (std::vector<std::string>{"TRUE", "FALSE", "TRUE"}));
  // The deleted section holds "Docs\\Samples".
  EXPECT_EQ(file.deleted, std::vector<std::string>{"Docs\\Samples"});
  EXPECT_EQ(file.hidden, std::vector<std::string>{"Docs"});
  // The choice-locked section is empty: a bare "$" line.
  EXPECT_TRUE(file.choice_locked.empty());
  ASSERT_EQ(file.sizes.size(), 2u);
  EXPECT_EQ(file.sizes[1].name, "Docs\\Samples");
  // The size value stays text, so "-7" survives as written.
  EXPECT_EQ(file.sizes[1].value, "-7");
  // True because all six sections were closed.
  EXPECT_TRUE(file.complete_sections);
  EXPECT_EQ(file.target_dir, "C:\\Program Files\\Sample\\");
  EXPECT_EQ(file.all_users, "TRUE");
  EXPECT_EQ(file.start_menu, "Sample");
  EXPECT_EQ(file.media_folder, "D:\\MEDIA~1\\");
  ASSERT_EQ(file.variables.size(), 2u);
  EXPECT_EQ(file.variables[0].value, "line one$NEWLINE$line two");  // markers stay as read
  EXPECT_EQ(file.variables[1].name, "EMPTY");
  // A pair with an empty second line keeps its name and an empty value.
  EXPECT_EQ(file.variables[1].value, "");
  EXPECT_EQ(file.platform, "x64");
  ASSERT_TRUE(file.cache_override.has_value());
  EXPECT_EQ(file.cache_override->name, "OVERRIDECACHE");
  // The pair after the platform pair became the override and not a persistent variable.
  EXPECT_EQ(file.cache_override->value, "C:\\cache\\");
  // Written back byte for byte.
  EXPECT_EQ(write_selection_file(file), kSavedFile);
}

// Each CR LF, lone LF and lone CR in a value becomes one "$NEWLINE$", so no value can run onto a
// second line.
TEST(SelectionFile, LineBreaksInsideValuesNeverSplitALine) {
  SelectionFile file;
  file.names = {"A"};
  file.states = {"TRUE"};
  file.target_dir = "C:\\x\\";
  file.all_users = "FALSE";
  file.start_menu = "S";
  // An empty media folder is still written as its own line.
  file.media_folder = "";
  file.variables = {{"CRLF", "a\r\nb"}, {"LONE", "c\nd\re"}, {"NEXT", "after"}};
  file.platform = "Win32";
  // An override with an empty value still writes its two lines.
  file.cache_override = script::NamedValue{"OVERRIDECACHE", ""};

  const std::string text = write_selection_file(file);
  // CR LF gives one marker, not two.
  EXPECT_NE(text.find("\r\na$NEWLINE$b\r\n"), std::string::npos);
  // A lone LF and a lone CR each give one marker.
  EXPECT_NE(text.find("\r\nc$NEWLINE$d$NEWLINE$e\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("KEZU64WOW\r\nWin32\r\nOVERRIDECACHE\r\n\r\n"));

  const SelectionFile back = parse_selection_file(text);
  // The pair after the escaped values is still read as its own pair.
  ASSERT_EQ(back.variables.size(), 3u);
  EXPECT_EQ(back.variables[2].name, "NEXT");
  EXPECT_EQ(back.variables[2].value, "after");
  EXPECT_EQ(back.platform, "Win32");
  ASSERT_TRUE(back.cache_override.has_value());
  EXPECT_EQ(back.cache_override->value, "");
}

// A file that stops early keeps what it held and reports its sections as incomplete.
TEST(SelectionFile, ShortFilesLoadWhatTheyHold) {
  struct Case {
    std::string_view text;
    std::size_t names, states;
    bool complete;
    bool has_target;
    std::size_t variables;
  };
  // "A\r\nB\r\n$\r\nTRUE" gives two names and one state: the last state counts even though its
  // section is not closed.
  const Case cases[] = {
      {"", 0, 0, false, false, 0},
      {"A\r\nB\r\n$\r\nTRUE", 2, 1, false, false, 0},
      {"A\r\n$\r\n$\r\n$\r\n$\r\n$\r\n$\r\n", 1, 0, true, false, 0},
      {"A\r\n$\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\t\\\r\nTRUE", 1, 1, true, true, 0},
      // LF-only line ends read the same; a lone name line counts as an empty value.
      {"$\n$\n$\n$\n$\n$\nT\nA\nS\nM\nNAME", 0, 0, true, true, 1},
  };
  // Each case is traced by its text.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const SelectionFile file = parse_selection_file(c.text);
    EXPECT_EQ(file.names.size(), c.names);
    EXPECT_EQ(file.states.size(), c.states);
    // True only when all six "$" lines were seen.
    EXPECT_EQ(file.complete_sections, c.complete);
    EXPECT_EQ(file.target_dir.has_value(), c.has_target);
    EXPECT_EQ(file.variables.size(), c.variables);
  }
}

// The override is simply the pair after the platform pair, whatever its name.
TEST(SelectionFile, PairsAfterTheOverridePairArePersistentAgain) {
  // The platform is "ia64", X=1 is the override and Y=2 is a normal variable.
  const SelectionFile file =
      parse_selection_file("$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\n\r\nKEZU64WOW\r\nia64\r\nX\r\n1\r\nY\r\n2\r\n");
  // The platform pair is read from the KEZU64WOW marker.
  EXPECT_EQ(file.platform, "ia64");
  ASSERT_TRUE(file.cache_override.has_value());
  EXPECT_EQ(file.cache_override->name, "X");
  ASSERT_EQ(file.variables.size(), 1u);
  // Only the pair after the override is a variable.
  EXPECT_EQ(file.variables[0].name, "Y");
  // The platform marker is compared exactly.
  EXPECT_EQ(parse_selection_file("$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\n\r\nkezu64wow\r\nx64\r\n").variables.size(), 1u);
}

// The statements write through the session's machine and take the platform and the redirection
// calls from its environment.
TEST(ComponentScripts, SelectionStatementsUseTheSessionsEnvironmentAndMachine) {
  std::deque<std::string> answers;
  HandlerTable handlers = testing::test_handlers(answers);
  register_components(handlers);
  class Engine : public SelectionEnvironment {
   public:
    // The platform written into saved files.
    std::string platform() override { return "ia64"; }
    void suspend_redirection() override { ++suspended; }
    // Decrements the suspension count and counts the restore.
    void restore_redirection() override { --suspended, ++restored; }
    int suspended = 0, restored = 0;
  } engine;
  // Logs each file call instead of touching the disk.
  testing::RecordingMachine machine;
  ComponentTable table;
  InstallerState installer;
  Session session{machine, table, engine, installer};

  ComponentHost host(table);
  // $TEMPDIR$ expands to this folder.
  host.seed.temp_folder = "C:\\temp\\";
  script::TVariableManager variables;
  // Saves a file, then loads one that does not exist.
  script::CompiledScript script = testing::compile({{"Save Feature Selections", {"$TEMPDIR$p.sel"}},
                                                    {"Load Feature Selections", {"$TEMPDIR$missing.sel"}}});
  run_dispatcher(script, variables, host, handlers, session, testing::kDatabase);

  // The load of a missing file stops after the existence check and never reads.
  EXPECT_EQ(machine.log.all(), (std::vector<std::string>{"files.write C:\\temp\\p.sel",
                                                         "files.file_exists C:\\temp\\missing.sel"}));
  // The saved platform comes from the environment's platform(), not from the host.
  EXPECT_EQ(parse_selection_file(machine.recorded_files().files.at("C:\\temp\\p.sel")).platform, "ia64");
  // Back to 0 with two restores means each statement suspends once and restores once.
  EXPECT_EQ(engine.suspended, 0);
  EXPECT_EQ(engine.restored, 2);
}

// Variables marked by Set Variable and variables loaded from a selection file land in one list,
// which the save then writes.
TEST(ComponentScripts, MarkedAndLoadedVariablesShareTheEnginesPersistentList) {
  // The engine's handlers and environment: "Set Variable" marks a name, a
  // selection file brings another back, and a saved file (as the engine cache
  // writes it at the end) carries both.
  HandlerTable handlers;
  // The engine's own handler families, bound to the engine's variable state.
  register_portable_families(handlers, engine_variable_state());
  InstallerState installer;
  // The engine's component table and selection environment.
  Session session{system_machine(), component_table(), selection_environment(), installer};
  const fs::path folder = work_folder("one_list");
  // A file whose only pair is COLOR=blue.
  platform::write_file((folder / "loaded.sel").string(), "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nT\r\nA\r\nS\r\n\r\nCOLOR\r\nblue\r\n");
  // The host restarts the engine's table at run start.
  ComponentHost host(component_table());
  host.seed.temp_folder = folder.string() + static_cast<char>(fs::path::preferred_separator);
  script::TVariableManager variables;
  // Set Variable marks SIZE as persistent, the load adds COLOR, and the save writes both.
  script::CompiledScript script = testing::compile({{"Set Variable", {"SIZE$KEZU$KEZU$TRUE", "large"}},
                                                    {"Load Feature Selections", {"$TEMPDIR$loaded.sel"}},
                                                    {"Save Feature Selections", {"$TEMPDIR$saved.sel"}}});
  run_dispatcher(script, variables, host, handlers, session, testing::kDatabase);

  const std::vector<std::string> both{"SIZE", "COLOR"};
  // Marked names come first and loaded names after them.
  EXPECT_EQ(engine_variable_state().persistent_variables(), both);
  // The selection environment sees the same list as the variable state.
  EXPECT_EQ(selection_environment().persistent_variables(), both);
  const SelectionFile saved = parse_selection_file(platform::read_file((folder / "saved.sel").string()));
  // Both persistent variables are saved as pairs.
  ASSERT_EQ(saved.variables.size(), 2u);
  EXPECT_EQ(saved.variables[0].name, "SIZE");
  // The value set by the statement, not the text of its first argument.
  EXPECT_EQ(saved.variables[0].value, "large");
  EXPECT_EQ(saved.variables[1].name, "COLOR");
  // The engine's variable state is shared beyond this test, so its list is cleared for the next
  // one.
  engine_variable_state().clear_persistent();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zx::interpreter
