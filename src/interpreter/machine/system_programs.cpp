/*
 * Starts external programs and can wait for their exit code, lists running process names and
 * top-level windows, asks a window to close, and reads or changes the current folder. On Windows,
 * run_shell goes through ShellExecuteExA, while run_account picks one of three starters: the
 * desktop shell's token copy, CreateProcessWithLogonW for a named user, or plain CreateProcessW.
 * Each Windows start ends in wait_and_read_exit_code, which polls the caller's stop function. On
 * other systems programs run through /bin/sh -c and are polled every 20 ms, and the window
 * functions do nothing.
 */
#include "interpreter/machine/system_parts.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#endif

#include <memory>

#ifndef _WIN32
// The engine's own environment, handed unchanged to every child that posix_spawn starts.
extern "C" char** environ;
#endif

namespace zx::interpreter {

#ifdef _WIN32

namespace {

// Deleter for Handle: it closes both kinds of invalid handle, because CreateToolhelp32Snapshot
// reports failure as INVALID_HANDLE_VALUE, not null.
struct HandleCloser {
  void operator()(void* handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Waits for the process, looking at stop once per second; then its exit code
// (259 while it still runs, -314 when stop ended the wait).
std::int32_t wait_and_read_exit_code(HANDLE process, bool wait, const std::function<bool()>& stop) {
  // Without wait the exit code is read at once, so a program that is still running yields
  // STILL_ACTIVE.
  if (wait) {
    // Wakes at most once a second to ask stop; any result other than a timeout (the process ended,
    // or the wait failed) ends the loop. A cancel only ends the wait and leaves the process
    // running.
    while (WaitForSingleObject(process, 1000) == WAIT_TIMEOUT) {
      if (stop && stop()) return exit_codes::kCancelled;
    }
  }
  DWORD code = STILL_ACTIVE;
  // A failed query reports the same code as a process that is still running.
  if (!GetExitCodeProcess(process, &code)) code = STILL_ACTIVE;
  return static_cast<std::int32_t>(code);
}

// Keeps the trailing separator: "C:\tools\app.exe" gives "C:\tools\", and a bare "app.exe" gives
// an empty folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Converts with the ANSI code page in two calls, the first only measuring the length. Empty text
// returns at once, before any conversion call.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The entries joined with one zero character, ended by two; empty for none
// (the new process then inherits the engine's environment).
std::wstring environment_block(const std::vector<std::string>& entries) {
  // Example: {"A=1", "B=2"} gives A=1, zero, B=2, zero, then one more zero.
  std::wstring block;
  for (const std::string& entry : entries) {
    block += wide(entry);
    block += L'\0';
  }
  // The closing zero is added only for a non-empty block, so no entries gives an empty block,
  // which the starters pass as null.
  if (!block.empty()) block += L'\0';
  return block;
}

// AdjustTokenPrivileges also reports success when the token does not hold the privilege, setting
// ERROR_NOT_ALL_ASSIGNED. The GetLastError check turns that case into false.
bool enable_privilege(HANDLE token, const char* name) {
  TOKEN_PRIVILEGES privileges{};
  if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) return false;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

// The mandatory integrity level of a process; nothing when it cannot be read.
std::optional<DWORD> integrity_level(DWORD process_id) {
  // The first GetTokenInformation call only asks for the buffer size; a size of zero means the
  // token could not be read.
  Handle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process_id));
  if (!process) return std::nullopt;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) return std::nullopt;
  Handle token(raw);
  DWORD size = 0;
  GetTokenInformation(raw, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(raw, TokenIntegrityLevel, buffer.data(), size, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  // The level is the last sub-authority of the label SID. It is compared with kMediumIntegrity and
  // kHighIntegrity.
  return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

constexpr DWORD kMediumIntegrity = 0x2000;
constexpr DWORD kHighIntegrity = 0x3000;

// The privileges a de-elevated process must not keep.
constexpr const char* kDroppedPrivileges[] = {
    "SeCreateGlobalPrivilege", "SeBackupPrivilege", "SeCreatePagefilePrivilege", "SeCreateSymbolicLinkPrivilege",
    "SeDebugPrivilege", "SeImpersonatePrivilege", "SeIncreaseBasePriorityPrivilege", "SeIncreaseQuotaPrivilege",
    "SeLoadDriverPrivilege", "SeManageVolumePrivilege", "SeProfileSingleProcessPrivilege",
    "SeRemoteShutdownPrivilege", "SeRestorePrivilege", "SeSecurityPrivilege", "SeSystemEnvironmentPrivilege",
    "SeSystemProfilePrivilege", "SeSystemtimePrivilege", "SeTakeOwnershipPrivilege",
};

// Removes each listed privilege from the token it is given. Names the system does not know are
// skipped, and the results of the removal are not checked.
void drop_privileges(HANDLE token) {
  for (const char* name : kDroppedPrivileges) {
    TOKEN_PRIVILEGES privileges{};
    if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) continue;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_REMOVED;
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  }
}

// Starts the command line in a new console, with the window shown as start.show asks. With no
// environment entries, the child inherits the engine's environment.
std::int32_t plain_start(const AccountStart& start, const std::function<bool()>& stop) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(start.show);
  PROCESS_INFORMATION process{};
  std::wstring command = wide(start.command_line);
  std::wstring block = environment_block(start.environment);
  // CREATE_UNICODE_ENVIRONMENT matches the wide block that environment_block builds.
  const DWORD flags = CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, block.empty() ? nullptr : block.data(),
                      nullptr, &startup, &process))
    return exit_codes::kNotCreated;
  // Both handles are closed only when the function returns, after the wait.
  Handle thread(process.hThread);
  Handle handle(process.hProcess);
  return wait_and_read_exit_code(process.hProcess, start.wait, stop);
}

// Runs the command under the given user, domain and password. CreateProcessWithLogonW is looked up
// at run time, and LOGON_WITH_PROFILE loads that user's profile. An empty domain is passed as
// null.
std::int32_t logon_start(const AccountStart& start, const std::function<bool()>& stop) {
  using CreateProcessWithLogon = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                                               LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
  HMODULE advapi = LoadLibraryA("advapi32.dll");
  const auto create = advapi ? reinterpret_cast<CreateProcessWithLogon>(
                                   reinterpret_cast<void*>(GetProcAddress(advapi, "CreateProcessWithLogonW")))
                             : nullptr;
  // A missing function gives kNotStarted, while a failed call gives kNotCreated.
  if (!create) return exit_codes::kNotStarted;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(start.show);
  PROCESS_INFORMATION process{};
  std::wstring command = wide(start.command_line);
  std::wstring block = environment_block(start.environment);
  const std::wstring user = wide(start.user), domain = wide(start.domain), password = wide(start.password);
  if (!create(user.c_str(), domain.empty() ? nullptr : domain.c_str(), password.c_str(), LOGON_WITH_PROFILE, nullptr,
              command.data(), CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT,
              block.empty() ? nullptr : block.data(), nullptr, &startup, &process))
    return exit_codes::kNotCreated;
  Handle thread(process.hThread);
  Handle handle(process.hProcess);
  return wait_and_read_exit_code(process.hProcess, start.wait, stop);
}

// Starts the program with the rights of the desktop shell's user when the
// engine runs elevated and the shell does not; otherwise as a plain process.
std::int32_t de_elevated_start(const AccountStart& start, const std::function<bool()>& stop) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&version);
#pragma GCC diagnostic pop
  // The shell window is looked up only on major version 6 or later; elsewhere shell_id stays 0 and
  // the plain start is used.
  HWND shell_window = version.dwMajorVersion >= 6 ? FindWindowA("Progman", nullptr) : nullptr;
  DWORD shell_id = 0;
  if (shell_window) GetWindowThreadProcessId(shell_window, &shell_id);
  bool can_debug = false;
  // Both levels must be readable: a nullopt compares unequal, so an unreadable level also leads to
  // the plain start.
  if (shell_id != 0 && integrity_level(shell_id) == kMediumIntegrity &&
      integrity_level(GetCurrentProcessId()) == kHighIntegrity) {
    HANDLE own = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &own)) {
      // The de-elevated path is taken only when SeDebugPrivilege could actually be enabled on the
      // engine's own token.
      can_debug = enable_privilege(own, "SeDebugPrivilege");
      CloseHandle(own);
    }
  }
  if (!can_debug) return plain_start(start, stop);

  // From here on, each failing step returns its own exit code, so a caller can tell which step
  // stopped the start.
  Handle shell(OpenProcess(PROCESS_ALL_ACCESS, FALSE, shell_id));
  if (!shell) return exit_codes::kShellNotOpened;
  HANDLE raw = nullptr;
  if (!OpenProcessToken(shell.get(), TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY | STANDARD_RIGHTS_READ, &raw))
    return exit_codes::kShellTokenNotOpened;
  Handle shell_token(raw);
  HANDLE copy = nullptr;
  // Makes a primary token, which CreateProcessWithTokenW needs. The shell's own token stays
  // unchanged.
  if (!DuplicateTokenEx(raw, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &copy))
    return exit_codes::kTokenNotDuplicated;
  Handle token(copy);
  // Privileges are removed from the copy only, before any process is created with it.
  drop_privileges(copy);
  using CreateProcessWithToken = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                               LPSTARTUPINFOW, LPPROCESS_INFORMATION);
  HMODULE advapi = LoadLibraryA("advapi32.dll");
  const auto create = advapi ? reinterpret_cast<CreateProcessWithToken>(
                                   reinterpret_cast<void*>(GetProcAddress(advapi, "CreateProcessWithTokenW")))
                             : nullptr;
  if (!create) return exit_codes::kTokenStartMissing;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(start.show);
  PROCESS_INFORMATION process{};
  std::wstring command = wide(start.command_line);
  std::wstring block = environment_block(start.environment);
  // Logon flags are 0, so no profile is loaded for this start.
  if (!create(copy, 0, nullptr, command.data(), CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT,
              block.empty() ? nullptr : block.data(), nullptr, &startup, &process))
    return exit_codes::kNotCreated;
  Handle thread(process.hThread);
  Handle handle(process.hProcess);
  return wait_and_read_exit_code(process.hProcess, start.wait, stop);
}

}  // namespace

// Opens the program or document with the "open" verb, with the program's folder as the working
// folder. SEE_MASK_NOCLOSEPROCESS asks for a process handle to wait on, and SEE_MASK_FLAG_NO_UI
// keeps error dialogs from appearing.
std::int32_t SystemPrograms::run_shell(const ShellStart& start, const std::function<bool()>& stop) {
  const platform::RedirectionSuspension suspended;  // on the worker's own thread
  const std::string folder = folder_of(start.program);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "open";
  info.lpFile = start.program.c_str();
  info.lpParameters = start.parameters.c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = start.hidden ? SW_HIDE : SW_SHOW;
  // If "open" fails, the second try uses a null verb, which lets the shell take the default verb.
  if (!ShellExecuteExA(&info)) {
    info.lpVerb = nullptr;
    if (!ShellExecuteExA(&info)) return exit_codes::kNotStarted;
  }
  // A document opened in a program that was running already leaves no
  // process behind to wait for.
  if (!info.hProcess) return start.wait ? 0 : exit_codes::kStillActive;
  // The process handle is owned from here and closed after the wait.
  Handle process(info.hProcess);
  return wait_and_read_exit_code(info.hProcess, start.wait, stop);
}

// de_elevated wins over a user name. A user name alone selects the logon start, and neither
// selects the plain start.
std::int32_t SystemPrograms::run_account(const AccountStart& start, const std::function<bool()>& stop) {
  const platform::RedirectionSuspension suspended;  // on the worker's own thread
  if (start.de_elevated) return de_elevated_start(start, stop);
  if (!start.user.empty()) return logon_start(start, stop);
  return plain_start(start, stop);
}

// Executable names without their folders, one for each process in a Toolhelp snapshot. Duplicates
// stay, and a failed snapshot gives an empty list.
std::vector<std::string> SystemPrograms::process_names() {
  std::vector<std::string> names;
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  // Handle treats INVALID_HANDLE_VALUE as non-null, so the failed snapshot is checked here
  // separately.
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return names;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
    std::string path = entry.szExeFile;
    const std::size_t slash = path.find_last_of("\\/");
    names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
  }
  return names;
}

namespace {
// EnumWindows callback: list carries the address of the vector being filled. Titles keep up to
// 1023 characters and class names up to 255. Returning TRUE continues the enumeration.
BOOL CALLBACK collect_window(HWND window, LPARAM list) {
  TopWindow top;
  top.handle = reinterpret_cast<std::uintptr_t>(window);
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  top.title = text;
  char class_name[256] = {};
  GetClassNameA(window, class_name, sizeof class_name);
  top.class_name = class_name;
  reinterpret_cast<std::vector<TopWindow>*>(list)->push_back(std::move(top));
  return TRUE;
}
}  // namespace

// EnumWindows visits every top-level window, hidden ones included.
std::vector<TopWindow> SystemPrograms::top_windows() {
  std::vector<TopWindow> windows;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Only posts the messages and returns without waiting. WM_CANCELMODE first cancels modes such as
// mouse capture, then WM_CLOSE asks the window to close.
void SystemPrograms::post_close(std::uintptr_t handle) {
  HWND window = reinterpret_cast<HWND>(handle);
  PostMessageA(window, WM_CANCELMODE, 0, 0);
  PostMessageA(window, WM_CLOSE, 0, 0);
}

std::string SystemPrograms::current_folder() {
  char buffer[MAX_PATH + 1] = {};
  // When the path does not fit, GetCurrentDirectoryA returns the size it needs, which is larger
  // than MAX_PATH, so the result is empty.
  const DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
  return n > 0 && n <= MAX_PATH ? std::string(buffer, n) : std::string();
}

bool SystemPrograms::set_current_folder(const std::string& folder) {
  // An empty folder is refused without calling the system.
  return !folder.empty() && SetCurrentDirectoryA(folder.c_str());
}

#else  // POSIX: plain processes through the shell, for the native build.

namespace {

// Runs the command through /bin/sh -c. Without wait it returns kStillActive right after the spawn.
// A child ended by a signal gives kNotStarted; a cancel leaves the child running and unreaped.
std::int32_t spawn_shell(const std::string& command, bool wait, const std::function<bool()>& stop) {
  pid_t child = 0;
  const char* arguments[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0)
    return exit_codes::kNotStarted;
  int status = 0;
  if (!wait) return exit_codes::kStillActive;
  // Polls every 20 ms with WNOHANG, so that stop is asked between checks.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (stop && stop()) return exit_codes::kCancelled;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : exit_codes::kNotStarted;
}

// Wraps the text in single quotes and writes each quote inside it as '\'' : it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::int32_t SystemPrograms::run_shell(const ShellStart& start, const std::function<bool()>& stop) {
  // The program must be executable by this process. Only its path is quoted; the parameters are
  // appended as they are, so the shell splits them. The hidden flag has no effect here.
  if (access(start.program.c_str(), X_OK) != 0) return exit_codes::kNotStarted;
  return spawn_shell(quoted(start.program) + " " + start.parameters, start.wait, stop);
}

std::int32_t SystemPrograms::run_account(const AccountStart& start, const std::function<bool()>& stop) {
  // A user name without de_elevated is refused, since no logon exists here. Otherwise the show
  // mode and environment entries are not used.
  if (!start.user.empty() && !start.de_elevated) return exit_codes::kNotStarted;
  return spawn_shell(start.command_line, start.wait, stop);
}

// Reads /proc/<entry>/comm for each directory entry. Entries without a readable comm file are
// skipped, and the kernel may shorten the names it keeps there.
std::vector<std::string> SystemPrograms::process_names() {
  std::vector<std::string> names;
  DIR* proc = opendir("/proc");
  if (!proc) return names;
  while (const dirent* entry = readdir(proc)) {
    std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
    std::string name;
    if (comm && std::getline(comm, name)) names.push_back(name);
  }
  closedir(proc);
  return names;
}

// These systems report no windows, and asking a window to close does nothing.
std::vector<TopWindow> SystemPrograms::top_windows() { return {}; }
void SystemPrograms::post_close(std::uintptr_t) {}

std::string SystemPrograms::current_folder() {
  char buffer[4096] = {};
  // getcwd fails for paths longer than the buffer, which gives an empty string.
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

bool SystemPrograms::set_current_folder(const std::string& folder) {
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

#endif

}  // namespace zx::interpreter
