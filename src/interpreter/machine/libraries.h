// Registration of COM servers and type libraries on the machine. Each
// request reports only whether it worked; nothing here raises.
#pragma once

#include <string>
#include <string_view>

namespace zx::interpreter {

// How a library file registers itself, chosen by its extension (letter case
// ignored): ".tlb" is a type library registered through OLE automation,
// ".exe" a server started with its registration switch, anything else a DLL
// with self-registration entry points.
enum class LibraryMethod { type_library, server_executable, self_registering };

LibraryMethod library_method(std::string_view path);

// The command line of a server executable: the quoted path, then
// " /regserver" or " /unregserver".
std::string server_registration_command(const std::string& path, bool install);

class Libraries {
 public:
  virtual ~Libraries() = default;

  // Registers (install) or unregisters the library at path by method. The
  // current folder is the library's folder during the call and OLE is
  // initialized for it; both are undone afterwards. A server executable
  // counts as registered once it started (its outcome is not awaited); a
  // DLL only when its entry point exists and returns 0; a type library only
  // when the file exists and loads.
  virtual bool register_library(LibraryMethod method, const std::string& path, bool install) = 0;
};

}  // namespace zx::interpreter
