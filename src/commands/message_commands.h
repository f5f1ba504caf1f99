// "MessageBox", "MessageBalloon", "System Tray", "Reboot Computer" and
// "Reboot and Resume": the statements that talk to the user outside the
// wizard pages and restart the computer.
#pragma once

#include <string>

#include "interpreter/dispatcher.h"

namespace zx::commands {

// resume_command: what "Reboot and Resume" leaves in RunOnce to start this
// setup again after the restart.
void register_message_commands(interpreter::HandlerTable& handlers, std::string resume_command);

// The command that starts this setup again: the self-extracting setup file
// that started it (wrapper_path) or else the running executable, then a
// blank and the command line it was started with, when there was one.
std::string resume_command(const std::string& wrapper_path, const std::string& executable,
                           const std::string& command_line);

// The RunOnce value name of a product: the eight characters after the
// opening brace of its code; empty when the code has none.
std::string resume_value_name(const std::string& product_code);

}  // namespace zx::commands
