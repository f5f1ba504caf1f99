// Conversions between the archive's UTF-16 names and the caller's 8-bit texts:
// the ANSI code page on Windows, UTF-8 elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx::media {

// The caller's form of a UTF-16 text, or nothing when the text has no exact
// form there. On Windows a conversion that needed a default or "best fit"
// character is refused: best fit turns full-width "．．／" into "../".
std::optional<std::string> to_caller_text(std::u16string_view text);

// UTF-16 form of a caller text (passwords, paths); nothing when invalid.
std::optional<std::u16string> from_caller_text(std::string_view text);

}  // namespace zx::media
