/*
 * Collects the registrations of the command families in one handler table, with
 * register_command_families calling each family's register function on the same table.
 */
#include "commands/command_families.h"

#include "commands/file_commands.h"
#include "commands/registry_commands.h"
#include "commands/shortcut_commands.h"
#include "commands/service_commands.h"
#include "commands/system_commands.h"
#include "commands/program_commands.h"
#include "commands/plugin_calls.h"
#include "commands/web_media_commands.h"
#include "commands/library_commands.h"
#include "commands/share_commands.h"
#include "commands/assembly_commands.h"
#include "commands/iis_commands.h"

namespace zx::commands {

// Remove Assemblies is not added here, because its handler needs a database path;
// register_assembly_removal adds it.
void register_command_families(interpreter::HandlerTable& handlers) {
  register_file_commands(handlers);
  register_registry_commands(handlers);
  register_shortcut_commands(handlers);
  register_service_commands(handlers);
  register_system_commands(handlers);
  register_program_commands(handlers);
  register_plugin_calls(handlers);
  register_web_media_commands(handlers);
  register_library_commands(handlers);
  register_share_commands(handlers);
  register_assembly_commands(handlers);
  register_iis_commands(handlers);
}

}  // namespace zx::commands
