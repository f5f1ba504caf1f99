// Downloads a URL with the engine's HTTP client over the system's sockets and
// prints the bytes and seconds; download_bench.sh compares it with curl
// through the same loopback server.
//   download_bench URL FILE [resume]
#include <chrono>
#include <cstdio>
#include <string>

#include "interpreter/machine/network.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: download_bench URL FILE [resume]\n");
    return 2;
  }
  const bool resume = argc > 3 && std::string(argv[3]) == "resume";
  std::uint64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto result = zx::media::http_download(zx::interpreter::system_network(), argv[1], argv[2], resume, {},
                                               [&](std::uint64_t received, std::uint64_t) {
                                                 bytes = received;
                                                 return true;
                                               });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %llu bytes (from %llu) in %.3f s\n", result.success ? "ok" : result.error.c_str(),
              static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(result.resumed_from), seconds);
  return result.success ? 0 : 1;
}
