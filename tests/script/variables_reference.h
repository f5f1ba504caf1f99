// A literal, slow model of $NAME$ expansion: one text, replaced in place, the
// scan position moved exactly as the engine's rules say. The store's
// expansion must give the same text for every input, limits included; the
// unit tests and the expansion fuzzer compare the two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "script/variables.h"

namespace zx::script::testing {

inline std::string reference_expand(const TVariableManager& store, std::string_view text, bool quoted,
                                    const ExpansionLimits& limits) {
  std::string result(text);
  std::size_t position = 0;
  std::size_t substitutions = 0;
  std::size_t inserted = 0;
  for (;;) {
    const std::size_t opening = result.find('$', position);
    if (opening == std::string::npos) break;
    position = opening;
    const std::size_t closing = result.find('$', opening + 1);
    const std::string name =
        closing == std::string::npos ? std::string() : result.substr(opening + 1, closing - opening - 1);
    const auto value = name.empty() ? std::nullopt : store.find(name);
    if (!value) {
      position = opening + name.size() + 1;
      continue;
    }
    const std::string insert = quoted ? '"' + *value + '"' : *value;
    if (substitutions >= limits.max_substitutions || inserted + insert.size() > limits.max_inserted_bytes) {
      break;
    }
    ++substitutions;
    inserted += insert.size();
    result.replace(opening, closing - opening + 1, insert);
  }
  return result;
}

}  // namespace zx::script::testing
