// Hidden, waited-for runs of the Framework's tools through the shell.
#include "interpreter/machine/system_parts.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace zx::interpreter {

#ifdef _WIN32

std::string SystemAssemblyTools::windows_folder() {
  char folder[MAX_PATH + 1] = "";
  const UINT size = GetWindowsDirectoryA(folder, sizeof folder);
  std::string result = size > 0 && size < sizeof folder ? folder : "C:\\WINDOWS";
  if (result.back() != '\\') result += '\\';
  return result;
}

int SystemAssemblyTools::run_tool(const std::string& program, const std::string& parameters,
                                  const std::string& folder) {
  SHELLEXECUTEINFOA run{};
  run.cbSize = sizeof run;
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  run.lpVerb = "open";
  run.lpFile = program.c_str();
  run.lpParameters = parameters.c_str();
  run.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  run.nShow = SW_HIDE;
  if (!ShellExecuteExA(&run) || run.hProcess == nullptr) return -1;
  WaitForSingleObject(run.hProcess, INFINITE);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(run.hProcess, &code);
  CloseHandle(run.hProcess);
  return static_cast<int>(code);
}

#else

std::string SystemAssemblyTools::windows_folder() { return "C:\\WINDOWS\\"; }

int SystemAssemblyTools::run_tool(const std::string&, const std::string&, const std::string&) { return -1; }

#endif

}  // namespace zx::interpreter
