/*
 * Builds every external step as a shell command line, with each argument wrapped by shell_quote,
 * and runs it through run_command. paths() resolves the tool and scratch locations once.
 * WinePrefix and Project use those paths to drive the wine-run script and the authoring tool's
 * "package" command. read_text, read_trace_log and read_variable_dump turn what a run left on disk
 * back into strings. WinePrefix starts its prefix in the constructor and ends and deletes it in
 * the destructor, so the runs on one prefix must happen while that object is alive.
 */
#include "harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zx::e2e {

namespace {
// An empty variable counts as unset, so "ZX_ENGINE_DIR=" still gets the fallback.
fs::path env_path(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? fs::path(v) : fallback;
}
}  // namespace

const Paths& paths() {
  // The lambda runs only on the first call. engine_dir and zxbuild default to folders under
  // source_dir, so source_dir has to be set first. The default work_dir carries the process id, so
  // two test programs get separate folders. It is created here so callers can write into it at
  // once.
  static const Paths p = [] {
    Paths p;
    p.source_dir = env_path("ZX_SOURCE_DIR", fs::path(ZX_SOURCE_DIR_DEFAULT));
    p.engine_dir = env_path("ZX_ENGINE_DIR", p.source_dir / "build/win64/src/bootstrap");
    p.zxbuild = env_path("ZX_ZXBUILD", p.source_dir / "build/native/tools/zxbuild/zxbuild");
    p.wine_run = p.source_dir / "cmake/wine-run";
    p.work_dir = env_path("ZX_E2E_WORK", fs::temp_directory_path() / ("zx-e2e-" + std::to_string(getpid())));
    fs::create_directories(p.work_dir);
    return p;
  }();
  return p;
}

std::string windows_path(const fs::path& path) {
  // Example: "/tmp/a/../b/v.txt" becomes "/tmp/b/v.txt", then "\tmp\b\v.txt", and finally
  // "Z:\tmp\b\v.txt".
  std::string s = fs::absolute(path).lexically_normal().string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return "Z:" + s;
}

std::string shell_quote(const std::string& text) {
  // A quote can't appear inside single quotes, so each ' is written as '\'' (close, escaped quote,
  // reopen). For example, it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int run_command(const std::string& command, std::string* output) {
  // stderr is merged into the captured text, so a failure message shows up in the output.
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buffer{};
  std::string text;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), n);
  int status = pclose(pipe);
  if (output) *output = text;
  // A failed pclose, or a child ended by a signal, gives -1. Otherwise the result is the child's
  // 8-bit exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

WinePrefix::WinePrefix(const std::string& name) : dir_(paths().work_dir / ("prefix-" + name)) {
  std::string out;
  int rc = run_command(shell_quote(paths().wine_run.string()) + " --new-prefix " + shell_quote(dir_.string()), &out);
  // A failure is recorded without stopping the test, so later runs go on against a prefix that may
  // not work.
  if (rc != 0) ADD_FAILURE() << "cannot make Wine prefix " << dir_ << ": " << out;
}

WinePrefix::~WinePrefix() {
  run_command(shell_quote(paths().wine_run.string()) + " --end-prefix " + shell_quote(dir_.string()));
  // Setting ZX_KEEP_PREFIX leaves the folder for inspection. Removal uses an error_code so the
  // destructor never throws.
  if (!std::getenv("ZX_KEEP_PREFIX")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

int WinePrefix::run(const fs::path& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
  // Through env: the shell takes a quoted NAME=VALUE for a command name.
  std::string command = "env ";
  // Each NAME=VALUE is its own quoted argument to env. ZX_WINE_PREFIX comes last, just before the
  // wine-run script and the program.
  for (const auto& assignment : environment) command += shell_quote(assignment) + " ";
  command += "ZX_WINE_PREFIX=" + shell_quote(dir_.string()) + " " + shell_quote(paths().wine_run.string()) + " " +
             shell_quote(program.string());
  for (const auto& a : arguments) command += " " + shell_quote(a);
  std::string out;
  int rc = run_command(command, &out);
  if (!out.empty()) std::cerr << "[" << program.filename().string() << "] " << out;
  return rc;
}

int WinePrefix::run_answering_window(const fs::path& program, const std::vector<std::string>& arguments,
                                     const std::string& title, bool& window_seen, const fs::path& screenshot) {
  window_seen = false;
  // The status file is a sibling of the prefix folder, such as "prefix-dialogs.status". It is
  // removed first so a leftover file from an earlier run can't end the waiting at once.
  fs::path status = dir_.string() + ".status";
  fs::remove(status);
  std::string command = "(ZX_WINE_PREFIX=" + shell_quote(dir_.string()) + " " +
                        shell_quote(paths().wine_run.string()) + " " + shell_quote(program.string());
  for (const auto& a : arguments) command += " " + shell_quote(a);
  // The background job must not hold our pipe open, or run_command waits for it.
  command += " >/dev/null 2>&1; echo $? > " + shell_quote(status.string()) + ") >/dev/null 2>&1 &";
  run_command(command);
  // The title is anchored at both ends, so only a window whose whole name matches is picked.
  const std::string search = "xdotool search --onlyvisible --name " + shell_quote("^" + title + "$");
  // The loop polls up to 300 times at 100 ms, about 30 s, and stops early if the program has
  // already exited. Only the first window id listed is used.
  for (int i = 0; i < 300 && !fs::exists(status); ++i) {
    std::string ids;
    if (run_command(search, &ids) == 0 && !ids.empty()) {
      std::string id = ids.substr(0, ids.find('\n'));
      window_seen = true;
      if (!screenshot.empty())
        run_command("xwd -id " + id + " -silent | convert xwd:- png:" + shell_quote(screenshot.string()));
      // --sync waits until the window really has focus, so the Return key reaches it.
      run_command("xdotool windowfocus --sync " + id + " key Return");
      break;
    }
    usleep(100 * 1000);
  }
  // After the key press it waits up to 600 more polls, about 60 s. If there is still no status,
  // read_text gives "" and the result is -1.
  for (int i = 0; i < 600 && !fs::exists(status); ++i) usleep(100 * 1000);
  std::string code = read_text(status);
  return code.empty() ? -1 : std::atoi(code.c_str());
}

fs::path WinePrefix::temp_folder() const {
  // The first user folder other than Public that has a Temp folder wins. Otherwise the path is
  // built from USER, or "root" when USER is unset, whether or not that folder exists.
  for (const auto& user : fs::directory_iterator(dir_ / "drive_c/users")) {
    if (user.path().filename() == "Public") continue;
    if (fs::is_directory(user.path() / "Temp")) return user.path() / "Temp";
  }
  return dir_ / "drive_c/users" / (std::getenv("USER") ? std::getenv("USER") : "root") / "Temp";
}

Project::Project(const std::string& name) : dir_(paths().work_dir / ("project-" + name)) {
  std::error_code ec;
  // Each construction starts from an empty folder, so files from an earlier run of the same name
  // can't reach the package.
  fs::remove_all(dir_, ec);
  fs::create_directories(dir_);
}

void Project::write(const std::string& relative_path, const std::string& content) {
  fs::path file = dir_ / relative_path;
  // Parent folders are created so nested paths such as "pages/welcome.txt" work. Binary mode keeps
  // the CRLF pairs exactly as given.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

fs::path Project::package(const std::vector<std::string>& options) {
  // The output goes to a sibling "<project>-setup" folder, cleared first. The path is returned
  // even when packaging failed.
  fs::path out = dir_.string() + "-setup";
  std::error_code ec;
  fs::remove_all(out, ec);
  std::string command = shell_quote(paths().zxbuild.string()) + " package " + shell_quote(dir_.string()) + " -o " +
                        shell_quote(out.string()) + " --arch win64 --engine-dir " +
                        shell_quote(paths().engine_dir.string());
  for (const auto& o : options) command += " " + shell_quote(o);
  std::string text;
  int rc = run_command(command, &text);
  EXPECT_EQ(rc, 0) << command << "\n" << text;
  return out;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing or unreadable file yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> read_trace_log(const fs::path& file) {
  std::string bytes = read_text(file);
  EXPECT_EQ(bytes.size() % 2, 0u) << file << " is not whole UTF-16 code units";
  if (bytes.size() >= 2) {
    EXPECT_FALSE(static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        << file << " starts with a byte-order mark";
  }
  std::vector<std::string> lines;
  std::string line;
  // Each unit is read little-endian, so the bytes 41 00 give 'A'. CR units are dropped and LF ends
  // a line. A final line with no LF is kept only if it is non-empty.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit == '\r') continue;
    if (unit == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (unit < 0x80) {
      line += static_cast<char>(unit);
    } else {
      line += '?';  // tags are ASCII; anything else only needs to be seen
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> complete_run_tags() {
  // The indentation is part of each tag, two spaces per nesting level.
  return {"<Zantorix>",          "  <SetupSplash>",     "    <StubSize>",        "    </StubSize>",
          "    <StubData>",      "    </StubData>",     "    <GlobalLists>",     "    </GlobalLists>",
          "    <SupportDir>",    "    </SupportDir>",   "    <ExtractArchive>",  "    </ExtractArchive>",
          "    <ExtractResource>", "    </ExtractResource>", "    <ResourcePath>", "    </ResourcePath>",
          "    <Dialogs>",       "    </Dialogs>",      "  </SetupSplash>",      "  <RunScript>",
          "    <Variables>",     "    </Variables>",    "    <CompileScript>",   "    </CompileScript>",
          "    <BootStrap>",     "    </BootStrap>",    "    <kezu>",            "    </kezu>",
          "    <ExitScript>",    "    </ExitScript>",   "  </RunScript>",      "  <Free>",            "  </Free>",             "  <CachedSupportDir>",
          "  </CachedSupportDir>", "</Zantorix>"};
}

std::map<std::string, std::string> read_variable_dump(const fs::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file, std::ios::binary);
  std::string name, value;
  // Lines are read in pairs, so a trailing name with no value line is dropped. When a name
  // repeats, the later value wins. For example, "appname\r" with "Acme\r" becomes APPNAME=Acme.
  while (std::getline(in, name) && std::getline(in, value)) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    values[name] = value;
  }
  return values;
}

}  // namespace zx::e2e
