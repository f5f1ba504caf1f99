// The dispatcher's host in the engine: trace log, message boxes, the message
// loop, the clock and the start-up settings. The engine-cache and language
// hooks are filled in by their subsystems.
#pragma once

#include "interpreter/host.h"
#include "script/compiled_script.h"

namespace zx::bootstrap {

class EngineHost : public interpreter::DispatcherHost {
 public:
  explicit EngineHost(const script::CompiledScript& script) : script_(script) {}

  void trace(std::string_view line) override;
  void show_runtime_error(std::string_view text) override;
  void process_messages() override;
  void process_one_message() override;
  interpreter::LocalTime now() override;
  bool file_exists(const std::string& path) override;
  bool create_empty_file(const std::string& path) override;
  void delete_file(const std::string& path) override;
  int exit_code() const override;
  void set_exit_code(int code) override;

  script::RunSeed run_seed() override;
  // Engine cache: bootstrap, start-of-run clean-up, OVERRIDECACHE, links, finish.
  void bootstrap() override;
  void after_initialization() override;
  std::string override_cache(const std::string& folder) override;
  void recompute_cache_links() override;
  void finish_engine_cache() override;
  void define_predefined_component() override;
  void refresh_settings(const interpreter::EngineSettings& settings) override;
  void delete_support_directory() override;

  // The caption of message boxes during the run.
  std::string window_title() const;

 private:
  const script::CompiledScript& script_;
  std::string title_;
  bool logo_ = false;
};

}  // namespace zx::bootstrap
