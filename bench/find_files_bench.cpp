// Timing of the file search behind "Find All Files" and of the recording of
// installer-applied statements. The search walks a generated tree of N and 2N
// files (it should take about twice as long) and is set against a plain walk
// of the same tree: `find` natively, a bare FindFirstFile loop on Windows.
// The recording adds N and 2N property pairs to the installer lists.
// Build in Release and run by hand: find_files_bench [files] [folder].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/file_tasks.h"
#include "interpreter/installer_state.h"
#include "interpreter/machine/system_machine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// count files in folders of 100, two levels deep.
void make_tree(const fs::path& root, int count) {
  fs::remove_all(root);
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 10000)) / ("e" + std::to_string(i / 100 % 100));
    if (i % 100 == 0) fs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i) + ".txt")) << 'x';
  }
}

std::string backslashed(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

#ifdef _WIN32
std::size_t bare_walk(const std::string& folder) {
  std::size_t found = 0;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    ++found;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found += bare_walk(folder + "\\" + name);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return found;
}
#endif

void time_search(const fs::path& root, int count) {
  make_tree(root, count);
  zx::interpreter::Files& files = zx::interpreter::system_machine().files();
  auto start = Clock::now();
  const std::size_t found = zx::commands::enumerate_files(files, backslashed(root) + "\\*.*", true, true).size();
  const double engine = seconds_since(start);
  start = Clock::now();
#ifdef _WIN32
  const std::size_t plain = bare_walk(backslashed(root));
  const char* reference = "FindFirstFile loop";
#else
  const std::string command = "find '" + root.string() + "' -mindepth 1 | wc -l > /dev/null";
  const std::size_t plain = std::system(command.c_str()) == 0 ? found : 0;
  const char* reference = "find";
#endif
  const double walk = seconds_since(start);
  std::printf("search of %d files: %zu entries in %.3f s; %s (%zu) %.3f s\n", count, found, engine, reference, plain,
              walk);
}

void time_recording(int count) {
  zx::interpreter::InstallerState state;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    char header[16];
    std::snprintf(header, sizeof header, "%04X", i % 0xFFFF);
    state.add_property(std::string("A") + header, "TRUE");
    state.add_property(std::string("P") + header + "_1", "C:\\Program Files\\App\\Data");
  }
  std::printf("recording of %d statements: %.3f s\n", count, seconds_since(start));
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "zx-find-files-bench";
  time_search(root, count);
  time_search(root, 2 * count);
  fs::remove_all(root);
  time_recording(10000);
  time_recording(20000);
  return 0;
}
