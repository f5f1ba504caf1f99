/*
 * Picks a library's registration method from its file extension and builds the command line that
 * registers a server executable.
 */
#include "interpreter/machine/libraries.h"

#include "script/text_lines.h"

namespace zx::interpreter {

LibraryMethod library_method(std::string_view path) {
  const std::size_t dot = path.find_last_of(".\\/");
  // The last dot, slash or backslash decides. In C:\a.b\lib a separator comes last, so the file
  // has no extension and counts as self-registering.
  if (dot == std::string_view::npos || path[dot] != '.') return LibraryMethod::self_registering;
  const std::string extension = script::to_ascii_upper(path.substr(dot));
  if (extension == ".TLB") return LibraryMethod::type_library;
  if (extension == ".EXE") return LibraryMethod::server_executable;
  return LibraryMethod::self_registering;
}

std::string server_registration_command(const std::string& path, bool install) {
  return "\"" + path + "\"" + (install ? " /regserver" : " /unregserver");
}

}  // namespace zx::interpreter
