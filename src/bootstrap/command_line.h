// The engine's command line: switches, value options, NAME=VALUE variables and
// the raw text handed to the script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zx::bootstrap {

struct CommandLineVariable {
  std::string name;   // upper case
  std::string value;  // as typed
};

struct CommandLine {
  bool silent = false;       // "s" or "qn"
  bool update_mode = false;  // "update" or "updatesetup"
  std::string trace_log_path;   // "/l=" or "-l=", lower case
  std::string source_folder;    // "/p=" or "-p=", lower case
  std::string policy_path;      // "/g=", lower case
  std::string wrapper_path;     // "/m=", lower case
  std::vector<CommandLineVariable> variables;  // in command-line order
  std::string text;  // CMDLINE: everything after the program name, as typed
  std::vector<std::string> parameters;  // [0] is the program
};

// The platform's split: blanks separate, double quotes group and are removed,
// a backslash is never an escape (TARGETDIR="C:\My App\" keeps its backslash).
std::vector<std::string> split_parameters(std::string_view full_command_line);

// The command line without the program name, exactly as typed.
std::string command_line_text(std::string_view full_command_line);

// Reads every setting from the full command line as the platform reports it.
CommandLine read_command_line(std::string_view full_command_line);

// True when some parameter after the program is "/" or "-" followed by name,
// ignoring letter case.
bool has_switch(const std::vector<std::string>& parameters, std::string_view name);

}  // namespace zx::bootstrap
