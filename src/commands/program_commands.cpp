/*
 * Runs the program statements. Each of the three program starts fills a ShellStart or AccountStart
 * from expanded arguments and hands it to run_on_worker, which runs it through the machine's
 * Programs on a worker thread and returns the exit code. That code is then written into the
 * variable named by a result argument, unless the script ended during the run. Run Program and Run
 * Program As move the Programs current folder around the run. The light-mode run first builds a
 * runnable file in place of the setup, keeping the original under a ".nox" name, and puts it back
 * once the child no longer needs it. Terminate Program and Check Process only look at top windows
 * and process names.
 */
#include "commands/program_commands.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <memory>

#include "commands/recording.h"
#include "commands/redirection.h"
#include "interpreter/condition.h"
#include "interpreter/worker.h"
#include "platform/platform.h"
#include "script/compiled_script.h"
#include "script/pe_image.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::AccountStart;
using interpreter::Family;
using interpreter::Kind;
using interpreter::Machine;
using interpreter::ShellStart;
using interpreter::StatementContext;
using interpreter::WorkerContext;
namespace exit_codes = interpreter::exit_codes;

// Keeps the trailing separator: "C:\Setup\a.exe" gives "C:\Setup\". A path with neither a
// backslash nor a slash gives an empty string.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Expands the argument plainly, not in path form, before script::truth decides it.
bool truth_argument(const StatementContext& context, int argument) {
  return script::truth(context.variables().expand(context.argument(argument)));
}

// The exit code of a program run on its worker: the program's own, or -314
// when the user cancelled before the worker could store one.
template <typename Start>
std::int32_t run_on_worker(StatementContext& context, const interpreter::WorkerKind& kind, Start start,
                           bool& script_ended) {
  // The machine is captured by pointer and start is moved into the closure. The stop callback
  // gives the program start a way to ask whether the worker has been told to terminate.
  Machine* machine = &context.machine();
  const auto outcome = interpreter::run_worker<std::int32_t>(
      context, kind, [machine, start = std::move(start)](WorkerContext& worker) {
        return start(machine->programs(), [&worker] { return worker.terminated(); });
      });
  // Passed out so that callers can return before writing any result once the script has ended.
  script_ended = outcome.script_ended;
  if (outcome.end != interpreter::WorkerEnd::returned) return exit_codes::kCancelled;
  return outcome.result;
}

// An empty variable argument means the statement has no result variable, and nothing is written.
void write_exit_code(const StatementContext& context, int argument, std::int32_t code) {
  const std::string& variable = context.argument(argument);
  if (!variable.empty()) context.write_result(variable, std::to_string(code));
}

void run_program(StatementContext& context) {
  ShellStart start;
  // Arguments: 1 program, 2 hidden, 3 parameters, 4 wait, 5 exit code variable.
  start.program = path_form_of_expanded(context, context.argument(1));
  start.hidden = truth_argument(context, 2);
  start.parameters = path_form_of_expanded(context, context.argument(3));
  start.wait = truth_argument(context, 4);
  auto& programs = context.machine().programs();
  const std::string remembered = programs.current_folder();
  // The program runs with its own folder as the current folder. When the script ended during the
  // run, the handler returns before the old folder is put back and before any code is written.
  programs.set_current_folder(folder_of(start.program));
  bool script_ended = false;
  const std::int32_t code = run_on_worker(
      context, interpreter::worker_kinds::run_program,
      [start](interpreter::Programs& on, const std::function<bool()>& stop) { return on.run_shell(start, stop); },
      script_ended);
  if (script_ended) return;
  programs.set_current_folder(remembered);
  write_exit_code(context, 5, code);
}

void run_program_as(StatementContext& context) {
  const std::string program = path_form_of_expanded(context, context.argument(1));
  const std::string folder = path_form_of_expanded(context, context.argument(2));
  AccountStart start;
  // The program is quoted so a path with spaces stays one word: program C:\A B\x.exe and
  // parameters /q give "C:\A B\x.exe" /q.
  start.command_line = "\"" + program + "\" " + path_form_of_expanded(context, context.argument(3));
  start.show = show_value(path_form_of_expanded(context, context.argument(4)));
  const std::string user = path_form_of_expanded(context, context.argument(5));
  // The user text "$KEZU_UAC$" selects a de-elevated start instead of a named account, and then no
  // user is set.
  start.de_elevated = user == "$KEZU_UAC$";
  if (!start.de_elevated) start.user = user;
  start.password = path_form_of_expanded(context, context.argument(6));
  start.domain = path_form_of_expanded(context, context.argument(7));
  // Argument 8 is not read here because it names the exit code variable. Argument 9 is the wait
  // flag and argument 10 the environment text.
  start.wait = truth_argument(context, 9);
  start.environment = environment_entries(path_form_of_expanded(context, context.argument(10)));
  auto& programs = context.machine().programs();
  const std::string remembered = programs.current_folder();
  // An empty folder argument leaves the current folder as it is.
  if (!folder.empty()) programs.set_current_folder(folder);
  bool script_ended = false;
  const std::int32_t code = run_on_worker(
      context, interpreter::worker_kinds::run_as,
      [start](interpreter::Programs& on, const std::function<bool()>& stop) { return on.run_account(start, stop); },
      script_ended);
  // Restored even when the script ends here.
  if (!folder.empty()) programs.set_current_folder(remembered);
  if (script_ended) return;
  write_exit_code(context, 8, code);
}

// A light-mode file is a compiled setup without the engine in front; the
// engine's own stub makes it runnable.
bool prepare_light_mode_setup(interpreter::Files& files, const std::string& path) {
  // The engine's own executable supplies the stub that is put in front of the light-mode file.
  const std::string engine = platform::executable_path();
  const auto engine_image = files.read_file(engine);
  const auto light = files.read_file(path);
  if (!engine_image || !light) return false;
  const auto stub = script::stub_size(reinterpret_cast<const std::uint8_t*>(engine_image->data()), engine_image->size());
  // A missing stub size, or one larger than the engine image, means there is no usable stub, and
  // the file is left untouched.
  if (!stub || *stub > engine_image->size()) return false;
  // The combined file is written under ".to" before any rename, so a failed write leaves the
  // light-mode file under its own name. After that, the original moves to ".nox" and the combined
  // file takes its name; each failed step tries to undo the earlier ones.
  if (!files.write_file(path + ".to", engine_image->substr(0, static_cast<std::size_t>(*stub)) + *light)) return false;
  if (!files.rename(path, path + ".nox")) {
    files.delete_file(path + ".to");
    return false;
  }
  if (!files.rename(path + ".to", path)) {
    files.rename(path + ".nox", path);
    return false;
  }
  return true;
}

void restore_light_mode_file(interpreter::Files& files, const std::string& path) {
  // Undoes the preparation and the library copy: the copied "ovu.lib" and the combined file are
  // deleted, and the ".nox" original gets its name back.
  files.delete_file(folder_of(path) + "ovu.lib");
  files.delete_file(path);
  files.rename(path + ".nox", path);
}

void run_light_mode_setup(StatementContext& context) {
  const std::string path = path_form_of_expanded(context, context.argument(1));
  auto& files = context.machine().files();
  if (!prepare_light_mode_setup(files, path)) {
    // A setup that cannot be prepared is reported with the not-started code, and there is nothing
    // to restore.
    write_exit_code(context, 2, exit_codes::kNotStarted);
    return;
  }
  // The library from the engine's folder is copied next to the setup for the child;
  // restore_light_mode_file deletes it again.
  files.copy_file(folder_of(platform::executable_path()) + "ovu.lib", folder_of(path) + "ovu.lib", true);
  ShellStart start;
  start.program = path;
  start.parameters = path_form_of_expanded(context, context.argument(3));
  start.wait = truth_argument(context, 4);
  bool script_ended = false;
  const std::int32_t code = run_on_worker(
      context, interpreter::worker_kinds::light_mode,
      [start](interpreter::Programs& on, const std::function<bool()>& stop) { return on.run_shell(start, stop); },
      script_ended);
  // A setup that was not waited for is still starting and loading the
  // generated setup and the archive library: removing them now would pull
  // them from under it. They stay, and the light-mode file keeps its ".nox"
  // name, until the child has ended; a thread of its own waits for that.
  if (start.wait || code == exit_codes::kNotStarted) {
    // When the run was waited for, or never started, no child holds the files.
    restore_light_mode_file(files, path);
  } else {
    interpreter::Files* machine_files = &files;
    interpreter::Programs* programs = &context.machine().programs();
    // The process is looked up by the setup's file name. Without a backslash, npos + 1 wraps to 0
    // and the whole path is used as the name.
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    std::thread([machine_files, programs, path, name] {
      // The child shows up among the processes once it runs; the files are
      // released when it has gone.
      const auto running = [&] {
        for (const std::string& process : programs->process_names())
          if (script::to_ascii_upper(process) == script::to_ascii_upper(name)) return true;
        return false;
      };
      // Checks up to 50 times, 100 ms apart (about 5 seconds), for the child to appear, then every
      // 500 ms until it is gone. A child never seen in that time has its files restored at once.
      for (int i = 0; i < 50 && !running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
      restore_light_mode_file(*machine_files, path);
    }).detach();
  }
  if (script_ended) return;
  write_exit_code(context, 2, code);
}

// How many windows one statement closes at most.
constexpr int kTerminatePasses = 10;

void terminate_program(StatementContext& context) {
  const std::string title = path_form_of_expanded(context, context.argument(1));
  const std::string class_name = path_form_of_expanded(context, context.argument(2));
  // An empty title or class matches every window, since find of an empty string returns 0. With
  // both empty, the statement returns at once instead of matching all windows.
  if (title.empty() && class_name.empty()) return;
  auto& programs = context.machine().programs();
  // Each pass lists the top windows anew and closes only the first one whose class and title
  // contain the given texts as case-sensitive substrings. So at most kTerminatePasses close
  // messages are posted, and several may go to the same slow window.
  for (int pass = 0; pass < kTerminatePasses; ++pass) {
    for (const interpreter::TopWindow& window : programs.top_windows()) {
      if (window.class_name.find(class_name) == std::string::npos || window.title.find(title) == std::string::npos)
        continue;
      // Posted, not sent: a window slow to close may be met again.
      programs.post_close(window.handle);
      break;
    }
  }
}

void check_process(StatementContext& context) {
  // Compares whole names, upper-cased in ASCII on both sides, so "setup.exe" matches a process
  // named "SETUP.EXE" but not "setup".
  const std::string wanted = script::to_ascii_upper(context.variables().expand(context.argument(1)));
  bool running = false;
  for (const std::string& name : context.machine().programs().process_names()) {
    if (script::to_ascii_upper(name) == wanted) {
      running = true;
      break;
    }
  }
  context.write_result(context.argument(2), script::truth_text(running));
}

}  // namespace

// Each segment ended by CR LF is one entry. The loop runs while at <= size, so a last segment
// without CR LF is kept. "A=1\r\n\r\nB=2" gives "A=1" and "B=2", with the empty middle segment
// dropped; empty text gives no entries.
std::vector<std::string> environment_entries(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) entries.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  return entries;
}

int show_value(std::string_view code) {
  // SW_SHOW, SW_HIDE, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE
  constexpr int kShowValues[] = {5, 0, 3, 2, 7};
  const auto number = interpreter::parse_int32(code);
  // Anything that is not a number from 0 to 4 falls back to SW_SHOW: "2" gives 3, while "9" or "x"
  // gives 5.
  if (!number || *number < 0 || *number > 4) return kShowValues[0];
  return kShowValues[*number];
}

void register_program_commands(interpreter::HandlerTable& handlers) {
  // Only the three program starts are wrapped in without_redirection. Closing windows and listing
  // processes run with the thread's redirection as it is.
  interpreter::FamilyRegistration(handlers, Family::programs)
      .add(Kind::RunProgram, without_redirection(run_program))
      .add(Kind::RunProgramAs, without_redirection(run_program_as))
      .add(Kind::RunLightModeSetup, without_redirection(run_light_mode_setup))
      .add(Kind::TerminateProgram, terminate_program)
      .add(Kind::CheckProcess, check_process);
}

}  // namespace zx::commands
