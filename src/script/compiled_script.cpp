#include "script/compiled_script.h"

#include <charconv>
#include <limits>

#include "script/text_lines.h"

namespace zx::script {

namespace {

// A line holding only this text ends a list field.
constexpr std::string_view kListTerminator = "$";
// The authoring tool cannot write a lone "$" into a list, so argument lines
// that are meant to be "$" arrive as one of these placeholders.
constexpr std::string_view kDollarPlaceholders[] = {"$WILD_DOLLAR$", "$DOLLAR$"};
// Longest piece of a bad integer line quoted back in the error message.
constexpr std::size_t kQuotedTextLimit = 40;

std::vector<std::string> read_list(LineReader& reader) {
  std::vector<std::string> lines;
  while (!reader.at_end()) {
    std::string_view line = reader.next_line();
    if (line == kListTerminator) break;
    lines.emplace_back(line);
  }
  return lines;
}

std::string read_line(LineReader& reader) {
  return reader.at_end() ? std::string() : std::string(reader.next_line());
}

// Skips blanks and line ends, reads a decimal integer and drops the rest of
// its line. End of data leaves the value 0 like every other missing field;
// text that is not a number is an error.
std::int64_t read_integer(LineReader& reader, int field) {
  reader.skip_blanks_and_line_ends();
  if (reader.at_end()) return 0;
  std::string_view line = reader.next_line();
  const char* first = line.data();
  const char* last = line.data() + line.size();
  if (first != last && *first == '+') ++first;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc()) {
    throw ScriptError("Invalid integer in field " + std::to_string(field) + " of the compiled script: \"" +
                      std::string(line.substr(0, kQuotedTextLimit)) + "\"");
  }
  return value;
}

std::vector<NamedValue> to_pairs(const std::vector<std::string>& lines) {
  std::vector<NamedValue> pairs;
  pairs.reserve((lines.size() + 1) / 2);
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    pairs.push_back({lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string()});
  }
  return pairs;
}

std::vector<FileRecord> to_file_records(const std::vector<std::string>& lines) {
  std::vector<FileRecord> records;
  records.reserve((lines.size() + 2) / 3);
  auto line_at = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
  for (std::size_t i = 0; i < lines.size(); i += 3) {
    records.push_back({line_at(i), line_at(i + 1), line_at(i + 2)});
  }
  return records;
}

void restore_dollar_lines(std::vector<std::string>& lines) {
  for (std::string& line : lines) {
    for (std::string_view placeholder : kDollarPlaceholders) {
      if (equals_ignoring_ascii_case(line, placeholder)) {
        line.assign(1, '$');
        break;
      }
    }
  }
}

}  // namespace

void ArgumentStore::add_list(std::vector<std::string> lines) {
  const std::size_t list = lists_.size();
  for (std::size_t line = 0; line < lines.size(); ++line) {
    // An earlier list keeps its claim on a text; within this list the last
    // occurrence wins.
    auto [it, inserted] = index_.try_emplace(to_ascii_upper(lines[line]), Position{list, line});
    if (!inserted && it->second.list == list) it->second.line = line;
  }
  lists_.push_back(std::move(lines));
}

std::string ArgumentStore::argument(std::string_view identifier, int k) const {
  const std::optional<Position> at = locate(identifier);
  if (!at) return {};
  return line(*at, k);
}

std::optional<ArgumentStore::Position> ArgumentStore::locate(std::string_view identifier) const {
  // An empty identifier belongs to no statement; without this check it would
  // land on whatever empty argument line comes last.
  if (identifier.empty()) return std::nullopt;
  auto it = index_.find(to_ascii_upper(identifier));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

void ArgumentStore::out_of_bounds(long long position) {
  throw ScriptError("Argument index out of bounds (" + std::to_string(position) + ")");
}

void ArgumentStore::clear() {
  lists_.clear();
  index_.clear();
}

void StatementTable::clear() {
  kinds.clear();
  identifiers.clear();
  flags.clear();
  web_media_blocks.clear();
  source_positions.clear();
  arguments.clear();
  change_markers.clear();
}

CompiledScript load_compiled_script(std::string_view data) {
  CompiledScript script;
  StatementTable& table = script.statements;
  ScriptSettings& settings = script.settings;
  LineReader reader(data);

  table.kinds = read_list(reader);                             // 1
  table.identifiers = read_list(reader);                       // 2
  std::vector<std::string> arguments = read_list(reader);      // 3
  restore_dollar_lines(arguments);
  table.flags = read_list(reader);                             // 4
  settings.product_code = read_line(reader);                   // 5
  settings.product_title = read_line(reader);                  // 6
  settings.original_product_title = settings.product_title;
  settings.plugin_names = read_list(reader);                   // 7
  settings.publisher = read_line(reader);                      // 8
  settings.contact = read_line(reader);                        // 9
  settings.help_link = read_line(reader);                      // 10
  settings.update_info_link = read_line(reader);               // 11
  settings.comments = read_line(reader);                       // 12
  settings.product_version = read_line(reader);                // 13
  settings.block_passwords = to_pairs(read_list(reader));      // 14
  table.web_media_blocks = read_list(reader);                  // 15
  settings.media_mode = read_integer(reader, 16);              // 16
  settings.component_sizes = to_pairs(read_list(reader));      // 17
  settings.revision_code = read_line(reader);                  // 18
  settings.file_records = to_file_records(read_list(reader));  // 19
  settings.language_dialog = read_line(reader) == "TRUE";      // 20
  settings.default_language = read_line(reader);               // 21
  settings.command_headers = to_pairs(read_list(reader));      // 22
  settings.compiler_variables = to_pairs(read_list(reader));   // 23
  settings.code_page = read_integer(reader, 24);               // 24
  table.source_positions = read_list(reader);                  // 25

  table.arguments.add_list(std::move(arguments));
  return script;
}

std::string command_header(const ScriptSettings& settings, std::size_t index, bool strict) {
  // Only the index half of each pair is matched: a header is a hexadecimal
  // text and may well consist of digits that equal some other statement's
  // index.
  const std::string wanted = std::to_string(index);
  const auto& headers = settings.command_headers;
  std::string header;
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (it->value == wanted) {
      header = it->name;
      break;
    }
  }
  if (header.empty() && strict) {
    throw ScriptError("Unable to obtain command headers. Please rebuild your project.");
  }
  return header;
}

std::vector<std::string> command_headers_by_index(const ScriptSettings& settings, std::size_t count) {
  std::vector<std::string> headers(count);
  for (const NamedValue& pair : settings.command_headers) {
    // Only a canonical decimal index matches, as in command_header.
    std::size_t index = 0;
    const char* first = pair.value.data();
    const char* last = first + pair.value.size();
    const auto [end, error] = std::from_chars(first, last, index);
    if (error != std::errc() || end != last || index >= count || std::to_string(index) != pair.value) continue;
    headers[index] = pair.name;
  }
  return headers;
}

}  // namespace zx::script
