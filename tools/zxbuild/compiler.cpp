/*
 * Compiles a parsed SourceScript into a CompiledScript: Compiler::run checks the product code,
 * fills the settings, builds the statement table and the single argument store, and can then run
 * the engine's validation, turning each refusal into a SourceError tied to a source line. Missing
 * identifiers and revision codes are derived with name_guid from the product code's GUID, and
 * command headers from SHA-1 digests of identifiers, so the same source gives the same bytes. The
 * free functions at the end are shared with the dump, which uses them to spot and leave out what
 * compiling would regenerate. Values holding a line break or a lone "$" are refused, since either
 * would break the line-and-terminator layout.
 */
#include "compiler.h"

#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "name_guid.h"
#include "script/compiled_script_writer.h"
#include "script/text_lines.h"
#include "interpreter/validation.h"
#include "statement_kinds.h"

namespace zx::zxbuild {

namespace {

// Command headers are four hexadecimal digits: short enough to read in the
// installer package, and 55536 of them remain once all-digit texts are
// excluded (a header made only of digits would read like a statement index).
constexpr unsigned kHeaderSpace = 0x10000;
// The placeholder that the loader turns into "$".
constexpr std::string_view kListTerminator = "$";

// Writes the low 16 bits as four upper-case hex digits, least significant last; e.g. 0x4F2A gives
// "4F2A" and 0xAB gives "00AB", and any higher bits are dropped.
std::string header_text(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

bool all_decimal(std::string_view text) {
  return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Searching on from just past the inserted text keeps a replacement that itself contains the
// searched text from being replaced again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// A product code that does not parse as a braced GUID yields a value-initialized GuidBytes instead
// of an error; run checks only that the setting is present.
GuidBytes product_namespace(const std::string& product_code) {
  auto guid = parse_braced_guid(product_code);
  return guid ? *guid : GuidBytes{};
}

// Holds references to the source and the options, so it lives only for the single run made by
// compile.
class Compiler {
 public:
  Compiler(const SourceScript& source, const CompileOptions& options) : source_(source), options_(options) {}

  CompileResult run() {
    if (!source_.product_code) fail(1, "setting product-code missing (a GUID in braces)");
    CompileResult result;
    // Without a setup-name setting, the input file's name minus its last extension is used; e.g.
    // "dir/setup.zxs" gives "setup".
    result.setup_name = source_.setup_name ? source_.setup_name->text : stem(file_name_of(source_.file_name));
    // Settings come first because compile_statements reads settings.product_code to derive
    // identifiers.
    compile_settings(result.script.settings);
    compile_statements(result.script, result.warnings);
    if (options_.validate) validate(result.script);
    return result;
  }

 private:
  [[noreturn]] void fail(int line, const std::string& message) const {
    throw SourceError(source_.file_name, line, message);
  }

  static std::string stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 keeps the whole name, so ".zxs" does not become empty.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  }

  static std::string text_or(const std::optional<SourceText>& value, std::string_view fallback = {}) {
    return value ? value->text : std::string(fallback);
  }

  void compile_settings(script::ScriptSettings& settings) {
    settings.product_code = source_.product_code->text;
    settings.product_title = text_or(source_.title);
    settings.original_product_title = settings.product_title;
    for (const SourceText& plugin : source_.plugins) settings.plugin_names.push_back(plugin.text);
    settings.publisher = text_or(source_.publisher);
    settings.contact = text_or(source_.contact);
    settings.help_link = text_or(source_.help_link);
    settings.update_info_link = text_or(source_.update_link);
    settings.comments = text_or(source_.comments);
    settings.product_version = text_or(source_.version);
    for (const SourcePassword& entry : source_.passwords) {
      // Passwords given already scrambled are stored as written, and the rest pass through
      // scramble_password. The check applies to the stored form because XOR with the position can
      // turn a hex digit into a control character; e.g. a '0' (0x30) at position 48 becomes a zero
      // character, which takes a password of at least 25 characters.
      std::string stored = entry.scrambled ? entry.password : scramble_password(entry.password);
      if (stored.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos || stored == kListTerminator) {
        fail(entry.line, "this password cannot be stored: its scrambled form holds a line break or a zero "
                         "character (use a shorter password)");
      }
      settings.block_passwords.push_back({entry.block, std::move(stored)});
    }
    // Absent settings get defaults here and below: media mode 0, no language dialog,
    // kDefaultLanguage and kDefaultCodePage.
    settings.media_mode = source_.media_mode.value_or(0);

    // The engine's predefined component always leads the size table, unless
    // the source places it itself.
    bool predefined_listed = false;
    for (const SourcePair& component : source_.components) {
      if (component.name == kPredefinedComponent) predefined_listed = true;
    }
    // The predefined component is added first with size "0" only when the source does not list it;
    // if it does, the source's own order and size are kept.
    if (!predefined_listed) settings.component_sizes.push_back({std::string(kPredefinedComponent), "0"});
    for (const SourcePair& component : source_.components) {
      settings.component_sizes.push_back({component.name, component.value});
    }

    // A missing revision code is derived from the product code and the version, so the same source
    // keeps its revision code while a new version gets a new one.
    settings.revision_code = source_.revision_code
                                 ? source_.revision_code->text
                                 : generated_revision_code(settings.product_code, settings.product_version);
    for (const SourceFileRecord& file : source_.files) {
      settings.file_records.push_back({file.block, file.archive_path, file.destination});
    }
    settings.language_dialog = source_.language_dialog.value_or(false);
    settings.default_language = text_or(source_.default_language, kDefaultLanguage);
    for (const SourcePair& variable : source_.compiler_variables) {
      settings.compiler_variables.push_back({variable.name, variable.value});
    }
    settings.code_page = source_.code_page.value_or(kDefaultCodePage);

    for (const auto& pair : settings.block_passwords) check_element(pair.name, "password block name");
    for (const auto& pair : settings.component_sizes) check_element(pair.name, "component name");
    for (const auto& pair : settings.compiler_variables) {
      check_element(pair.name, "compiler variable name");
      check_element(pair.value, "compiler variable value");
    }
    for (const auto& plugin : source_.plugins) {
      if (plugin.text == kListTerminator) fail(plugin.line, "a plug-in name cannot be a lone \"$\"");
    }
  }

  // List elements outside the argument store cannot be a lone "$": it would
  // end the list early.
  void check_element(const std::string& value, std::string_view what) {
    if (value == kListTerminator) fail(1, std::string(what) + " cannot be a lone \"$\"");
  }

  void compile_statements(script::CompiledScript& compiled, std::vector<std::string>& warnings) {
    script::StatementTable& table = compiled.statements;
    const std::string& product_code = compiled.settings.product_code;
    // The file part of generated positions comes from a source-file setting, or else from the
    // input file's name without its folders.
    const std::string source_file =
        source_.source_file ? source_.source_file->text : file_name_of(source_.file_name);

    std::set<std::string> plugins;
    for (const SourceText& plugin : source_.plugins) plugins.insert(plugin.text);

    // Identifiers first: arguments are checked against all of them.
    std::unordered_map<std::string, std::size_t> identifiers;  // upper case -> statement
    // Identifiers compare in ASCII upper case, so "{a}" and "{A}" clash; a statement without one
    // gets a name_guid value derived from its index i.
    for (std::size_t i = 0; i < source_.statements.size(); ++i) {
      const SourceStatement& statement = source_.statements[i];
      std::string identifier = statement.identifier ? *statement.identifier : generated_identifier(product_code, i);
      check_line(statement, identifier, "an identifier");
      // On a duplicate, emplace keeps the earlier statement's index, which the message then names.
      auto [it, inserted] = identifiers.emplace(script::to_ascii_upper(identifier), i);
      if (!inserted) {
        fail(statement.line, "statement identifier " + identifier + " is already used by the statement on line " +
                                 std::to_string(source_.statements[it->second].line));
      }
      table.identifiers.push_back(std::move(identifier));
    }

    std::vector<std::string> store;
    for (std::size_t i = 0; i < source_.statements.size(); ++i) {
      const SourceStatement& statement = source_.statements[i];
      // An unknown kind only gives a warning; a kind that matches a listed plug-in name passes
      // without one.
      if (!is_known_kind(statement.kind) && plugins.count(statement.kind) == 0) {
        warnings.push_back(source_.file_name + ":" + std::to_string(statement.line) + ": warning: \"" +
                           statement.kind + "\" is neither a built-in statement kind nor a plug-in; it does nothing");
      }
      // Too few arguments is only a warning here; the validation step may still refuse the script.
      const std::size_t wanted = arguments_read(statement.kind);
      if (statement.arguments.size() < wanted) {
        warnings.push_back(source_.file_name + ":" + std::to_string(statement.line) + ": warning: \"" +
                           statement.kind + "\" has " + std::to_string(statement.arguments.size()) +
                           " arguments; the engine reads " + std::to_string(wanted) +
                           " (add empty ones: the missing ones would come from the next statement)");
      }
      check_line(statement, statement.kind, "a statement kind");
      if (statement.kind == kListTerminator) fail(statement.line, "a statement kind cannot be a lone \"$\"");
      table.kinds.push_back(statement.kind);
      check_line(statement, statement.flag, "a flag");
      if (statement.flag == kListTerminator) fail(statement.line, "a flag cannot be a lone \"$\"");
      table.flags.push_back(statement.flag);
      check_line(statement, statement.web_media_block, "a web media block name");
      if (statement.web_media_block == kListTerminator) {
        fail(statement.line, "a web media block name cannot be a lone \"$\"");
      }
      table.web_media_blocks.push_back(statement.web_media_block);

      std::string position;
      if (statement.position) {
        position = *statement.position;
      } else {
        const std::int64_t line = statement.position_line ? *statement.position_line
                                                          : statement.line - 1 + source_.line_offset.value_or(0);
        position = source_file + "*" + std::to_string(line);
      }
      check_line(statement, position, "a source position");
      if (position == kListTerminator) fail(statement.line, "a source position cannot be a lone \"$\"");
      table.source_positions.push_back(std::move(position));

      // A statement without arguments adds no block at all, not even its identifier line.
      if (statement.arguments.empty()) continue;
      store.push_back(table.identifiers[i]);
      for (std::size_t k = 0; k < statement.arguments.size(); ++k) {
        // Line feeds inside an argument become kNewlineEscape so the argument stays one store
        // line; a stray carriage return remains and is refused by check_line.
        std::string line = replace_all(statement.arguments[k], "\n", kNewlineEscape);
        check_line(statement, line, "an argument");
        // The engine finds arguments by searching the store for the identifier
        // line; an argument with the same text would be taken for it.
        auto clash = identifiers.find(script::to_ascii_upper(line));
        if (clash != identifiers.end()) {
          fail(statement.line, "argument " + std::to_string(k + 1) + " equals the identifier of the statement on line " +
                                   std::to_string(source_.statements[clash->second].line) +
                                   "; the engine would read the wrong arguments");
        }
        store.push_back(std::move(line));
      }
    }
    // Every block goes into one list, so the argument store is written with a single terminator.
    table.arguments.add_list(std::move(store));

    // Command-header settings in the source replace generation entirely; their values are stored
    // as given.
    if (source_.command_headers.empty()) {
      compiled.settings.command_headers = generate_command_headers(table);
    } else {
      for (const SourcePair& pair : source_.command_headers) {
        if (pair.name.empty() || pair.name == kListTerminator) fail(pair.line, "command header missing");
        compiled.settings.command_headers.push_back({pair.name, pair.value});
      }
    }
  }

  void check_line(const SourceStatement& statement, const std::string& value, std::string_view what) {
    // Both CR and LF are refused, since either one would split the value into two lines of the
    // written text.
    if (value.find_first_of("\r\n") != std::string::npos) {
      fail(statement.line, std::string(what) + " cannot hold a line break");
    }
  }

  void validate(script::CompiledScript& compiled) {
    script::StatementTable& table = compiled.statements;
    interpreter::ValidationResult result;
    try {
      result = interpreter::validate(table);
    } catch (const script::ScriptError& error) {
      // Validation reads fixed argument positions. Reading past the end of
      // the argument store can only happen in its last block.
      int line = source_.last_line;
      // The last statement with arguments owns the final block of the store, so its line is
      // reported; with no such statement the source's last line is used.
      for (const SourceStatement& statement : source_.statements) {
        if (!statement.arguments.empty()) line = statement.line;
      }
      fail(line, std::string("validation: this statement has fewer arguments than the engine reads (") +
                     error.what() + ")");
    }
    // Change markers are emptied after validation, whatever its outcome, before the table goes
    // into the result.
    table.change_markers.clear();
    if (result.ok()) return;
    int line = source_.last_line;
    // A failing index below zero or past the statements falls back to the source's last line.
    if (result.failing_index >= 0 && static_cast<std::size_t>(result.failing_index) < source_.statements.size()) {
      line = source_.statements[static_cast<std::size_t>(result.failing_index)].line;
    }
    // Some engine messages carry a carriage return where the engine shows a
    // line break; an error line must stay one line.
    std::string message = result.message;
    for (char& c : message) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    fail(line, "validation: " + message);
  }

  const SourceScript& source_;
  const CompileOptions& options_;
};

}  // namespace

CompileResult compile(const SourceScript& source, const CompileOptions& options) {
  return Compiler(source, options).run();
}

std::string compile_file_text(const std::string& path, const CompileOptions& options,
                              std::vector<std::string>* warnings) {
  std::ifstream in(path, std::ios::binary);
  // The file is read in binary mode, so carriage returns reach the parser unchanged.
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  CompileResult result = compile(parse_source(text.str(), path), options);
  // Warnings are handed back only when a pointer is given; with nullptr they are dropped.
  if (warnings) *warnings = std::move(result.warnings);
  return script::write_compiled_script(result.script);
}

std::string generated_identifier(const std::string& product_code, std::size_t index) {
  // Keyed on the statement's index, so inserting a statement changes the generated identifiers of
  // every later one; the dump compares with this value to decide whether to write @id.
  return format_braced_guid(name_guid(product_namespace(product_code), "statement " + std::to_string(index)));
}

std::string generated_revision_code(const std::string& product_code, const std::string& version) {
  return format_braced_guid(name_guid(product_namespace(product_code), "revision " + version));
}

std::vector<script::NamedValue> generate_command_headers(const script::StatementTable& table) {
  std::vector<script::NamedValue> headers;
  std::set<std::string> used;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // A statement is skipped when its kind makes no change or when flagged(i) holds.
    if (!is_change_making(table.kinds[i]) || table.flagged(i)) continue;
    // Derived from the identifier, so a header stays with its statement when
    // statements are inserted elsewhere in a script with explicit identifiers.
    const Sha1Digest digest = sha1(script::to_ascii_upper(table.identifiers[i]));
    // The first two digest bytes give a start value from 0 to 65535; e.g. 0x4F and 0x2A give
    // 0x4F2A. A header that is taken or all digits moves on by one, wrapping at 0x10000.
    unsigned value = (unsigned{digest[0]} << 8) | digest[1];
    std::string header;
    for (unsigned tries = 0;; ++tries) {
      // After 65536 tries every value has been tried, so the loop throws instead of spinning once
      // all 55536 usable headers are taken.
      if (tries == kHeaderSpace) throw std::runtime_error("too many change-making statements for command headers");
      header = header_text(value);
      if (!all_decimal(header) && used.count(header) == 0) break;
      value = (value + 1) % kHeaderSpace;
    }
    used.insert(header);
    // Each header maps to the statement's table index as decimal text, e.g. "0" for the first
    // statement.
    headers.push_back({header, std::to_string(i)});
  }
  return headers;
}

// The engine unscrambles by XOR-ing each character with its position and then
// reading pairs of hexadecimal digits, low digit first.
std::string scramble_password(std::string_view password) {
  // Each byte becomes two hex digits, low digit first, and then each digit is XORed with its
  // position; e.g. 'A' (0x41) gives "14", and then '1'^0 = '1' and '4'^1 = '5', so "15" is stored.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : password) {
    hex += kDigits[c & 0xF];
    hex += kDigits[c >> 4];
  }
  for (std::size_t i = 0; i < hex.size(); ++i) {
    // Only the low 8 bits of the position take effect, so the XOR pattern repeats every 256
    // characters.
    hex[i] = static_cast<char>((static_cast<unsigned char>(hex[i]) ^ i) & 0xFF);
  }
  return hex;
}

std::optional<std::string> unscramble_password(std::string_view stored) {
  // An odd length cannot be made of digit pairs.
  if (stored.size() % 2 != 0) return std::nullopt;
  auto digit = [](unsigned char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string password;
  for (std::size_t i = 0; i < stored.size(); i += 2) {
    // The position XOR is undone before each digit is read. Lower-case digits are accepted too, so
    // a stored text that scramble_password would never produce can still decode; the dump
    // therefore scrambles again to compare.
    const int low = digit(static_cast<unsigned char>((static_cast<unsigned char>(stored[i]) ^ i) & 0xFF));
    const int high = digit(static_cast<unsigned char>((static_cast<unsigned char>(stored[i + 1]) ^ (i + 1)) & 0xFF));
    if (low < 0 || high < 0) return std::nullopt;
    // The pair is rebuilt as high × 16 + low; e.g. stored "15" gives low 1 and high 4, which is
    // 0x41, 'A'.
    password += static_cast<char>(high * 16 + low);
  }
  return password;
}

std::string file_name_of(std::string_view path) {
  // Both slash kinds count as separators, so "/a/b\c.zxs" gives "c.zxs".
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace zx::zxbuild
