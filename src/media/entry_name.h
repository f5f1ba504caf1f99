// Checks on entry names read from an archive. Archive contents are untrusted:
// a name decides where a file lands, so anything that could leave the
// destination folder or that Windows would reinterpret is refused, never
// repaired.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zx::media {

// Longest entry name accepted, in UTF-16 code units. Windows paths beyond
// 32767 units cannot be opened at all; setups never come close.
inline constexpr std::size_t kMaxEntryNameLength = 32767;

// Splits a stored name at "/" and "\" and returns its components, or an empty
// list when the name is unsafe: empty, absolute, a drive or UNC prefix, empty
// components, "." or "..", ":" anywhere (drives and alternate streams), control
// characters, characters Windows forbids in names, a trailing dot or space, a
// DOS device name (with or without extension), unpaired surrogates, or a name
// longer than kMaxEntryNameLength.
std::vector<std::u16string> safe_entry_components(std::u16string_view name);

// True when one path component is acceptable (the per-component part of the
// rules above).
bool is_safe_component(std::u16string_view component);

}  // namespace zx::media
