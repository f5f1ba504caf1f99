// The installer statements' view of the engine: the start-up settings, the
// engine cache, the trace log and the package edits.
#pragma once

#include "bootstrap/engine_host.h"
#include "installer/apply_changes.h"

namespace zx::bootstrap {

// run_script builds this installer host right after the EngineHost it wraps, on the same stack
// frame. It hands the host to installer::register_installer_statements. The web media
// environment's callbacks also capture it by reference, so it lives for one script run only.
class EngineInstallerHost final : public installer::InstallerHost {
 public:
  // Stores only a reference, so the EngineHost is neither copied nor owned and must outlive this
  // object.
  explicit EngineInstallerHost(EngineHost& engine) : engine_(engine) {}

  std::string executable_folder() override;
  std::vector<std::string> previous_shortcuts() override;
  std::string executable_name() override;
  std::string base_name() override;
  std::string support_directory() override;
  std::string temp_folder() override;
  std::string data_folder() override;
  // The web media fetch reads data_folder() and writes it through this method, both via callbacks
  // bound in web_media_environment.
  void set_data_folder(const std::string& folder) override;
  std::string command_line_source_folder() override;
  std::int64_t media_mode() override;
  std::string product_code() override;
  std::string revision_code() override;
  // Reached from the web media fetch, which passes its all_users flag through unchanged.
  std::string engine_cache_root(bool all_users) override;
  std::string log_file() override;
  void append_log(std::string_view text) override;
  std::string window_title() override;
  std::string date_time() override;
  std::string language_identifier() override;
  std::uintptr_t dialog_window() override;

  std::optional<std::string> browse_for_sources(const std::string& prompt) override;
  void fetch_offline_block() override;
  void save_selections(const std::string& file) override;
  void set_cache_finish(bool full_save, bool removed) override;
  // Also reached from the web media fetch through its set_compression callback.
  void set_compression(const std::string& folder, bool compressed) override;
  void set_product_codes(const std::string& product_code, const std::string& revision_code) override;
  void redetect_maintenance() override;

  void write_properties(const std::string& package) override;
  void prepare_platform(const std::string& package) override;
  void localize_package(const std::string& package) override;
  void repair_source_list(const std::string& msi_folder, const std::string& data_folder,
                          const std::string& media_path) override;
  void register_product() override;
  void unregister_product() override;

 private:
  EngineHost& engine_;
};

}  // namespace zx::bootstrap
