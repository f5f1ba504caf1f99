// Hidden, waited-for runs of the Framework's tools through the shell.
#include "interpreter/machine/system_parts.h"
#include "platform/msi_database.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace zx::interpreter {

#ifdef _WIN32

std::string SystemAssemblyTools::windows_folder() {
  char folder[MAX_PATH + 1] = "";
  const UINT size = GetWindowsDirectoryA(folder, sizeof folder);
  // A zero result means failure, and a result at or above the buffer size means the buffer was too
  // small; in either case the fixed folder is used.
  std::string result = size > 0 && size < sizeof folder ? folder : "C:\\WINDOWS";
  // The trailing backslash lets callers append a file name directly.
  if (result.back() != '\\') result += '\\';
  return result;
}

int SystemAssemblyTools::run_tool(const std::string& program, const std::string& parameters,
                                  const std::string& folder) {
  SHELLEXECUTEINFOA run{};
  run.cbSize = sizeof run;
  // NOCLOSEPROCESS returns a process handle to wait on, FLAG_NO_UI suppresses error dialogs, and
  // NOASYNC makes the call finish its work before returning.
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  run.lpVerb = "open";
  run.lpFile = program.c_str();
  run.lpParameters = parameters.c_str();
  run.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  run.nShow = SW_HIDE;
  // The shell can succeed without handing back a process handle; that case counts as not started
  // and returns -1.
  if (!ShellExecuteExA(&run) || run.hProcess == nullptr) return -1;
  // Blocks the calling thread until the tool exits, with no time-out.
  WaitForSingleObject(run.hProcess, INFINITE);
  // Stays -1 if the exit code cannot be read.
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(run.hProcess, &code);
  CloseHandle(run.hProcess);
  return static_cast<int>(code);
}

namespace {

bool write_resource(const char* name, const std::string& path) {
  // Looks in the running executable's own resources.
  HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!found) return false;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(nullptr, found);
  if (!data) return false;
  // CREATE_ALWAYS replaces any existing file; the result is true only when every byte was written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool done = WriteFile(file, data, size, &written, nullptr) && written == size;
  CloseHandle(file);
  return done;
}

}  // namespace

bool SystemAssemblyTools::write_cache_tool(const std::string& folder) {
  // folder must end in a separator, since the file names are appended directly. The config file is
  // written only after the executable was written successfully.
  return write_resource("MGAC", folder + "mgac.exe") && write_resource("MGACEX", folder + "mgac.exe.config");
}

#else

// Without Windows nothing is written or run, and the folder is fixed.
bool SystemAssemblyTools::write_cache_tool(const std::string&) { return false; }

std::string SystemAssemblyTools::windows_folder() { return "C:\\WINDOWS\\"; }

int SystemAssemblyTools::run_tool(const std::string&, const std::string&, const std::string&) { return -1; }

#endif

AssemblyTools::DatabaseAssemblies SystemAssemblyTools::database_assemblies(const std::string& database) {
  DatabaseAssemblies found;
  platform::MsiDatabase package(database);
  // A database that does not open yields empty lists.
  if (!package.is_open()) return found;
  std::vector<std::string> components;
  package.fetch_rows("SELECT * FROM  `MsiAssembly`", [&](const platform::MsiRow& row) {
    components.push_back(row.text(1));
  });
  // All components are read first, then each gets its own Name and Version queries. The two lists
  // line up by position only when each component has exactly one of each.
  for (const std::string& component : components) {
    const std::string query = "SELECT `Value` FROM  `MsiAssemblyName` WHERE `Component_`='" + component + "' AND `Name`=";
    package.fetch_rows(query + "'Name'", [&](const platform::MsiRow& row) { found.names.push_back(row.text(1)); });
    package.fetch_rows(query + "'Version'",
                       [&](const platform::MsiRow& row) { found.versions.push_back(row.text(1)); });
  }
  return found;
}

}  // namespace zx::interpreter
