// Everything the dispatcher needs from outside the portable core: the trace
// log, message boxes, the message loop, the clock, a few file operations, the
// exit of the process, and the hooks that later subsystems fill (bootstrap,
// language, engine cache, clean-up). The Windows engine implements it; tests
// use a fake.
#pragma once

#include <string>
#include <string_view>

#include "script/variable_seed.h"

namespace zx::interpreter {

// Thrown by DispatcherHost::exit_process (default) to end the process from
// deep inside a run; the program entry catches it and exits with code.
struct ProcessExit {
  int code;
};

// The engine settings mirrored from variables before every statement.
struct EngineSettings {
  std::string trace_log_path;  // LOGGED
  bool silent = false;         // SILENT, truth value
  std::string title;           // TITLE
  bool logo = false;           // KEZULOGO is exactly "TRUE"
};

struct LocalTime {
  std::string date;  // short date format of the user's locale
  std::string time;  // long time format of the user's locale
};

class DispatcherHost {
 public:
  virtual ~DispatcherHost() = default;

  // ---- required ---------------------------------------------------------------
  // One line of the trace log (the tags of the run phases).
  virtual void trace(std::string_view line) = 0;
  // The runtime-error box: error icon, no owner, captioned with the window
  // title; the host also switches the progress display to its error state.
  // Only called in runs that are not silent.
  virtual void show_runtime_error(std::string_view text) = 0;
  // Lets the message loop handle every pending window message.
  virtual void process_messages() = 0;
  // Lets the message loop handle one window message, waiting for one when
  // none is queued.
  virtual void process_one_message() = 0;
  virtual LocalTime now() = 0;
  virtual bool file_exists(const std::string& path) = 0;
  // Creates an empty file; false when it cannot.
  virtual bool create_empty_file(const std::string& path) = 0;
  virtual void delete_file(const std::string& path) = 0;
  // The process exit code (0 unless a statement or the installer set it).
  virtual int exit_code() const = 0;
  virtual void set_exit_code(int code) = 0;

  // ---- hooks with a neutral default ------------------------------------------
  // Ends the process at once with code, skipping every later step.
  [[noreturn]] virtual void exit_process(int code) { throw ProcessExit{code}; }

  // Start of a run: per-run engine settings (no current modeless dialog,
  // platform "Win32", root folder), block settings, previous web data folder.
  virtual void reset_run_settings() {}
  // The installer property lists, cleared together with the variable store.
  virtual void clear_installer_lists() {}
  // The values the predefined variables start with. Asked before the
  // "Pre-Initialization" seeding and again after the bootstrap.
  virtual script::RunSeed run_seed() { return {}; }
  // Engine cache and maintenance detection; may write variables.
  virtual void bootstrap() {}
  // After "    <kezu>": the predefined component.
  virtual void define_predefined_component() {}
  // After the "Initialization" seeding: maintenance-mode and RunOnce clean-up
  // and the installer property headers.
  virtual void after_initialization() {}
  // The language choice at the start; returns the active language.
  virtual std::string choose_language() { return {}; }
  // True when the user cancelled the language dialog during
  // choose_language: the run then ends before its first statement (the
  // end-of-script clean-up still runs).
  virtual bool language_choice_cancelled() { return false; }

  // Before every statement: the mirrored settings.
  virtual void refresh_settings(const EngineSettings&) {}
  // Moves the engine cache to folder (creating it, re-running the bootstrap,
  // removing the folders it made itself). Returns the folder with a trailing
  // backslash, or empty when the folder could not be made.
  virtual std::string override_cache(const std::string& folder) { return folder; }
  // Loads the translation tables of language; may throw (the language is
  // then dropped).
  virtual void load_language(const std::string& language) { (void)language; }
  // Localizes argument k of the statement with this identifier; only asked
  // while a language is active.
  virtual std::string localize(const std::string& identifier, int k, std::string text) {
    (void)identifier;
    (void)k;
    return text;
  }
  // UNINSTALLLINK and ENGINECACHE.
  virtual void recompute_cache_links() {}
  // A modeless dialog is shown (progress echo target).
  virtual bool modeless_dialog_shown() { return false; }

  // End of script: close a text file left open, free dialogs, free the run's
  // lists, hide the tray icon.
  virtual void clean_up_run() {}
  // The medium the setup was started from has gone (not a fixed disk and
  // EXEDIR no longer exists).
  virtual bool medium_removed() { return false; }
  // Closing steps the dispatcher takes over when the medium has gone.
  virtual void finish_engine_cache() {}
  virtual void delete_support_directory() {}
};

}  // namespace zx::interpreter
