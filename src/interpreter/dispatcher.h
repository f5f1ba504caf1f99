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

#include "interpreter/dialog_pages.h"
#include "interpreter/host.h"
#include "interpreter/machine/machine.h"
#include "interpreter/statement_kinds.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::interpreter {

class Dispatcher;
class StatementContext;
class ComponentTable;
class SelectionEnvironment;
struct InstallerState;

// What the statements of a run share besides the variables: the machine they
// reach, and the state the engine keeps for the whole process. The program
// entry owns it; tests make their own.
struct Session {
  Machine& machine;
  ComponentTable& components;
  // What a selection file carries besides the components.
  SelectionEnvironment& selection;
  InstallerState& installer;
  // Brings a statement's web media block onto the machine in a web build;
  // empty until downloading exists, and then asking for a block is a runtime
  // error rather than a silent success.
  std::function<void(StatementContext& context, const std::string& block)> fetch_web_media_block = {};
  // The wizard pages; none in runs without a dialog host, where every
  // "Display Dialog" answers as in a silent run.
  DialogPages* dialog_pages = nullptr;
};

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

  // The machine, through which every statement that looks at or changes it
  // goes.
  Machine& machine() const;
  ComponentTable& components() const;
  SelectionEnvironment& selection() const;
  // What the run records for Windows Installer.
  InstallerState& installer_state() const;
  // The statement's change marker becomes "TRUE": it was recorded for
  // Windows Installer.
  void mark_change_recorded() const;
  // The folder name of the web media block that carries the statement's
  // files ("" when none).
  const std::string& web_media_block() const;
  // Brings that block onto the machine (see Session).
  void fetch_web_media_block(const std::string& block);

  // The kind's row; nothing for kinds outside the table.
  const KindInfo* kind_info() const;
  // Argument k as the user sees it: translated as the statement's text
  // number for argument k while a language is active, then expanded.
  std::string shown_text(int k) const;

  // The origin of this statement's writes: its kind + " Action".
  const std::string& origin() const { return origin_; }
  // Writes a result with origin(), creating the variable.
  void write_result(std::string_view variable, std::string_view value) const;

  // Ends the script after this statement (the end-of-script sequence runs).
  void end_script() const;
  // The wizard pages of the run (nullptr when none).
  DialogPages* dialog_pages() const;
  // Inside a wizard loop: +1 next page, -1 previous page, 0 leave the loop.
  bool in_wizard_loop() const;
  void set_wizard_direction(int direction) const;

 private:
  Dispatcher& dispatcher_;
  std::size_t index_;
  const std::string& origin_;
};

using Handler = std::function<void(StatementContext&)>;

// The handler of every built-in kind plus the plug-in call. Each statement
// family registers its kinds through add(); the control-flow kinds are the
// dispatcher's own. A kind without a handler is traced as not implemented
// when a statement of it runs, and is a runtime error when the kind changes
// the machine: a run must not report success for work it did not do.
class HandlerTable {
 public:
  // Registers the handler of kind for family. Throws std::logic_error when
  // the kind belongs to another family, is one of the dispatcher's own, or
  // has a handler already.
  void add(Family family, Kind kind, Handler handler);
  // Runs a statement whose kind is on the plug-in name list.
  void set_plugin(Handler handler);

  const Handler& operator[](Kind kind) const { return by_kind_[static_cast<std::size_t>(kind)]; }
  bool handles(Kind kind) const { return static_cast<bool>((*this)[kind]); }
  const Handler& plugin() const { return plugin_; }

 private:
  std::array<Handler, kKindCount> by_kind_;
  Handler plugin_;
};

// The kinds the dispatcher runs itself: blocks, loops, labels and no-ops.
bool dispatcher_runs(Kind kind);

// One family's view of the table: every add() names the family.
class FamilyRegistration {
 public:
  FamilyRegistration(HandlerTable& table, Family family) : table_(table), family_(family) {}
  FamilyRegistration& add(Kind kind, Handler handler) {
    table_.add(family_, kind, std::move(handler));
    return *this;
  }

 private:
  HandlerTable& table_;
  Family family_;
};

// "Terminate Install", "Terminate with Exit Code", and "Display Dialog" and
// "Hide Dialog", which go to the Session's dialog pages; without pages a
// display answers NEXT as a silent run does.
void register_messages(HandlerTable& table);
void register_dialogs(HandlerTable& table);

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
                    const HandlerTable& handlers, Session& session, const std::string& database_path);

// The runtime error of a statement whose kind has no handler and changes the
// machine.
std::string not_implemented_text(std::string_view kind);

// The text of the runtime-error box for an error raised by the statement
// whose source position ("path*line", 0-based line) is given.
// Exit code of a run that ended on a runtime error while its exit code was
// still 0 (the installer's "fatal error during installation").
inline constexpr int kRuntimeErrorExitCode = 1603;

std::string runtime_error_text(std::string_view source_position, std::string_view error);

}  // namespace zx::interpreter
