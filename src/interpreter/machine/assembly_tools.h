// The .NET Framework's tools as statements reach them: where the Framework
// lives and a hidden run of one of its programs.
#pragma once

#include <string>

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
};

}  // namespace zx::interpreter
