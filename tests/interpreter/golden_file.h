// Golden scripts: the *.golden files under tests/data/interpreter/<family>/,
// read the same way by every runner (the dispatcher, the variable and string
// commands, the components, the archive statements, and the end-to-end run
// under wine64).
//
// Before a line "---", one statement per line: "Kind | argument 1 | ...".
// Leading blanks are indentation, a leading "!" flags the statement "C", a
// trailing "|" ends with an empty argument, "#" starts a comment line.
// After "---", set-up and expectations, one per line:
//   silent                     run silently
//   cmdline NAME=VALUE         a variable given on the command line
//   language NAME              the language the host chooses
//   answers WORD ...           the host's answers to wizard pages, in order
//   NAME = value               the variable holds exactly value (trimmed)
//   NAME matches REGEX         the value matches the regular expression
//   NAME missing               no such variable
//   NAME exists                the variable exists (possibly empty)
//   file PATH = first line     a file the run wrote, by its first line
//   persistent A,B             the persistent-variable list, in order
//   refreshes T@P,T@P          progress display refreshes (text@position)
//   exit N                     the exit code (0 when not given)
//   error TEXT                 one runtime error with exactly this text;
//                              "error ...TEXT" when only its end is given
// Values, file lines and error texts write a carriage return as "<CR>" and a
// line feed as "<LF>"; backslashes are literal (scripts are full of paths).
// Each runner honours the words that make sense for its host and reports the
// others, so an expectation is never silently ignored.
#pragma once

#include <array>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::golden {

struct Statement {
  std::string kind;
  std::vector<std::string> arguments;
  bool flagged = false;
  int line = 0;      // 0-based line in the file
  std::string text;  // the line as written, without indentation and "!"
};

struct File {
  std::vector<Statement> statements;
  bool silent = false;
  std::vector<std::pair<std::string, std::string>> command_line;
  std::string language;
  std::vector<std::string> answers;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::pair<std::string, std::string>> patterns;
  std::vector<std::string> missing;
  std::vector<std::string> existing;
  std::vector<std::pair<std::string, std::string>> files;
  std::optional<std::string> persistent;
  std::optional<std::string> refreshes;
  int exit_code = 0;
  std::optional<std::string> error;  // as written, "..." kept
  std::vector<std::string> words;    // the expectation words used: "=", "missing", "exit", ...
  std::vector<std::string> unreadable;  // lines after "---" that fit no form
};

File read(const std::filesystem::path& path);

// "<CR>" and "<LF>" replaced by the characters.
std::string unescape(std::string text);

// Whether an error text meets an "error" expectation.
bool error_matches(std::string_view actual, std::string_view expected);

// The words of the file that the runner does not honour.
std::vector<std::string> unhonoured(const File& file, std::initializer_list<std::string_view> honoured);

// Families with runners of their own; every other family belongs to the
// dispatcher's runner.
inline constexpr std::array<std::string_view, 2> kVariableFamilies{"variables", "strings"};
inline constexpr std::array<std::string_view, 1> kComponentFamilies{"components"};
inline constexpr std::array<std::string_view, 1> kArchiveFamilies{"archive"};

// The *.golden files of the families below root (tests/data/interpreter),
// sorted.
std::vector<std::filesystem::path> scripts(const std::filesystem::path& root,
                                           std::span<const std::string_view> families);
// The *.golden files of every family no other runner claims.
std::vector<std::filesystem::path> dispatcher_scripts(const std::filesystem::path& root);
// Every *.golden file below root.
std::vector<std::filesystem::path> all_scripts(const std::filesystem::path& root);

}  // namespace zx::golden
