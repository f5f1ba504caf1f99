// The dispatcher's host in the engine: trace log, message boxes, the message
// loop, the clock and the start-up settings. The engine-cache and language
// hooks are filled in by their subsystems.
#pragma once

#include <memory>

#include "interpreter/host.h"
#include "interpreter/worker.h"
#include "script/compiled_script.h"
#include "script/localization.h"

namespace zx::bootstrap {

class EngineHost : public interpreter::DispatcherHost, public interpreter::WorkerHost {
 public:
  explicit EngineHost(const script::CompiledScript& script) : script_(script) {}

  const script::CompiledScript& script() const { return script_; }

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
  // The installer property lists of the run: cleared at its start, seeded
  // with every change-making statement's action property after the bootstrap.
  void clear_installer_lists() override;
  std::string override_cache(const std::string& folder) override;
  void recompute_cache_links() override;
  void finish_engine_cache() override;
  void define_predefined_component() override;
  void refresh_settings(const interpreter::EngineSettings& settings) override;
  void delete_support_directory() override;
  void clean_up_run() override;

  // Localization: the language choice at the start of the run, the tables
  // of the active language from the support directory, and its texts.
  std::string choose_language() override;
  bool language_choice_cancelled() override { return language_cancelled_; }
  void load_language(const std::string& language) override;
  std::string localize(const std::string& identifier, int k, std::string text) override;
  // The translated text of a dialog control for the dialog host; asked only
  // while a language is active.
  std::string dialog_text(std::string_view dialog, std::string_view control, std::string_view design_text);

  // The caption of message boxes during the run.
  std::string window_title() const;

  // ---- worker threads (engine_worker_host.cpp) ---------------------------------
  void wake_main_thread() override;
  void show_setup_cancelled(std::string_view text) override;

 private:
  // Made on first use: the support directory exists only once the start-up
  // has prepared it.
  script::Localizer& localizer();
  // Keeps the active language in the engine cache for maintenance runs.
  void save_cache_language();

  const script::CompiledScript& script_;
  std::unique_ptr<script::TranslationFileSource> translation_files_;
  std::unique_ptr<script::Localizer> localizer_;
  bool language_cancelled_ = false;
  std::string title_;
  bool logo_ = false;

  // Made with the host on the main thread: the thread that wake-ups reach,
  // and the progress hooks of "Set Variable", connected while the host lives.
  struct WorkerHooks {
    WorkerHooks();
    ~WorkerHooks();
    WorkerHooks(const WorkerHooks&) = delete;
    WorkerHooks& operator=(const WorkerHooks&) = delete;
    std::uint32_t main_thread;
  };
  WorkerHooks worker_hooks_;
};

// The name (from the language table) of the language of the user's locale:
// the block of a message language file that the engine takes.
std::string user_message_language();

}  // namespace zx::bootstrap
