// Expansion with hostile variables: values that refer to themselves or to
// each other, "$" and "#" signs that open references across the end of an
// inserted value, and tiny limits. Every result must equal the literal model,
// and every run must end within its limits.
//
// Input: two bytes of limits, then lines: the text, then name and value lines
// alternating (the same pairs serve as compiler variables).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/script/variables_reference.h"
#include "script/variables.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zx::script;
  if (size < 2) return 0;
  ExpansionLimits limits;
  limits.max_substitutions = data[0] % 64;
  limits.max_inserted_bytes = static_cast<std::size_t>(data[1]) * 16;
  limits.max_compiler_passes = data[0] / 64;

  std::vector<std::string_view> lines;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    lines.push_back(rest.substr(0, end));
  }
  lines.push_back(rest);
  const std::string_view text = lines[0];

  TVariableManager store;
  store.set_limits(limits);
  std::vector<NamedValue> table;
  for (std::size_t i = 1; i + 1 < lines.size(); i += 2) {
    store.set(lines[i], lines[i + 1]);
    table.push_back({std::string(lines[i]), std::string(lines[i + 1])});
  }

  for (bool quoted : {false, true}) {
    const std::string result = quoted ? store.expand_quoted(text) : store.expand(text);
    check(result == testing::reference_expand(store, text, quoted, limits));
    check(result.size() <= text.size() + limits.max_inserted_bytes);
  }
  (void)store.expand_path(text);
  (void)store.value_of_reference(text, TVariableManager::Missing::marker);
  (void)truth(text);

  if (text.find('$') == std::string_view::npos) {
    check(decode_newlines(encode_newlines(text)) == text);
  }
  check(encode_newlines(text).find("\r\n") == std::string::npos);

  std::size_t notices = 0;
  const std::string compiled =
      expand_compiler_variables(text, table, [&](std::string_view) { ++notices; }, limits);
  check(notices <= limits.max_compiler_passes);
  check(compiled.size() <= text.size() + (notices + 1) * limits.max_inserted_bytes);
  return 0;
}
