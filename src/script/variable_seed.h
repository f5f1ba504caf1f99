// The predefined variables every run starts with, as data, and the steps that
// create them. The values the store cannot know itself (machine, command line,
// bootstrap results) come in a RunSeed that the caller fills.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/variables.h"

namespace zx::script {

struct RunSeed {
  std::uint64_t tick_count = 0;  // system tick count in milliseconds

  // "Pre-Initialization"
  std::string default_target_folder;  // empty at the first run
  std::string product_title;
  bool all_users = false;  // NT family with administrator rights

  // "Initialization"
  std::string executable_path;
  std::string executable_folder;  // trailing backslash
  std::string registered_owner;
  std::string registered_organization;
  std::string product_version;
  bool silent = false;
  std::string trace_log_path;
  std::string command_line_text;
  std::string wrapper_folder;  // of "/m=", trailing backslash; empty without it
  std::string wrapper_file;    // file name of "/m="
  std::string policy_folder;   // of "/g=", trailing backslash; empty without it
  std::string title;           // the product title after the bootstrap
  std::string publisher;
  std::string date;  // user's short date format
  std::string time;  // user's long time format
  std::string temp_folder;
  std::string support_folder;
  std::string setup_database_path;

  std::string language;  // the active language after the language choice
  std::vector<NamedValue> command_line_variables;  // in command-line order
};

// Where a predefined variable's initial value comes from.
enum class SeedSource {
  literal,
  tick_count,
  default_target_folder,
  product_title,
  all_users,
  executable_path,
  executable_folder,
  registered_owner,
  registered_organization,
  product_version,
  silent,
  trace_log_path,
  command_line_text,
  wrapper_folder,
  wrapper_file,
  policy_folder,
  title,
  publisher,
  date,
  time,
  temp_folder,
  support_folder,
  setup_database_path,
};

struct PredefinedVariable {
  std::string_view name;
  SeedSource source;
  std::string_view literal = {};
  // Left alone when it exists already (the bootstrap may have set it).
  bool only_when_missing = false;
};

// Hand-shake variables of worker threads, written with set().
std::span<const PredefinedVariable> handshake_variables();
// Written with origin "Pre-Initialization" before the bootstrap.
std::span<const PredefinedVariable> pre_initialization_variables();
// Written with origin "Initialization" after the bootstrap, in this order.
std::span<const PredefinedVariable> initialization_variables();

std::string seed_value(const PredefinedVariable& variable, const RunSeed& seed);

// Start of a run: clears the store, creates the hand-shake variables, then
// TARGETDIR, STARTMENU and ALLUSERS.
void seed_start_of_run(TVariableManager& store, const RunSeed& seed);
// After the bootstrap: the "Initialization" table, then LANGUAGE, created
// empty for the language choice to fill.
void seed_initialization(TVariableManager& store, const RunSeed& seed);
// After the language choice.
void seed_language(TVariableManager& store, const RunSeed& seed);
// Last step: remembers the command-line variables for the silent-run
// protection and assigns each, name in upper case, in command-line order.
void inject_command_line(TVariableManager& store, const RunSeed& seed);

}  // namespace zx::script
