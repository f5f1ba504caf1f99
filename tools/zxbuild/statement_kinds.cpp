/*
 * Answers the authoring tool's questions about a statement kind by looking it up in the
 * interpreter's kind table; a kind missing from the table reads no arguments and makes no recorded
 * change.
 */
#include "statement_kinds.h"

#include "interpreter/statement_kinds.h"

namespace zx::zxbuild {

std::size_t arguments_read(std::string_view kind) {
  const auto found = interpreter::find_kind(kind);
  return found ? interpreter::kind_info(*found).arguments : 0;
}

bool is_change_making(std::string_view kind) {
  const auto found = interpreter::find_kind(kind);
  return found && interpreter::kind_info(*found).change == interpreter::Change::recorded;
}

bool is_known_kind(std::string_view kind) { return interpreter::find_kind(kind).has_value(); }

}  // namespace zx::zxbuild
