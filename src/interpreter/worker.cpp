#include "interpreter/worker.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/platform.h"

namespace zx::interpreter {

namespace {

std::atomic<bool> g_worker_active{false};

// How often a wait without a WorkerHost looks for the worker's end between
// batches of pending messages: quick enough not to slow short workers down,
// slow enough to cost nothing while a long one runs.
constexpr std::chrono::milliseconds kPollInterval{15};

void write_number(script::TVariableManager& store, std::string_view name, std::int64_t value) {
  store.set(name, std::to_string(value));
}

// A hand-shake number as a worker wrote it; anything else reads as 0.
std::int64_t read_number(const script::TVariableManager& store, std::string_view name) {
  const std::string text = store.get(name);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Wakes the waiting main thread once at a deadline; the watchdog's timer.
class WakeTimer {
 public:
  explicit WakeTimer(WorkerHost& host) : host_(host) {}
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;
  ~WakeTimer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void arm(std::chrono::steady_clock::time_point deadline) {
    {
      std::lock_guard lock(mutex_);
      deadline_ = deadline;
    }
    changed_.notify_all();
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      if (!deadline_) {
        changed_.wait(lock);
        continue;
      }
      const auto deadline = *deadline_;
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && deadline_ == deadline) {
        deadline_.reset();
        host_.wake_main_thread();
      }
    }
  }

  WorkerHost& host_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

namespace detail {

// A call a worker waits to see run on the main thread.
struct PendingCall {
  const std::function<void()>* call;
  bool done = false;
  bool ran = false;
};

struct WorkerState {
  script::TVariableManager* store = nullptr;
  WorkerHost* waker = nullptr;  // null: the wait polls

  std::mutex mutex;
  // Signalled when the worker ends, when a call is queued, and when a
  // queued call has run (or was dropped).
  std::condition_variable changed;
  bool finished = false;
  bool failed = false;
  // The wait no longer listens: it ended or gave up on the worker. From here
  // on the worker reaches neither the store nor the main thread.
  bool closed = false;
  std::deque<PendingCall*> calls;
  std::atomic<bool> terminated{false};

  // Expects mutex to be held.
  void wake_locked() {
    if (!closed && waker != nullptr) waker->wake_main_thread();
  }

  // Runs the queued calls on the calling (main) thread.
  void serve_calls() {
    std::unique_lock lock(mutex);
    while (!calls.empty()) {
      PendingCall* pending = calls.front();
      calls.pop_front();
      lock.unlock();
      try {
        (*pending->call)();
      } catch (...) {
        // The worker learns nothing more from a failed call than from a
        // successful one; the wait must go on either way.
      }
      lock.lock();
      pending->ran = true;
      pending->done = true;
      changed.notify_all();
    }
  }

  // Stops listening; queued calls are dropped and their workers released.
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    for (PendingCall* pending : calls) pending->done = true;
    calls.clear();
    changed.notify_all();
  }
};

}  // namespace detail

// ---- progress ---------------------------------------------------------------------

void report_progress(script::TVariableManager& store, std::string_view text, std::int64_t position,
                     std::int64_t maximum, std::int64_t minimum) {
  write_number(store, "KEZU_LastDelegateTick", static_cast<std::int64_t>(platform::tick_count()));
  std::string stored_text;
  if (text == kHeartbeatText) {
    stored_text = store.get("KEZU_thProgressText");
    text = stored_text;
    position = read_number(store, "KEZU_thProgress");
    maximum = read_number(store, "KEZU_thMax");
    minimum = read_number(store, "KEZU_thMin");
  }
  if (position != kKeepPosition) {
    write_number(store, "KEZU_thMax", maximum);
    write_number(store, "KEZU_thMin", minimum);
    write_number(store, "KEZU_thProgress", position);
  }
  if (text != kKeepTextText) store.set("KEZU_thProgressText", text);
}

bool worker_active() { return g_worker_active.load(); }
void set_worker_active(bool active) { g_worker_active.store(active); }

// ---- worker side ------------------------------------------------------------------

bool WorkerContext::terminated() const { return state_->terminated.load(); }

void WorkerContext::report_progress(std::string_view text, std::int64_t position, std::int64_t maximum,
                                    std::int64_t minimum) const {
  // Held across the writes: giving up on the worker waits for a report in
  // progress, so no abandoned thread is ever inside the store.
  std::lock_guard lock(state_->mutex);
  if (state_->closed) return;
  interpreter::report_progress(*state_->store, text, position, maximum, minimum);
}

bool WorkerContext::on_main_thread(const std::function<void()>& call) const {
  detail::PendingCall pending{&call};
  std::unique_lock lock(state_->mutex);
  if (state_->closed) return false;
  state_->calls.push_back(&pending);
  state_->changed.notify_all();
  state_->wake_locked();
  state_->changed.wait(lock, [&] { return pending.done; });
  return pending.ran;
}

// ---- main thread side ---------------------------------------------------------------

namespace {

class WorkerActiveScope {
 public:
  WorkerActiveScope() { set_worker_active(true); }
  ~WorkerActiveScope() { set_worker_active(false); }
  WorkerActiveScope(const WorkerActiveScope&) = delete;
  WorkerActiveScope& operator=(const WorkerActiveScope&) = delete;
};

// Owns the worker thread for the wait: joins a thread that ended, and lets go
// of one the wait gave up on (or left through an error of a message handler).
class WorkerThread {
 public:
  WorkerThread(std::shared_ptr<detail::WorkerState> state, std::function<void(WorkerContext&)> body)
      : state_(std::move(state)) {
    thread_ = std::thread([state = state_, body = std::move(body)]() mutable {
      bool failed = false;
      try {
        WorkerContext context(state);
        body(context);
      } catch (...) {
        failed = true;
      }
      // The body's captures go before the wait hears of the end, so nothing
      // of the statement is touched after the statement goes on.
      body = nullptr;
      std::lock_guard lock(state->mutex);
      state->finished = true;
      state->failed = failed;
      state->changed.notify_all();
      state->wake_locked();
    });
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  ~WorkerThread() {
    bool finished;
    {
      std::lock_guard lock(state_->mutex);
      finished = state_->finished;
    }
    state_->close();
    if (finished) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

 private:
  std::shared_ptr<detail::WorkerState> state_;
  std::thread thread_;
};

bool is_finished(detail::WorkerState& state) {
  std::lock_guard lock(state.mutex);
  return state.finished;
}

void wait_blocking(detail::WorkerState& state) {
  for (;;) {
    state.serve_calls();
    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&] { return state.finished || !state.calls.empty(); });
    if (state.finished && state.calls.empty()) return;
  }
}

}  // namespace

WorkerEnd wait_for_worker(script::TVariableManager& store, DispatcherHost& host, const WorkerKind& kind,
                          const WaitOptions& options, std::function<void(WorkerContext&)> body) {
  auto state = std::make_shared<detail::WorkerState>();
  state->store = &store;
  state->waker = dynamic_cast<WorkerHost*>(&host);

  WorkerActiveScope active;
  std::optional<WakeTimer> timer;
  if (state->waker != nullptr) timer.emplace(*state->waker);
  bool abandoned = false;
  {
    WorkerThread thread(state, std::move(body));
    if (options.silent) {
      // No reaction to a cancel here: the worker ends by itself.
      wait_blocking(*state);
    } else {
      std::optional<std::chrono::steady_clock::time_point> deadline;
      for (;;) {
        state->serve_calls();
        if (is_finished(*state)) break;
        if (state->waker != nullptr) {
          host.process_one_message();
        } else {
          host.process_messages();
          std::unique_lock lock(state->mutex);
          state->changed.wait_for(lock, kPollInterval, [&] { return state->finished || !state->calls.empty(); });
        }
        state->serve_calls();
        if (is_finished(*state)) break;

        const auto now = std::chrono::steady_clock::now();
        if (!deadline && script::truth(store.get("KEZU_IsCancelled"))) {
          store.set("KEZU_LastActiveTick", store.get("KEZU_LastDelegateTick"));
          state->terminated = true;
          deadline = now + options.watchdog_interval;
          if (timer) timer->arm(*deadline);
        } else if (deadline && now >= *deadline) {
          const std::string heartbeat = store.get("KEZU_LastDelegateTick");
          if (kind.heartbeat_check && store.get("KEZU_LastActiveTick") != heartbeat) {
            store.set("KEZU_LastActiveTick", heartbeat);
            deadline = now + options.watchdog_interval;
            if (timer) timer->arm(*deadline);
          } else {
            abandoned = true;
            break;
          }
        }
      }
    }
    // Leaving the scope closes the wait: an unfinished worker is let go.
  }
  timer.reset();
  if (abandoned) return WorkerEnd::abandoned;
  std::lock_guard lock(state->mutex);
  return state->failed ? WorkerEnd::failed : WorkerEnd::returned;
}

bool finish_cancelled_worker(StatementContext& context, const WorkerKind& kind) {
  script::TVariableManager& store = context.variables();
  if (!script::truth(store.get("KEZU_IsCancelled"))) return false;
  if (!script::truth(store.get("ABORTEDONERROR"))) {
    if (auto* worker_host = dynamic_cast<WorkerHost*>(&context.host())) {
      worker_host->show_setup_cancelled(kSetupCancelledText);
    } else {
      platform::message_box(0, std::string(kSetupCancelledText), "", platform::MessageIcon::error);
    }
  }
  if (script::truth(store.get("ABORTONERROR"))) {
    context.end_script();
    return true;
  }
  store.assign("ABORTEDONERROR", "TRUE", kind.cancel_origin);
  return false;
}

}  // namespace zx::interpreter
