// End-to-end harness: packages setups with the authoring tool and runs them
// under wine64, each scenario in a Wine prefix of its own, then reads back
// what the run left: exit code, trace log, files.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zx::e2e {

namespace fs = std::filesystem;

struct Paths {
  fs::path source_dir;   // repository
  fs::path engine_dir;   // zxengine.exe + ovu.lib
  fs::path zxbuild;      // authoring tool
  fs::path wine_run;     // cmake/wine-run
  fs::path work_dir;     // scratch space for this test program
};
const Paths& paths();

// "Z:\..." form of a Linux path, as the program under Wine sees it.
std::string windows_path(const fs::path& path);

// Runs a command line through /bin/sh; returns its exit status and output.
int run_command(const std::string& command, std::string* output = nullptr);
std::string shell_quote(const std::string& text);

// A Wine prefix with a warm server for a sequence of runs; removed at the end.
class WinePrefix {
 public:
  explicit WinePrefix(const std::string& name);
  ~WinePrefix();
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  // Runs a Windows program; returns its exit code folded to 8 bits.
  int run(const fs::path& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment = {});
  // Runs a Windows program while waiting for a visible top-level window with
  // the given title (needs DISPLAY). When it appears, saves a screenshot to
  // screenshot (when not empty), records its size and presses Return in it.
  // Returns the exit code; window_seen tells whether the window came up.
  int run_answering_window(const fs::path& program, const std::vector<std::string>& arguments,
                           const std::string& title, bool& window_seen, const fs::path& screenshot = {});
  const fs::path& dir() const { return dir_; }
  // The user's temporary folder inside the prefix (GetTempPath).
  fs::path temp_folder() const;

 private:
  fs::path dir_;
};

// A setup project folder: the script, support files, optional picture/media.
class Project {
 public:
  explicit Project(const std::string& name);
  const fs::path& dir() const { return dir_; }
  void write(const std::string& relative_path, const std::string& content);
  // Packages it; extra options are passed to "zxbuild package". Returns the
  // setup folder.
  fs::path package(const std::vector<std::string>& options = {});

 private:
  fs::path dir_;
};

// The trace log as lines (UTF-16LE without byte-order mark, CRLF). Fails the
// test when the file has a byte-order mark or is not whole code units.
std::vector<std::string> read_trace_log(const fs::path& file);

// The trace tags of a complete start-up, script run and shut-down.
std::vector<std::string> complete_run_tags();

std::string read_text(const fs::path& file);

// The variables an engine run wrote through its test hook (environment
// ZX_TEST_VARIABLES_FILE): name line, value line, line breaks as "$NEWLINE$".
// Names are upper-cased, as the engine compares them without regard to case.
std::map<std::string, std::string> read_variable_dump(const fs::path& file);

}  // namespace zx::e2e
