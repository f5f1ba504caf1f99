// The engine's own texts (errors, progress words, captions of its built-in
// windows): 115 numbered texts, English built in, replaceable as a whole by a
// message language file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zx::script {

inline constexpr int kMessageCount = 115;
// Texts 91 to 111 are reserved: language files carry lines for them, the
// engine drops them, and they stay empty.
inline constexpr int kFirstReservedMessage = 91;
inline constexpr int kLastReservedMessage = 111;

// Text n is element n - 1.
using MessageTable = std::array<std::string, kMessageCount>;

// The built-in English table.
const MessageTable& builtin_messages();

// Reads a message language file: the default block of 115 lines, then
// entries of a language name line followed by 115 lines. The block of the
// entry whose name equals language (ignoring letter case) wins; without a
// match the last block of the file stands. Lines missing at the end of the
// file give empty texts. Pure: the result depends on the file text only.
MessageTable parse_message_file(std::string_view file_text, std::string_view language);

// Text n of the engine's current table (empty when n is out of range).
const std::string& message(int n);
inline const std::string& engine_message(int n) { return message(n); }

// Replaces the engine's table by the texts of a message language file for
// the given language.
void load_messages(std::string_view file_text, std::string_view language);

// Back to the built-in English texts (the engine itself never goes back;
// tests do).
void restore_builtin_messages();

}  // namespace zx::script
