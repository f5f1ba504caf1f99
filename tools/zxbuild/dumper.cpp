#include "dumper.h"

#include <charconv>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "compiler.h"
#include "script/compiled_script_writer.h"
#include "script/pe_image.h"
#include "script/text_lines.h"
#include "source_script.h"

namespace zx::zxbuild {

namespace {

// Line numbers above this are shown as written (@at=) rather than placed:
// they cannot come from a real source file, and placing them would overflow.
constexpr std::int64_t kMaxPlacedLine = 1'000'000'000;
// A statement is placed on the line its source position names by padding with
// blank lines, up to this many; beyond that an explicit @line= is shorter to
// read than a screenful of nothing.
constexpr std::int64_t kMaxBlankPadding = 20;
// Settings names are padded to this width so that their values line up.
constexpr std::size_t kSettingNameWidth = 18;
constexpr std::size_t kIndentWidth = 2;

// An attribute value ends at the first blank unless it is quoted.
std::string attribute_value(std::string_view value) {
  if (!value.empty() && value.find_first_of(" \t`") == std::string_view::npos) return std::string(value);
  std::string quoted = "`";
  for (char c : value) {
    quoted += c;
    if (c == '`') quoted += '`';
  }
  return quoted + "`";
}

struct Position {
  std::string file;
  std::int64_t line = 0;
};

// "file*line" with a line number that compiling writes back the same way.
std::optional<Position> split_position(const std::string& position) {
  const std::size_t star = position.rfind('*');
  if (star == std::string::npos) return std::nullopt;
  const std::string number = position.substr(star + 1);
  std::int64_t line = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), line);
  if (number.empty() || error != std::errc() || end != number.data() + number.size() || line < 0 ||
      std::to_string(line) != number || line > kMaxPlacedLine) {
    return std::nullopt;
  }
  return Position{position.substr(0, star), line};
}

class SourceWriter {
 public:
  void line(std::string text) { lines_.push_back(std::move(text)); }
  // Text that may hold line breaks (multi-line quoted values).
  void text(const std::string& text) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t feed = text.find('\n', start);
      lines_.push_back(text.substr(start, feed == std::string::npos ? std::string::npos : feed - start));
      if (feed == std::string::npos) return;
      start = feed + 1;
    }
  }
  std::int64_t next_line() const { return static_cast<std::int64_t>(lines_.size()); }
  std::string take() const {
    std::string out;
    for (const std::string& line : lines_) {
      out += line;
      out += '\n';
    }
    return out;
  }

  void setting(std::string_view name, const std::vector<std::string>& cells) {
    std::string text(name);
    if (!cells.empty()) text.resize(std::max(text.size() + 1, kSettingNameWidth), ' ');
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) text += " | ";
      text += format_cell(cells[i]);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    line(std::move(text));
  }

 private:
  std::vector<std::string> lines_;
};

class Dumper {
 public:
  explicit Dumper(const script::CompiledScript& script) : script_(script), table_(script.statements) {}

  std::string run() {
    write_settings();
    write_line_offset();
    out_.line("");
    out_.line(std::string(kScriptMarker));
    split_arguments();
    write_statements();
    return out_.take();
  }

 private:
  void write_settings() {
    const script::ScriptSettings& s = script_.settings;
    auto text = [&](std::string_view name, const std::string& value, std::string_view fallback = {}) {
      if (value != fallback) out_.setting(name, {value});
    };
    out_.setting("product-code", {s.product_code});
    text("revision-code", s.revision_code);
    text("title", s.product_title);
    text("version", s.product_version);
    text("publisher", s.publisher);
    text("contact", s.contact);
    text("help-link", s.help_link);
    text("update-link", s.update_info_link);
    text("comments", s.comments);
    if (s.media_mode != 0) out_.setting("media-mode", {std::to_string(s.media_mode)});
    out_.setting("code-page", {std::to_string(s.code_page)});
    if (s.language_dialog) out_.setting("language-dialog", {"TRUE"});
    if (s.default_language != kDefaultLanguage) {
      // An empty value must still be written, or compiling restores the default.
      if (s.default_language.empty()) {
        out_.line("default-language");
      } else {
        out_.setting("default-language", {s.default_language});
      }
    }
    write_source_file();
    for (const std::string& plugin : s.plugin_names) out_.setting("plugin", {plugin});
    for (const script::NamedValue& pair : s.block_passwords) {
      auto plain = unscramble_password(pair.value);
      if (plain && plain->find_first_of("\r\n") == std::string::npos && scramble_password(*plain) == pair.value) {
        out_.setting("password", {pair.name, *plain});
      } else {
        out_.setting("scrambled-password", {pair.name, pair.value});
      }
    }
    std::size_t first_component = 0;
    if (!s.component_sizes.empty() && s.component_sizes[0].name == kPredefinedComponent &&
        s.component_sizes[0].value == "0") {
      first_component = 1;
    }
    for (std::size_t i = first_component; i < s.component_sizes.size(); ++i) {
      out_.setting("component", {s.component_sizes[i].name, s.component_sizes[i].value});
    }
    for (const script::FileRecord& file : s.file_records) {
      out_.setting("file", {file.block, file.archive_path, file.destination});
    }
    for (const script::NamedValue& pair : s.compiler_variables) {
      out_.setting("compiler-variable", {pair.name, pair.value});
    }
    if (!same_headers(s.command_headers, generate_command_headers(table_))) {
      for (const script::NamedValue& pair : s.command_headers) out_.setting("command-header", {pair.name, pair.value});
    }
  }

  static bool same_headers(const std::vector<script::NamedValue>& a, const std::vector<script::NamedValue>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
    }
    return true;
  }

  // One file name for all positions lets each statement carry only its line.
  void write_source_file() {
    std::optional<std::string> file;
    for (const std::string& position : table_.source_positions) {
      auto parts = split_position(position);
      if (!parts || (file && *file != parts->file)) {
        file.reset();
        common_file_ = false;
        return;
      }
      file = parts->file;
    }
    common_file_ = true;
    if (file) out_.setting("source-file", {*file});
  }

  // Shifts the recorded lines so that the first statement lands where the
  // dump writes it; later ones are then placed with blank lines, as the
  // source they came from had comments or blank lines there.
  void write_line_offset() {
    if (!common_file_ || table_.size() == 0) return;
    const std::int64_t first_statement_line = out_.next_line() + 3;  // this line, blank line, marker
    line_offset_ = split_position(table_.source_positions[0])->line - first_statement_line;
    if (line_offset_ == 0) {
      out_.line("");
    } else {
      out_.setting("line-offset", {std::to_string(line_offset_)});
    }
  }

  // The argument store is one run of lines; each statement's block starts at
  // its identifier line.
  void split_arguments() {
    arguments_.assign(table_.size(), {});
    std::unordered_map<std::string, std::size_t> owner;
    for (std::size_t i = 0; i < table_.size(); ++i) owner.emplace(script::to_ascii_upper(table_.identifiers[i]), i);
    std::optional<std::size_t> current;
    for (const std::vector<std::string>& list : table_.arguments.lists()) {
      for (const std::string& line : list) {
        auto it = owner.find(script::to_ascii_upper(line));
        if (it != owner.end()) {
          current = it->second;
          continue;
        }
        if (current) arguments_[*current].push_back(line);
      }
    }
  }

  void write_statements() {
    const std::string& product_code = script_.settings.product_code;
    int depth = 0;
    for (std::size_t i = 0; i < table_.size(); ++i) {
      const std::string& kind = table_.kinds[i];
      const bool counts = !table_.flagged(i);
      int indent = depth;
      if (counts && kind == "End") indent = depth = std::max(0, depth - 1);
      if (counts && (kind == "Else" || kind == "Else If")) indent = std::max(0, depth - 1);

      std::string text;
      auto attribute = [&](const std::string& attribute) { text += attribute + " "; };
      if (table_.flags[i] == "C") {
        attribute("@off");
      } else if (!table_.flags[i].empty()) {
        attribute("@flag=" + attribute_value(table_.flags[i]));
      }
      if (table_.identifiers[i] != generated_identifier(product_code, i)) {
        attribute("@id=" + attribute_value(table_.identifiers[i]));
      }
      if (!table_.web_media_blocks[i].empty()) attribute("@block=" + attribute_value(table_.web_media_blocks[i]));
      place(i, attribute);

      text += format_cell(kind, true);
      for (const std::string& argument : arguments_[i]) {
        text += " |";
        // Multi-line texts stay in their escaped one-line form: written out
        // as line breaks they could push later statements past their lines.
        std::string cell = format_cell(argument);
        if (!cell.empty()) text += " " + cell;
      }
      out_.text(std::string(static_cast<std::size_t>(indent) * kIndentWidth, ' ') + text);

      if (counts && (kind == "If" || kind == "Wizard Loop")) ++depth;
    }
  }

  // Puts the statement on the line its source position names, with blank
  // lines or an attribute.
  template <typename AddAttribute>
  void place(std::size_t i, AddAttribute&& attribute) {
    const std::string& position = table_.source_positions[i];
    if (!common_file_) {
      attribute("@at=" + attribute_value(position));
      return;
    }
    const std::int64_t wanted = split_position(position)->line;
    const std::int64_t gap = wanted - line_offset_ - out_.next_line();
    if (gap >= 0 && gap <= kMaxBlankPadding) {
      for (std::int64_t k = 0; k < gap; ++k) out_.line("");
    } else {
      attribute("@line=" + std::to_string(wanted));
    }
  }

  const script::CompiledScript& script_;
  const script::StatementTable& table_;
  SourceWriter out_;
  bool common_file_ = false;
  std::int64_t line_offset_ = 0;
  std::vector<std::vector<std::string>> arguments_;
};

// 1-based number of the first line where two texts differ.
std::size_t first_different_line(std::string_view a, std::string_view b) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return line;
    if (a[i] == '\n') ++line;
  }
  return line;
}

}  // namespace

std::string compiled_text_of(std::string_view file_bytes) {
  if (file_bytes.size() < 2 || file_bytes[0] != 'M' || file_bytes[1] != 'Z') return std::string(file_bytes);
  auto stub = script::stub_size(reinterpret_cast<const std::uint8_t*>(file_bytes.data()), file_bytes.size());
  if (!stub) return std::string(file_bytes);
  if (*stub >= file_bytes.size()) throw std::runtime_error("the executable carries no compiled script");
  return std::string(file_bytes.substr(static_cast<std::size_t>(*stub)));
}

std::string dump_source(const script::CompiledScript& script) { return Dumper(script).run(); }

DumpResult dump_compiled_text(std::string_view compiled_text) {
  DumpResult result;
  result.source = dump_source(script::load_compiled_script(compiled_text));
  try {
    CompileOptions options;
    options.validate = false;  // the check is about bytes; a broken script still dumps
    const std::string again =
        script::write_compiled_script(compile(parse_source(result.source, "dump"), options).script);
    if (again != compiled_text) {
      result.difference = "compiling the dump gives different bytes from line " +
                          std::to_string(first_different_line(again, compiled_text)) + " of the compiled text on";
    }
  } catch (const std::exception& error) {
    result.difference = std::string("the dump does not compile back: ") + error.what();
  }
  return result;
}

}  // namespace zx::zxbuild
