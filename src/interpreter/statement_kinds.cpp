#include "interpreter/statement_kinds.h"

#include <array>
#include <unordered_map>

namespace zx::interpreter {

static_assert(kKindCount <= 255, "Kind is stored in one byte");

std::optional<Kind> find_kind(std::string_view name) {
  // Built once; the names live in the constexpr table, so views stay valid.
  static const std::unordered_map<std::string_view, Kind> index = [] {
    std::unordered_map<std::string_view, Kind> map;
    for (const KindInfo& info : kKindTable) map.emplace(info.name, info.kind);
    return map;
  }();
  auto found = index.find(name);
  if (found == index.end()) return std::nullopt;
  return found->second;
}

const std::string& action_origin(Kind kind) {
  static const std::array<std::string, kKindCount> origins = [] {
    std::array<std::string, kKindCount> texts;
    for (const KindInfo& info : kKindTable) texts[static_cast<std::size_t>(info.kind)] = std::string(info.name) + " Action";
    return texts;
  }();
  return origins[static_cast<std::size_t>(kind)];
}

}  // namespace zx::interpreter
