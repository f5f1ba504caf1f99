// The worker protocol: progress reports, the waits with and without windows,
// cancel requests, the watchdog, failing bodies and the cancel handling of a
// statement.
#include "interpreter/worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "fake_host.h"
#include "golden_file.h"
#include "interpreter/archive_commands.h"
#include "media/direct_extract.h"
#include "platform/platform.h"

namespace zx::interpreter::testing {
namespace {

using namespace std::chrono_literals;

// A main thread with a real message queue: process_one_message blocks until a
// message arrives, as the Windows loop does, so a missing wake-up hangs.
class QueueHost : public FakeHost, public WorkerHost {
 public:
  void process_one_message() override {
    std::function<void()> message;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [&] { return !queue_.empty(); });
      message = std::move(queue_.front());
      queue_.pop_front();
    }
    ++single_messages;
    if (message) message();
  }
  void wake_main_thread() override { post({}); }
  void show_setup_cancelled(std::string_view text) override { boxes.emplace_back(text); }

  void post(std::function<void()> message) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(message));
    }
    arrived_.notify_all();
  }

  std::vector<std::string> boxes;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> queue_;
};

// Lets a body wait for the test, and the test learn that the body is gone.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::promise<void> done;
  std::future<void> body_done = done.get_future();
};

void seed_handshake(script::TVariableManager& store) {
  script::seed_start_of_run(store, {});
}

constexpr WorkerKind kWithHeartbeat{"THeartbeat", true, "Cancel at Test Time"};
constexpr WorkerKind kWithoutHeartbeat{"TNoHeartbeat", false, "Cancel at Test Time"};
constexpr auto kShortWatchdog = 150ms;

TEST(WorkerProgress, ReportForms) {
  struct Case {
    const char* text;
    std::int64_t position;
    const char* expected_text;
    const char* expected_position;
    const char* expected_max;
  };
  const Case cases[] = {
      {"Copying a", 40, "Copying a", "40", "200"},
      {"only text", kKeepPosition, "only text", "7", "100"},
      {"$IGNORE$", 40, "old", "40", "200"},
      {"$KEZU$", 40, "old", "7", "100"},
      {"negative", -5, "negative", "-5", "200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    script::TVariableManager store;
    seed_handshake(store);
    store.set("KEZU_thProgressText", "old");
    store.set("KEZU_thProgress", "7");
    store.set("KEZU_LastDelegateTick", "stale");
    report_progress(store, c.text, c.position, 200, 10);
    EXPECT_EQ(store.get("KEZU_thProgressText"), c.expected_text);
    EXPECT_EQ(store.get("KEZU_thProgress"), c.expected_position);
    EXPECT_EQ(store.get("KEZU_thMax"), c.expected_max);
    EXPECT_NE(store.get("KEZU_LastDelegateTick"), "stale");
  }
  // Large positions stay exact.
  script::TVariableManager store;
  report_progress(store, "big", 5'000'000'000'000, 9'000'000'000'000, 0);
  EXPECT_EQ(store.get("KEZU_thProgress"), "5000000000000");
}

TEST(WorkerWait, BodyRunsWhileTheMainThreadHandlesMessages) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "windows");
    QueueHost host;
    script::TVariableManager store;
    seed_handshake(store);
    std::atomic<bool> active_seen{false};
    std::string result;
    const WorkerEnd end = wait_for_worker(store, host, kWithHeartbeat, {silent, kShortWatchdog},
                                          [&](WorkerContext& worker) {
                                            active_seen = worker_active();
                                            worker.report_progress("half", 50, 100, 0);
                                            // The result goes back through the main thread, which a
                                            // silent wait must serve as well.
                                            EXPECT_TRUE(worker.on_main_thread([&] { result = "done"; }));
                                          });
    EXPECT_EQ(end, WorkerEnd::returned);
    EXPECT_EQ(result, "done");
    EXPECT_TRUE(active_seen);
    EXPECT_FALSE(worker_active());
    EXPECT_EQ(store.get("KEZU_thProgressText"), "half");
    if (silent) {
      EXPECT_EQ(host.single_messages, 0);
    }
  }
}

TEST(WorkerWait, FailingBodyEndsTheWait) {
  for (const bool silent : {false, true}) {
    QueueHost host;
    script::TVariableManager store;
    seed_handshake(store);
    const WorkerEnd end = wait_for_worker(store, host, kWithHeartbeat, {silent, kShortWatchdog},
                                          [](WorkerContext&) { throw std::runtime_error("broken"); });
    EXPECT_EQ(end, WorkerEnd::failed) << silent;
  }
  // A host without the wake-up falls back to polling and still ends.
  FakeHost plain;
  script::TVariableManager store;
  seed_handshake(store);
  EXPECT_EQ(wait_for_worker(store, plain, kWithHeartbeat, {false, kShortWatchdog},
                            [](WorkerContext&) { std::this_thread::sleep_for(20ms); }),
            WorkerEnd::returned);
}

TEST(WorkerWait, CancelAsksTheBodyToStop) {
  QueueHost host;
  script::TVariableManager store;
  seed_handshake(store);
  host.post([&] { store.set("KEZU_IsCancelled", "TRUE"); });
  bool stopped = false;
  const WorkerEnd end = wait_for_worker(store, host, kWithoutHeartbeat, {false, 10s}, [&](WorkerContext& worker) {
    while (!worker.terminated()) std::this_thread::sleep_for(1ms);
    worker.on_main_thread([&] { stopped = true; });
  });
  EXPECT_EQ(end, WorkerEnd::returned);
  EXPECT_TRUE(stopped);
}

TEST(WorkerWait, SilentWaitIgnoresCancel) {
  QueueHost host;
  script::TVariableManager store;
  seed_handshake(store);
  store.set("KEZU_IsCancelled", "TRUE");
  bool asked = true;
  const WorkerEnd end = wait_for_worker(store, host, kWithoutHeartbeat, {true, kShortWatchdog},
                                        [&asked](WorkerContext& worker) {
                                          std::this_thread::sleep_for(3 * kShortWatchdog);
                                          const bool terminated = worker.terminated();
                                          worker.on_main_thread([&] { asked = terminated; });
                                        });
  EXPECT_EQ(end, WorkerEnd::returned);
  EXPECT_FALSE(asked);
}

// The watchdog after a cancel: a body that ignores the request is given up on
// unless its kind checks a heartbeat and it keeps reporting.
TEST(WorkerWatchdog, GivesUpOnlyOnSilentWorkers) {
  struct Case {
    const char* name;
    const WorkerKind* kind;
    bool reports;
    WorkerEnd expected;
  };
  const Case cases[] = {
      {"heartbeat kind, reporting", &kWithHeartbeat, true, WorkerEnd::returned},
      {"heartbeat kind, quiet", &kWithHeartbeat, false, WorkerEnd::abandoned},
      {"no heartbeat kind, reporting", &kWithoutHeartbeat, true, WorkerEnd::abandoned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueHost host;
    script::TVariableManager store;
    seed_handshake(store);
    host.post([&] { store.set("KEZU_IsCancelled", "TRUE"); });
    auto gate = std::make_shared<Gate>();
    const bool reports = c.reports;
    const auto started = std::chrono::steady_clock::now();
    // Runs for four watchdog intervals whatever is asked of it.
    const WaitOptions options{false, kShortWatchdog};
    const WorkerEnd end = wait_for_worker(store, host, *c.kind, options, [gate, reports](WorkerContext& worker) {
      const auto until = std::chrono::steady_clock::now() + 4 * kShortWatchdog;
      while (std::chrono::steady_clock::now() < until) {
        if (reports) worker.report_progress("$KEZU$", 0, 0, 0);
        std::this_thread::sleep_for(5ms);
      }
      // A worker the wait gave up on reaches neither the main thread nor,
      // once the test lets it go on, the store.
      if (worker.on_main_thread([] {})) return;
      gate->opened.wait();
      worker.report_progress("after the wait", 1, 1, 0);
      gate->done.set_value();
    });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(end, c.expected);
    if (c.expected == WorkerEnd::abandoned) {
      EXPECT_GE(waited, kShortWatchdog);
      EXPECT_LT(waited, 4 * kShortWatchdog);
    }
    // The store is free and stays untouched by the abandoned worker.
    store.set("KEZU_thProgressText", "next statement");
    gate->open.set_value();
    if (c.expected == WorkerEnd::abandoned) {
      gate->body_done.wait();
      EXPECT_EQ(store.get("KEZU_thProgressText"), "next statement");
    }
  }
}

// The wait on the system's own message queue, woken as the engine wakes it.
// On Windows process_one_message sleeps in the system's message wait, so
// only wake_thread gets the main thread out when the worker hands a call
// over, when it ends and when the watchdog's interval is over. A rescue
// thread wakes a main thread that the wait forgot to wake, so such a fault
// fails the test instead of hanging it.
class SystemQueueHost : public FakeHost, public WorkerHost {
 public:
  void process_one_message() override { platform::process_one_message(); }
  void wake_main_thread() override { platform::wake_thread(main_thread_); }
  void show_setup_cancelled(std::string_view) override {}

  template <class Wait>
  WorkerEnd wait_with_rescue(Wait wait) {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread rescue([&] {
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, 10s, [&] { return done; })) return;
      rescued = true;
      while (!changed.wait_for(lock, 50ms, [&] { return done; })) platform::wake_thread(main_thread_);
    });
    const WorkerEnd end = wait();
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    changed.notify_all();
    rescue.join();
    return end;
  }

  bool rescued = false;

 private:
  std::uint32_t main_thread_ = platform::message_thread();
};

TEST(WorkerWait, SystemMessageWaitIsWokenByTheWorker) {
  {
    SCOPED_TRACE("worker ends with a result");
    SystemQueueHost host;
    script::TVariableManager store;
    seed_handshake(store);
    std::string result;
    const WorkerEnd end = host.wait_with_rescue([&] {
      return wait_for_worker(store, host, kWithHeartbeat, {false, kShortWatchdog}, [&](WorkerContext& worker) {
        std::this_thread::sleep_for(50ms);
        worker.on_main_thread([&] { result = "handed back"; });
      });
    });
    EXPECT_EQ(end, WorkerEnd::returned);
    EXPECT_EQ(result, "handed back");
    EXPECT_FALSE(host.rescued);
  }
  {
    SCOPED_TRACE("worker goes quiet after a cancel");
    SystemQueueHost host;
    script::TVariableManager store;
    seed_handshake(store);
    auto gate = std::make_shared<Gate>();
    const WorkerEnd end = host.wait_with_rescue([&] {
      return wait_for_worker(store, host, kWithHeartbeat, {false, kShortWatchdog},
                             [gate, &store](WorkerContext& worker) {
                               // The user cancels; the hand-over wakes the wait, which then
                               // sees the cancel. From here on the worker reports nothing.
                               store.set("KEZU_IsCancelled", "TRUE");
                               worker.on_main_thread([] {});
                               gate->opened.wait();
                               gate->done.set_value();
                             });
    });
    EXPECT_EQ(end, WorkerEnd::abandoned);
    EXPECT_FALSE(host.rescued);
    gate->open.set_value();
    gate->body_done.wait();
  }
}

// The cancel handling of a statement around its worker, inside a script run.
// "Find All Files" stands for any statement with a worker: it cancels itself
// (as the user would through the progress page) unless argument 1 is "quiet",
// and stores its worker's result in RESULT.
TEST(WorkerStatement, CancelHandlingAfterTheWait) {
  struct Case {
    const char* name;
    std::vector<Statement> statements;
    bool silent;
    std::size_t boxes;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> missing;
  };
  const Statement search{"Find All Files", {"cancel", "", "", "FOUND"}};
  const Case cases[] = {
      {"continue after the cancel",
       {{"Set Variable", {"ABORTONERROR", "FALSE"}}, search, {"Set Variable", {"AFTER", "yes"}}},
       false,
       1,
       {{"ABORTEDONERROR", "TRUE"}, {"AFTER", "yes"}, {"RESULT", "stopped"}},
       {}},
      {"ABORTONERROR ends the script",
       {{"Set Variable", {"ABORTONERROR", "TRUE"}}, search, {"Set Variable", {"AFTER", "yes"}}},
       false,
       1,
       {},
       {"AFTER", "RESULT"}},
      {"a second cancel shows no box",
       {{"Set Variable", {"ABORTONERROR", "FALSE"}}, search, search, {"Set Variable", {"AFTER", "yes"}}},
       false,
       1,
       {{"ABORTEDONERROR", "TRUE"}, {"AFTER", "yes"}},
       {}},
      {"silent run cancelled by the script",
       {{"Set Variable", {"ABORTONERROR", "FALSE"}},
        {"Set Variable", {"KEZU_IsCancelled", "TRUE"}},
        {"Find All Files", {"quiet", "", "", "FOUND"}}},
       true,
       1,
       {{"ABORTEDONERROR", "TRUE"}, {"RESULT", "finished"}},
       {}},
      {"no cancel",
       {{"Set Variable", {"ABORTONERROR", "FALSE"}}, {"Find All Files", {"quiet", "", "", "FOUND"}}},
       false,
       0,
       {{"ABORTEDONERROR", "FALSE"}, {"RESULT", "finished"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueHost host;
    host.seed.silent = c.silent;
    script::TVariableManager variables;
    std::deque<std::string> answers;
    HandlerTable handlers = test_handlers(answers);
    FamilyRegistration(handlers, Family::files).add(Kind::FindAllFiles, [&host](StatementContext& context) {
      if (context.argument(1) == "cancel") {
        auto& store = context.variables();
        host.post([&store] { store.set("KEZU_IsCancelled", "TRUE"); });
      }
      const auto outcome = run_worker<std::string>(context, worker_kinds::find_files, [](WorkerContext& worker) {
        const auto until = std::chrono::steady_clock::now() + 200ms;
        while (!worker.terminated() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        return std::string(worker.terminated() ? "stopped" : "finished");
      });
      if (!outcome.script_ended) context.write_result("RESULT", outcome.result);
    });
    script::CompiledScript script = compile(c.statements);
    run_with_test_session(script, variables, host, handlers, kDatabase);
    EXPECT_EQ(host.boxes.size(), c.boxes);
    for (const auto& box : host.boxes) EXPECT_EQ(box, "Setup cancelled");
    for (const auto& [name, value] : c.values) EXPECT_EQ(variables.get(name), value) << name;
    for (const auto& name : c.missing) EXPECT_FALSE(variables.exists(name)) << name;
  }
}

// ---- "Extract 7Zip Archive" ----------------------------------------------------

TEST(DirectExtraction, ProgressTexts) {
  struct Case {
    std::uint64_t done;
    std::uint64_t total;
    int percent;
  };
  const Case cases[] = {
      {0, 200, 1}, {199, 200, 100}, {200, 200, 100}, {0, 0, 100}, {1, 3, 34},
      {3'000'000'000'000'000'000u, 10'000'000'000'000'000'000u, 31},  // no wrap on huge sizes
  };
  for (const Case& c : cases) EXPECT_EQ(media::extraction_percent(c.done, c.total), c.percent) << c.done;
  EXPECT_EQ(media::extraction_progress_text("docs/guide.txt", 34, "% complete"), "guide.txt, 34% complete");
  EXPECT_EQ(media::extraction_progress_text("a\\b.txt", 1, "%"), "b.txt, 1%");
}

namespace fs = std::filesystem;

// Where the build put the archives made with 7zz, with a trailing separator.
std::string fixtures() { return std::string(ZX_ARCHIVE_FIXTURES) + "/"; }

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("zx-worker-test-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(DirectExtraction, StopsWhenTheWorkerIsTerminated) {
  const fs::path out = fresh_folder("stopped");
  media::DirectExtraction job;
  job.archive = fixtures() + "plain.7z";
  job.destination = (out / "x").string();
  int reports = 0;
  const auto result = media::extract_directly(job, "% complete", [&](const std::string&, int) {
    ++reports;
    return false;
  });
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.error_text, "#1007");
  EXPECT_EQ(reports, 1);
  fs::remove_all(out);
}

// The golden scripts of the archive statements (format in golden_file.h):
// FIXTURES (the prepared archives) and OUT (an empty folder) are given on the
// command line, both with a trailing separator; "file PATH = line" names a
// file below OUT by its first line. Each script runs silent and with windows.
TEST(DirectExtraction, GoldenScripts) {
  const char* data = std::getenv("ZX_TEST_DATA");
  ASSERT_NE(data, nullptr) << "ZX_TEST_DATA is not set";
  const std::vector<fs::path> scripts = golden::scripts(fs::path(data) / "interpreter", golden::kArchiveFamilies);
  ASSERT_FALSE(scripts.empty());

  for (const fs::path& path : scripts) {
    for (const bool silent : {true, false}) {
      SCOPED_TRACE(path.filename().string() + (silent ? " silent" : " with windows"));
      const golden::File golden = golden::read(path);
      EXPECT_EQ(golden::unhonoured(golden, {"=", "missing", "exists", "file"}), std::vector<std::string>{});
      const fs::path out = fresh_folder(path.stem().string());
      QueueHost host;
      host.seed.silent = silent;
      host.seed.command_line_variables = {{"FIXTURES", fixtures()}, {"OUT", out.string() + "/"}};
      script::TVariableManager variables;
      std::deque<std::string> answers;
      HandlerTable handlers = test_handlers(answers);
      register_archive_commands(handlers);
      script::CompiledScript script = compile(statements_of(golden));
      run_with_test_session(script, variables, host, handlers, kDatabase);

      EXPECT_TRUE(host.errors.empty()) << host.errors.front();
      EXPECT_TRUE(host.boxes.empty());
      for (const auto& [name, value] : golden.values) EXPECT_EQ(variables.get(name), value) << name;
      for (const auto& name : golden.missing) EXPECT_FALSE(variables.exists(name)) << name;
      for (const auto& name : golden.existing) EXPECT_TRUE(variables.exists(name)) << name;
      for (const auto& [file, first_line] : golden.files) {
        std::ifstream in(out / file);
        std::string line;
        EXPECT_TRUE(std::getline(in, line)) << file;
        if (line.ends_with('\r')) line.pop_back();
        EXPECT_EQ(line, first_line) << file;
      }
      fs::remove_all(out);
    }
  }
  std::cout << scripts.size() << " archive golden scripts, each silent and with windows\n";
}

}  // namespace
}  // namespace zx::interpreter::testing
