// Builds the text of a compiled script for tests, field by field.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zx::script::testing {

struct TestStatement {
  std::string kind;
  std::vector<std::string> arguments;  // no block at all when empty
  std::string flag;                    // "" or "C"
};

// Zero-pads the index to 12 digits in the last group: index 2 becomes
// "{00000000-0000-0000-0000-000000000002}".
inline std::string test_identifier(std::size_t index) {
  char text[48];
  std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012zu}", index);
  return text;
}

// The 25 fields; statement lists (1, 2, 3, 4, 15, 25) come from statements.
struct ScriptText {
  std::vector<TestStatement> statements;
  std::string product_code = "{11111111-2222-3333-4444-555555555555}";
  std::string title = "Demo Product";
  std::vector<std::string> plugins;
  std::vector<std::string> passwords;
  std::string media_mode = "0";
  std::vector<std::string> component_sizes = {"KEZU-PREDEF-COMPONENT", "0"};
  std::vector<std::string> file_records;
  std::string language_dialog = "FALSE";
  std::vector<std::string> command_headers;
  std::vector<std::string> compiler_variables;
  std::string code_page = "1252";
  std::string line_end = "\r\n";

  // Writes the fields in the order the loader reads them, using line_end after every line.
  std::string text() const {
    std::string out;
    auto line = [&](const std::string& value) { out += value + line_end; };
    // A list field is its values followed by a "$" line, so a value of "$" would end it early.
    auto list = [&](const std::vector<std::string>& values) {
      for (const auto& value : values) line(value);
      line("$");
    };
    // A per-statement field has one line per statement, then "$".
    auto per_statement = [&](auto pick) {
      for (std::size_t i = 0; i < statements.size(); ++i) line(pick(i));
      line("$");
    };
    per_statement([&](std::size_t i) { return statements[i].kind; });
    per_statement([&](std::size_t i) { return test_identifier(i); });
    // All argument blocks share one field, each headed by its statement's identifier and sharing
    // one "$" line at the end. Statements without arguments write nothing here.
    for (std::size_t i = 0; i < statements.size(); ++i) {
      if (statements[i].arguments.empty()) continue;
      line(test_identifier(i));
      for (const auto& argument : statements[i].arguments) line(argument);
    }
    line("$");
    per_statement([&](std::size_t i) { return statements[i].flag; });
    line(product_code);
    line(title);
    list(plugins);
    for (const char* value : {"Publisher Ltd", "support@example.org", "http://help.example.org",
                              "http://update.example.org", "Some comments", "1.2.3"}) {
      line(value);
    }
    list(passwords);
    // Per-statement field written empty, one line per statement.
    per_statement([](std::size_t) { return std::string(); });
    line(media_mode);
    list(component_sizes);
    // Fixed revision code and default language, which the loader tests read back as constants.
    line("{99999999-8888-7777-6666-555555555555}");
    list(file_records);
    line(language_dialog);
    line("English");
    list(command_headers);
    list(compiler_variables);
    line(code_page);
    // Source positions are the fixed path, "*", and the statement index.
    per_statement([](std::size_t i) { return "C:\\src\\setup.zxs*" + std::to_string(i); });
    return out;
  }
};

}  // namespace zx::script::testing
