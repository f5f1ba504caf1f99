// Program runs: "Run Program", "Run Program As", "Run Light Mode Setup"
// (each on a worker thread, waiting and cancelable), "Terminate Program" and
// "Check Process".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_program_commands(interpreter::HandlerTable& handlers);

// The lines of a "Run Program As" environment text (NAME=value, separated by
// CR LF); empty lines are dropped.
std::vector<std::string> environment_entries(std::string_view text);

// The window show value of a "Run Program As" show code (0 shown, 1 hidden,
// 2 maximized, 3 minimized, 4 minimized without activation; others shown).
int show_value(std::string_view code);

}  // namespace zx::commands
