// A web build under wine64 against nginx on the loopback address: the setup
// downloads its block archive, extracts it and distributes its files into
// the data folder in the engine cache; a second run downloads nothing; a
// download cut half-way is resumed with a range request and the server sends
// only the rest.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kProduct = "{5A1B2C3D-1111-4E5F-8A9B-0C1D2E3F4A5B}";
constexpr const char* kRevision = "{5A1B2C3D-2222-4E5F-8A9B-0C1D2E3F4A5B}";

int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return ntohs(address.sin_port);
}

// nginx serving root on 127.0.0.1:port with its own configuration, logging
// the bytes of every answer; stopped when the object goes.
class Nginx {
 public:
  Nginx(const fs::path& root, int port) : dir_(paths().work_dir / "nginx") {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "logs");
    std::ofstream(dir_ / "nginx.conf") << "daemon on;\npid " << (dir_ / "nginx.pid").string()
                                       << ";\nerror_log " << (dir_ / "logs/error.log").string()
                                       << ";\nevents { worker_connections 64; }\nhttp {\n"
                                       << "  log_format bytes '$request $status $body_bytes_sent';\n"
                                       << "  access_log " << (dir_ / "logs/access.log").string() << " bytes;\n"
                                       << "  client_body_temp_path " << dir_.string() << "/tmp;\n"
                                       << "  server { listen 127.0.0.1:" << port << "; root " << root.string()
                                       << "; }\n}\n";
    started_ = run_command("nginx -p " + shell_quote(dir_.string()) + " -c " +
                           shell_quote((dir_ / "nginx.conf").string()) + " 2>&1") == 0;
  }
  ~Nginx() {
    if (started_) run_command("kill $(cat " + shell_quote((dir_ / "nginx.pid").string()) + ") 2>/dev/null");
  }
  bool started() const { return started_; }
  // "GET /Web1.7zip HTTP/1.1 206 12345" lines.
  std::vector<std::string> log() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nginx writes the line after the answer
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "logs/access.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  fs::path dir_;
  bool started_ = false;
};

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(generator());
  return text;
}

// Two blocks: Web1 plain, Web2 encrypted with a password that the script
// carries scrambled.
std::string script(int port) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  return std::string("product-code ") + kProduct + "\nrevision-code " + kRevision +
         "\ntitle Web Test\nversion 1.0.0\nmedia-mode 2\nfile Web1 | F1\\app.bin | program\n"
         "file Web2 | F2\\secret.txt | program\npassword Web2 | s3cret pass\n\nscript\n"
         "Web Media Block | Web1 | " + base + "Web1.7zip | FALSE\n"
         "@block=Web1\\ Install Files | F1 | *.* | $TARGETDIR$\n"
         "Web Media Block | Web2 | " + base + "missing/Web2.7zip$NEWLINE$" + base + "Web2.7zip | FALSE\n"
         "@block=Web2\\ Install Files | F2 | *.* | $TARGETDIR$\n";
}

TEST(WebMedia, DownloadsResumesAndExtractsABlockFromTheLoopbackServer) {
  const int port = free_port();
  Project project("web");
  project.write("setup.zxs", script(port));
  const std::string payload = random_bytes(600 * 1024);
  project.write("web/Web1/F1/app.bin", payload);
  project.write("web/Web1/F1/readme.txt", "read me");
  project.write("web/Web2/F2/secret.txt", "behind a password");
  const fs::path setup = project.package();
  ASSERT_TRUE(fs::exists(setup / "web" / "Web1.7zip"));
  const auto archive_size = fs::file_size(setup / "web" / "Web1.7zip");

  Nginx server(setup / "web", port);
  ASSERT_TRUE(server.started());
  WinePrefix prefix("web");
  const fs::path data = prefix.dir() / "drive_c" / "ProgramData" / kRevision;

  const fs::path trace = paths().work_dir / "web.log";
  EXPECT_EQ(prefix.run(setup / "setup.exe", {"/s", "/l=" + windows_path(trace)}), 0);
  EXPECT_TRUE(read_text(data / "program" / "app.bin") == payload);
  EXPECT_EQ(read_text(data / "Web1" / "F1" / "readme.txt"), "read me");
  if (!fs::exists(data / "Web1" / kRevision)) {
    for (const std::string& line : read_trace_log(trace)) std::cerr << line << "\n";
  }
  EXPECT_TRUE(fs::exists(data / "Web1" / kRevision));
  EXPECT_FALSE(fs::exists(data / "Web1.7zip"));
  // The second block: its first URL is missing, the second one serves it;
  // the archive opens with the unscrambled password.
  EXPECT_EQ(read_text(data / "program" / "secret.txt"), "behind a password");
  auto log = server.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "GET /Web1.7zip HTTP/1.1 200 " + std::to_string(archive_size));
  EXPECT_EQ(log[1].rfind("GET /missing/Web2.7zip HTTP/1.1 404", 0), 0u);

  // Complete: the next run fetches nothing.
  EXPECT_EQ(prefix.run(setup / "setup.exe", {"/s"}), 0);
  EXPECT_EQ(server.log().size(), 3u);

  // A download that broke at half of the archive: only the rest is sent.
  fs::remove_all(data / "Web1");
  fs::remove_all(data / "program");
  const std::string whole = read_text(setup / "web" / "Web1.7zip");
  std::ofstream(data / "Web1.7zip", std::ios::binary) << whole.substr(0, whole.size() / 2);
  EXPECT_EQ(prefix.run(setup / "setup.exe", {"/s"}), 0);
  log = server.log();
  ASSERT_EQ(log.size(), 4u);
  const std::size_t offset = whole.size() / 2 - 2048;
  EXPECT_EQ(log[3], "GET /Web1.7zip HTTP/1.1 206 " + std::to_string(whole.size() - offset));
  EXPECT_TRUE(read_text(data / "program" / "app.bin") == payload);
}

}  // namespace
}  // namespace zx::e2e
