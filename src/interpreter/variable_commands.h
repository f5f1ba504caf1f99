// The variable and string commands: "Set Variable", "Localization Variable",
// "Get Temporary File", "Does File/Folder Exist", "Convert Path", "Convert
// Case", "Replace String", "Extract Path", "Parse String", "Mathematics" and
// "Evaluate Expression". They compute from variables and write variables; none
// shows a window or ends the script by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/dispatcher.h"

namespace zx::interpreter {

// "Set Variable" splits this marker off its name argument; the text after it
// is the persistence flag.
inline constexpr std::string_view kPersistenceMarker = "$KEZU$KEZU$";

// The pseudo-random generator of "Mathematics" (operations 13 to 15). All
// arithmetic on it is signed 32-bit and wraps.
struct RandomGenerator {
  std::int32_t multiplier = 0;
  std::int32_t increment = 0;
  std::int32_t seed = 0;
};

// What the variable commands keep from one statement to the next for the
// whole process, and the two places where they reach the progress display.
class VariableCommandState {
 public:
  // Names of the variables whose values the engine cache keeps for later
  // maintenance runs: no duplicates (letter case ignored), in the order they
  // were first marked. The engine cache adds the names it loads back.
  void add_persistent(std::string_view name);
  std::vector<std::string> persistent_variables() const;
  void clear_persistent();

  // Shared by every "Mathematics" statement of the run; main thread only.
  RandomGenerator generator;

  // Raised and lowered around the progress refresh of "Set Variable" (the
  // engine's worker-active flag). May be empty.
  std::function<void(bool active)> set_worker_active;
  // Shows text and position (on a range of 0 to 100) in the progress display
  // at once. May be empty.
  std::function<void(std::string_view text, std::int32_t position)> refresh_progress;

 private:
  // The engine cache may read the list from another thread than the one
  // running the script.
  mutable std::mutex mutex_;
  std::vector<std::string> persistent_;
};

// The engine's one instance.
VariableCommandState& engine_variable_state();

// Registers the handlers of this family; they keep their state in state,
// which must outlive the handlers.
void register_variable_commands(HandlerTable& handlers, VariableCommandState& state);

// ---- the text operations behind the commands ---------------------------------

// The two parts "Parse String" cuts from source (already expanded).
struct ParsedParts {
  std::string first;
  std::string second;
};

// mode is the integer value of the mode argument; delimiter the expanded
// delimiter, count or position. Modes: 0 at the first delimiter, 1 at the last,
// 2 after n characters from the left, 3 after n characters from the right.
ParsedParts parse_string(std::string_view source, std::string_view delimiter, std::int64_t mode, bool trim,
                         bool ignore_case);

// "Replace String" on texts whose line breaks are already markers.
std::string replace_text(std::string_view source, std::string_view search, std::string_view replacement,
                         bool ignore_case, bool replace_all);

// "Extract Path" part code 0 to 6 of a normalized path; other codes give the
// path itself.
std::string extract_path_part(std::string_view path, std::int64_t code);

// The result text of "Mathematics", empty on any error (a bad number,
// division by zero, an empty text for operation 11, an unknown operation).
std::string mathematics(std::string_view a, std::string_view b, std::string_view operation,
                        RandomGenerator& generator);

// expand_quoted for "Evaluate Expression", with each inserted value a single
// quoted text of the expression language: the value is expanded on its own
// and its double quotes are doubled, so no value can change the expression.
std::string quote_references(const script::TVariableManager& variables, std::string_view text);

}  // namespace zx::interpreter
