// A host that records what the dispatcher asks of the machine, and a small
// builder for statement tables.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "golden_file.h"
#include "interpreter/components.h"
#include "interpreter/dispatcher.h"
#include "interpreter/installer_state.h"
#include "interpreter/machine/system_machine.h"
#include "recording_machine.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::interpreter::testing {

inline constexpr const char* kDatabase = "C:\\support\\setup.msi";

class FakeHost : public DispatcherHost {
 public:
  FakeHost() { files.insert(kDatabase); }

  void trace(std::string_view line) override { traces.emplace_back(line); }
  void show_runtime_error(std::string_view text) override { errors.emplace_back(text); }
  void process_messages() override {
    if (on_process_messages) on_process_messages();
  }
  void process_one_message() override { ++single_messages; }
  LocalTime now() override { return {"11.12.2026", "15:04:05"}; }
  bool file_exists(const std::string& path) override { return files.contains(path); }
  bool create_empty_file(const std::string& path) override { return files.insert(path), true; }
  void delete_file(const std::string& path) override { files.erase(path); }
  int exit_code() const override { return code; }
  void set_exit_code(int value) override { code = value; }

  script::RunSeed run_seed() override { return seed; }
  void clean_up_run() override { ++clean_ups; }
  void recompute_cache_links() override { ++cache_link_recomputes; }
  bool medium_removed() override { return medium_gone; }
  bool modeless_dialog_shown() override { return modeless; }

  std::vector<std::string> traces;
  std::vector<std::string> errors;
  std::set<std::string> files;
  std::function<void()> on_process_messages;
  script::RunSeed seed = [] {
    script::RunSeed s;
    s.temp_folder = "C:\\temp\\";
    s.title = "Sample";
    return s;
  }();
  int code = 0;
  int clean_ups = 0;
  int cache_link_recomputes = 0;
  int single_messages = 0;
  bool medium_gone = false;
  bool modeless = false;
};

// One statement: kind, arguments, and whether it is flagged "C".
struct Statement {
  std::string kind;
  std::vector<std::string> arguments;
  bool flagged = false;
  int source_line = 0;  // 0-based, as the compiler stores it
};

// Every statement gets this many argument lines, so a lookup of a missing
// argument reads an empty line instead of the next statement's identifier.
inline constexpr int kArgumentLines = 20;

// Writes the statements as compiled-script text and loads it back, so the run
// sees exactly what the engine would read from its image.
script::CompiledScript compile(const std::vector<Statement>& statements, std::string_view source_file = "C:\\src\\setup.zxp",
                               std::vector<std::string> plugin_names = {});

// The statements of a golden script.
std::vector<Statement> statements_of(const golden::File& file);

// "Set Variable" (name, value expanded), the terminating statements, and a
// "Display Dialog" that answers from answers (NEXT once they run out) and
// appends each page name and a comma to SHOWN.
HandlerTable test_handlers(std::deque<std::string>& answers);

// What a test run shares besides the variables: a machine (the real one
// unless the test gives a recording one) and fresh process state.
struct TestSession {
  explicit TestSession(Machine& machine = system_machine()) : session{machine, components, selection, installer} {}
  ComponentTable components;
  SelectionEnvironment selection;
  InstallerState installer;
  Session session;
};

// Runs the script in a fresh TestSession.
void run_with_test_session(script::CompiledScript& script, script::TVariableManager& variables, DispatcherHost& host,
                           const HandlerTable& handlers, const std::string& database_path);

}  // namespace zx::interpreter::testing
