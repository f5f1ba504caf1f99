// Loader and validation on arbitrary text: only ScriptError may come out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/compiled_script.h"
#include "interpreter/validation.h"

// Each statement is probed on its own, so a ScriptError from one bad argument or header skips only
// that statement, and the loop still reaches validate for the whole table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zx::script;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CompiledScript script = load_compiled_script(text);
    StatementTable& table = script.statements;
    for (std::size_t i = 0; i < table.size(); ++i) {
      try {
        (void)table.argument(i, 1);
        (void)command_header(script.settings, i, false);
      } catch (const ScriptError&) {
      }
    }
    const zx::interpreter::ValidationResult result = zx::interpreter::validate(table);
    // A table that passes validation must carry exactly one change marker per statement; any
    // mismatch traps, so the fuzzer keeps that input.
    if (result.ok() && table.change_markers.size() != table.size()) __builtin_trap();
  } catch (const ScriptError&) {
  }
  return 0;
}
