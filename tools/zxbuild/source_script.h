// The readable script source: a settings part, the line "script", then one
// statement per line. This header holds the parsed form and the parser; the
// compiler turns it into the compiled script.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::zxbuild {

// An error in a source file, reported as "file:line: message" (1-based line).
class SourceError : public std::runtime_error {
 public:
  SourceError(std::string file, int line, const std::string& message)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + message),
        file_(std::move(file)),
        line_(line),
        message_(message) {}
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
};

// A value with the 1-based source line it was written on.
struct SourceText {
  std::string text;
  int line = 0;
};

struct SourceStatement {
  int line = 0;  // 1-based line where the statement starts
  std::string kind;
  // Argument texts in source form: a multi-line text holds "\n" between its
  // lines. No arguments at all ("End") differs from one empty argument ("X |").
  std::vector<std::string> arguments;
  std::string flag;  // "" or "C" (@off), or any text given with @flag=
  std::optional<std::string> identifier;       // @id=
  std::string web_media_block;                 // @block=
  std::optional<std::int64_t> position_line;   // @line= (0-based, as stored)
  std::optional<std::string> position;         // @at= (stored verbatim)
};

struct SourcePair {
  std::string name;
  std::string value;
  int line = 0;
};

struct SourcePassword {
  std::string block;
  std::string password;
  bool scrambled = false;  // false: plain text, scrambled by the compiler
  int line = 0;
};

struct SourceFileRecord {
  std::string block;
  std::string archive_path;
  std::string destination;
  int line = 0;
};

struct SourceScript {
  std::string file_name;  // as given to the parser; used in error messages

  std::optional<SourceText> product_code;
  std::optional<SourceText> title;
  std::optional<SourceText> publisher;
  std::optional<SourceText> contact;
  std::optional<SourceText> help_link;
  std::optional<SourceText> update_link;
  std::optional<SourceText> comments;
  std::optional<SourceText> version;
  std::optional<SourceText> revision_code;
  std::optional<SourceText> default_language;
  std::optional<SourceText> source_file;
  std::optional<SourceText> setup_name;
  std::optional<std::int64_t> media_mode;
  std::optional<std::int64_t> code_page;
  // Added to every statement's 0-based line in its source position; lets a
  // dumped script keep the line numbers of the source it came from.
  std::optional<std::int64_t> line_offset;
  std::optional<bool> language_dialog;

  std::vector<SourceText> plugins;
  std::vector<SourcePassword> passwords;  // in the order written: the engine takes the first match
  std::vector<SourcePair> components;
  std::vector<SourceFileRecord> files;
  std::vector<SourcePair> command_headers;
  std::vector<SourcePair> compiler_variables;

  std::vector<SourceStatement> statements;
  int last_line = 0;  // number of lines in the file
};

// Parses a whole source file. Throws SourceError.
SourceScript parse_source(std::string_view text, const std::string& file_name);

// The line that separates the settings from the statements.
inline constexpr std::string_view kScriptMarker = "script";

// Writes one value as a source cell: bare when that reads back unchanged,
// otherwise in backquotes (doubling inner backquotes; "\n" becomes a line
// break inside the quotes). first_cell: the value stands first on its line
// (a statement kind), where "#" and "@" would be taken for a comment or an
// attribute.
std::string format_cell(std::string_view value, bool first_cell = false);

}  // namespace zx::zxbuild
