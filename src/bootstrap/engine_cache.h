// The engine cache: the hidden per-product folder that keeps the engine and
// the user's choices after an installation, so that the same engine can
// later run maintenance, repair and removal. This file locates it (and moves
// it for OVERRIDECACHE), runs the bootstrap that tells a first installation
// from maintenance and upgrade, reads and writes its data file, and tidies
// it when the script ends.
//
// The cache folder is root + key + "\". The key comes from data (the revision
// code, an identity file, an uninstall entry) and the root may be a folder
// the user named, so every recursive delete, hide or compression first checks
// that the key is one path component and the target lies strictly inside the
// root (is_cache_folder); anything else is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/registration_keys.h"
#include "interpreter/components.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell_folders.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::bootstrap {

using installer::kCacheRegistrationKey;
using installer::kIdentityFileName;
using installer::kUninstallKey;
inline constexpr std::string_view kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
// The media subfolder that a web build keeps when its sources are not cached.
inline constexpr std::string_view kOfflineFolderName = "OFFLINE";
// Media mode of a web build, and of a setup that runs from the installed
// product's engine cache.
using script::kMediaModeInstalledCache;
using script::kMediaModeWeb;

// What the engine cache asks of the machine. Each call defaults to the real
// system; tests replace the ones they stage.
class CacheMachine {
 public:
  virtual ~CacheMachine() = default;
  virtual bool is_administrator();
  virtual bool is_windows_9x();
  virtual std::string shell_folder(platform::ShellFolder folder);
  virtual std::optional<std::string> read_registry_text(platform::RegistryRoot root, const std::string& key,
                                                        const std::string& value_name);
  virtual void delete_registry_value(platform::RegistryRoot root, const std::string& key,
                                     const std::string& value_name);
  virtual int product_state(const std::string& product_code);
  virtual std::optional<std::string> product_info(const std::string& product_code, const std::string& property);
  virtual bool set_hidden_only(const std::string& folder);
  virtual bool set_folder_compression(const std::string& folder, bool compressed);
};

// The product this engine acts for; an identity file beside the executable
// replaces the script's.
struct CacheIdentity {
  std::string product_code;
  std::string revision_code;
  std::string product_title;
};

// Fixed facts of the run the cache works with. Folders with a trailing
// backslash.
struct CacheSetup {
  CacheIdentity identity;           // from the script settings
  std::int64_t media_mode = 0;
  std::string executable_folder;
  std::string executable_name;      // file name of the running executable
  std::string base_name;            // setup base name
  std::string support_directory;
  std::string database_path;        // the setup database in the support directory
  std::string data_folder;          // executable folder + "data\"
};

// How read_cache_data appends the saved component sections.
enum class CacheReadMode { live, live_without_sizes };

// True when key is one non-empty path component (no separator, no drive, not
// "." or "..") and root + key lies strictly inside root: the only folders
// the cache may delete, hide or compress.
bool is_cache_folder(std::string_view root, std::string_view key);

using platform::with_backslash;

using installer::uninstall_program_path;

class EngineCache {
 public:
  EngineCache(CacheSetup setup, CacheMachine& machine, script::TVariableManager& variables,
              interpreter::ComponentTable& table, interpreter::SelectionEnvironment& environment);

  // ---- locating ----
  std::string engine_cache_root(bool all_users) const;
  std::string cache_root_for_package(const std::string& database_path) const;
  std::string program_files_folder() const;
  // The key of the cache folder: the revision code, or in media mode 3 the
  // installed product's key.
  std::string cache_key() const;

  // ---- the run ----
  // Identity, PRODUCTCODE/REVISIONCODE, links, data folder, maintenance and
  // upgrade detection, loading of the saved data, NEWINSTANCE.
  void bootstrap();
  // After the "Initialization" seeding: a patch loads the installed product's
  // data; the resume entry of this product is removed.
  void start_of_run();
  // UNINSTALLLINK and ENGINECACHE before every statement.
  void refresh_cache_links();
  // Moves the cache to folder: creates it, re-runs the bootstrap, removes the
  // folders it created that stayed empty. Returns the folder with a trailing
  // backslash, or empty when it could not be created.
  std::string override_cache(const std::string& folder);
  // End of the run: source clean-up of a web build, hidden attribute,
  // compression and the data file.
  void finish(const std::string& database_path);

  // ---- the data file ----
  void read_cache_data(const std::string& file, CacheReadMode mode);
  // Full: the whole file. Otherwise only the variables behind the saved
  // sections are replaced, and only when the file exists. False when
  // nothing could be written.
  bool write_cache_data(const std::string& file, bool full);

  // ---- state for other subsystems ----
  const CacheIdentity& identity() const { return identity_; }
  const std::string& default_target_folder() const { return default_target_folder_; }
  const std::string& data_folder() const { return data_folder_; }
  const std::string& startup_data_folder() const { return startup_data_folder_; }
  const std::string& cached_media_folder() const { return cached_media_folder_; }
  // Lines of the installer parameter list and of the previous-shortcut list
  // loaded from the cache; their owners interpret them.
  const std::vector<std::string>& installer_parameters() const { return installer_parameters_; }
  const std::vector<std::string>& previous_shortcuts() const { return previous_shortcuts_; }
  // Set by the installer run: the product was just removed (nothing is cached
  // at the end), or the data file is to be rewritten completely.
  void set_removed(bool removed) { removed_ = removed; }
  void set_full_save(bool full_save) { full_save_ = full_save; }
  bool bootstrapped() const { return bootstrapped_; }
  // A new instance of the product: the codes the next bootstrap works with.
  void replace_codes(const std::string& product_code, const std::string& revision_code) {
    setup_.identity.product_code = product_code;
    setup_.identity.revision_code = revision_code;
  }

 private:
  std::optional<std::string> registered_cache_folder() const;
  std::string installed_cache_key() const;
  void load_saved_run(const std::string& file_without_extension);
  void load_earlier_version(bool load_old_data);
  void assign(std::string_view name, std::string_view value, std::string_view origin);

  CacheSetup setup_;
  CacheMachine& machine_;
  script::TVariableManager& variables_;
  interpreter::ComponentTable& table_;
  interpreter::SelectionEnvironment& environment_;

  CacheIdentity identity_;
  std::string default_target_folder_;
  std::string data_folder_;
  std::string startup_data_folder_;
  std::string cached_media_folder_;
  std::string patch_cache_key_;  // the installed product's key found for a patch
  std::vector<std::string> installer_parameters_;
  std::vector<std::string> previous_shortcuts_;
  bool removed_ = false;
  bool full_save_ = false;
  bool bootstrapped_ = false;
};

// The engine's one cache, (re)made at the start of each run on the machine,
// the process-wide component table and selection environment.
EngineCache& start_engine_cache(CacheSetup setup, script::TVariableManager& variables);
// The cache of the current run; null before the first bootstrap.
EngineCache* current_engine_cache();

}  // namespace zx::bootstrap
