// The .NET Framework's tools as statements reach them: where the Framework
// lives and a hidden run of one of its programs.
#pragma once

#include <string>
#include <vector>

namespace zx::interpreter {

class AssemblyTools {
 public:
  virtual ~AssemblyTools() = default;

  // The Windows folder with a trailing backslash; the Framework's tools are
  // below it.
  virtual std::string windows_folder() = 0;

  // Starts program with parameters in folder ("" for the current one),
  // hidden, and waits for it. Its exit code; -1 when it could not start.
  virtual int run_tool(const std::string& program, const std::string& parameters, const std::string& folder) = 0;

  // The assemblies of an installer database, read without changing it: the
  // "Name" and the "Version" entries of each assembly component, each list
  // in row order (a component without an entry adds nothing to that list).
  // Both empty when the database cannot be opened.
  struct DatabaseAssemblies {
    std::vector<std::string> names;
    std::vector<std::string> versions;
  };
  virtual DatabaseAssemblies database_assemblies(const std::string& database) = 0;

  // Writes the assembly cache tool the engine carries, and its
  // configuration beside it, into folder (with a trailing backslash) as
  // "mgac.exe" and "mgac.exe.config". False when the engine carries none or
  // the files cannot be written.
  virtual bool write_cache_tool(const std::string& folder) = 0;
};

}  // namespace zx::interpreter
