/*
 * Provides lookups over kKindTable at run time: each family's display name, the kind that has a
 * given exact name, and each kind's " Action" origin text. The name index and the origin array are
 * each built from the table once, on the first call, and then shared by every later call.
 */
#include "interpreter/statement_kinds.h"

#include <array>
#include <unordered_map>

namespace zx::interpreter {

// Kind's underlying type is std::uint8_t, so every kind value must fit in one byte.
static_assert(kKindCount <= 255, "Kind is stored in one byte");

std::string_view family_name(Family family) {
  switch (family) {
    case Family::control: return "control";
    case Family::variables: return "variables";
    case Family::components: return "components";
    case Family::messages: return "messages";
    case Family::dialogs: return "dialogs";
    case Family::installer: return "installer";
    case Family::media: return "media";
    case Family::files: return "files";
    case Family::registry: return "registry";
    case Family::system: return "system";
    case Family::programs: return "programs";
    case Family::shortcuts: return "shortcuts";
    case Family::services: return "services";
    case Family::iis: return "iis";
    case Family::assemblies: return "assemblies";
    case Family::shares: return "shares";
    case Family::libraries: return "libraries";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from a stored byte.
  return "unknown";
}

std::optional<Kind> find_kind(std::string_view name) {
  // Built once; the names live in the constexpr table, so views stay valid.
  static const std::unordered_map<std::string_view, Kind> index = [] {
    std::unordered_map<std::string_view, Kind> map;
    // emplace keeps the first row if a name ever appears twice.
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
    // Slots are indexed by kind value; table_follows_enum guarantees every slot gets filled, e.g.
    // Kind::If gives "If Action".
    for (const KindInfo& info : kKindTable) texts[static_cast<std::size_t>(info.kind)] = std::string(info.name) + " Action";
    return texts;
  }();
  // kind must be one of the enumerators, below kKindCount, since it indexes the array directly.
  return origins[static_cast<std::size_t>(kind)];
}

}  // namespace zx::interpreter
