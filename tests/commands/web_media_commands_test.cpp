// Fetching web media blocks through the dispatcher: a block archive from an
// in-memory web server or beside the setup, extracted into the data folder
// and distributed by the file records, then never fetched again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/file_commands.h"
#include "commands/web_media_commands.h"
#include "fake_host.h"
#include "interpreter/machine/network.h"
#include "memory_web_server.h"

namespace zx::commands {
namespace {

namespace fs = std::filesystem;
using interpreter::testing::FakeHost;
using interpreter::testing::RecordingMachine;
using interpreter::testing::Statement;

// The revision code names the data folder under the cache root, and it is also the name of the
// marker file that records a complete block.
constexpr const char* kRevision = "{REV-1}";

// An empty string when the file does not exist, so a missing output shows up as a failed text
// comparison rather than a thrown exception.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates any missing parent folders first, so a test can lay out a nested tree in one call.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A block archive "Web1.7zip" holding Web1/F1/app.txt and Web1/F1/readme.txt.
std::string make_block_archive(const fs::path& scratch) {
  const fs::path source = scratch / "src";
  write(source / "Web1" / "F1" / "app.txt", "the application");
  write(source / "Web1" / "F1" / "readme.txt", "read me");
  const fs::path archive = scratch / "Web1.7zip";
  // The command runs from the source folder, so entries in the archive start at Web1/. If 7zz
  // fails, the function returns an empty string, which the callers assert against.
  const std::string command =
      "cd '" + source.string() + "' && 7zz a -t7z -bd -y '" + archive.string() + "' Web1 >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return read_all(archive);
}

// One script run with its own temporary tree, fake host, recording machine, variables and
// in-memory web server. The tree's name includes the random seed and the test name, so different
// tests never share a root.
struct WebRun {
  fs::path root = fs::temp_directory_path() / ("zx_web_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  FakeHost host;
  RecordingMachine machine;
  script::TVariableManager variables;
  media::testing::Server server;
  media::testing::MemoryTransport transport{server};

  // Wipes whatever an earlier run left under the root. The host starts silent, and tests that need
  // the prompts turn silent off.
  WebRun() {
    fs::remove_all(root);
    fs::create_directories(root / "exe");
    host.seed.silent = true;
  }
  // Setting ZX_KEEP leaves the tree on disk for inspection.
  ~WebRun() {
    if (!std::getenv("ZX_KEEP")) fs::remove_all(root);
  }

  // The folder has a trailing slash, because callers append file names directly.
  std::string folder(const char* name) const { return (root / name).string() + "/"; }

  // Becomes the web media block of every Install Files statement in run.
  std::string install_block = "Web1\\";
  // Handed to the script as the compiler variable CACHESOURCES.
  std::string cache_sources = "FALSE";

  // Prepends setting SFXPATH to the exe folder, so the setup's own folder is known before any user
  // statement runs.
  void run(std::vector<Statement> statements) {
    statements.insert(statements.begin(), Statement{"Set Variable", {"SFXPATH", folder("exe")}});
    std::deque<std::string> answers;
    interpreter::HandlerTable handlers = interpreter::testing::test_handlers(answers);
    register_file_commands(handlers);
    register_web_media_commands(handlers);
    script::CompiledScript script = interpreter::testing::compile(statements);
    script.settings.media_mode = script::kMediaModeWeb;
    script.settings.revision_code = kRevision;
    script.settings.compiler_variables.push_back({"CACHESOURCES", cache_sources});
    // Both records name the same archive file, F1\app.txt, in block Web1, so one extracted file
    // must reach two folders, program and second.
    script.settings.file_records = {{"Web1", "F1\\app.txt", "program"}, {"Web1", "F1\\app.txt", "second"}};
    // Tags every Install Files statement with install_block, and adds a command header keyed by
    // that statement's index. For example, statement 2 adds A1F2 with the value 2.
    for (std::size_t i = 0; i < script.statements.kinds.size(); ++i) {
      if (script.statements.kinds[i] != "Install Files") continue;
      script.statements.web_media_blocks[i] = install_block;
      script.settings.command_headers.push_back({"A1F" + std::to_string(i), std::to_string(i)});
    }
    WebMediaEnvironment env;
    // The default data folder is cache/{REV-1}/ until set_data_folder records another one in
    // current_data_folder.
    std::string data_folder = folder("cache") + kRevision + "/";
    env.data_folder = [this, data_folder] { return current_data_folder.empty() ? data_folder : current_data_folder; };
    env.set_data_folder = [this](const std::string& f) { current_data_folder = f; };
    env.startup_data_folder = [this] { return folder("exe") + "data/"; };
    // The all-users cache root is kept separate, so a test can check that nothing is left behind
    // there.
    env.engine_cache_root = [this](bool all_users) { return folder(all_users ? "all-users-cache" : "cache"); };
    env.revision_code = [] { return std::string(kRevision); };
    env.temp_folder = [this] { return folder("temp"); };
    env.window_title = [] { return std::string("Setup"); };
    // Every request goes through the memory transport to server, which records it.
    env.network = &transport;
    interpreter::testing::TestSession session(machine);
    // The fetch hook is installed on the session, so the dispatcher calls it for web media blocks.
    session.session.fetch_web_media_block = web_media_fetch(env);
    interpreter::run_dispatcher(script, variables, host, handlers, session.session,
                                interpreter::testing::kDatabase);
  }

  // The default data folder without its trailing slash, used for paths in the checks.
  fs::path data() const { return root / "cache" / kRevision; }
  // Stays empty until the code under test calls set_data_folder.
  std::string current_data_folder;
};

// The URL's host is never resolved, because the memory transport answers it.
const Statement kBlock{"Web Media Block", {"Web1", "http://host/blocks/Web1.7zip", "FALSE"}};
const Statement kInstall{"Install Files", {"F1", "*.*", "$TARGETDIR$"}};

// Two Install Files statements for the same block make a single request: the first fetch writes
// the marker, and the second sees it.
TEST(WebMediaFetch, DownloadsExtractsDistributesAndMarksTheBlockOnce) {
  WebRun run;
  run.server.document = make_block_archive(run.root / "scratch");
  ASSERT_FALSE(run.server.document.empty());
  run.run({kBlock, kInstall, kInstall});
  EXPECT_TRUE(run.host.errors.empty()) << run.host.errors[0];
  EXPECT_EQ(run.variables.get("ABORTEDONERROR"), "FALSE");
  EXPECT_EQ(run.server.requests.size(), 1u);  // the second statement finds the marker
  // The same archive file goes to both folders its records name; the rest
  // stays under the block folder.
  EXPECT_EQ(read_all(run.data() / "program" / "app.txt"), "the application");
  EXPECT_EQ(read_all(run.data() / "second" / "app.txt"), "the application");
  EXPECT_EQ(read_all(run.data() / "Web1" / "F1" / "readme.txt"), "read me");
  EXPECT_TRUE(fs::exists(run.data() / "Web1" / kRevision));
  EXPECT_FALSE(fs::exists(run.data() / "Web1.7zip"));  // a downloaded archive is deleted
  EXPECT_FALSE(fs::exists(run.root / "temp" / "kezu"));
}

// The server fails the first request. The recorded desktop gives its answers in turn. With YES the
// download is asked for again and succeeds, giving two requests. With NO, one request is made and
// ABORTEDONERROR becomes TRUE.
TEST(WebMediaFetch, AFailedDownloadIsRetriedWhenTheUserSaysSo) {
  for (const char* answer : {"YES", "NO"}) {
    WebRun run;
    run.host.seed.silent = false;
    run.server.document = make_block_archive(run.root / "scratch");
    run.server.failures_left = 1;
    run.machine.recorded_desktop().answers = {answer, "OK"};
    run.run({{"Set Variable", {"ABORTONERROR", "FALSE"}}, kBlock, kInstall});
    EXPECT_EQ(run.server.requests.size(), std::string(answer) == "YES" ? 2u : 1u) << answer;
    EXPECT_EQ(fs::exists(run.data() / "Web1" / kRevision), std::string(answer) == "YES") << answer;
    EXPECT_EQ(run.variables.get("ABORTEDONERROR"), std::string(answer) == "YES" ? "FALSE" : "TRUE") << answer;
  }
}

// ALLUSERS is TRUE when the block is fetched and FALSE afterwards. The block is still fetched only
// once, and it ends up in the per-user cache folder, not the all-users one. The recorded data
// folder ends in a backslash.
TEST(WebMediaFetch, FetchedBlocksFollowTheDataFolderWhenAllUsersChanges) {
  WebRun run;
  run.server.document = make_block_archive(run.root / "scratch");
  run.run({{"Set Variable", {"ALLUSERS", "TRUE"}}, kBlock, kInstall, {"Set Variable", {"ALLUSERS", "FALSE"}}, kInstall});
  const fs::path moved = run.data();
  EXPECT_EQ(run.server.requests.size(), 1u);
  EXPECT_EQ(read_all(moved / "program" / "app.txt"), "the application");
  EXPECT_TRUE(fs::exists(moved / "Web1" / kRevision));
  EXPECT_FALSE(fs::exists(run.root / "all-users-cache" / kRevision / "Web1"));
  EXPECT_EQ(run.current_data_folder, moved.string() + "\\");
}

// An archive in the exe folder is used without any request and stays there, unlike a downloaded
// one.
TEST(WebMediaFetch, AnArchiveBesideTheSetupIsUsedAndKept) {
  WebRun run;
  write(run.root / "exe" / "Web1.7zip", make_block_archive(run.root / "scratch"));
  run.run({kBlock, kInstall});
  EXPECT_TRUE(run.server.requests.empty());
  EXPECT_EQ(read_all(run.data() / "program" / "app.txt"), "the application");
  EXPECT_TRUE(fs::exists(run.root / "exe" / "Web1.7zip"));
}

// A 404 and a 200 whose body is 5000 bytes of 'z' are both failures that raise no host error and
// write no marker. With ABORTONERROR TRUE the script ends before AFTER is set. Otherwise
// ABORTEDONERROR becomes TRUE and the script goes on.
TEST(WebMediaFetch, FailuresSetAbortedOnErrorOrEndTheScript) {
  struct Case {
    const char* name;
    int status;
    bool corrupt;
    bool abort_on_error;
  };
  for (const Case& c : {Case{"404", 404, false, false}, Case{"corrupt", 200, true, false},
                        Case{"404 ends", 404, false, true}}) {
    WebRun run;
    run.server.status = c.status;
    run.server.document = c.corrupt ? std::string(5000, 'z') : std::string();
    std::vector<Statement> statements;
    statements.push_back({"Set Variable", {"ABORTONERROR", c.abort_on_error ? "TRUE" : "FALSE"}});
    statements.insert(statements.end(), {kBlock, kInstall, {"Set Variable", {"AFTER", "ran"}}});
    run.run(statements);
    EXPECT_EQ(run.host.errors, std::vector<std::string>{}) << c.name;
    EXPECT_FALSE(fs::exists(run.data() / "Web1" / kRevision)) << c.name;
    if (c.abort_on_error) {
      EXPECT_EQ(run.variables.get("AFTER"), "") << c.name;
    } else {
      EXPECT_EQ(run.variables.get("ABORTEDONERROR"), "TRUE") << c.name;
      EXPECT_EQ(run.variables.get("AFTER"), "ran") << c.name;
    }
    if (c.corrupt) EXPECT_EQ(run.variables.get("KEZU_IsCancelled"), "TRUE");
  }
}

// A marker written in advance counts as a complete block, and a run with REMOVE set to TRUE
// fetches nothing either; in both cases ABORTEDONERROR stays FALSE.
TEST(WebMediaFetch, ACompleteBlockOrARemovalRunFetchesNothing) {
  WebRun marked;
  write(marked.data() / "Web1" / kRevision, "");
  marked.run({kBlock, kInstall, {"Set Variable", {"AFTER", "ran"}}});
  EXPECT_EQ(marked.variables.get("AFTER"), "ran");
  EXPECT_TRUE(marked.server.requests.empty());
  EXPECT_EQ(marked.variables.get("ABORTEDONERROR"), "FALSE");

  WebRun removal;
  removal.run({{"Set Variable", {"REMOVE", "TRUE"}}, kBlock, kInstall});
  EXPECT_TRUE(removal.server.requests.empty());
  EXPECT_EQ(removal.variables.get("ABORTEDONERROR"), "FALSE");
}

TEST(WebMediaFetch, NamesOutsideTheAnsiCodePageGoByTheScriptsCodePage) {
  const fs::path root = fs::temp_directory_path() / "zx_wide_names";
  fs::remove_all(root);
  // The library wrote the system's form of the name (UTF-8 here); the record
  // holds it in code page 1252.
  write(root / "kezu" / "Web1" / "F1" / "caf\xC3\xA9.txt", "coffee");
  write(root / "kezu" / "Web1" / "F1" / "plain.txt", "plain");
  const std::vector<script::FileRecord> records = {{"Web1", "F1\\caf\xE9.txt", "a"},
                                                   {"Web1", "F1\\caf\xE9.txt", "b"},
                                                   {"Web1", "F1\\plain.txt", "a"}};
  // Code page 1252 tells distribute_block how to read the record names, so the single byte in the
  // record finds the two-byte name on disk. The same file is distributed to two folders.
  ASSERT_TRUE(distribute_block(records, "Web1", (root / "kezu").string() + "/", (root / "data").string() + "/", 1252));
  EXPECT_EQ(read_all(root / "data" / "a" / "caf\xC3\xA9.txt"), "coffee");
  EXPECT_EQ(read_all(root / "data" / "b" / "caf\xC3\xA9.txt"), "coffee");
  EXPECT_EQ(read_all(root / "data" / "a" / "plain.txt"), "plain");
  fs::remove_all(root);
}

// With CACHESOURCES FALSE, the media beside the setup is moved, so the source file disappears.
// With TRUE, it is copied and the source stays. In both cases a file already in the data folder is
// kept, not overwritten, and the OFFLINE marker is written.
TEST(WebMediaFetch, TheOfflineBlockMovesOrCopiesTheMediaBesideTheSetup) {
  for (const char* cache_sources : {"FALSE", "TRUE"}) {
    WebRun run;
    run.install_block = "OFFLINE\\";
    run.cache_sources = cache_sources;
    const fs::path media = run.root / "exe" / "data";
    write(media / "offline" / "o.txt", "offline file");
    write(media / "mergemod" / "sub" / "m.txt", "merge module");
    write(run.data() / "mergemod-kept.txt", "");
    write(run.data() / "sub" / "m.txt", "already there");
    run.run({{"Set Variable", {"COPYWEBLOCK", ""}}, kInstall, kInstall});
    const bool copied = std::string(cache_sources) == "TRUE";
    EXPECT_EQ(read_all(run.data() / "offline" / "o.txt"), "offline file") << cache_sources;
    EXPECT_EQ(read_all(run.data() / "sub" / "m.txt"), "already there") << cache_sources;  // kept, not replaced
    EXPECT_TRUE(fs::exists(run.data() / "OFFLINE" / kRevision)) << cache_sources;
    EXPECT_EQ(fs::exists(media / "offline" / "o.txt"), copied) << cache_sources;
    EXPECT_EQ(run.variables.get("ABORTEDONERROR"), "FALSE") << cache_sources;
  }
}

// Nested files move too, and the source folder is removed afterwards. An empty source also
// succeeds and is removed.
TEST(WebMediaFetch, MoveTreeMovesEverythingAndRemovesTheSource) {
  const fs::path root = fs::temp_directory_path() / "zx_move_tree";
  fs::remove_all(root);
  write(root / "a" / "x.txt", "x");
  write(root / "a" / "sub" / "y.txt", "y");
  ASSERT_TRUE(move_tree((root / "a").string(), (root / "b").string(), true));
  EXPECT_EQ(read_all(root / "b" / "sub" / "y.txt"), "y");
  EXPECT_EQ(read_all(root / "b" / "x.txt"), "x");
  EXPECT_FALSE(fs::exists(root / "a"));
  fs::create_directories(root / "empty");
  EXPECT_TRUE(move_tree((root / "empty").string(), (root / "c").string(), true));
  EXPECT_FALSE(fs::exists(root / "empty"));
  fs::remove_all(root);
}

// The system's TCP connections against a loopback server that drops the
// first connection half-way through the body: the second attempt asks for
// the rest and gets only the rest.
TEST(SystemNetwork, ADroppedConnectionIsResumedOverRealSockets) {
  // Each byte is i*7 mod 251, so a slice taken from the wrong offset does not match the document.
  // For example, byte 10 is 70.
  std::string document(300000, '\0');
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 7 % 251);
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at zero, so the system picks a free port, and getsockname reads it back.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  ::listen(listener, 4);
  std::vector<std::string> requests;
  std::size_t body_sent = 0;
  std::thread server([&] {
    // Exactly two connections are served, matching the two downloads below; a third attempt would
    // find no server.
    for (int connection = 0; connection < 2; ++connection) {
      const int client = ::accept(listener, nullptr, nullptr);
      std::string request;
      char buffer[4096];
      // Reads only until the end of the header, because the client sends no body.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      requests.push_back(request);
      std::size_t from = 0;
      const auto range = request.find("Range: bytes=");
      // "Range: bytes=" is 13 characters long, so stoul reads the start offset that follows it.
      if (range != std::string::npos) from = std::stoul(request.substr(range + 13));
      std::string head = from ? "HTTP/1.1 206 Partial\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                    std::to_string(document.size() - 1) + "/" + std::to_string(document.size()) + "\r\n"
                              : "HTTP/1.1 200 OK\r\n";
      head += "Content-Length: " + std::to_string(document.size() - from) + "\r\n\r\n";
      // The first connection advertises the full length but sends only half. For 300000 bytes that
      // is 150000 bytes, after which the connection is closed, which makes the download fail
      // part-way.
      const std::size_t count = connection == 0 ? (document.size() - from) / 2 : document.size() - from;
      const std::string answer = head + document.substr(from, count);
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      // Counts the body bytes actually sent over both connections, to check how much was fetched
      // again.
      body_sent += count;
      ::close(client);
    }
  });
  const fs::path file = fs::temp_directory_path() / "zx_system_network.7zip";
  fs::remove(file);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/block.7zip";
  // The failed first download leaves its partial file in place, and the second download resumes
  // from it.
  EXPECT_FALSE(media::http_download(interpreter::system_network(), url, file.string(), true, {}, nullptr).success);
  EXPECT_EQ(fs::file_size(file), document.size() / 2);
  const auto second = media::http_download(interpreter::system_network(), url, file.string(), true, {}, nullptr);
  server.join();
  ::close(listener);
  EXPECT_TRUE(second.success) << second.error;
  ASSERT_EQ(requests.size(), 2u);
  // The client asks from 2048 bytes before the end of what it has: 150000 - 2048 = 147952. That
  // makes the total sent 150000 + 152048 = 302048, which is the document size plus 2048.
  EXPECT_NE(requests[1].find("Range: bytes=" + std::to_string(document.size() / 2 - 2048) + "-"), std::string::npos);
  EXPECT_EQ(body_sent, document.size() + 2048);
  // After the overlap is fetched again, the file matches the document byte for byte.
  EXPECT_TRUE(read_all(file) == document);
  fs::remove(file);
}

}  // namespace
}  // namespace zx::commands
