// Turns a parsed script source into the compiled script, deterministically:
// the same source always gives the same bytes.
#pragma once

#include <string>
#include <vector>

#include "script/compiled_script.h"
#include "source_script.h"

namespace zx::zxbuild {

inline constexpr std::int64_t kDefaultCodePage = 1252;
inline constexpr std::string_view kDefaultLanguage = "English";
inline constexpr std::string_view kPredefinedComponent = "KEZU-PREDEF-COMPONENT";
// A multi-line argument is stored as one line with this escape between its lines.
inline constexpr std::string_view kNewlineEscape = "$NEWLINE$";

struct CompileOptions {
  // Run the engine's own validation and refuse a script that would end every
  // run with exit code 314.
  bool validate = true;
};

struct CompileResult {
  script::CompiledScript script;
  std::string setup_name;             // base name of the setup files
  std::vector<std::string> warnings;  // "file:line: warning: ..."
};

// Throws SourceError for anything the engine could not use.
CompileResult compile(const SourceScript& source, const CompileOptions& options = {});

// Reads, parses and compiles one source file; the compiled text.
std::string compile_file_text(const std::string& path, const CompileOptions& options,
                              std::vector<std::string>* warnings = nullptr);

// --- Rules shared with the dump, which leaves out what compiling restores ---

// The identifier a statement gets when the source gives none.
std::string generated_identifier(const std::string& product_code, std::size_t index);
// The revision code used when the source gives none.
std::string generated_revision_code(const std::string& product_code, const std::string& version);
// The command header map for a statement table: one short hexadecimal header
// for every change-making statement that is not commented out.
std::vector<script::NamedValue> generate_command_headers(const script::StatementTable& table);
// The password form stored in the compiled script, and back (nullopt when the
// stored text is not the scrambled form of any password).
std::string scramble_password(std::string_view password);
std::optional<std::string> unscramble_password(std::string_view stored);

// The file name part of a path ("/a/b\c.zxs" -> "c.zxs").
std::string file_name_of(std::string_view path);

}  // namespace zx::zxbuild
