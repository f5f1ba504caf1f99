// The variables text, read from hostile input: reading never crashes and
// either refuses the text or gives pairs; writing those pairs and reading
// them again gives the same pairs, and writing is stable from then on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/variables_text.h"
#include "script/compiled_script.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string write(const zx::interpreter::NamedValues& pairs) {
  std::vector<std::string> items;
  for (const auto& [name, value] : pairs) {
    items.push_back(name);
    items.push_back(value);
  }
  return zx::interpreter::write_variables_text(items);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zx::interpreter::NamedValues pairs;
  try {
    pairs = zx::interpreter::read_variables_text(text);
  } catch (const zx::script::ScriptError&) {
    return 0;
  }
  const std::string written = write(pairs);
  zx::interpreter::NamedValues again;
  try {
    again = zx::interpreter::read_variables_text(written);
  } catch (const zx::script::ScriptError&) {
    // A text that holds a zero byte ends reading there: the engine reads the
    // plug-in's result only up to its first zero.
    check(written.find('\0') != std::string::npos);
    return 0;
  }
  if (written.find('\0') == std::string::npos) {
    check(again == pairs);
    check(write(again) == written);
  }
  return 0;
}
