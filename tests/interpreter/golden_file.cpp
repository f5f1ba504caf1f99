/*
 * Parses golden files line by line. Before the first "---" each line becomes a Statement split on
 * "|". After it, each line is matched against the expectation forms and stored in File, and lines
 * that fit no form are kept in unreadable. words records each form used once, so unhonoured can
 * report forms a runner ignores. The listing functions visit family directories directly below
 * root, gather .golden files recursively from each, and differ only in which family names they
 * accept.
 */
#include "golden_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace zx::golden {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and carriage returns at both ends; an all-blank line yields an empty string.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

Statement read_statement(std::string text, int line) {
  Statement statement;
  statement.line = line;
  // read only passes non-empty trimmed text, so text[0] exists; a line of just "!" leaves text
  // empty.
  if (text[0] == '!') statement.flagged = true, text = trim(text.substr(1));
  std::stringstream split(text);
  // getline yields no field after a final "|", so "If | A | = |" gives If, A, = here and the next
  // line appends the empty argument.
  for (std::string field; std::getline(split, field, '|');) statement.arguments.push_back(trim(field));
  if (text.empty() || text.back() == '|') statement.arguments.emplace_back();
  // The vector is never empty here: empty text gets one element from the line above, non-empty
  // text gives at least one field.
  statement.kind = statement.arguments.front();
  statement.arguments.erase(statement.arguments.begin());
  statement.text = std::move(text);
  return statement;
}

// One line after "---"; false when it fits no form.
bool read_expectation(const std::string& text, File& file) {
  // The first word selects the form; rest is everything after the first space, trimmed.
  const auto space = text.find(' ');
  const std::string word = text.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : trim(text.substr(space + 1));
  const auto equals = rest.find('=');
  std::string used = word;
  if (word == "silent" && rest.empty()) {
    file.silent = true;
  } else if (word == "cmdline" && equals != std::string::npos && equals > 0) {
    file.command_line.emplace_back(rest.substr(0, equals), rest.substr(equals + 1));
  } else if (word == "language" && !rest.empty()) {
    file.language = rest;
  } else if (word == "answers" && !rest.empty()) {
    std::stringstream split(rest);
    for (std::string answer; split >> answer;) file.answers.push_back(answer);
  } else if (word == "persistent") {
    file.persistent = rest;
  } else if (word == "refreshes") {
    file.refreshes = rest;
  } else if (word == "exit") {
    const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), file.exit_code);
    // Rejects an empty value or trailing characters, so "exit 3x" makes the line unreadable.
    if (rest.empty() || failure != std::errc() || end != rest.data() + rest.size()) return false;
  } else if (word == "error" && !rest.empty()) {
    file.error = unescape(rest);
  } else if (word == "file" && equals != std::string::npos && equals > 0) {
    file.files.emplace_back(trim(rest.substr(0, equals)), unescape(trim(rest.substr(equals + 1))));
  } else if (rest == "missing") {
    file.missing.push_back(word);
    used = "missing";
  } else if (rest == "exists") {
    file.existing.push_back(word);
    used = "exists";
  } else if (rest.starts_with("matches ")) {
    file.patterns.emplace_back(word, trim(rest.substr(8)));
    used = "matches";
  } else if (const auto at = text.find('='); at != std::string::npos) {
    std::string name = trim(text.substr(0, at));
    if (name.empty() || name.find_first_of(" \t") != std::string::npos) return false;
    file.values.emplace_back(std::move(name), unescape(trim(text.substr(at + 1))));
    used = "=";
  } else {
    return false;
  }
  // Keeps one entry per form however often it appears.
  if (std::find(file.words.begin(), file.words.end(), used) == file.words.end()) file.words.push_back(used);
  return true;
}

// Only directories directly below root count as families. The sort gives every run the same order.
std::vector<fs::path> collect(const fs::path& root, auto&& wanted) {
  std::vector<fs::path> found;
  for (const auto& family : fs::directory_iterator(root)) {
    if (!family.is_directory() || !wanted(family.path().filename().string())) continue;
    for (const auto& entry : fs::recursive_directory_iterator(family.path()))
      if (entry.is_regular_file() && entry.path().extension() == ".golden") found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::string unescape(std::string text) {
  using Escape = std::pair<std::string_view, char>;
  for (const auto& [escape, character] : {Escape{"<CR>", '\r'}, Escape{"<LF>", '\n'}}) {
    // Incrementing past the inserted character means text produced by a replacement is never
    // rescanned, so "<CR><LF>" becomes "\r\n".
    for (std::size_t at = 0; (at = text.find(escape, at)) != std::string::npos; ++at)
      text.replace(at, escape.size(), 1, character);
  }
  return text;
}

File read(const fs::path& path) {
  File file;
  std::ifstream in(path);
  bool expectations = false;
  std::string line;
  // number counts every line, including comments and blanks, so Statement::line is the 0-based
  // position in the file. A file that fails to open yields an empty File.
  for (int number = 0; std::getline(in, line); ++number) {
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    // Only the first "---" switches sections; a later "---" fits no expectation form and ends up
    // in unreadable.
    if (text == "---" && !expectations) {
      expectations = true;
    } else if (!expectations) {
      file.statements.push_back(read_statement(text, number));
    } else if (!read_expectation(text, file)) {
      file.unreadable.push_back(text);
    }
  }
  return file;
}

bool error_matches(std::string_view actual, std::string_view expected) {
  // "...not found" matches any text ending in "not found"; without the prefix the match must be
  // exact.
  if (expected.starts_with("...")) return actual.ends_with(expected.substr(3));
  return actual == expected;
}

std::vector<std::string> unhonoured(const File& file, std::initializer_list<std::string_view> honoured) {
  std::vector<std::string> left;
  for (const std::string& word : file.words)
    if (std::find(honoured.begin(), honoured.end(), word) == honoured.end()) left.push_back(word);
  // Unreadable lines are always reported, whatever the runner honours.
  for (const std::string& line : file.unreadable) left.push_back("unreadable: " + line);
  return left;
}

std::vector<fs::path> scripts(const fs::path& root, std::span<const std::string_view> families) {
  return collect(root, [&](const std::string& name) {
    return std::find(families.begin(), families.end(), name) != families.end();
  });
}

// A family is the dispatcher's when none of the three runner-specific lists names it.
std::vector<fs::path> dispatcher_scripts(const fs::path& root) {
  return collect(root, [](const std::string& name) {
    const auto claimed = [&](std::span<const std::string_view> families) {
      return std::find(families.begin(), families.end(), name) != families.end();
    };
    return !claimed(kVariableFamilies) && !claimed(kComponentFamilies) && !claimed(kArchiveFamilies);
  });
}

std::vector<fs::path> all_scripts(const fs::path& root) {
  return collect(root, [](const std::string&) { return true; });
}

}  // namespace zx::golden
