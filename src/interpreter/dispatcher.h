// The statement dispatcher: walks the statement table, keeps the structured
// control flow ("If" / "Else If" / "Else" / "End", "Wizard Loop", "Label" /
// "GoTo Label") on the flat list, and hands every other statement to the
// handler of its kind.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "interpreter/host.h"
#include "interpreter/statement_kinds.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::interpreter {

class Dispatcher;

// What a handler sees of the statement it runs and of the run around it.
class StatementContext {
 public:
  StatementContext(Dispatcher& dispatcher, std::size_t index, const std::string& origin)
      : dispatcher_(dispatcher), index_(index), origin_(origin) {}

  std::size_t index() const { return index_; }  // 0-based table index
  const std::string& kind() const;
  // Argument k as written (k = 0: the identifier); not expanded. The text
  // belongs to the statement table and lasts for the whole run.
  const std::string& argument(int k) const;
  script::TVariableManager& variables() const;
  DispatcherHost& host() const;
  const script::CompiledScript& script() const;
  bool silent() const;
  // The active language; empty when none.
  const std::string& language() const;

  // The origin of this statement's writes: its kind + " Action".
  const std::string& origin() const { return origin_; }
  // Writes a result with origin(), creating the variable.
  void write_result(std::string_view variable, std::string_view value) const;

  // Ends the script after this statement (the end-of-script sequence runs).
  void end_script() const;
  // Inside a wizard loop: +1 next page, -1 previous page, 0 leave the loop.
  bool in_wizard_loop() const;
  void set_wizard_direction(int direction) const;

 private:
  Dispatcher& dispatcher_;
  std::size_t index_;
  const std::string& origin_;
};

using Handler = std::function<void(StatementContext&)>;

// The handler of every built-in kind plus the plug-in call. Kinds without a
// handler do nothing; the control-flow kinds are the dispatcher's own and
// ignore this table.
struct Handlers {
  std::array<Handler, kKindCount> by_kind;
  // Runs a statement whose kind is on the plug-in name list.
  Handler plugin;

  Handler& operator[](Kind kind) { return by_kind[static_cast<std::size_t>(kind)]; }
  const Handler& operator[](Kind kind) const { return by_kind[static_cast<std::size_t>(kind)]; }
};

// The handlers of this subsystem: "Terminate Install", "Terminate with Exit
// Code", and a "Display Dialog" that answers NEXT as a silent run does until
// the dialog host takes over.
Handlers default_handlers();

// Window messages are let through once every this many statements: often
// enough for a responsive window, rarely enough that long stretches of
// variable arithmetic run at full speed.
inline constexpr std::size_t kMessagePumpInterval = 314;

// Exit code of a run whose statement table failed validation.
inline constexpr int kValidationFailedExitCode = 314;

// Runs the script: start of the run, the statement cycle, the end of the
// script. database_path is the setup's installer database in the support
// directory; a run without it (or a patch beside it) stops at once.
// The exit code goes to host.set_exit_code. Ends the process through
// host.exit_process on a validation failure or a removed medium.
void run_dispatcher(script::CompiledScript& script, script::TVariableManager& variables, DispatcherHost& host,
                    const Handlers& handlers, const std::string& database_path);

// The text of the runtime-error box for an error raised by the statement
// whose source position ("path*line", 0-based line) is given.
// Exit code of a run that ended on a runtime error while its exit code was
// still 0 (the installer's "fatal error during installation").
inline constexpr int kRuntimeErrorExitCode = 1603;

std::string runtime_error_text(std::string_view source_position, std::string_view error);

}  // namespace zx::interpreter
