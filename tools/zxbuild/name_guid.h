// Stable identifiers: name-based GUIDs (SHA-1, version 5), so that the same
// script source always compiles to the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx::zxbuild {

using Sha1Digest = std::array<std::uint8_t, 20>;
using GuidBytes = std::array<std::uint8_t, 16>;

Sha1Digest sha1(std::string_view data);

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either case).
std::optional<GuidBytes> parse_braced_guid(std::string_view text);

// Upper-case hex digits in braces.
std::string format_braced_guid(const GuidBytes& guid);

// The version 5 GUID of name inside the namespace GUID.
GuidBytes name_guid(const GuidBytes& name_space, std::string_view name);

}  // namespace zx::zxbuild
