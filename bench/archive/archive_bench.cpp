// Extraction throughput of the archive library against 7zz on the same
// archives: ~200 MB of mixed data (text, structured records, zeros and noise)
// packed by 7zz three times, with its defaults (LZMA2), with Deflate and with
// BZip2; each archive extracted to tmpfs by both. Run by hand in a Release
// build:  archive_bench [megabytes] [runs]
// The generated data and archives stay in /dev/shm/zx-archive-bench-<megabytes>
// for the next run (packing takes minutes); delete that folder to rebuild.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "media/archive_client.h"

namespace fs = std::filesystem;

namespace {

// One child process's measurement: wall seconds from just before fork until wait4 reaps the child,
// peak resident size from rusage ru_maxrss (kilobytes on Linux), and the child's user plus system
// CPU seconds.
struct Run {
  double seconds;
  long peak_kilobytes;
  double cpu_seconds;  // user + system, less disturbed by other load than wall time
};

// Xorshift64 step that mutates the caller's state in place and returns it; the state must not be
// zero, since every shift-xor of zero gives zero again, and a fixed seed gives the same sequence
// and so the same data on every rebuild.
std::uint64_t next_random(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// One file of the given kind: 0 text, 1 records, 2 zeros, 3 noise.
std::string make_content(int kind, std::size_t size, std::uint64_t& state) {
  // Eighteen words; the index below takes the random value modulo 18, so that count must match the
  // array length.
  static const char* const words[] = {"setup",  "install", "archive", "folder", "registry", "value",
                                      "engine", "script",  "dialog",  "button", "product",  "version",
                                      "the",    "and",     "of",      "to",     "a",        "in"};
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    switch (kind) {
      case 0:
        out += words[next_random(state) % 18];
        // About one word in twelve is followed by a line break, the others by a blank.
        out += (next_random(state) % 12 == 0) ? "\n" : " ";
        break;
      case 1: {
        char record[64];
        const std::uint64_t r = next_random(state);
        // Each record is 25 characters; its first field is the output length divided by 32, so it
        // grows with the text rather than counting lines, e.g. at 640 bytes written it reads
        // 00000020.
        std::snprintf(record, sizeof record, "%08llu;%04u;item-%03u;%c\n",
                      static_cast<unsigned long long>(out.size() / 32), static_cast<unsigned>(r % 9000),
                      static_cast<unsigned>((r >> 20) % 500), static_cast<char>('A' + (r >> 40) % 4));
        out += record;
        break;
      }
      // Zeros go in blocks of at most 4096 bytes, capped by the space left, so this case ends
      // exactly at size.
      case 2: out.append(std::min<std::size_t>(4096, size - out.size()), '\0'); break;
      // Noise appends the eight raw bytes of each random value.
      default: {
        const std::uint64_t r = next_random(state);
        out.append(reinterpret_cast<const char*>(&r), sizeof r);
      }
    }
  }
  // Text, records and noise append whole units and can pass size by part of a unit; this trims the
  // string back to exactly size.
  out.resize(size);
  return out;
}

// Runs body in a forked child and makes its return value the child's exit status; any abnormal or
// nonzero exit ends the whole benchmark with status 1, and the wall time includes fork and, for
// commands, exec.
Run run_child(const std::function<int()>& body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  // _exit, not exit, so the child does not flush stdout buffers copied from the parent or run
  // static destructors a second time.
  if (child == 0) _exit(body());
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a run failed\n");
    std::exit(1);
  }
  const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {seconds, usage.ru_maxrss, cpu};
}

// Meant to run in a forked child: execvp searches PATH and replaces the process on success, so
// 127, the shell's code for a command not found, is returned only when exec fails, and run_child
// then reports the run as failed.
int run_command(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  return 127;
}

// Returns true when every regular file under a has a byte-equal file at the same relative path
// under b; extra files in b and directories are not checked.
bool same_tree(const fs::path& a, const fs::path& b) {
  for (const auto& entry : fs::recursive_directory_iterator(a)) {
    if (!entry.is_regular_file()) continue;
    const fs::path other = b / fs::relative(entry.path(), a);
    if (!fs::exists(other) || fs::file_size(other) != entry.file_size()) return false;
    std::ifstream x(entry.path(), std::ios::binary), y(other, std::ios::binary);
    // The sizes were found equal above, so reading y until x ends covers all of both files.
    if (!std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y))) return false;
  }
  return true;
}

// A packing variant: its printed label, the archive name inside the root folder and the 7zz
// switches used to pack it.
struct Subject {
  const char* label;
  const char* file;
  std::vector<std::string> switches;
};

// Extracts the archive with both and prints the best of the runs; false when
// the library's output differs from the data.
bool measure(const fs::path& root, const Subject& subject, double megabytes, int runs) {
  const std::string archive = (root / subject.file).string();
  if (!fs::exists(archive)) {
    // 7zz packs under a temporary name that is renamed only after the child succeeds, so an
    // interrupted pack never leaves a file the next run would take as finished; a stale partial
    // file is removed first because 7zz a adds to an existing archive.
    const std::string partial = archive + ".partial";
    fs::remove(partial);
    std::vector<std::string> command{"7zz", "a", "-t7z", "-bso0", "-bsp0"};
    command.insert(command.end(), subject.switches.begin(), subject.switches.end());
    // Packing "." from inside source keeps archive paths relative to source, so extraction
    // rebuilds the layout that same_tree compares.
    command.insert(command.end(), {partial, "."});
    const Run pack = run_child([&] {
      // The chdir happens in the child, leaving the benchmark's own working folder unchanged.
      if (chdir((root / "source").c_str()) != 0) return 1;
      return run_command(command);
    });
    fs::rename(partial, archive);
    std::printf("7zz a (%s): %.2f s\n", subject.label, pack.seconds);
  }
  std::printf("\n%s: archive %.1f MB\n", subject.label, fs::file_size(archive) / 1048576.0);

  // 1e9 seconds makes the first run always win; the kept CPU time and peak come from the fastest
  // run by wall time.
  Run best_7zz{1e9, 0, 0}, best_ours{1e9, 0, 0};
  for (int r = 0; r < runs; ++r) {
    // Each extraction starts from an empty folder.
    fs::remove_all(root / "out7zz");
    const Run a = run_child([&] {
      return run_command({"7zz", "x", "-bso0", "-bsp0", "-y", "-o" + (root / "out7zz").string(), archive});
    });
    if (a.seconds < best_7zz.seconds) best_7zz = a;
    fs::remove_all(root / "ours");
    const Run b = run_child([&] {
      std::string error;
      return zx::media::extract_archive(archive, "", (root / "ours").string(), true, true, error) ? 0 : 1;
    });
    if (b.seconds < best_ours.seconds) best_ours = b;
  }
  // Only the library's output from the last run is compared with the source; 7zz's output is not
  // checked.
  const bool same = same_tree(root / "source", root / "ours");
  std::printf("7zz x:   %.3f s  %7.1f MB/s  cpu %.2f s  peak %ld MB\n", best_7zz.seconds, megabytes / best_7zz.seconds,
              best_7zz.cpu_seconds, best_7zz.peak_kilobytes / 1024);
  std::printf("ovu.lib: %.3f s  %7.1f MB/s  cpu %.2f s  peak %ld MB  (%s)\n", best_ours.seconds,
              megabytes / best_ours.seconds, best_ours.cpu_seconds, best_ours.peak_kilobytes / 1024,
              same ? "output identical" : "OUTPUT DIFFERS");
  // Seconds of 7zz over seconds of the library, so above 1 means the library was faster: 2.0 s
  // against 1.6 s gives 1.250.
  std::printf("throughput ratio ovu.lib / 7zz (%s): %.3f\n", subject.label, best_7zz.seconds / best_ours.seconds);
  // Frees the tmpfs memory of both outputs; the source data and archives stay for the next run.
  fs::remove_all(root / "out7zz");
  fs::remove_all(root / "ours");
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  // The size is part of the folder name, so each size keeps its own cached data and archives.
  const fs::path root = fs::path("/dev/shm") / ("zx-archive-bench-" + std::to_string(megabytes));
  std::uint64_t total = 0;
  // The marker is written only after all files, so an interrupted generation is wiped and
  // regenerated from scratch.
  if (!fs::exists(root / ".complete")) {
    fs::remove_all(root);
    fs::create_directories(root / "source");
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Mostly compressible content with some noise and zeros, as in setups.
    const int kinds[] = {0, 1, 0, 3, 1, 2, 0, 1};
    // Files of 1 to 8 MiB are written until the total reaches the requested size, so the last file
    // can push it up to just under 8 MiB over; 200 gives between 200 and 208 MiB.
    for (std::size_t i = 0; total < megabytes << 20; ++i) {
      const std::size_t size = (std::size_t{1} << 20) * (1 + next_random(state) % 8);
      // Files go round-robin into five folders.
      const fs::path folder = root / "source" / ("group" + std::to_string(i % 5));
      fs::create_directories(folder);
      std::ofstream(folder / ("file" + std::to_string(i) + ".dat"), std::ios::binary)
          << make_content(kinds[i % 8], size, state);
      total += size;
    }
    std::ofstream(root / ".complete") << "";
  } else {
    // With cached data the total is summed from the files on disk.
    for (const auto& entry : fs::recursive_directory_iterator(root / "source"))
      if (entry.is_regular_file()) total += entry.file_size();
  }
  std::printf("data: %.1f MB in %s\n", total / 1048576.0, (root / "source").c_str());

  const Subject subjects[] = {
      {"LZMA2, 7zz defaults", "bench.7z", {}},
      {"Deflate", "bench-deflate.7z", {"-m0=Deflate"}},
      {"BZip2", "bench-bzip2.7z", {"-m0=BZip2"}},
  };
  bool same = true;
  // measure runs before the && so every subject is measured even after one has differed.
  for (const Subject& subject : subjects) same = measure(root, subject, total / 1048576.0, runs) && same;
  return same ? 0 : 1;
}
