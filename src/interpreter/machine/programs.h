// Starting other programs, finding running ones and closing their windows.
// The program starts run on worker threads; everything else on the script
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zx::interpreter {

// Exit codes the engine gives a program run itself, besides the program's
// own.
namespace exit_codes {
inline constexpr std::int32_t kNotStarted = -1;           // the shell could not start it; logon start missing
inline constexpr std::int32_t kShellNotOpened = -7;       // de-elevated start: the shell's process
inline constexpr std::int32_t kShellTokenNotOpened = -8;  // de-elevated start: its token
inline constexpr std::int32_t kTokenNotDuplicated = -9;   // de-elevated start: the token copy
inline constexpr std::int32_t kNotCreated = -11;          // "Run Program As": the process
inline constexpr std::int32_t kTokenStartMissing = 0;     // de-elevated start: nothing started
inline constexpr std::int32_t kStillActive = 259;         // started without waiting
inline constexpr std::int32_t kCancelled = -314;          // the user cancelled the wait
}  // namespace exit_codes

// A start through the shell ("open", then the default verb).
struct ShellStart {
  std::string program;
  std::string parameters;
  bool hidden = false;
  bool wait = false;
};

// A start with CreateProcess, under another account or de-elevated.
struct AccountStart {
  std::string command_line;  // "\"program\" parameters"
  std::string user;          // empty: the engine's own account
  std::string password;
  std::string domain;
  int show = 0;              // SW_ value
  bool wait = false;
  bool de_elevated = false;  // start with the desktop user's normal rights
  // NAME=value entries; empty: inherit the engine's environment.
  std::vector<std::string> environment;
};

// A top-level window as the Z-order walk meets it.
struct TopWindow {
  std::uintptr_t handle = 0;
  std::string title;
  std::string class_name;
};

class Programs {
 public:
  virtual ~Programs() = default;

  // Starts the program and, when asked, waits for it, checking stop about
  // once per second (true: stop waiting and return -314; the program runs
  // on). Returns the exit code, 259 when not waited for, -1 when it could not
  // be started. Any thread.
  virtual std::int32_t run_shell(const ShellStart& start, const std::function<bool()>& stop) = 0;
  // Returns the exit code or one of the engine's own codes. Any thread.
  virtual std::int32_t run_account(const AccountStart& start, const std::function<bool()>& stop) = 0;

  // The file name parts of the running processes' executables.
  virtual std::vector<std::string> process_names() = 0;
  // The top-level windows in Z order, hidden ones included.
  virtual std::vector<TopWindow> top_windows() = 0;
  // Posts WM_CANCELMODE and WM_CLOSE to the window.
  virtual void post_close(std::uintptr_t handle) = 0;

  virtual std::string current_folder() = 0;
  virtual bool set_current_folder(const std::string& folder) = 0;
};

}  // namespace zx::interpreter
