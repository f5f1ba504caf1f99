// "Install Assembly", "Generate Native Images", "Run .NET Installer Class"
// and "Register Assembly": assemblies put into the global assembly cache by
// Windows Installer, or handed to the Framework's tools at once (the 2.0
// tool first, the 1.1 tool when that one fails).
#pragma once

#include <string>
#include <vector>

#include "interpreter/dispatcher.h"

namespace zx::commands {

void register_assembly_commands(interpreter::HandlerTable& handlers);

// "Remove Assemblies": every assembly of the installer database at
// database_path leaves the global assembly cache through the cache tool the
// engine carries, or the Framework 1.1 one when that fails.
void register_assembly_removal(interpreter::HandlerTable& handlers, std::string database_path);

// The file a strong name ("Name, Version=v, Culture=c, PublicKeyToken=t")
// has in the global assembly cache below windows_folder, for each cache
// folder in the order the commands try them.
std::vector<std::string> assembly_cache_candidates(const std::string& windows_folder, const std::string& strong_name);

}  // namespace zx::commands
