/*
 * Finds, reads and writes the engine's per-build cache folder and the data saved in it. An
 * EngineCache holds references to the variable store, the component table and the selection
 * environment, and reaches the system through CacheMachine, whose methods pass straight to
 * platform calls. bootstrap sets the identity and folder variables, chooses between maintenance
 * and a fresh start, and loads saved data. start_of_run, refresh_cache_links and override_cache
 * adjust that state later, and finish writes the data back. start_engine_cache replaces the single
 * current instance that current_engine_cache returns.
 */
#include "bootstrap/engine_cache.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "interpreter/selection_file.h"
#include "interpreter/machine/system_machine.h"
#include "platform/installer.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace zx::bootstrap {
namespace {

using platform::RegistryRoot;

constexpr std::string_view kOriginBootstrap = script::kOriginBootstrap;
constexpr std::string_view kOriginInitialization = script::kOriginInitialization;
constexpr std::string_view kOriginLoadComponents = interpreter::kOriginLoadComponents;

// Native runs spell folders with "/", the engine with "\"; both separate.
bool is_separator(char c) { return c == '\\' || c == '/'; }

// Strips every trailing separator, so a path made only of separators becomes empty;
// is_cache_folder relies on that to refuse such a root.
std::string without_trailing_separators(std::string path) {
  while (!path.empty() && is_separator(path.back())) path.pop_back();
  return path;
}

// The last element of a path without trailing separators, and the rest.
std::pair<std::string, std::string> split_last(const std::string& path) {
  // The pair is (folder, last): C:\a\b gives C:\a and b. A path with no separator gives an empty
  // folder, with the whole path as last.
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return {"", path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

// Only ASCII letters fold, so comparisons of codes and file names do not depend on the locale.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper_ascii(x) == upper_ascii(y); });
}

// Lines of a text file with CR LF (or lone LF) line ends; nothing when it
// cannot be read.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  if (!platform::file_exists(path)) return lines;
  std::string text;
  try {
    text = platform::read_file(path);
  } catch (const platform::SystemError&) {
    return lines;
  }
  std::size_t start = 0;
  // A final line end adds no empty line because the loop stops once start reaches the end:
  // a\r\nb\r\n gives a and b.
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only one CR before the LF is removed, so CR LF and lone LF line ends read alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string cache_registration_key(const std::string& product_code) {
  return std::string(kCacheRegistrationKey) + product_code;
}

}  // namespace

// ---- the machine ----------------------------------------------------------------

bool CacheMachine::is_administrator() { return platform::is_administrator(); }
bool CacheMachine::is_windows_9x() { return platform::is_windows_9x(); }
std::string CacheMachine::shell_folder(platform::ShellFolder folder) { return platform::shell_folder(folder); }
std::optional<std::string> CacheMachine::read_registry_text(RegistryRoot root, const std::string& key,
                                                            const std::string& value_name) {
  return platform::read_registry_text(root, key, value_name);
}
void CacheMachine::delete_registry_value(RegistryRoot root, const std::string& key, const std::string& value_name) {
  platform::delete_registry_value(root, key, value_name);
}
int CacheMachine::product_state(const std::string& product_code) { return platform::product_state(product_code); }
std::optional<std::string> CacheMachine::product_info(const std::string& product_code, const std::string& property) {
  return platform::product_info(product_code, property);
}
bool CacheMachine::set_hidden_only(const std::string& folder) { return platform::set_hidden_only(folder); }
bool CacheMachine::set_folder_compression(const std::string& folder, bool compressed) {
  return platform::set_folder_compression(folder, compressed);
}

// ---- path rules -----------------------------------------------------------------

bool is_cache_folder(std::string_view root, std::string_view key) {
  // The key must be a single element directly below the root: empty keys, dot names and keys
  // holding a separator or a drive colon are all refused.
  if (key.empty() || key == "." || key == "..") return false;
  if (key.find_first_of("\\/:") != std::string_view::npos) return false;
  // A key of dots and blanks only names the root itself on Windows.
  if (key.find_first_not_of(". ") == std::string_view::npos) return false;
  // A root must name some folder; an empty one would make the key relative.
  return !without_trailing_separators(std::string(root)).empty();
}

// ---- locating -------------------------------------------------------------------

EngineCache::EngineCache(CacheSetup setup, CacheMachine& machine, script::TVariableManager& variables,
                         interpreter::ComponentTable& table, interpreter::SelectionEnvironment& environment)
    : setup_(std::move(setup)),
      machine_(machine),
      variables_(variables),
      table_(table),
      environment_(environment),
      identity_(setup_.identity),
      data_folder_(setup_.data_folder) {}

void EngineCache::assign(std::string_view name, std::string_view value, std::string_view origin) {
  variables_.assign(name, value, origin);
}

// The machine-wide registration wins over the user's. The value read is the key's default value,
// the one with the empty name.
std::optional<std::string> EngineCache::registered_cache_folder() const {
  const std::string key = cache_registration_key(identity_.product_code);
  for (RegistryRoot root : {RegistryRoot::local_machine, RegistryRoot::current_user}) {
    if (auto value = machine_.read_registry_text(root, key, "")) return value;
  }
  return std::nullopt;
}

// Candidates are tried in order: OVERRIDECACHE, then the parent of the registered folder, then
// shell folders, and last a folder beside the desktop.
std::string EngineCache::engine_cache_root(bool all_users) const {
  const std::string override_folder = variables_.get("OVERRIDECACHE");
  if (!override_folder.empty()) return with_backslash(override_folder);

  if (auto registered = registered_cache_folder()) {
    auto [folder, last] = split_last(without_trailing_separators(*registered));
    if (!folder.empty() && last == identity_.revision_code) return with_backslash(folder);
  }

  // On Windows 9x, common program files is used whether or not all users were asked for.
  if (machine_.is_windows_9x()) return with_backslash(machine_.shell_folder(platform::ShellFolder::common_program_files));
  std::string folder = machine_.shell_folder(all_users ? platform::ShellFolder::common_app_data
                                                       : platform::ShellFolder::local_app_data);
  // Only the per-user lookup falls back to roaming app data; an empty common app data goes
  // straight to the desktop rule.
  if (folder.empty() && !all_users) folder = machine_.shell_folder(platform::ShellFolder::roaming_app_data);
  if (!folder.empty()) return with_backslash(folder);
  const auto [parent, desktop] =
      split_last(without_trailing_separators(machine_.shell_folder(platform::ShellFolder::desktop)));
  (void)desktop;
  // With no app-data folder at all, the root becomes Application Data under the parent of the
  // desktop folder.
  return with_backslash(parent) + "Application Data\\";
}

std::string EngineCache::cache_key() const {
  // Only an installed-cache run takes its key from a patch or from the uninstall entry; every
  // other media mode keys the cache by revision code.
  if (setup_.media_mode != kMediaModeInstalledCache) return identity_.revision_code;
  return patch_cache_key_.empty() ? installed_cache_key() : patch_cache_key_;
}

std::string EngineCache::cache_root_for_package(const std::string& database_path) const {
  const std::string per_user = engine_cache_root(false);
  std::string name = split_last(database_path).second;
  // For a database C:\x\setup.msi the name becomes setup. A name without a dot is kept whole.
  if (auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
  // The per-user root is preferred only when it already holds this package's data file; otherwise
  // the all-users root is used.
  if (platform::file_exists(per_user + cache_key() + "\\" + name + ".dat")) return per_user;
  return engine_cache_root(true);
}

std::string EngineCache::program_files_folder() const {
  // Without administrator rights on NT, the default target sits under the parent of the documents
  // folder instead of Program Files.
  if (machine_.is_windows_9x() || machine_.is_administrator())
    return with_backslash(machine_.shell_folder(platform::ShellFolder::program_files));
  const auto [parent, documents] =
      split_last(without_trailing_separators(machine_.shell_folder(platform::ShellFolder::documents)));
  (void)documents;
  return with_backslash(parent);
}

std::string EngineCache::installed_cache_key() const {
  const std::string key = std::string(kUninstallKey) + identity_.product_title;
  // The current user's uninstall entry wins over the machine's; a missing value on both sides
  // leaves an empty string.
  std::string value = machine_.read_registry_text(RegistryRoot::current_user, key, "UninstallString").value_or("");
  if (value.empty())
    value = machine_.read_registry_text(RegistryRoot::local_machine, key, "UninstallString").value_or("");
  const auto [folder, file] = split_last(uninstall_program_path(value));
  (void)file;
  // The key is the name of the folder holding the uninstall program: when uninstall_program_path
  // yields C:\Cache\K1\setup.exe, the key is K1.
  return split_last(without_trailing_separators(folder)).second;
}

// ---- the data file --------------------------------------------------------------

void EngineCache::read_cache_data(const std::string& file, CacheReadMode mode) {
  // A missing or unreadable file leaves the table and variables untouched. Otherwise the saved
  // entries are appended, the variables restored, and the media folder remembered, which is empty
  // when the file names none.
  if (!platform::file_exists(file)) return;
  interpreter::SelectionFile saved;
  try {
    saved = interpreter::parse_selection_file(platform::read_file(file));
  } catch (const platform::SystemError&) {
    return;
  }
  // Only live mode passes true to append_saved; live_without_sizes passes false.
  table_.append_saved(saved, mode == CacheReadMode::live);
  interpreter::restore_variables(saved, variables_, environment_);
  cached_media_folder_ = saved.media_folder.value_or(std::string());
}

bool EngineCache::write_cache_data(const std::string& file, bool full) {
  if (full) {
    return interpreter::write_selection(interpreter::system_machine().files(), file, table_, variables_, environment_,
                                        platform::short_path_form(data_folder_));
  }
  // A partial save needs the earlier file. Without it, or when it cannot be read, nothing is
  // written and the result is false.
  if (!platform::file_exists(file)) return false;
  interpreter::SelectionFile kept;
  try {
    kept = interpreter::parse_selection_file(platform::read_file(file));
  } catch (const platform::SystemError&) {
    return false;
  }
  // The saved selection stays as it was; only the variables behind it are
  // brought up to date.
  kept.variables.clear();
  for (const std::string& name : environment_.persistent_variables())
    kept.variables.push_back({name, script::encode_newlines(variables_.get(name))});
  kept.platform = environment_.platform();
  kept.cache_override = script::NamedValue{std::string(interpreter::kCacheOverrideName),
                                           variables_.get(interpreter::kCacheOverrideName)};
  // The new text goes to a sibling first, so setup.dat is written as setup.dat.dat. A failed write
  // removes that sibling and leaves the old file as it was.
  const std::string fresh = file + ".dat";
  try {
    platform::write_file(fresh, interpreter::write_selection_file(kept));
  } catch (const platform::SystemError&) {
    platform::delete_file(fresh);
    return false;
  }
  platform::delete_file(file);
  // If the rename fails, a copy over the original keeps the data and the sibling is removed; the
  // result then is whether the copy worked.
  if (platform::rename_file(fresh, file)) return true;
  // Keep the data even when the name cannot move over.
  const bool copied = platform::copy_file(fresh, file, true);
  platform::delete_file(fresh);
  return copied;
}

// ---- the bootstrap ----------------------------------------------------------------

void EngineCache::load_saved_run(const std::string& file_without_extension) {
  // Reads the companions of a saved run: .dat for the selection and sizes, .lnk for shortcuts and
  // .par for installer parameters. Each missing one is skipped.
  const std::string data_file = file_without_extension + ".dat";
  if (platform::file_exists(data_file)) {
    try {
      // The file is parsed here only for its installed sizes; read_cache_data parses it again for
      // the selection and variables. A read failure skips both steps, but the .lnk and .par files
      // are still read.
      const auto saved = interpreter::parse_selection_file(platform::read_file(data_file));
      read_cache_data(data_file, CacheReadMode::live);
      table_.add_installed_sizes(saved);
    } catch (const platform::SystemError&) {
    }
  }
  // Earlier shortcuts and parameters are replaced only when their file exists; otherwise the
  // previous values stay.
  if (platform::file_exists(file_without_extension + ".lnk"))
    previous_shortcuts_ = read_lines(file_without_extension + ".lnk");
  if (platform::file_exists(file_without_extension + ".par"))
    installer_parameters_ = read_lines(file_without_extension + ".par");
}

void EngineCache::load_earlier_version(bool load_old_data) {
  const auto registered = registered_cache_folder();
  if (!registered || !platform::folder_exists(*registered)) return;
  const std::string folder = with_backslash(*registered);
  std::vector<std::string> data_files = platform::files_with_extension(folder, ".dat");
  // The identity file shares the .dat extension but is not saved run data, so it is removed from
  // the candidates.
  std::erase_if(data_files, [](const std::string& name) { return equals_ignoring_case(name, kIdentityFileName); });

  std::string old_data_file;
  std::string old_shortcuts;
  // A lone data file is taken as it is, and its shortcuts are not read. Among several, the first
  // whose base name also has .exe, .res, .msi and .par beside it wins, and only then is its .lnk
  // used.
  if (data_files.size() == 1) {
    old_data_file = folder + data_files.front();
  } else {
    for (const std::string& name : data_files) {
      const std::string base = folder + name.substr(0, name.size() - 4);
      if (!platform::file_exists(base + ".exe") || !platform::file_exists(base + ".res") ||
          !platform::file_exists(base + ".msi") || !platform::file_exists(base + ".par"))
        continue;
      old_data_file = folder + name;
      if (platform::file_exists(base + ".lnk")) old_shortcuts = base + ".lnk";
      break;
    }
  }
  // Old data is read only for an upgrade whose LOADOLDDATA expanded to TRUE, and installed sizes
  // are not taken from it.
  if (load_old_data && !old_data_file.empty()) read_cache_data(old_data_file, CacheReadMode::live_without_sizes);
  if (!old_shortcuts.empty()) previous_shortcuts_ = read_lines(old_shortcuts);
}

void EngineCache::bootstrap() {
  bootstrapped_ = true;
  // 1-2: identity. A short identity file leaves the rest of the identity empty.
  identity_ = setup_.identity;
  const std::string identity_file = setup_.executable_folder + std::string(kIdentityFileName);
  const bool separate_instance = platform::file_exists(identity_file);
  if (separate_instance) {
    std::vector<std::string> lines = read_lines(identity_file);
    // resize(3) pads a short identity file with empty lines and drops extra ones, so the three
    // fields can always be indexed.
    lines.resize(3);
    identity_ = {lines[0], lines[1], lines[2]};
  }
  assign("PRODUCTCODE", identity_.product_code, kOriginBootstrap);
  assign("REVISIONCODE", identity_.revision_code, kOriginBootstrap);

  // 3-5: target folder, links, data folder.
  const bool administrator = machine_.is_administrator();
  default_target_folder_ = program_files_folder() + identity_.product_title + "\\";
  const std::string cache_folder = engine_cache_root(administrator) + identity_.revision_code + "\\";
  assign("UNINSTALLLINK", cache_folder + setup_.executable_name, kOriginBootstrap);
  assign("ENGINECACHE", cache_folder, kOriginBootstrap);
  if (setup_.media_mode == kMediaModeWeb) {
    // Only the first bootstrap sees the folder of the start-up; later ones
    // (OVERRIDECACHE, another instance) would remember a cache folder.
    if (startup_data_folder_.empty()) startup_data_folder_ = data_folder_;
    data_folder_ = cache_folder;
  }
  assign("DATADIR", data_folder_, kOriginBootstrap);

  // 6-7: what Windows Installer knows of the product.
  const bool installed = machine_.product_state(identity_.product_code) == platform::kInstallStateDefault;
  bool needs_upgrade = false;
  if (installed) {
    const auto package_code = machine_.product_info(identity_.product_code, "PackageCode");
    needs_upgrade = package_code && !equals_ignoring_case(*package_code, identity_.revision_code);
  }
  assign("NEEDSUPGRADE", script::truth_text(needs_upgrade), kOriginBootstrap);
  bool load_old_data = false;
  bool maintenance = false;
  // Upgrade and maintenance never both hold: maintenance needs the product installed with a
  // matching package code, or with none reported.
  if (needs_upgrade)
    load_old_data = variables_.expand_compiler("#LOADOLDDATA#") == "TRUE";
  else
    maintenance = installed;
  assign("MAINTENANCE", script::truth_text(maintenance), kOriginBootstrap);
  // The installed size is reset before any saved data can add to it.
  table_.set_installed_size(0);

  // 8-9: the saved run of this build, or a fresh start.
  if (maintenance) {
    load_saved_run(cache_root_for_package(setup_.database_path) + identity_.revision_code + "\\" +
                   setup_.base_name);
  } else {
    // The fresh-start defaults are assigned before this build's data file is read, so the values
    // it restores are applied after them.
    table_.start_run();
    installer_parameters_.clear();
    assign("TARGETDIR", default_target_folder_, kOriginBootstrap);
    assign("STARTMENU", identity_.product_title, kOriginBootstrap);
    assign("ALLUSERS", script::truth_text(administrator), kOriginBootstrap);
    read_cache_data(cache_root_for_package(setup_.database_path) + identity_.revision_code + "\\" +
                        setup_.base_name + ".dat",
                    CacheReadMode::live);
  }

  // 10-11: an earlier build's data, and whether this is another instance.
  load_earlier_version(load_old_data);
  // A separate instance, marked by the identity file, is never new; otherwise an installed or
  // upgradable product makes this a new instance.
  const bool new_instance = !separate_instance && (maintenance || needs_upgrade);
  assign("NEWINSTANCE", script::truth_text(new_instance), kOriginInitialization);
}

void EngineCache::start_of_run() {
  if (platform::file_exists(setup_.support_directory + setup_.base_name + ".msp")) {
    patch_cache_key_ = installed_cache_key();
    // The swap matters inside cache_root_for_package: engine_cache_root accepts the registered
    // folder only when its last element equals identity_.revision_code. The real code is restored
    // right after the load.
    const std::string revision = std::exchange(identity_.revision_code, patch_cache_key_);
    load_saved_run(cache_root_for_package(setup_.database_path) + patch_cache_key_ + "\\" + setup_.base_name);
    identity_.revision_code = revision;
  }

  // The resume entry of "Reboot and Resume" is named after the product code.
  // Without eight characters after a brace there is no such name, and an
  // empty one would delete the key's default value instead.
  const auto brace = identity_.product_code.find('{');
  // For a product code {12345678-... the name is 12345678; a brace followed by fewer than eight
  // characters returns early.
  if (brace == std::string::npos || identity_.product_code.size() < brace + 9) return;
  const std::string name = identity_.product_code.substr(brace + 1, 8);
  // The resume entry is removed under both roots, because it is not known which one wrote it.
  for (RegistryRoot root : {RegistryRoot::current_user, RegistryRoot::local_machine})
    machine_.delete_registry_value(root, std::string(kRunOnceKey), name);
}

void EngineCache::refresh_cache_links() {
  // Outside installed-cache mode the links are recomputed from the current ALLUSERS, which may
  // differ from the one bootstrap used.
  if (setup_.media_mode != kMediaModeInstalledCache) {
    const std::string cache_folder =
        engine_cache_root(script::truth(variables_.get("ALLUSERS"))) + identity_.revision_code + "\\";
    assign("UNINSTALLLINK", cache_folder + setup_.executable_name, kOriginInitialization);
    assign("ENGINECACHE", cache_folder, kOriginInitialization);
    return;
  }
  // The machine-wide uninstall entry is read when ALLUSERS is true or on 9x. The entry is looked
  // up under TITLE.
  const RegistryRoot root = script::truth(variables_.get("ALLUSERS")) || machine_.is_windows_9x()
                                ? RegistryRoot::local_machine
                                : RegistryRoot::current_user;
  const std::string path = uninstall_program_path(
      machine_.read_registry_text(root, std::string(kUninstallKey) + variables_.get("TITLE"), "UninstallString")
          .value_or(""));
  const auto cut = path.find_last_of("\\/");
  assign("UNINSTALLLINK", path, kOriginInitialization);
  // ENGINECACHE is the folder of the uninstall program including its separator, or empty when the
  // path has no separator.
  assign("ENGINECACHE", cut == std::string::npos ? std::string() : path.substr(0, cut + 1), kOriginInitialization);
}

std::string EngineCache::override_cache(const std::string& folder) {
  // The folders that do not exist yet, deepest first.
  std::vector<std::string> missing;
  // Walks up from the folder, recording each level that does not exist yet, until it finds one
  // that does, reaches an empty path, or cannot shorten the path further.
  for (std::string path = without_trailing_separators(folder); !path.empty() && !platform::folder_exists(path);) {
    missing.push_back(path);
    const auto [parent, last] = split_last(path);
    if (parent == path || last.empty()) break;
    path = without_trailing_separators(parent);
  }
  // When the folders cannot be created, nothing is assigned and the empty result reports the
  // failure.
  if (!platform::create_folders(folder)) return {};
  const std::string moved = with_backslash(folder);
  assign("OVERRIDECACHE", moved, script::kOriginInjectOverrideCommandLine);
  // The whole bootstrap reruns so that every folder variable follows the new OVERRIDECACHE.
  bootstrap();
  // Folders the bootstrap filled stay: removing a folder that is not empty fails.
  for (const std::string& created : missing) platform::remove_folder(created);
  return moved;
}

// ---- the end of the run ------------------------------------------------------------

void EngineCache::finish(const std::string& database_path) {
  const std::string root = cache_root_for_package(database_path);
  // Web setups with CACHESOURCES set to FALSE drop every source subfolder of the revision folder
  // except the offline one; each is emptied up to three times before it is removed.
  if (setup_.media_mode == kMediaModeWeb && equals_ignoring_case(variables_.expand_compiler("#CACHESOURCES#"), "FALSE") &&
      is_cache_folder(root, identity_.revision_code)) {
    const std::string folder = root + identity_.revision_code + "\\";
    for (const std::string& name : platform::subfolders(folder)) {
      if (equals_ignoring_case(name, kOfflineFolderName) || !is_cache_folder(folder, name)) continue;
      const std::string source = folder + name + "\\";
      for (int pass = 0; pass < 3; ++pass) platform::empty_folder(source);
      platform::remove_folder(source);
    }
  }
  // A removed cache writes nothing more, but the source cleanup above has already run.
  if (removed_) return;

  // Without a key of its own there is no cache folder: the root may be a
  // shared folder, and nothing in it is hidden, compressed or written.
  const std::string key = cache_key();
  if (!is_cache_folder(root, key)) return;
  const std::string cache_folder = root + key + "\\";
  const bool compressed = script::truth(variables_.get("KEZU_COMPRESS_INSTALLER_CACHE"));
  // Hidden and compression attributes are applied before the check for persistent variables, even
  // when no data will be written.
  machine_.set_hidden_only(cache_folder);
  machine_.set_folder_compression(cache_folder, compressed);
  if (environment_.persistent_variables().empty()) return;
  if (!platform::folder_exists(cache_folder) && !platform::create_folders(cache_folder)) return;
  // Compression is applied again, because the folder may only now exist when the earlier call ran
  // against a missing folder.
  machine_.set_folder_compression(cache_folder, compressed);
  // full_save_ chooses between a full write of the selection and a refresh of only the variables
  // in the existing file.
  write_cache_data(cache_folder + setup_.base_name + ".dat", full_save_);
}

// ---- the engine's instance -----------------------------------------------------------

namespace {

// The one engine cache of the process; each start_engine_cache destroys the previous instance and
// replaces it.
std::unique_ptr<EngineCache> current;

}  // namespace

EngineCache& start_engine_cache(CacheSetup setup, script::TVariableManager& variables) {
  // One CacheMachine for the whole process, shared by every instance that start_engine_cache
  // creates.
  static CacheMachine system;
  current = std::make_unique<EngineCache>(std::move(setup), system, variables, interpreter::component_table(),
                                          interpreter::selection_environment());
  return *current;
}

// Null until start_engine_cache has run.
EngineCache* current_engine_cache() { return current.get(); }

}  // namespace zx::bootstrap
