// Web media rules and the HTTP client, against an in-memory web server.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/http_download.h"
#include "media/web_media.h"
#include "memory_web_server.h"

namespace zx::media {
namespace {

TEST(WebMedia, PasswordsUnscrambleAndFallBackToOffline) {
  // "ab" -> hex low digit first "1626" -> XOR position.
  std::string stored = "1626";
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<char>(stored[i] ^ i);
  EXPECT_EQ(unscramble_block_password(stored), "ab");
  EXPECT_EQ(unscramble_block_password(""), "");
  const std::vector<script::NamedValue> pairs = {{"Web1", ""}, {"OFFLINE", stored}, {"web2", "0"}};
  EXPECT_EQ(block_password(pairs, "WEB1"), "ab");  // empty entry: the offline one
  EXPECT_EQ(block_password(pairs, "Other"), "ab");
  EXPECT_EQ(block_password({}, "Web1"), "");
  EXPECT_EQ(block_password(pairs, "Web2"), "0");  // not a scrambled form: kept as stored
}

TEST(WebMedia, ResumeOffsetsAndTexts) {
  struct Case {
    std::uint64_t partial;
    bool resume;
    std::uint64_t offset;
  };
  for (const Case& c : {Case{5000, true, 2952}, Case{2048, true, 0}, Case{2049, true, 1}, Case{5000, false, 0},
                        Case{0, true, 0}}) {
    EXPECT_EQ(resume_offset(c.partial, c.resume), c.offset) << c.partial << " " << c.resume;
  }
  EXPECT_EQ(grouped_decimal(1234567), "1,234,567");
  EXPECT_EQ(grouped_decimal(123), "123");
  EXPECT_EQ(grouped_decimal(1000), "1,000");
  EXPECT_EQ(download_progress_text(1234567, 0, "bytes received", "% complete"), "1,234,567 bytes received");
  EXPECT_EQ(download_progress_text(50, 100, "bytes received", "% complete"), "50 bytes received, 51% complete");
  EXPECT_EQ(download_percent(100, 100), 100);
}

TEST(WebMedia, UrlsAndCredentials) {
  auto url = parse_http_url("HTTP://example.test:8080/blocks/Web1.7zip?x=1");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "example.test");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->target, "/blocks/Web1.7zip?x=1");
  EXPECT_EQ(parse_http_url("http://host")->target, "/");
  for (const char* bad : {"ftp://host/x", "http://", "http://host:0/", "http://host:99999/", "http://host:8a/",
                          "http://host/a\r\nX: y", "http:/host/x"}) {
    EXPECT_FALSE(parse_http_url(bad)) << bad;
  }
  const auto with = split_url_credentials("http://me:secret@host/path/a.7zip");
  EXPECT_TRUE(with.found);
  EXPECT_EQ(with.url, "http://host/path/a.7zip");
  EXPECT_EQ(with.user, "me");
  EXPECT_EQ(with.password, "secret");
  EXPECT_FALSE(split_url_credentials("http://host/a@b:c").found);  // "@" after the first "/"
  EXPECT_EQ(split_url_credentials("http://me:@host/x").password, "");
  EXPECT_EQ(url_lines("  http://a/1 \r\n\r\n\nhttp://b/2"), (std::vector<std::string>{"http://a/1", "http://b/2"}));
  EXPECT_EQ(basic_credentials("Aladdin", "open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(WebMedia, DistributionFollowsRecordsAndRefusesEscapes) {
  const std::vector<script::FileRecord> records = {
      {"web1", "F1\\a.txt", "app\\bin"},
      {"Other", "F1\\b.txt", "x"},
      {"WEB1", "F1\\a.txt", ""},            // the same archive file into a second folder
      {"Web1", "..\\evil.txt", "app"},      // leaves the block folder
      {"Web1", "F2\\c.txt", "..\\..\\win"},  // leaves the data folder
      {"Web1", "F2\\d.txt", "C:\\win"},
      {"Web1", "F2\\e.txt", "ok\\.. \\up"},
  };
  std::vector<std::string> refused;
  const auto plan = plan_distribution(records, "Web1\\", "T:\\tmp\\kezu\\", "D:\\data", &refused);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].source, "T:\\tmp\\kezu\\Web1\\F1\\a.txt");
  EXPECT_EQ(plan[0].destination, "D:\\data\\app\\bin\\a.txt");
  EXPECT_EQ(plan[1].destination, "D:\\data\\a.txt");
  EXPECT_EQ(refused.size(), 4u);
  EXPECT_TRUE(stays_inside("a\\b..c\\d"));
  EXPECT_FALSE(stays_inside("\\root"));
}

// ---- the HTTP client against an in-memory server ----

using testing::MemoryTransport;
using testing::Server;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HttpDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zx_http_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(folder_);
    file_ = (folder_ / "Web1.7zip").string();
    for (int i = 0; i < 20000; ++i) server_.document += static_cast<char>('a' + i % 26 + (i / 26) % 3);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  DownloadResult get(bool resume, const ProxySettings& proxy = {}) {
    return http_download(transport_, "http://host:8080/Web1.7zip", file_, resume, proxy, nullptr);
  }

  std::filesystem::path folder_;
  std::string file_;
  Server server_;
  MemoryTransport transport_{server_};
};

TEST_F(HttpDownload, ACutDownloadResumesWithTheRestOnly) {
  server_.cut_after = 12000;
  EXPECT_FALSE(get(true).success);
  EXPECT_EQ(std::filesystem::file_size(file_), 12000u);
  server_.body_bytes_sent = 0;
  const DownloadResult second = get(true);
  ASSERT_TRUE(second.success) << second.error;
  EXPECT_EQ(second.resumed_from, 12000u - kResumeOverlap);
  EXPECT_NE(server_.requests.back().find("Range: bytes=9952-"), std::string::npos);
  EXPECT_EQ(server_.body_bytes_sent, server_.document.size() - 9952);
  EXPECT_EQ(read_all(file_), server_.document);
}

TEST_F(HttpDownload, AServerThatIgnoresRangesGetsTheFileRewrittenNotAppended) {
  std::ofstream(file_, std::ios::binary) << server_.document.substr(0, 9000) << "garbage-tail";
  server_.honour_ranges = false;
  const DownloadResult result = get(true);
  ASSERT_TRUE(result.success) << result.error;
  EXPECT_EQ(result.resumed_from, 0u);
  EXPECT_EQ(read_all(file_), server_.document);
}

TEST_F(HttpDownload, ChunkedBodiesLoseTheirFramingAndMustEnd) {
  server_.chunked = true;
  ASSERT_TRUE(get(false).success);
  EXPECT_EQ(read_all(file_), server_.document);
  server_.cut_after = 9000;  // inside the second chunk
  EXPECT_FALSE(get(false).success);
}

TEST_F(HttpDownload, WithoutResumeTheWholeDocumentIsFetched) {
  std::ofstream(file_, std::ios::binary) << std::string(30000, 'x');
  ASSERT_TRUE(get(false).success);
  EXPECT_EQ(server_.requests.back().find("Range:"), std::string::npos);
  EXPECT_EQ(read_all(file_), server_.document);
}

TEST_F(HttpDownload, ErrorsRedirectionsAndProxy) {
  server_.status = 404;
  const DownloadResult missing = get(true);
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.status, 404);

  server_.status = 200;
  server_.redirect_to = "/moved/Web1.7zip";
  ASSERT_TRUE(get(true).success);
  EXPECT_EQ(server_.requests.back().rfind("GET /moved/Web1.7zip HTTP/1.1\r\nHost: host:8080\r\n", 0), 0u);

  std::filesystem::remove(file_);
  ASSERT_TRUE(get(false, {"proxy.test", "3128", "u", "p"}).success);
  EXPECT_EQ(transport_.connected_to, "proxy.test:3128");
  EXPECT_EQ(server_.requests.back().rfind("GET http://host:8080/Web1.7zip HTTP/1.1", 0), 0u);
  EXPECT_NE(server_.requests.back().find("Proxy-Authorization: Basic dTpw"), std::string::npos);

  EXPECT_FALSE(http_download(transport_, "http://nobody/x", file_, false, {}, nullptr).success);
  EXPECT_FALSE(http_download(transport_, "ftp://host/x", file_, false, {}, nullptr).success);
}

TEST_F(HttpDownload, AStalledServerFailsTheAttemptAndACancelStopsTheWait) {
  server_.stall_after = 3000;
  const DownloadResult stalled = get(false);
  EXPECT_FALSE(stalled.success);
  EXPECT_EQ(server_.timeouts_seen, kStalledReceives);
  EXPECT_EQ(std::filesystem::file_size(file_), 3000u);

  server_.timeouts_seen = 0;
  int asked = 0;
  const auto cancelled = http_download(transport_, "http://host/x", file_, false, {},
                                       [&](std::uint64_t received, std::uint64_t) { return received < 3000 || ++asked < 2; });
  EXPECT_FALSE(cancelled.success);
  EXPECT_EQ(server_.timeouts_seen, 1);  // the first time-out asked, and the answer was to stop
}

TEST_F(HttpDownload, ProgressCanStopTheDownload) {
  std::vector<std::uint64_t> seen;
  const auto result = http_download(transport_, "http://host/x", file_, false, {},
                                    [&](std::uint64_t received, std::uint64_t total) {
                                      seen.push_back(received);
                                      EXPECT_EQ(total, 20000u);
                                      return received < 5000;
                                    });
  EXPECT_FALSE(result.success);
  EXPECT_GE(seen.back(), 5000u);
  EXPECT_LT(std::filesystem::file_size(file_), 20000u);
}

}  // namespace
}  // namespace zx::media
