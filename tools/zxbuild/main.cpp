// zxbuild: compiles readable setup scripts, shows compiled ones, and builds
// setup folders.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler.h"
#include "dumper.h"
#include "packager.h"
#include "source_script.h"
#include "dialogs/dialog_file.h"
#include "dialogs/dialog_text.h"

namespace {

namespace fs = std::filesystem;
using namespace zx::zxbuild;

// Exit codes returned by main: 0 when a command succeeds, 1 when a command fails, and 2 when the
// command line is wrong (the usage text is printed as well).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage:\n"
    "  zxbuild compile SCRIPT -o FILE [--no-validate]\n"
    "  zxbuild dump FILE_OR_EXE [-o FILE]\n"
    "  (a dialog in text form, \"object Form1: TPoolTemplate ... end\", compiles into a\n"
    "   dialog file; dump shows a dialog file as text)\n"
    "  zxbuild package PROJECT_DIR -o OUT_DIR [--arch win64|win32] [--engine-dir DIR]\n"
    "                  [--no-res] [--no-msi] [--msp] [--no-validate]\n";

// Thrown only for bad command lines. It derives from std::runtime_error, so main must catch it
// before std::exception, or usage mistakes would be reported as ordinary failures with exit code
// 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads in binary mode, so the bytes come back with no newline translation. Compiled scripts and
// dialog files are compared byte for byte later, so this matters.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the target and renamed, so a failed run never leaves half a file.
void write_file(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".part";
  {
    // The inner scope closes the stream before the rename, so the rename only sees a file that has
    // been fully flushed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  fs::rename(temporary, path);
}

class Arguments {
 public:
  // Skips argv[0], the program's own name. next() throws a UsageError that names what was
  // expected, so "zxbuild compile x -o" reports "file name after -o missing".
  Arguments(int argc, char** argv) : items_(argv + 1, argv + argc) {}
  bool empty() const { return position_ >= items_.size(); }
  std::string next(const std::string& what) {
    if (empty()) throw UsageError(what + " missing");
    return items_[position_++];
  }

 private:
  std::vector<std::string> items_;
  std::size_t position_ = 0;
};

// A dialog's text form starts with "object", "inherited" or "inline"; a
// setup script never does.
bool is_dialog_text(const std::string& text) {
  // Skips a UTF-8 byte order mark and then any leading whitespace. A text that is empty or only
  // blanks is never treated as dialog text.
  std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  start = text.find_first_not_of(" \t\r\n", start);
  if (start == std::string::npos) return false;
  // Each keyword includes its trailing space, so "object Form1" matches but a word such as
  // "objects" does not.
  for (const char* keyword : {"object ", "inherited ", "inline "})
    if (text.compare(start, std::char_traits<char>::length(keyword), keyword) == 0) return true;
  return false;
}

// A dialog file starts with the resource marker and type 10, or with "TPF0".
bool is_dialog_file(const std::string& bytes) {
  const std::string_view start(bytes);
  // The three-byte form needs an explicit length because it contains a zero byte, which would cut
  // a plain literal short. substr on a shorter input gives a shorter view, so files under three
  // bytes return false.
  return start.substr(0, 3) == std::string_view("\xFF\x0A\x00", 3) || start.substr(0, 4) == "TPF0";
}

void print_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << warning << "\n";
}

// Options may come in any order. Only the first non-dash argument becomes SCRIPT, and any later
// one is rejected. Dialog text skips the script compiler entirely, so --no-validate has no effect
// on it.
int compile_command(Arguments& args) {
  std::string script, output;
  CompileOptions options;
  while (!args.empty()) {
    const std::string arg = args.next("argument");
    if (arg == "-o") {
      output = args.next("file name after -o");
    } else if (arg == "--no-validate") {
      options.validate = false;
    } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
      script = arg;
    } else {
      throw UsageError("unexpected argument " + arg);
    }
  }
  if (script.empty() || output.empty()) throw UsageError("compile needs SCRIPT and -o FILE");
  if (const std::string source = read_file(script); is_dialog_text(source)) {
    try {
      write_file(output, zx::dialogs::write_dialog_file(zx::dialogs::parse_dialog_text(source)));
    } catch (const zx::dialogs::DialogFileError& error) {
      // Adds the script path to the message. main then prints it as "zxbuild: path: message" and
      // returns exit code 1.
      throw std::runtime_error(script + ": " + error.what());
    }
    return kExitOk;
  }
  std::vector<std::string> warnings;
  // A SourceError thrown here reaches main. Warnings are printed only when compiling succeeds, and
  // the output is written after them.
  const std::string text = compile_file_text(script, options, &warnings);
  print_warnings(warnings);
  write_file(output, text);
  return kExitOk;
}

// Dialog files are recognised by their first bytes. Any other input goes through compiled_text_of,
// which takes the data appended to an image, or else the whole file.
int dump_command(Arguments& args) {
  std::string input, output;
  while (!args.empty()) {
    const std::string arg = args.next("argument");
    if (arg == "-o") {
      output = args.next("file name after -o");
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      throw UsageError("unexpected argument " + arg);
    }
  }
  if (input.empty()) throw UsageError("dump needs a compiled script or a setup executable");
  if (const std::string bytes = read_file(input); is_dialog_file(bytes)) {
    std::string text;
    try {
      text = zx::dialogs::format_dialog_text(zx::dialogs::read_dialog_file(bytes).root);
    } catch (const zx::dialogs::DialogFileError& error) {
      throw std::runtime_error(input + ": " + error.what());
    }
    if (output.empty()) {
      std::cout << text;
    } else {
      write_file(output, text);
    }
    return kExitOk;
  }
  const DumpResult result = dump_compiled_text(compiled_text_of(read_file(input)));
  // A non-empty difference is only a note: the source is still written and the exit code stays 0.
  if (!result.difference.empty()) std::cerr << input << ": note: " << result.difference << "\n";
  if (output.empty()) {
    std::cout << result.source;
  } else {
    write_file(output, result.source);
  }
  return kExitOk;
}

// The engine folder default is chosen after the loop, so --arch affects it whichever order the two
// options are given in.
int package_command(Arguments& args) {
  PackageOptions options;
  std::string engine_dir;
  while (!args.empty()) {
    const std::string arg = args.next("argument");
    if (arg == "-o") {
      options.out_dir = args.next("folder after -o");
    } else if (arg == "--arch") {
      options.arch = args.next("win64 or win32 after --arch");
    } else if (arg == "--engine-dir") {
      engine_dir = args.next("folder after --engine-dir");
    } else if (arg == "--no-res") {
      options.write_resources = false;
    } else if (arg == "--no-msi") {
      options.write_package = false;
    } else if (arg == "--msp") {
      options.package_as_patch = true;
    } else if (arg == "--no-validate") {
      options.validate = false;
    } else if (!arg.empty() && arg[0] != '-' && options.project_dir.empty()) {
      options.project_dir = arg;
    } else {
      throw UsageError("unexpected argument " + arg);
    }
  }
  if (options.project_dir.empty() || options.out_dir.empty()) throw UsageError("package needs PROJECT_DIR and -o OUT_DIR");
  options.engine_dir = engine_dir.empty() ? default_engine_dir(options.arch) : fs::path(engine_dir);
  const PackageResult result = package_project(options);
  print_warnings(result.warnings);
  // Each produced file is listed on stdout, one per line. Warnings go to stderr.
  for (const fs::path& file : result.files) std::cout << file.string() << "\n";
  return kExitOk;
}

}  // namespace

// With no arguments at all, args.next throws "command missing", which gives exit code 2. A
// SourceError is printed without the "zxbuild:" prefix.
int main(int argc, char** argv) {
  Arguments args(argc, argv);
  try {
    const std::string command = args.next("command");
    if (command == "compile") return compile_command(args);
    if (command == "dump") return dump_command(args);
    if (command == "package") return package_command(args);
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << kUsage;
      return kExitOk;
    }
    throw UsageError("unknown command " + command);
  } catch (const UsageError& error) {
    std::cerr << "zxbuild: " << error.what() << "\n" << kUsage;
    return kExitUsage;
  } catch (const SourceError& error) {
    std::cerr << error.what() << "\n";
    return kExitFailed;
  } catch (const std::exception& error) {
    std::cerr << "zxbuild: " << error.what() << "\n";
    return kExitFailed;
  }
}
