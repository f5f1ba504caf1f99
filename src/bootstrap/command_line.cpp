/*
 * Reads the engine's command line the way the platform splits it. split_parameters breaks the full
 * text into parameters and drops double quotes, while command_line_text keeps everything after the
 * program name as typed. read_command_line builds a CommandLine from both: has_switch finds
 * switches, value_option finds value options, and every remaining NAME=VALUE parameter becomes a
 * variable. Each lookup skips parameters[0], which is the program itself.
 */
#include "bootstrap/command_line.h"

#include <algorithm>

namespace zx::bootstrap {
namespace {

// Every control character and the space count as blank, but a zero byte does not; split_parameters
// treats the zero byte as the end of the text instead.
bool is_blank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

std::string lower(std::string_view text) {
  std::string out(text);
  // Only ASCII letters change, so matching does not depend on the locale and other bytes pass
  // through as they are.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool starts_with_dash_or_slash(const std::string& p) { return !p.empty() && (p[0] == '/' || p[0] == '-'); }

// The value of the first parameter whose lower-case form contains one of the
// option texts: that lower-case parameter without its first three characters.
std::string value_option(const std::vector<std::string>& parameters, std::initializer_list<std::string_view> options) {
  // The option text may sit anywhere in the parameter because find is used, yet the value is
  // always cut after the first three characters: /L=C:\Log.txt gives c:\log.txt.
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    std::string p = lower(parameters[i]);
    for (auto option : options)
      if (p.find(option) != std::string::npos) return p.size() > 3 ? p.substr(3) : std::string();
  }
  return {};
}

}  // namespace

std::vector<std::string> split_parameters(std::string_view text) {
  std::vector<std::string> parameters;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && is_blank(text[i])) ++i;
    // A zero byte ends the whole line, even in the middle of the text.
    if (i >= text.size() || text[i] == '\0') break;
    std::string parameter;
    bool quoted = false;
    // Inside quotes a blank stays part of the parameter; a quote only toggles the state and is
    // dropped, so a"b c"d gives the single parameter ab cd.
    while (i < text.size() && text[i] != '\0' && (quoted || !is_blank(text[i]))) {
      if (text[i] == '"')
        quoted = !quoted;
      else
        parameter += text[i];
      ++i;
    }
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

std::string command_line_text(std::string_view text) {
  if (!text.empty() && text[0] == '"') {
    auto close = text.find('"', 1);
    if (close == std::string_view::npos) return {};
    // For "C:\app.exe" /s the closing quote is at index 11, so rest is 13 and the result is /s;
    // when the quote ends the text, rest is past the size and the result is empty.
    std::size_t rest = close + 2;  // the quote and the separating character
    return rest <= text.size() ? std::string(text.substr(rest)) : std::string();
  }
  // An unquoted program name ends at the first space only; if there is no space, there is no text.
  auto blank = text.find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(text.substr(blank + 1));
}

bool has_switch(const std::vector<std::string>& parameters, std::string_view name) {
  std::string wanted = lower(name);
  for (std::size_t i = 1; i < parameters.size(); ++i) {
    const std::string& p = parameters[i];
    // The switch must equal the whole rest of the parameter, so /S matches s but /silent does not.
    if (starts_with_dash_or_slash(p) && lower(std::string_view(p).substr(1)) == wanted) return true;
  }
  return false;
}

CommandLine read_command_line(std::string_view full) {
  CommandLine line;
  line.parameters = split_parameters(full);
  line.text = command_line_text(full);
  line.silent = has_switch(line.parameters, "s") || has_switch(line.parameters, "qn");
  line.update_mode = has_switch(line.parameters, "update") || has_switch(line.parameters, "updatesetup");
  line.policy_path = value_option(line.parameters, {"/g="});
  line.wrapper_path = value_option(line.parameters, {"/m="});
  line.trace_log_path = value_option(line.parameters, {"/l=", "-l="});
  line.source_folder = value_option(line.parameters, {"/p=", "-p="});
  // Parameters that start with / or - are never variables, even with an equals sign. The name is
  // upper-cased and the value kept as typed: targetdir=C:\x gives TARGETDIR and C:\x.
  for (std::size_t i = 1; i < line.parameters.size(); ++i) {
    const std::string& p = line.parameters[i];
    auto eq = p.find('=');
    if (starts_with_dash_or_slash(p) || eq == std::string::npos) continue;
    line.variables.push_back({upper(std::string_view(p).substr(0, eq)), p.substr(eq + 1)});
  }
  return line;
}

}  // namespace zx::bootstrap
