/*
 * Tests EngineCache, which chooses a per-build cache folder, saves and reloads the run's selection
 * data file, and tells a first install, maintenance and upgrade apart. FakeMachine answers the
 * cache's machine queries from maps the test fills, and records deleted registry values and
 * touched folders. Each fixture test builds a scratch tree under the temporary folder and fills
 * setup_ and machine_. It then makes an EngineCache over the shared variables_, table_ and
 * environment_, so results are read back from those objects. bootstrap() runs before finish(),
 * start_of_run() or override_cache().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "bootstrap/engine_cache.h"
#include "interpreter/selection_file.h"
#include "platform/installer.h"
#include "platform/platform.h"

namespace zx::bootstrap {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using platform::ShellFolder;

// One product code with two revision codes that differ only in their second group. kRevision is
// this build and kOldRevision an earlier one.
constexpr const char* kProduct = "{2B0C3D4E-1111-4A2B-8C3D-0123456789AB}";
constexpr const char* kRevision = "{2B0C3D4E-2222-4A2B-8C3D-0123456789AB}";
constexpr const char* kOldRevision = "{2B0C3D4E-3333-4A2B-8C3D-0123456789AB}";

// The machine as the test stages it: named folders, registry values,
// Windows Installer's answers, and a record of hidden and compressed folders.
class FakeMachine : public CacheMachine {
 public:
  // By default an administrator on a non-9x system.
  bool administrator = true;
  bool windows_9x = false;
  std::map<ShellFolder, std::string> folders;
  // Keyed by root, key and value name. A missing triple reads as no value.
  std::map<std::tuple<RegistryRoot, std::string, std::string>, std::string> registry;
  // The same state is answered for every product code.
  int state = platform::kInstallStateUnknown;
  std::optional<std::string> package_code;
  // Each entry is "HKCU\" or "HKLM\" plus key plus name, the form the resume-entry check compares.
  std::vector<std::string> deleted_values;
  // Holds every folder the cache hid or compressed. An empty set proves neither happened.
  std::set<std::string> touched_folders;  // hidden or compressed

  bool is_administrator() override { return administrator; }
  bool is_windows_9x() override { return windows_9x; }
  // An unmapped folder reads as the empty string, which the fallback tests use by erasing entries.
  std::string shell_folder(ShellFolder folder) override { return folders.count(folder) ? folders[folder] : ""; }
  std::optional<std::string> read_registry_text(RegistryRoot root, const std::string& key,
                                                const std::string& name) override {
    auto found = registry.find({root, key, name});
    if (found == registry.end()) return std::nullopt;
    return found->second;
  }
  void delete_registry_value(RegistryRoot root, const std::string& key, const std::string& name) override {
    deleted_values.push_back((root == RegistryRoot::current_user ? "HKCU\\" : "HKLM\\") + key + name);
  }
  int product_state(const std::string&) override { return state; }
  std::optional<std::string> product_info(const std::string&, const std::string& property) override {
    // Only the PackageCode property is ever answered.
    return property == "PackageCode" ? package_code : std::nullopt;
  }
  // Returns true only when the folder had not been touched before.
  bool set_hidden_only(const std::string& folder) override { return touched_folders.insert(folder).second; }
  bool set_folder_compression(const std::string& folder, bool) override {
    touched_folders.insert(folder);
    return true;
  }
};

// A scratch machine: the setup's media folder, its support directory and the
// named folders, each under one temporary folder.
class EngineCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after the test, so tests never share files. remove_all clears what an
    // interrupted earlier run left.
    base_ = fs::temp_directory_path() / (std::string("zx_engine_cache_") + info->name());
    fs::remove_all(base_);
    for (const char* folder : {"media", "support", "common", "local", "roaming", "docs", "pf"})
      fs::create_directories(base_ / folder);
    // "desk" is mapped but never created.
    machine_.folders = {{ShellFolder::common_app_data, folder("common")},
                        {ShellFolder::local_app_data, folder("local")},
                        {ShellFolder::roaming_app_data, folder("roaming")},
                        {ShellFolder::documents, folder("docs")},
                        {ShellFolder::program_files, folder("pf")},
                        {ShellFolder::desktop, folder("desk")}};
    // Product code, revision code and title, the fields read back as identity().revision_code and
    // product_title.
    setup_.identity = {kProduct, kRevision, "Cache Test"};
    setup_.executable_folder = folder("media");
    setup_.executable_name = "setup.exe";
    setup_.base_name = "setup";
    setup_.support_directory = folder("support");
    setup_.database_path = folder("support") + "setup.msi";
    setup_.data_folder = folder("media") + "data\\";
  }
  void TearDown() override { fs::remove_all(base_); }

  // A folder below the scratch folder, with a trailing separator.
  std::string folder(const std::string& name) const {
    // Every folder string ends in the native separator, while the engine appends backslashes to
    // it.
    return (base_ / name).string() + static_cast<char>(fs::path::preferred_separator);
  }
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // Turns the engine's backslash paths into native ones on systems whose separator is '/', so
  // filesystem calls find what the engine wrote.
  static fs::path path(const std::string& engine_path) {
    std::string p = engine_path;
    if (fs::path::preferred_separator == '/')
      for (char& c : p)
        if (c == '\\') c = '/';
    return p;
  }

  // Each call builds a new cache from setup_ as it is at that moment.
  EngineCache make_cache() { return EngineCache(setup_, machine_, variables_, table_, environment_); }
  // The whole file of a saved run with one selected component and the
  // persistent variables given.
  static std::string saved_run(const std::vector<script::NamedValue>& variables, const std::string& target) {
    interpreter::SelectionFile file;
    file.names = {"KEZU-PREDEF-COMPONENT", "Docs"};
    file.states = {"TRUE", "TRUE"};
    file.sizes = {{"KEZU-PREDEF-COMPONENT", "0"}, {"Docs", "1000"}};
    file.target_dir = target;
    file.all_users = "TRUE";
    file.start_menu = "Menu";
    file.media_folder = "";
    file.variables = variables;
    file.platform = "Win32";
    file.cache_override = script::NamedValue{"OVERRIDECACHE", ""};
    return interpreter::write_selection_file(file);
  }

  fs::path base_;
  FakeMachine machine_;
  CacheSetup setup_;
  script::TVariableManager variables_;
  interpreter::ComponentTable table_;
  interpreter::SelectionEnvironment environment_;
};

// A key must be a plain, non-empty folder name: no dots-only name, separator or drive. The root
// must be non-empty, and a UNC share is accepted.
TEST(EngineCachePaths, CacheFolderRuleAndUninstallPath) {
  struct Case {
    const char* root;
    const char* key;
    bool allowed;
  } cases[] = {
      {"C:\\ProgramData\\", "{ABC}", true}, {"C:\\ProgramData\\", "", false},
      {"C:\\ProgramData\\", "..", false},   {"C:\\ProgramData\\", ".", false},
      {"C:\\ProgramData\\", "...", false},  {"C:\\ProgramData\\", "a\\b", false},
      {"C:\\ProgramData\\", "a/b", false},  {"C:\\ProgramData\\", "C:", false},
      {"", "{ABC}", false},                 {"\\\\server\\share\\", "{ABC}", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_cache_folder(c.root, c.key), c.allowed) << c.root << " + " << c.key;

  // A quoted command gives the text inside the quotes. An unquoted one is taken whole, and empty
  // stays empty.
  EXPECT_EQ(uninstall_program_path("\"C:\\Cache\\{R}\\setup.exe\" REMOVE=TRUE MODIFY=FALSE"), "C:\\Cache\\{R}\\setup.exe");
  EXPECT_EQ(uninstall_program_path("C:\\Cache\\setup.exe"), "C:\\Cache\\setup.exe");
  EXPECT_EQ(uninstall_program_path(""), "");
}

TEST_F(EngineCacheTest, CacheRootFollowsOverrideRegistrationAndNamedFolders) {
  const std::string registration = std::string(kCacheRegistrationKey) + kProduct;
  EngineCache cache = make_cache();
  // true selects the common application data folder, false the local one.
  EXPECT_EQ(cache.engine_cache_root(true), folder("common"));
  EXPECT_EQ(cache.engine_cache_root(false), folder("local"));

  // Without a local folder the roaming one is used. Without both, the root becomes base_ +
  // "\Application Data\".
  machine_.folders.erase(ShellFolder::local_app_data);
  EXPECT_EQ(cache.engine_cache_root(false), folder("roaming"));
  machine_.folders.erase(ShellFolder::roaming_app_data);
  EXPECT_EQ(cache.engine_cache_root(false), base_.string() + "\\Application Data\\");

  // A registration naming this build's folder gives its parent; another
  // build's folder is not reused.
  machine_.registry[{RegistryRoot::current_user, registration, ""}] = "D:\\Cache\\" + std::string(kOldRevision);
  // This registration names kOldRevision's folder, so it is ignored and the root stays the named
  // folder.
  EXPECT_EQ(cache.engine_cache_root(true), folder("common"));
  machine_.registry[{RegistryRoot::local_machine, registration, ""}] = "D:\\Cache\\" + std::string(kRevision) + "\\";
  // A registration ending in this build's revision gives its parent folder, in either hive.
  EXPECT_EQ(cache.engine_cache_root(true), "D:\\Cache\\");

  variables_.set("OVERRIDECACHE", "E:\\Elsewhere\\");
  // The override wins over the registration and the named folders, whatever the all-users flag.
  EXPECT_EQ(cache.engine_cache_root(false), "E:\\Elsewhere\\");

  machine_.windows_9x = true;
  variables_.set("OVERRIDECACHE", "");
  machine_.registry.clear();
  machine_.folders[ShellFolder::common_program_files] = "C:\\Program Files\\Common Files\\";
  // On 9x, with no override or registration, the root is the common program files folder.
  EXPECT_EQ(cache.engine_cache_root(false), "C:\\Program Files\\Common Files\\");
  EXPECT_EQ(cache.program_files_folder(), folder("pf"));
  machine_.windows_9x = false;
  machine_.administrator = false;
  // A non-administrator on NT gets base_ + "\" instead of the program files folder.
  EXPECT_EQ(cache.program_files_folder(), base_.string() + "\\");
}

// Full write, read back into a fresh run, then a partial write that keeps the
// saved selection and brings the variables up to date.
TEST_F(EngineCacheTest, DataFileRoundTripsVariablesPlatformAndOverride) {
  // A full write of the current run, then a read into fresh objects.
  const std::string file = folder("common") + "setup.dat";
  {
    EngineCache cache = make_cache();
    table_.start_run();
    table_.define("Docs", "Documentation", true);
    variables_.set("TARGETDIR", "C:\\Target\\");
    variables_.set("NOTES", "line one\r\nline two");
    variables_.set("EMPTY", "");
    variables_.set("OVERRIDECACHE", "E:\\Moved\\");
    environment_.add_persistent_variable("NOTES");
    environment_.add_persistent_variable("EMPTY");
    environment_.set_platform("x64");
    ASSERT_TRUE(cache.write_cache_data(file, true));
  }

  script::TVariableManager restored;
  interpreter::ComponentTable table;
  interpreter::SelectionEnvironment environment;
  EngineCache reader(setup_, machine_, restored, table, environment);
  reader.read_cache_data(file, CacheReadMode::live);
  // The CR LF inside the value comes back as $NEWLINE$.
  EXPECT_EQ(restored.get("NOTES"), "line one$NEWLINE$line two");
  // An empty persistent variable is still saved and restored.
  EXPECT_TRUE(restored.exists("EMPTY"));
  EXPECT_EQ(restored.get("TARGETDIR"), "C:\\Target\\");
  EXPECT_EQ(restored.get("OVERRIDECACHE"), "E:\\Moved\\");
  EXPECT_EQ(environment.platform(), "x64");
  // Persistent variable names keep the order in which they were added.
  EXPECT_EQ(environment.persistent_variables(), (std::vector<std::string>{"NOTES", "EMPTY"}));
  EXPECT_TRUE(table.get_state("Docs"));

  // Partial: the sections stay as saved although the live table changed.
  table.define("Extras", "", true);
  restored.set("NOTES", "changed");
  restored.set("OVERRIDECACHE", "");
  ASSERT_TRUE(reader.write_cache_data(file, false));
  // No file with a second ".dat" suffix is left beside the data file after the write.
  EXPECT_FALSE(fs::exists(path(file + ".dat")));
  const auto saved = interpreter::parse_selection_file(platform::read_file(file));
  EXPECT_EQ(saved.names, (std::vector<std::string>{"KEZU-PREDEF-COMPONENT", "Docs"}));
  ASSERT_EQ(saved.variables.size(), 2u);
  EXPECT_EQ(saved.variables[0].value, "changed");
  EXPECT_EQ(saved.target_dir, "C:\\Target\\");
  ASSERT_TRUE(saved.cache_override.has_value());
  EXPECT_EQ(saved.cache_override->value, "");

  // A partial write of a file that does not exist fails.
  EXPECT_FALSE(reader.write_cache_data(folder("common") + "missing.dat", false));
}

TEST_F(EngineCacheTest, BootstrapTellsFirstInstallMaintenanceAndUpgrade) {
  // The saved run of this build in the all-users cache.
  write(path(folder("common") + kRevision + "\\setup.dat"),
        saved_run({{"COLOR", "blue"}}, "C:\\Saved\\"));
  struct Case {
    const char* name;
    int state;
    std::optional<std::string> package_code;
    bool identity_file;
    const char* maintenance;
    const char* upgrade;
    const char* new_instance;
  } cases[] = {
      {"first", platform::kInstallStateUnknown, std::nullopt, false, "FALSE", "FALSE", "FALSE"},
      {"same build from media", 5, std::string("{2b0c3d4e-2222-4a2b-8c3d-0123456789ab}"), false, "TRUE", "FALSE", "TRUE"},
      {"same build from cache", 5, std::string(kRevision), true, "TRUE", "FALSE", "FALSE"},
      {"other build", 5, std::string(kOldRevision), false, "FALSE", "TRUE", "TRUE"},
      {"installer cannot tell", 5, std::nullopt, false, "TRUE", "FALSE", "TRUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no identity file and, just below, cleared variables and table.
    fs::remove(base_ / "media" / "instance.dat");
    if (c.identity_file) write(base_ / "media" / "instance.dat", std::string(kProduct) + "\r\n" + kRevision + "\r\nCache Test\r\n");
    machine_.state = c.state;
    machine_.package_code = c.package_code;
    variables_.clear();
    table_ = {};
    EngineCache cache = make_cache();
    cache.bootstrap();
    EXPECT_EQ(variables_.get("MAINTENANCE"), c.maintenance);
    EXPECT_EQ(variables_.get("NEEDSUPGRADE"), c.upgrade);
    EXPECT_EQ(variables_.get("NEWINSTANCE"), c.new_instance);
    EXPECT_EQ(variables_.get("ENGINECACHE"), folder("common") + kRevision + "\\");
    EXPECT_EQ(variables_.get("UNINSTALLLINK"), folder("common") + kRevision + "\\setup.exe");
    EXPECT_EQ(cache.default_target_folder(), folder("pf") + "Cache Test\\");
    // Both a maintenance run and a first run of this build read its saved data.
    EXPECT_EQ(variables_.get("COLOR"), "blue");
    EXPECT_EQ(variables_.get("TARGETDIR"), "C:\\Saved\\");
    // Saved sizes are loaded only in maintenance, giving Docs' 1000. A first run reads the
    // variables but keeps installed size 0.
    EXPECT_EQ(table_.installed_size(), std::string(c.maintenance) == "TRUE" ? 1000 : 0);
  }
}

TEST_F(EngineCacheTest, UpgradeLoadsTheEarlierBuildOnlyWhenAsked) {
  const std::string old_folder = folder("common") + kOldRevision + "\\";
  write(path(old_folder + "setup.dat"), saved_run({{"COLOR", "green"}}, "C:\\Old\\"));
  // The earlier folder's identity file is never parsed.
  write(path(old_folder + "instance.dat"), "ignored\r\n");
  machine_.registry[{RegistryRoot::local_machine, std::string(kCacheRegistrationKey) + kProduct, ""}] = old_folder;
  machine_.state = platform::kInstallStateDefault;
  machine_.package_code = kOldRevision;
  for (const char* load : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(load);
    variables_.clear();
    variables_.set_compiler_variables({{"LOADOLDDATA", load}});
    table_ = {};
    make_cache().bootstrap();
    EXPECT_EQ(variables_.get("NEEDSUPGRADE"), "TRUE");
    // The earlier build's variables are loaded only when LOADOLDDATA is TRUE. NEEDSUPGRADE is set
    // either way.
    EXPECT_EQ(variables_.get("COLOR"), std::string(load) == "TRUE" ? "green" : "");
    EXPECT_EQ(table_.sizes().size(), 1u) << "sizes of the earlier build are not read";
  }
}

// An identity file without a revision code leaves the key empty: the cache
// folder would be the root itself, which may be shared. Nothing in it may be
// deleted, hidden, compressed or written.
TEST_F(EngineCacheTest, EmptyKeyLeavesTheCacheRootAlone) {
  // The identity file has only the product code, so the revision code and the title read as empty.
  write(base_ / "media" / "instance.dat", std::string(kProduct) + "\r\n");
  setup_.media_mode = kMediaModeWeb;
  const std::string shared = folder("shared");
  write(path(shared + "other\\keep.txt"), "keep");
  write(path(shared + "OFFLINE\\block.7z"), "keep");
  variables_.set("OVERRIDECACHE", shared);
  // CACHESOURCES is given in lower case.
  variables_.set_compiler_variables({{"CACHESOURCES", "false"}});
  EngineCache cache = make_cache();
  cache.bootstrap();
  EXPECT_EQ(variables_.get("REVISIONCODE"), "");
  EXPECT_EQ(cache.identity().product_title, "");
  environment_.add_persistent_variable("COLOR");
  cache.finish(setup_.database_path);

  EXPECT_TRUE(fs::exists(base_ / "shared" / "other" / "keep.txt"));
  EXPECT_TRUE(fs::exists(base_ / "shared" / "OFFLINE" / "block.7z"));
  // The empty key makes the cache folder the shared root itself, so finish() deletes nothing
  // there, writes no data file and touches no folder.
  EXPECT_FALSE(fs::exists(base_ / "shared" / "setup.dat"));
  EXPECT_TRUE(machine_.touched_folders.empty());
}

TEST_F(EngineCacheTest, FinishKeepsOnlyOfflineMediaOfAWebBuildAndWritesTheDataFile) {
  setup_.media_mode = kMediaModeWeb;
  const std::string cache_folder = folder("common") + kRevision + "\\";
  // Block1 must be removed at finish and the offline folder kept.
  write(path(cache_folder + "Block1\\a.txt"), "a");
  write(path(cache_folder + "offline\\b.txt"), "b");
  variables_.set_compiler_variables({{"CACHESOURCES", "FALSE"}});
  EngineCache cache = make_cache();
  cache.bootstrap();
  EXPECT_EQ(cache.data_folder(), cache_folder);
  // After bootstrap a web build reads data from its cache folder, while the startup data folder
  // stays the setup's.
  EXPECT_EQ(cache.startup_data_folder(), setup_.data_folder);
  environment_.add_persistent_variable("COLOR");
  variables_.set("COLOR", "red");
  cache.set_full_save(true);
  cache.finish(setup_.database_path);
  EXPECT_FALSE(fs::exists(path(cache_folder + "Block1")));
  EXPECT_TRUE(fs::exists(path(cache_folder + "offline\\b.txt")));
  // Only the cache folder is hidden or compressed.
  EXPECT_EQ(machine_.touched_folders, std::set<std::string>{cache_folder});
  const auto saved = interpreter::parse_selection_file(platform::read_file(cache_folder + "setup.dat"));
  ASSERT_EQ(saved.variables.size(), 1u);
  EXPECT_EQ(saved.variables[0].value, "red");

  // Without a full save only an existing file is brought up to date; a
  // removed product keeps nothing new.
  cache.set_full_save(false);
  variables_.set("COLOR", "violet");
  // A partial save updates the existing file's variable to violet.
  cache.finish(setup_.database_path);
  EXPECT_EQ(interpreter::parse_selection_file(platform::read_file(cache_folder + "setup.dat")).variables[0].value,
            "violet");
  fs::remove(path(cache_folder + "setup.dat"));
  cache.set_removed(true);
  cache.finish(setup_.database_path);
  // A removed product gets no new data file even though finish() runs again.
  EXPECT_FALSE(fs::exists(path(cache_folder + "setup.dat")));
}

TEST_F(EngineCacheTest, OverrideMovesTheCacheAndRemovesFoldersLeftEmpty) {
  EngineCache cache = make_cache();
  cache.bootstrap();
  const std::string wanted = folder("moved") + "deep\\er";
  // The returned and stored override gain a trailing backslash, and ENGINECACHE moves below it.
  EXPECT_EQ(cache.override_cache(wanted), wanted + "\\");
  EXPECT_EQ(variables_.get("OVERRIDECACHE"), wanted + "\\");
  EXPECT_EQ(variables_.get("ENGINECACHE"), wanted + "\\" + kRevision + "\\");
  // Folders created to test the path are removed again, so nothing of "moved" remains.
  EXPECT_FALSE(fs::exists(base_ / "moved"));

  write(base_ / "blocker", "a file where a folder should be");
  // A file standing where a folder is needed makes the override fail with an empty string.
  EXPECT_EQ(cache.override_cache(folder("blocker") + "x"), "");
}

TEST_F(EngineCacheTest, StartOfRunLoadsThePatchedProductAndClearsTheResumeEntry) {
  const std::string installed_key = kOldRevision;
  write(path(folder("common") + installed_key + "\\setup.dat"), saved_run({{"COLOR", "patched"}}, "C:\\P\\"));
  write(path(folder("common") + installed_key + "\\setup.par"), "A=1\r\nB=2\r\n");
  write(base_ / "support" / "setup.msp", "patch");
  // The uninstall entry points at kOldRevision's cache. Together with setup.msp in the support
  // folder, start_of_run loads that folder's data and parameter lines.
  machine_.registry[{RegistryRoot::current_user, std::string(kUninstallKey) + "Cache Test", "UninstallString"}] =
      "\"" + folder("common") + installed_key + "\\setup.exe\" REMOVE=TRUE MODIFY=FALSE";
  EngineCache cache = make_cache();
  cache.bootstrap();
  cache.start_of_run();
  EXPECT_EQ(variables_.get("COLOR"), "patched");
  EXPECT_EQ(table_.installed_size(), 1000);
  EXPECT_EQ(cache.installer_parameters(), (std::vector<std::string>{"A=1", "B=2"}));
  // Loading the patched product's data does not change this build's revision code.
  EXPECT_EQ(cache.identity().revision_code, kRevision);
  // The resume value's name is the first group of kProduct after its brace. It is deleted from
  // both hives, current user first.
  EXPECT_EQ(machine_.deleted_values,
            (std::vector<std::string>{std::string("HKCU\\") + std::string(kRunOnceKey) + "2B0C3D4E",
                                      std::string("HKLM\\") + std::string(kRunOnceKey) + "2B0C3D4E"}));

  // A product code without a brace names no resume entry.
  machine_.deleted_values.clear();
  setup_.identity.product_code = "none";
  EngineCache plain = make_cache();
  plain.bootstrap();
  // Without setup.msp no patched product's data is loaded.
  fs::remove(base_ / "support" / "setup.msp");
  plain.start_of_run();
  EXPECT_TRUE(machine_.deleted_values.empty());
}

TEST_F(EngineCacheTest, InstalledCacheModeTakesLinksFromTheUninstallEntry) {
  setup_.media_mode = kMediaModeInstalledCache;
  machine_.registry[{RegistryRoot::local_machine, std::string(kUninstallKey) + "Cache Test", "UninstallString"}] =
      "\"C:\\Cache\\{KEY}\\setup.exe\" REMOVE=TRUE";
  EngineCache cache = make_cache();
  variables_.set("TITLE", "Cache Test");
  variables_.set("ALLUSERS", "TRUE");
  // In installed-cache mode both links come from the UninstallString of the hive chosen by
  // ALLUSERS, under the TITLE variable's name.
  cache.refresh_cache_links();
  EXPECT_EQ(variables_.get("UNINSTALLLINK"), "C:\\Cache\\{KEY}\\setup.exe");
  EXPECT_EQ(variables_.get("ENGINECACHE"), "C:\\Cache\\{KEY}\\");
  variables_.set("ALLUSERS", "FALSE");
  cache.refresh_cache_links();
  // With ALLUSERS FALSE the current-user hive is read, which has no entry, so the cache link
  // becomes empty.
  EXPECT_EQ(variables_.get("ENGINECACHE"), "");
}

}  // namespace
}  // namespace zx::bootstrap
