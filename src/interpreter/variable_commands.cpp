#include "interpreter/variable_commands.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

#include "interpreter/condition.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "script/condition.h"

namespace zx::interpreter {

namespace {

using script::TVariableManager;

// The prefix of the files "Get Temporary File" creates.
constexpr std::string_view kTemporaryFilePrefix = "ovu";
// "Set Variable" of ABORT passes the value on under this origin, so that a
// script can cancel or un-cancel the way the user does.
constexpr std::string_view kCancelTrickleOrigin = "Set Variable Tricke";
// Key form of the texts of "Localization Variable" in the translation matrix.
constexpr std::string_view kLocalizationKeyOpen = "TARVESIL$";
constexpr std::string_view kLocalizationKeyClose = "$TARVESIL";
// "Mathematics" operation 15 folds the new seed into this range.
constexpr std::int32_t kSeedModulus = 32767;

std::string upper_name(std::string_view name) {
  std::string result(name);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// "$NAME$" names the variable NAME; any other text names itself. The view
// lies inside argument.
std::string_view unwrap(std::string_view argument) {
  if (argument.size() >= 2 && argument.front() == '$' && argument.find('$', 1) == argument.size() - 1)
    return argument.substr(1, argument.size() - 2);
  return argument;
}

// text with its carriage return + line feed pairs as "$NEWLINE$" markers:
// text itself when it has none, else the encoded copy kept in buffer.
std::string_view with_newline_markers(std::string_view text, std::string& buffer) {
  if (text.find("\r\n") == std::string_view::npos) return text;
  buffer = script::encode_newlines(text);
  return buffer;
}

void create_if_missing(const StatementContext& context, std::string_view name) {
  TVariableManager& variables = context.variables();
  if (!name.empty() && !variables.exists(name)) variables.assign(name, "", context.origin());
}

// create_if_missing, then the write of the statement's result.
void create_or_write(const StatementContext& context, std::string_view name, std::string_view value) {
  context.variables().create_and_assign(name, value, context.origin());
}

// A decimal integer: one optional sign, digits, nothing else. The script's
// integer arguments are 32-bit and "Mathematics" works in 64 bits.
template <typename Integer>
std::optional<Integer> parse_integer(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  Integer value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

[[noreturn]] void throw_not_integer(std::string_view text) {
  throw script::ScriptError("'" + std::string(text) + "' is not a valid integer value");
}

// Integer arguments that select what a command does: a text that is not a
// number is an error of the script.
std::int32_t integer_argument(std::string_view text) {
  const auto value = parse_integer<std::int32_t>(text);
  if (!value) throw_not_integer(text);
  return *value;
}

bool is_trimmed_away(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string trimmed(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_trimmed_away(text[first])) ++first;
  while (last > first && is_trimmed_away(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// The characters of text from 1-based position from, count of them; a start
// below 1 counts as 1, a count below 1 gives nothing.
std::string copy_1based(std::string_view text, std::int64_t from, std::int64_t count) {
  if (from < 1) from = 1;
  if (count < 1 || from > static_cast<std::int64_t>(text.size())) return {};
  const std::size_t start = static_cast<std::size_t>(from - 1);
  const std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(count, text.size() - start));
  return std::string(text.substr(start, length));
}

// ---- 64-bit arithmetic that wraps ---------------------------------------------------------

struct MathError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::int64_t wrap(std::uint64_t bits) { return static_cast<std::int64_t>(bits); }
std::uint64_t bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

std::int64_t number(std::string_view text) {
  const auto value = parse_integer<std::int64_t>(text);
  if (!value) throw MathError("not a number");
  return *value;
}

std::int32_t low32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits(value))); }

// The only quotient that does not fit is INT64_MIN / -1; wrapping gives
// INT64_MIN back, and the remainder of that division is 0.
std::int64_t divide(std::int64_t a, std::int64_t b) {
  if (b == 0) throw MathError("division by zero");
  if (b == -1) return wrap(0 - bits(a));
  return a / b;
}

std::int64_t remainder(std::int64_t a, std::int64_t b) {
  if (b == 0) throw MathError("division by zero");
  if (b == -1) return 0;
  return a % b;
}

// The count is the low byte of b; every count past the width shifts all bits
// out.
std::int64_t shift_left(std::int64_t a, std::int64_t b) {
  const unsigned count = static_cast<unsigned>(bits(b) & 0xFF);
  return count >= 64 ? 0 : wrap(bits(a) << count);
}

std::int64_t shift_right(std::int64_t a, std::int64_t b) {
  const unsigned count = static_cast<unsigned>(bits(b) & 0xFF);
  return count >= 64 ? 0 : wrap(bits(a) >> count);
}

std::int32_t wrap32(std::int64_t value) { return low32(value); }

// Whether an operation reads operand B as a number: a bad B fails only these.
bool reads_b(std::int64_t operation) { return operation <= 9 || operation == 13; }

std::string mathematics_or_throw(std::string_view a_text, std::string_view b_text, std::int64_t operation,
                                 RandomGenerator& generator) {
  if (operation == 11) {
    if (a_text.empty()) throw MathError("no character");
    return std::to_string(static_cast<unsigned char>(a_text.front()));
  }
  const std::int64_t a = number(a_text);
  const std::int64_t b = reads_b(operation) ? number(b_text) : 0;
  std::int64_t result = 0;
  switch (operation) {
    case 0: result = wrap(bits(a) + bits(b)); break;
    case 1: result = wrap(bits(a) - bits(b)); break;
    case 2: result = wrap(bits(a) * bits(b)); break;
    case 3: result = divide(a, b); break;
    case 4: result = remainder(a, b); break;
    case 5: result = a & b; break;
    case 6: result = a | b; break;
    case 7: result = a ^ b; break;
    case 8: result = shift_left(a, b); break;
    case 9: result = shift_right(a, b); break;
    case 10: result = ~a; break;
    case 12: return std::string(1, static_cast<char>(bits(a) & 0xFF));
    case 13:
      generator.multiplier = low32(a);
      generator.increment = low32(b);
      result = wrap(bits(a) + bits(b));
      break;
    case 14:
      generator.seed = low32(a);
      result = generator.seed;
      break;
    case 15: {
      const std::int32_t v = wrap32(static_cast<std::int64_t>(generator.multiplier) * generator.seed +
                                    generator.increment);
      generator.seed = v % kSeedModulus;
      result = remainder(v, a);
      break;
    }
    default:
      // No operation has this code: an error like any other, so the result is
      // empty rather than a number left over from an earlier statement.
      throw MathError("unknown operation");
  }
  return std::to_string(result);
}

// ---- the handlers -------------------------------------------------------------------------------

void set_variable(StatementContext& context, VariableCommandState& state) {
  TVariableManager& variables = context.variables();
  // The value is the statement's only translated text.
  const std::string value = context.shown_text(2);

  std::string_view name = context.argument(1);
  bool persistent = false;
  if (const auto marker = name.find(kPersistenceMarker); marker != std::string_view::npos) {
    persistent = name.substr(marker + kPersistenceMarker.size()) == "TRUE";
    name = name.substr(0, marker);
  }
  name = unwrap(name);
  if (name.empty()) return;

  create_or_write(context, name, value);
  if (persistent) state.add_persistent(name);
  if (script::names_equal(name, "ABORT")) variables.assign("KEZU_IsCancelled", value, kCancelTrickleOrigin);

  if (state.set_worker_active) state.set_worker_active(true);
  if ((script::names_equal(name, "PROGRESS") || script::names_equal(name, "PROGRESSTEXT")) &&
      state.refresh_progress) {
    state.refresh_progress(variables.get("PROGRESSTEXT"),
                           parse_integer<std::int32_t>(variables.get("PROGRESS")).value_or(0));
  }
  if (state.set_worker_active) state.set_worker_active(false);
}

void localization_variable(StatementContext& context) {
  const std::string_view name = unwrap(context.argument(1));
  create_if_missing(context, name);
  std::string value = context.argument(2);
  if (!context.language().empty()) {
    std::string key(kLocalizationKeyOpen);
    key.append(name).append(kLocalizationKeyClose);
    value = context.host().localize(key, 1, std::move(value));
  }
  context.write_result(name, context.variables().expand(value));
}

void get_temporary_file(StatementContext& context) {
  std::string path;
  {
    platform::RedirectionSuspension suspension;
    path = context.machine().files().create_temporary_file(context.variables().get("TEMPDIR"), kTemporaryFilePrefix);
  }
  create_or_write(context, upper_name(unwrap(context.argument(1))), path);
}

void does_file_folder_exist(StatementContext& context) {
  const std::string& name = context.argument(1);
  create_if_missing(context, name);
  const std::string path = context.variables().expand_path(context.argument(2));
  bool found = false;
  if (!path.empty()) {
    platform::RedirectionSuspension suspension;
    Files& files = context.machine().files();
    found = script::truth(context.argument(3)) ? files.file_exists(path) : files.folder_exists(path);
  }
  context.write_result(name, script::truth_text(found));
}

bool is_drive_root(std::string_view path) {
  return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

void convert_path(StatementContext& context) {
  const std::string& name = context.argument(1);
  std::string path = context.variables().expand_path(context.variables().get(name));
  {
    platform::RedirectionSuspension suspension;
    if (script::truth(context.argument(2))) {
      path = context.machine().files().short_path(path);
    } else {
      std::erase(path, '"');
      // "C:" alone names the current folder of drive C, not its root.
      if (!path.empty() && path.back() == '\\' && !is_drive_root(path)) path.pop_back();
      path = context.machine().files().long_path(path);
    }
  }
  create_or_write(context, name, path);
}

void convert_case(StatementContext& context) {
  const std::string& name = context.argument(1);
  const std::string value = context.variables().expand_path(context.variables().get(name));
  create_or_write(context, name,
                  script::truth(context.argument(2)) ? platform::to_upper_case(value) : platform::to_lower_case(value));
}

void replace_string(StatementContext& context) {
  TVariableManager& variables = context.variables();
  const std::string_view name = unwrap(context.argument(1));
  // Line breaks are rare in these texts: each is copied only when it has one.
  const std::string value = variables.get(name);
  const std::string search = variables.expand(context.argument(2));
  const std::string replacement = variables.expand(context.argument(3));
  std::string encoded[3];
  create_or_write(context, upper_name(name),
                  replace_text(with_newline_markers(value, encoded[0]), with_newline_markers(search, encoded[1]),
                               with_newline_markers(replacement, encoded[2]), script::truth(context.argument(4)),
                               script::truth(context.argument(5))));
}

void extract_path(StatementContext& context) {
  const std::string& name = context.argument(1);
  const std::string path = context.variables().expand_path(context.variables().get(name));
  create_or_write(context, name, extract_path_part(path, integer_argument(context.argument(2))));
}

void parse_string_command(StatementContext& context) {
  TVariableManager& variables = context.variables();
  const std::string source = variables.expand_path(context.argument(1));
  const std::string delimiter = variables.expand_path(context.argument(2));
  const std::string& first_name = context.argument(3);
  const std::string& second_name = context.argument(4);
  const std::optional<std::int32_t> mode = parse_integer<std::int32_t>(context.argument(5));
  if (!mode) {
    // Both variables are created before the mode is read.
    create_if_missing(context, first_name);
    create_if_missing(context, second_name);
    throw_not_integer(context.argument(5));
  }
  const ParsedParts parts =
      parse_string(source, delimiter, *mode, script::truth(context.argument(6)), script::truth(context.argument(7)));
  // Each variable is created as it is written: first, then second, as above.
  create_or_write(context, first_name, parts.first);
  create_or_write(context, second_name, parts.second);
}

void mathematics_command(StatementContext& context, VariableCommandState& state) {
  const std::string& name = context.argument(4);
  create_if_missing(context, name);
  TVariableManager& variables = context.variables();
  const std::string& operation = context.argument(3);
  // Operand B is expanded only where it is read, as operand A is everywhere.
  const std::string a = variables.expand(context.argument(1));
  const std::string b = variables.expand(context.argument(2));
  const std::string result = mathematics(a, b, operation, state.generator);
  if (!name.empty()) context.write_result(name, result);
}

void evaluate_expression(StatementContext& context) {
  const std::string& name = context.argument(2);
  create_if_missing(context, name);
  const std::string verdict = script::evaluate_expression(quote_references(context.variables(), context.argument(1)));
  // A malformed expression reads "ERROR", whether or not the evaluator read it
  // to its end.
  context.write_result(name, verdict.empty() ? "ERROR" : verdict);
}

}  // namespace

// ---- state -----------------------------------------------------------------------------------------

void VariableCommandState::add_persistent(std::string_view name) {
  if (name.empty()) return;
  std::lock_guard lock(mutex_);
  const bool known = std::any_of(persistent_.begin(), persistent_.end(),
                                 [&](const std::string& listed) { return script::names_equal(listed, name); });
  if (!known) persistent_.emplace_back(name);
}

std::vector<std::string> VariableCommandState::persistent_variables() const {
  std::lock_guard lock(mutex_);
  return persistent_;
}

void VariableCommandState::clear_persistent() {
  std::lock_guard lock(mutex_);
  persistent_.clear();
}

VariableCommandState& engine_variable_state() {
  static VariableCommandState state;
  return state;
}

// ---- text operations ---------------------------------------------------------------------------------

namespace {

// A text and the text searched in it; with ignore_case both are searched as
// lower-case copies, which keep every byte in place, so positions found in
// them hold for the text as given.
class CaseSearch {
 public:
  CaseSearch(std::string_view text, std::string_view pattern, bool ignore_case) {
    if (ignore_case) {
      lowered_text_ = platform::to_lower_case(text);
      lowered_pattern_ = platform::to_lower_case(pattern);
      text = lowered_text_;
      pattern = lowered_pattern_;
    }
    haystack = text;
    needle = pattern;
  }
  CaseSearch(const CaseSearch&) = delete;
  CaseSearch& operator=(const CaseSearch&) = delete;

  std::string_view haystack;
  std::string_view needle;

 private:
  std::string lowered_text_;
  std::string lowered_pattern_;
};

}  // namespace

ParsedParts parse_string(std::string_view source, std::string_view delimiter, std::int64_t mode, bool trim,
                         bool ignore_case) {
  // The parts are cut from the source as given.
  const CaseSearch search(source, delimiter, ignore_case);
  const std::string_view haystack = search.haystack;
  const std::string_view needle = search.needle;
  const std::int64_t length = static_cast<std::int64_t>(source.size());

  std::int64_t cut = 0;   // 1-based cut position; 0: both parts empty
  std::int64_t end = 1;   // the first part ends this many characters before the cut
  std::int64_t skip = 1;  // the second part starts this many characters after the cut
  switch (mode) {
    case 0: {
      skip = static_cast<std::int64_t>(needle.size());
      const std::size_t found = needle.empty() ? std::string::npos : haystack.find(needle);
      cut = found == std::string::npos ? length + 1 : static_cast<std::int64_t>(found) + 1;
      break;
    }
    case 1: {
      skip = static_cast<std::int64_t>(needle.size());
      const std::size_t found = needle.empty() ? std::string::npos : haystack.rfind(needle);
      if (found == std::string::npos) {
        cut = 1;
        skip = 0;
      } else {
        cut = static_cast<std::int64_t>(found) + 1;
      }
      break;
    }
    case 2: {
      end = 0;
      const auto count = parse_integer<std::int32_t>(delimiter);
      cut = count.value_or(0);
      if (count && *count == 0) {
        cut = 1;
        end = 1;
        skip = -1;
      }
      break;
    }
    case 3: {
      end = 0;
      const auto count = parse_integer<std::int32_t>(delimiter);
      cut = count ? length - *count : 0;
      break;
    }
    default:
      cut = 0;
  }

  ParsedParts parts;
  if (cut != 0) {
    parts.first = copy_1based(source, 1, cut - end);
    parts.second = copy_1based(source, cut + skip, std::numeric_limits<std::int64_t>::max() / 2);
  }
  if (trim) {
    parts.first = trimmed(parts.first);
    parts.second = trimmed(parts.second);
  }
  return parts;
}

std::string replace_text(std::string_view source, std::string_view search, std::string_view replacement,
                         bool ignore_case, bool replace_all) {
  if (source.empty() || search.empty() || search.size() > source.size()) return std::string(source);
  const CaseSearch texts(source, search, ignore_case);
  const std::string_view haystack = texts.haystack;
  const std::string_view needle = texts.needle;
  std::size_t found = haystack.find(needle);
  if (found == std::string_view::npos) return std::string(source);
  std::string result;
  result.reserve(source.size() + (replacement.size() > search.size() ? replacement.size() - search.size() : 0));
  std::size_t from = 0;
  for (; found != std::string_view::npos; found = haystack.find(needle, from)) {
    result.append(source.substr(from, found - from));
    result.append(replacement);
    from = found + needle.size();
    if (!replace_all) break;
  }
  result.append(source.substr(from));
  return result;
}

std::string extract_path_part(std::string_view path, std::int64_t code) {
  const auto name_start = [](std::string_view text) {
    const std::size_t delimiter = text.find_last_of("\\:");
    return delimiter == std::string_view::npos ? 0 : delimiter + 1;
  };
  // Everything up to the last backslash or colon, as a folder with a
  // trailing backslash; empty stays empty.
  const auto folder_of = [&](std::string_view text) {
    std::string folder(text.substr(0, name_start(text)));
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
  };
  const std::string_view file = path.substr(name_start(path));
  const std::size_t dot = file.find_last_of('.');

  switch (code) {
    case 0:
      return std::string(file);
    case 1:
      return std::string(file.substr(0, dot));
    case 2:
      return dot == std::string_view::npos ? std::string() : std::string(file.substr(dot + 1));
    case 3:
      return folder_of(path);
    case 4: {
      std::string folder = folder_of(path);
      if (folder.empty()) return folder;
      folder.pop_back();
      return folder_of(folder);
    }
    case 5: {
      std::string_view drive;
      if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
      } else if (path.starts_with("\\\\")) {
        // A network path: the server and the share.
        const std::size_t server_end = path.find('\\', 2);
        const std::size_t share_end = server_end == std::string_view::npos ? server_end : path.find('\\', server_end + 1);
        drive = path.substr(0, share_end);
      }
      return drive.empty() ? std::string() : std::string(drive) + '\\';
    }
    case 6: {
      std::string result;
      for (std::size_t i = 0; i < path.size(); ++i) {
        result += path[i];
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
      }
      return result;
    }
    default:
      return std::string(path);
  }
}

std::string mathematics(std::string_view a, std::string_view b, std::string_view operation,
                        RandomGenerator& generator) {
  try {
    return mathematics_or_throw(a, b, number(operation), generator);
  } catch (const MathError&) {
    return {};
  }
}

std::string quote_references(const TVariableManager& variables, std::string_view text) {
  // The same scan as expansion, except that an inserted value is not scanned
  // again: it is one finished literal.
  std::string result;
  std::size_t from = 0;  // start of the text not yet copied
  std::size_t search = 0;
  for (std::size_t open = text.find('$', search); open != std::string_view::npos; open = text.find('$', search)) {
    const std::size_t close = text.find('$', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const std::optional<std::string> value = name.empty() ? std::nullopt : variables.find(name);
    if (!value) {
      search = close;
      continue;
    }
    result.append(text.substr(from, open - from));
    result += '"';
    for (const char c : variables.expand(*value)) {
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
    from = search = close + 1;
  }
  result.append(text.substr(from));
  return result;
}

// ---- registration ----------------------------------------------------------------------------------------

void register_variable_commands(HandlerTable& handlers, VariableCommandState& state) {
  FamilyRegistration(handlers, Family::variables)
      .add(Kind::SetVariable, [&state](StatementContext& context) { set_variable(context, state); })
      .add(Kind::LocalizationVariable, localization_variable)
      .add(Kind::GetTemporaryFile, get_temporary_file)
      .add(Kind::DoesFileFolderExist, does_file_folder_exist)
      .add(Kind::ConvertPath, convert_path)
      .add(Kind::ConvertCase, convert_case)
      .add(Kind::ReplaceString, replace_string)
      .add(Kind::ExtractPath, extract_path)
      .add(Kind::ParseString, parse_string_command)
      .add(Kind::Mathematics, [&state](StatementContext& context) { mathematics_command(context, state); })
      .add(Kind::EvaluateExpression, evaluate_expression);
}

}  // namespace zx::interpreter
