// The compiled setup script: the statement table and the script settings that
// the authoring tool appends behind the engine's image as 25 text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zx::script {

// Raised by argument lookups that run past the end of the argument store and
// by malformed integer fields; a run reports it as a runtime error.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct NamedValue {
  std::string name;
  std::string value;
};

// One file of a web media block (field 19).
struct FileRecord {
  std::string block;        // block name, without trailing backslash
  std::string archive_path; // folder code + "\" + file name inside the block archive
  std::string destination;  // destination folder relative to the data folder
};

// The argument lists of the script. Arguments are found by the line that holds
// a statement's identifier; the store keeps no per-statement counts, so
// argument k is simply the k-th line after it.
class ArgumentStore {
 public:
  struct Position {
    std::size_t list;
    std::size_t line;
  };

  void add_list(std::vector<std::string> lines);
  // Line k after the identifier line (k = 0: the identifier line itself).
  // Empty when no list holds the identifier; ScriptError when the position
  // lies past the end of the list that holds it.
  std::string argument(std::string_view identifier, int k) const;
  // The same in two steps, for a caller that asks for many arguments of one
  // statement: where its identifier line is (nothing when no list holds it),
  // then line k after that place. Places stay valid until the next add_list
  // or clear.
  std::optional<Position> locate(std::string_view identifier) const;
  const std::string& line(Position at, int k) const {
    const std::vector<std::string>& list = lists_[at.list];
    const long long position = static_cast<long long>(at.line) + k;
    if (position < 0 || position >= static_cast<long long>(list.size())) out_of_bounds(position);
    return list[static_cast<std::size_t>(position)];
  }
  const std::vector<std::vector<std::string>>& lists() const { return lists_; }
  void clear();

 private:
  [[noreturn]] static void out_of_bounds(long long position);
  std::vector<std::vector<std::string>> lists_;
  // Upper-cased line text -> position of its first occurrence in list order,
  // and within that list its last occurrence.
  std::unordered_map<std::string, Position> index_;
};

// Parallel per-statement lists; statement n (1-based) has index n - 1.
struct StatementTable {
  std::vector<std::string> kinds;
  std::vector<std::string> identifiers;
  std::vector<std::string> flags;             // "" or "C"
  std::vector<std::string> web_media_blocks;  // "" or block folder name + "\"
  std::vector<std::string> source_positions;  // "file*line" (0-based line)
  ArgumentStore arguments;
  // "SKIP", "FALSE" or "TRUE" per statement; filled by validation.
  std::vector<std::string> change_markers;

  std::size_t size() const { return kinds.size(); }
  bool flagged(std::size_t index) const { return index < flags.size() && flags[index] == "C"; }
  std::string argument(std::size_t index, int k) const {
    return arguments.argument(index < identifiers.size() ? identifiers[index] : std::string(), k);
  }
  void clear();
};

struct ScriptSettings {
  std::string product_code;             // 5
  std::string product_title;            // 6
  std::string original_product_title;   // 6, never replaced (names the translation matrix)
  std::vector<std::string> plugin_names;// 7
  std::string publisher;                // 8
  std::string contact;                  // 9
  std::string help_link;                // 10
  std::string update_info_link;         // 11
  std::string comments;                 // 12
  std::string product_version;          // 13
  std::vector<NamedValue> block_passwords;   // 14: (block name, scrambled password)
  std::int64_t media_mode = 0;          // 16
  std::vector<NamedValue> component_sizes;   // 17: (component name, decimal size)
  std::string revision_code;            // 18
  std::vector<FileRecord> file_records; // 19
  bool language_dialog = false;         // 20
  std::string default_language;         // 21
  std::vector<NamedValue> command_headers;   // 22: (command header, decimal statement index)
  std::vector<NamedValue> compiler_variables;// 23
  std::int64_t code_page = 0;           // 24
};

struct CompiledScript {
  StatementTable statements;
  ScriptSettings settings;
};

// Loads the 25 fields from the text of a compiled script. Data that ends
// inside a field leaves the rest empty; a missing or malformed integer field
// raises ScriptError.
CompiledScript load_compiled_script(std::string_view data);

// Media modes (script field 16): a web build, and a setup that runs from the
// engine cache of the product already installed.
inline constexpr std::int64_t kMediaModeWeb = 2;
inline constexpr std::int64_t kMediaModeInstalledCache = 3;

// The command header of the statement at index: the line before the one that
// equals the decimal index (last match wins). Empty when there is none; then
// strict raises "Unable to obtain command headers. Please rebuild your project."
std::string command_header(const ScriptSettings& settings, std::size_t index, bool strict);

// command_header(settings, i, false) of every statement index i below count,
// found in one pass over the map.
std::vector<std::string> command_headers_by_index(const ScriptSettings& settings, std::size_t count);

}  // namespace zx::script
