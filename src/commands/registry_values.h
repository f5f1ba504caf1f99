// The registry statements' reading rules: root codes, the view a request
// sees, and values as texts.
#pragma once

#include <string>
#include <string_view>

#include "interpreter/installer_state.h"
#include "interpreter/machine/registry.h"

namespace zx::commands {

using interpreter::RegistryData;
using interpreter::RegistryHive;
using interpreter::RegistryView;

// Result markers of "Read Registry" and "Check Registry".
inline constexpr std::string_view kNoKey = "NO$KEY";
inline constexpr std::string_view kNoValue = "NO$VALUE";
inline constexpr std::string_view kUnknownType = "UNKNOWN$TYPE";
inline constexpr std::string_view kReadError = "READ$ERROR";
inline constexpr std::string_view kBinaryValue = "BINARY$VALUE";

// The root of a code text (0 to 4; other numbers give the current user's
// root). A text that is not an integer raises script::ScriptError.
RegistryHive hive_of(std::string_view code);

// The view requests see: in a 32-bit process on 64-bit Windows the 64-bit
// view unless the platform mode is Win32, then the 32-bit one.
RegistryView selected_view(bool wow64_process, interpreter::PlatformMode platform);

// A value found as text: texts as stored (not expanded), numbers as signed
// decimals, binary data as upper-case hex pairs, multi-texts joined with
// "$NEWLINE$"; "UNKNOWN$TYPE" for other types, "READ$ERROR" for malformed
// data.
std::string value_text(const RegistryData& data);

// The multi-text of raw data: texts up to the first empty one, joined with
// "$NEWLINE$".
std::string multi_text(std::string_view bytes);

// One of the five markers.
bool is_marker(std::string_view text);

}  // namespace zx::commands
