// Program entry: the fixed start-up and shut-down sequence of the engine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "bootstrap/command_line.h"
#include "interpreter/host.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::bootstrap {

// Exit codes of the start-up and of the run. Append only.
enum ExitCode : int {
  kExitOk = 0,
  kExitRuntimeError = 11,      // error raised while loading, preparing or running
  kExitNothingAppended = 13,   // "For internal use only"
  kExitResourceMissing = 14,   // engine message 2
  kExitResourceCorrupt = 15,   // engine message 3
  kExitDatabaseMissing = 16,   // engine message 4
  kExitValidationFailed = 314, // the script failed validation; nothing shown
};

// Process-wide settings set once by the start-up and read by the rest of the
// engine. Folders carry a trailing backslash.
struct StartupSettings {
  std::string executable_folder;
  std::string base_name;        // executable file name without extension
  std::string temp_folder;      // also TEMPDIR
  std::string resource_archive; // executable folder + base name + ".res"
  std::string support_directory;// temp folder + "ovu" + n + "\", empty until made
  std::string database_path;    // support directory + base name + ".msi"
  std::string data_folder;      // executable folder + "data\"
  CommandLine command_line;
  int exit_code = kExitOk;
};

StartupSettings& startup_settings();

// The caption of every engine message box: from the title text (TITLE) and
// the logo flag (KEZULOGO is exactly "TRUE").
std::string window_title(const std::string& title_text, bool logo);

// Ends the process from deep inside a run with the given code and without the
// shut-down steps (the validation failure does this). Caught by the entry.
using interpreter::ProcessExit;

// The process-wide variable store.
script::TVariableManager& variable_store();

// Runs the whole sequence for the given full command line and returns the
// exit code the process ends with.
int run_engine(std::string_view full_command_line);

// Picks temp folder + "ovu" + n + "\" with the first n >= 1 that does not
// exist yet, and creates it.
std::string choose_support_directory(const std::string& temp_folder);

// Removes the support directory: emptied three times over (files made
// normal first), then the folder itself.
void delete_support_directory();

// The script runner: the dispatcher, then (always) the engine cache finish.
void run_script(script::CompiledScript& script, const std::string& database_path);

}  // namespace zx::bootstrap
