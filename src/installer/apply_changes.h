// "Apply Changes", "Apply Patch", "Set 64 Bit Mode", "Transform Instance" and
// "Is MSI Setup Installed": the statements that hand the recorded changes to
// Windows Installer. The installation itself runs on a worker thread while the
// main thread keeps the dialogs alive; afterwards the engine is cached for
// maintenance and the product registered for removal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/installer_run.h"
#include "interpreter/dispatcher.h"

namespace zx::installer {

// What the statements need of the engine around them. The engine implements it
// over its start-up settings, engine cache and trace log; tests use a fake.
class InstallerHost {
 public:
  virtual ~InstallerHost() = default;

  // ---- facts of the run (folders end in a backslash) ----
  virtual std::string executable_folder() = 0;
  virtual std::string executable_name() = 0;  // file name of the running engine
  virtual std::string base_name() = 0;        // setup base name
  virtual std::string support_directory() = 0;
  virtual std::string temp_folder() = 0;
  virtual std::string data_folder() = 0;
  virtual void set_data_folder(const std::string& folder) = 0;
  // The /p= folder of the command line; empty when not given.
  virtual std::string command_line_source_folder() = 0;
  virtual std::int64_t media_mode() = 0;
  virtual std::string product_code() = 0;
  virtual std::string revision_code() = 0;
  virtual std::string engine_cache_root(bool all_users) = 0;
  // The trace log's path; empty when the run keeps none.
  virtual std::string log_file() = 0;
  // Appends text (lines ending in CR LF) to the trace log.
  virtual void append_log(std::string_view text) = 0;
  virtual std::string window_title() = 0;
  virtual std::string date_time() = 0;
  // The active language's numeric identifier; empty when none.
  virtual std::string language_identifier() = 0;
  // The window that owns message boxes during the installation; 0 for none.
  virtual std::uintptr_t dialog_window() = 0;

  // ---- actions ----
  // The folder-browse dialog asking for the setup sources; nothing when cancelled.
  virtual std::optional<std::string> browse_for_sources(const std::string& prompt) = 0;
  // Media mode 2: brings the offline block of the media into the data folder.
  virtual void fetch_offline_block() = 0;
  // Writes the component selections and the persistent variables to file.
  virtual void save_selections(const std::string& file) = 0;
  // What the end of the run does with the engine cache.
  virtual void set_cache_finish(bool full_save, bool removed) = 0;
  // Sets the compression of a cache folder.
  virtual void set_compression(const std::string& folder, bool compressed) = 0;
  // A new instance: the product and revision codes in force from now on.
  virtual void set_product_codes(const std::string& product_code, const std::string& revision_code) = 0;
  // Re-runs the maintenance and cache detection (after new product codes).
  virtual void redetect_maintenance() = 0;

  // ---- the package and the registration (may run on the installer thread) ----
  virtual void write_properties(const std::string& package) = 0;
  virtual void prepare_platform(const std::string& package) = 0;
  virtual void localize_package(const std::string& package) = 0;
  virtual void repair_source_list(const std::string& msi_folder, const std::string& data_folder,
                                  const std::string& media_path) = 0;
  virtual void register_product() = 0;
  virtual void unregister_product() = 0;

  // ---- pins ----
  // The pin list the last installation saved with the engine cache; empty on
  // a first installation.
  virtual std::vector<std::string> previous_shortcuts() { return {}; }
};

void register_installer_statements(interpreter::HandlerTable& handlers, InstallerHost& host);

// The installer thread's class name, for the wait's worker kind.
inline constexpr std::string_view kInstallerThreadClass = "TMSIThread";

}  // namespace zx::installer
