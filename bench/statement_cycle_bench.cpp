// Timing of the statement cycle: a loop of arithmetic and string statements
// run through the real dispatcher, against a hand-written loop that makes the
// same variable-store calls as the handlers, at 250K, 500K and 1M executed
// statements (a cost per statement that grows with the count would show a
// quadratic step). Build in Release and run by hand; it prints one line per
// measurement (thread CPU time) and the ratios.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "interpreter/components.h"
#include "interpreter/dispatcher.h"
#include "interpreter/engine_handlers.h"
#include "interpreter/installer_state.h"
#include "interpreter/machine/system_machine.h"
#include "interpreter/variable_commands.h"
#include "script/compiled_script_writer.h"
#include "script/variables.h"

namespace {

// The CPU time of this thread: on a machine shared with builds and other
// benchmarks, wall time mostly measures the neighbours.
struct Clock {
  using time_point = std::chrono::duration<double, std::nano>;
  static time_point now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec));
  }
};
using namespace zx;

constexpr const char* kDatabase = "C:\\support\\setup.msi";
// Statements the loop body executes per round: the label, four commands,
// the condition and the jump back.
constexpr long kStatementsPerRound = 7;
constexpr int kRepetitions = 5;

// Answers the dispatcher without touching the machine, so the timing is the
// cycle's and the commands' own.
class QuietHost : public interpreter::DispatcherHost {
 public:
  void trace(std::string_view) override {}
  void show_runtime_error(std::string_view text) override { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); }
  void process_messages() override {}
  void process_one_message() override {}
  interpreter::LocalTime now() override { return {"11.12.2026", "15:04:05"}; }
  bool file_exists(const std::string& path) override { return path == kDatabase; }
  bool create_empty_file(const std::string&) override { return true; }
  void delete_file(const std::string&) override {}
  int exit_code() const override { return 0; }
  void set_exit_code(int) override {}
};

struct Statement {
  std::string kind;
  std::vector<std::string> arguments;
};

script::CompiledScript compile(const std::vector<Statement>& statements) {
  script::CompiledScript script;
  script.settings.product_code = "{12345678-0000-0000-0000-000000000000}";
  script.settings.revision_code = "{AAAAAAAA-0000-0000-0000-000000000000}";
  auto& table = script.statements;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string identifier = "{00000000-0000-0000-0000-" + std::to_string(100000000000 + i) + "}";
    table.kinds.push_back(statements[i].kind);
    table.identifiers.push_back(identifier);
    table.flags.emplace_back();
    table.web_media_blocks.emplace_back();
    table.source_positions.push_back("C:\\src\\bench.zxp*" + std::to_string(i));
    lines.push_back(identifier);
    for (int k = 0; k < 8; ++k)
      lines.push_back(k < static_cast<int>(statements[i].arguments.size()) ? statements[i].arguments[k] : "");
  }
  table.arguments.add_list(std::move(lines));
  return script::load_compiled_script(script::write_compiled_script(script));
}

// Counts I up to N; every round builds a text from I, replaces a word in it
// and parses it into two parts.
std::vector<Statement> loop_script(long rounds) {
  return {
      {"Set Variable", {"N", std::to_string(rounds)}},
      {"Set Variable", {"I", "0"}},
      {"Label", {"LOOP"}},
      {"Mathematics", {"$I$", "1", "0", "I"}},
      {"Set Variable", {"S", "item $I$ of $N$"}},
      {"Replace String", {"S", "item", "entry", "FALSE", "FALSE"}},
      {"Parse String", {"$S$", " of ", "FIRST", "REST", "0", "FALSE", "FALSE"}},
      {"If", {"N", "2", "$I$", "FALSE"}},
      {"GoTo Label", {"LOOP"}},
      {"End", {}},
  };
}

// The same loop with the three string commands replaced by comments (the
// counter stays): close to what the cycle itself costs per statement.
std::vector<Statement> counter_loop_script(long rounds) {
  std::vector<Statement> statements = loop_script(rounds);
  for (std::size_t i = 4; i < 7; ++i) statements[i] = {"Comment", {}};
  return statements;
}

// Nanoseconds per executed statement through the dispatcher (best of several runs).
double dispatcher_ns(const std::vector<Statement>& statements, long rounds) {
  interpreter::HandlerTable handlers;
  interpreter::VariableCommandState state;
  interpreter::register_portable_families(handlers, state);
  interpreter::ComponentTable components;
  interpreter::SelectionEnvironment selection;
  interpreter::InstallerState installer;
  interpreter::Session session{interpreter::system_machine(), components, selection, installer};
  double best = 1e300;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    script::CompiledScript script = compile(statements);
    script::TVariableManager variables;
    QuietHost host;
    const auto start = Clock::now();
    interpreter::run_dispatcher(script, variables, host, handlers, session, kDatabase);
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    if (variables.get("I") != std::to_string(rounds)) std::fprintf(stderr, "loop ended early at %s\n", variables.get("I").c_str());
    best = std::min(best, elapsed.count() / static_cast<double>(rounds * kStatementsPerRound));
  }
  return best;
}

// The same store calls the handlers make, in a plain loop: nanoseconds per
// statement of the loop it stands for.
double hand_loop_ns(long rounds) {
  double best = 1e300;
  for (int repetition = 0; repetition < kRepetitions; ++repetition) {
    script::TVariableManager variables;
    variables.assign("N", std::to_string(rounds), "Set Variable Action");
    variables.assign("I", "0", "Set Variable Action");
    const std::string origin_math = "Mathematics Action";
    const std::string origin_set = "Set Variable Action";
    const std::string origin_replace = "Replace String Action";
    const std::string origin_parse = "Parse String Action";
    const auto start = Clock::now();
    for (;;) {
      // Mathematics: expand operands, add, write.
      const long i = std::stol(variables.expand("$I$")) + std::stol(variables.expand("1"));
      variables.exists("I");
      variables.assign("I", std::to_string(i), origin_math);
      // Set Variable: expand, create or write.
      const std::string s = variables.expand("item $I$ of $N$");
      variables.create_and_assign("S", s, origin_set);
      // Replace String: read, expand search and replacement, replace, write.
      std::string text = variables.get("S");
      const std::string search = variables.expand("item");
      const std::string replacement = variables.expand("entry");
      if (const auto at = text.find(search); at != std::string::npos) text.replace(at, search.size(), replacement);
      variables.create_and_assign("S", text, origin_replace);
      // Parse String: expand both texts, cut, create or write two parts.
      const std::string source = variables.expand_path("$S$");
      const std::string delimiter = variables.expand_path(" of ");
      const std::size_t cut = source.find(delimiter);
      variables.create_and_assign("FIRST", source.substr(0, cut), origin_parse);
      variables.create_and_assign("REST", cut == std::string::npos ? "" : source.substr(cut + delimiter.size()),
                                  origin_parse);
      // If: the variable's value against the expanded comparison value.
      if (!(std::stol(variables.expand(variables.get("N"))) > std::stol(variables.expand("$I$")))) break;
    }
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count() / static_cast<double>(rounds * kStatementsPerRound));
  }
  return best;
}

}  // namespace

int main() {
  std::printf("%-12s %14s %14s %8s %14s\n", "statements", "dispatcher ns", "hand loop ns", "ratio", "counter only ns");
  std::vector<double> per_statement;
  for (const long statements : {250'000L, 500'000L, 1'000'000L}) {
    const long rounds = statements / kStatementsPerRound;
    const double dispatched = dispatcher_ns(loop_script(rounds), rounds);
    const double hand = hand_loop_ns(rounds);
    const double empty = dispatcher_ns(counter_loop_script(rounds), rounds);
    per_statement.push_back(dispatched);
    std::printf("%-12ld %14.1f %14.1f %8.2f %14.1f\n", rounds * kStatementsPerRound, dispatched, hand,
                dispatched / hand, empty);
  }
  // Linear work keeps the cost per statement flat as the count doubles.
  std::printf("per-statement growth: 500K/250K %.2f, 1M/500K %.2f\n", per_statement[1] / per_statement[0],
              per_statement[2] / per_statement[1]);
  return 0;
}
