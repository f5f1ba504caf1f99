/*
 * Serialises a CompiledScript into the line-based text that load_compiled_script reads.
 * FieldWriter appends each value followed by CR LF, ends every list field with a "$" line, and
 * throws WriteError for any value the loader could not read back unchanged. write_compiled_script
 * first checks that the per-statement lists match kinds in length, so a mismatch throws before any
 * text is built. It then writes the 25 fields in the loader's order and finishes with an empty
 * line.
 */
#include "script/compiled_script_writer.h"

#include <string_view>
#include <vector>

namespace zx::script {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kListTerminator = "$";
// What the loader reads back as a lone "$" inside the argument store.
constexpr std::string_view kDollarPlaceholder = "$DOLLAR$";

class FieldWriter {
 public:
  // Moves the text out, leaving the writer empty, so call it once, after end.
  std::string take() { return std::move(text_); }

  void line(std::string_view value, std::string_view what) {
    check_single_line(value, what);
    // A lone "$" would still load correctly here, but the text is defined to
    // hold "$" lines only as list terminators; keep that true for every tool
    // that scans it.
    if (value == kListTerminator) throw WriteError(std::string(what) + " cannot be a lone \"$\"");
    put(value);
  }

  // Text from to_string can hold neither a line break nor a lone "$", so it is not checked; the
  // loader reads it back with from_chars.
  void integer(std::int64_t value) { put(std::to_string(value)); }

  void list(const std::vector<std::string>& lines, std::string_view what) {
    for (const std::string& element : lines) element_line(element, what);
    put(kListTerminator);
  }

  // Each pair becomes two lines, name then value: {"Main", "1024"} gives "Main" and "1024", and
  // the loader regroups the lines in twos.
  void pairs(const std::vector<NamedValue>& pairs, std::string_view what) {
    for (const NamedValue& pair : pairs) {
      element_line(pair.name, what);
      element_line(pair.value, what);
    }
    put(kListTerminator);
  }

  // Three lines per record in the order block, archive path, destination, matching how
  // to_file_records regroups them.
  void file_records(const std::vector<FileRecord>& records) {
    for (const FileRecord& record : records) {
      element_line(record.block, "file record");
      element_line(record.archive_path, "file record");
      element_line(record.destination, "file record");
    }
    put(kListTerminator);
  }

  // Every list of the store is flattened into one field. A lone "$" is swapped for the placeholder
  // instead of being refused, because argument text may legitimately be "$".
  void arguments(const ArgumentStore& store) {
    for (const std::vector<std::string>& list : store.lists()) {
      for (const std::string& line : list) {
        check_single_line(line, "argument line");
        put(line == kListTerminator ? kDollarPlaceholder : std::string_view(line));
      }
    }
    put(kListTerminator);
  }

  void end() { text_ += kLineEnd; }

 private:
  static void check_single_line(std::string_view value, std::string_view what) {
    if (value.find_first_of("\r\n") != std::string_view::npos) {
      throw WriteError(std::string(what) + " holds a line break: \"" + std::string(value) + "\"");
    }
  }

  // A "$" element would end the list early on load and shift every later field, so it is refused.
  void element_line(std::string_view value, std::string_view what) {
    check_single_line(value, what);
    if (value == kListTerminator) throw WriteError(std::string(what) + " cannot be a lone \"$\"");
    put(value);
  }

  void put(std::string_view value) {
    text_ += value;
    text_ += kLineEnd;
  }

  std::string text_;
};

// Only identifiers, flags, web media blocks and source positions are compared with kinds; for
// example, 3 kinds and 2 flags throw "statement list "flags" has 2 entries for 3 statements".
void check_parallel_lists(const StatementTable& table) {
  const std::size_t count = table.kinds.size();
  auto check = [count](const std::vector<std::string>& list, std::string_view name) {
    if (list.size() != count) {
      throw WriteError("statement list \"" + std::string(name) + "\" has " + std::to_string(list.size()) +
                       " entries for " + std::to_string(count) + " statements");
    }
  };
  check(table.identifiers, "identifiers");
  check(table.flags, "flags");
  check(table.web_media_blocks, "web media blocks");
  check(table.source_positions, "source positions");
}

}  // namespace

std::string write_compiled_script(const CompiledScript& script) {
  const StatementTable& table = script.statements;
  const ScriptSettings& settings = script.settings;
  check_parallel_lists(table);

  FieldWriter out;
  out.list(table.kinds, "statement kind");                      // 1
  out.list(table.identifiers, "statement identifier");          // 2
  out.arguments(table.arguments);                               // 3
  out.list(table.flags, "statement flag");                      // 4
  out.line(settings.product_code, "product code");              // 5
  out.line(settings.product_title, "product title");            // 6
  out.list(settings.plugin_names, "plug-in name");              // 7
  out.line(settings.publisher, "publisher");                    // 8
  out.line(settings.contact, "contact");                        // 9
  out.line(settings.help_link, "help link");                    // 10
  out.line(settings.update_info_link, "update link");           // 11
  out.line(settings.comments, "comments");                      // 12
  out.line(settings.product_version, "product version");        // 13
  out.pairs(settings.block_passwords, "block password");        // 14
  out.list(table.web_media_blocks, "web media block name");     // 15
  out.integer(settings.media_mode);                             // 16
  out.pairs(settings.component_sizes, "component size");        // 17
  out.line(settings.revision_code, "revision code");            // 18
  out.file_records(settings.file_records);                      // 19
  // The loader sets the flag only for the exact text "TRUE".
  out.line(settings.language_dialog ? "TRUE" : "FALSE", "language dialog flag");  // 20
  out.line(settings.default_language, "default language");      // 21
  out.pairs(settings.command_headers, "command header");        // 22
  out.pairs(settings.compiler_variables, "compiler variable");  // 23
  out.integer(settings.code_page);                              // 24
  out.list(table.source_positions, "source position");          // 25
  // The extra CR LF after field 25 produces the final empty line.
  out.end();
  return out.take();
}

}  // namespace zx::script
