// Worker threads: how a statement that takes long runs its work on one
// thread of its own while the main thread keeps handling window messages.
//
// The statement hands a body to run_worker; the body gets its inputs by
// value, reports progress through the hand-shake variables of the store and
// returns its result. The main thread waits one window message at a time (or
// blocks in a silent run), reacts to the user's cancel request by asking the
// body to stop, and gives up on a body that stops reporting while cancelled.
//
// Two rules keep the engine alive whatever a body does:
// - The finished flag is set by the worker thread itself, under a lock, and
//   signalled, so a main thread that blocks for the worker never waits for a
//   call that only it could run. Calls a body wants on the main thread
//   (WorkerContext::on_main_thread) are served by every kind of wait.
// - A worker the watchdog gives up on is never killed: a killed thread may
//   hold the variable store's lock (or the heap's) for ever. It is abandoned
//   instead: its context stops passing anything to the store or to the main
//   thread, and the thread runs on, detached, until its body returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "interpreter/dispatcher.h"
#include "interpreter/host.h"
#include "script/variables.h"

namespace zx::interpreter {

// ---- the worker kinds -------------------------------------------------------

struct WorkerKind {
  std::string_view thread_class;
  // A cancelled worker that still reports progress gets another watchdog
  // interval; without the check the first watchdog tick gives up on it.
  bool heartbeat_check;
  // Origin of ABORTEDONERROR after a cancel; empty where the command records
  // the cancel itself.
  std::string_view cancel_origin;
};

namespace worker_kinds {
inline constexpr WorkerKind plugin{"TScriptThread", true, "Cancel at Plug-In Time"};
inline constexpr WorkerKind find_files{"TFindAllFilesThread", true, "Cancel at Find-Files Time"};
inline constexpr WorkerKind run_as{"TRunAs", false, "Cancel at Run-As Time"};
inline constexpr WorkerKind run_program{"TRunApp", false, "Cancel at Run-Program Time"};
inline constexpr WorkerKind light_mode{"TRunApp", false, "Cancel at Light-Mode Time"};
inline constexpr WorkerKind direct_extract{"TDirectExtractMedia", true, "Cancel at Extract-7Zip Time"};
inline constexpr WorkerKind copy_media{"TCopyMedia", true, ""};
inline constexpr WorkerKind grab_media{"TGrabMedia", true, ""};
inline constexpr WorkerKind extract_media{"TExtractMedia", true, ""};
}  // namespace worker_kinds

// After a cancel, the time a worker has to end or to show a heartbeat before
// the wait gives up on it: long enough for a busy worker to reach its next
// report, short enough that the user is not left waiting.
inline constexpr std::chrono::milliseconds kWatchdogInterval{5000};

// The fixed text of the box after a cancelled worker (never translated).
inline constexpr std::string_view kSetupCancelledText = "Setup cancelled";

// ---- progress -----------------------------------------------------------------

// Text of a report that keeps the shown progress and only beats the heart.
inline constexpr std::string_view kHeartbeatText = "$KEZU$";
// Text of a report that changes only the numbers.
inline constexpr std::string_view kKeepTextText = "$IGNORE$";
// Position of a report that changes only the text.
inline constexpr std::int64_t kKeepPosition = -1;

// Report progress (any thread): writes KEZU_LastDelegateTick, then the range
// and position unless position is -1, then the text unless it is "$IGNORE$";
// "$KEZU$" re-reports the current values. Each write takes the store's lock
// on its own, so a reader may see a new position with an old text.
void report_progress(script::TVariableManager& store, std::string_view text, std::int64_t position,
                     std::int64_t maximum, std::int64_t minimum);

// ---- worker-active flag -----------------------------------------------------

// Raised while the main thread waits for a worker (and while "Set Variable"
// refreshes the progress display); open dialogs then refresh their progress
// display from the hand-shake variables once per second.
bool worker_active();
void set_worker_active(bool active);

// ---- what the wait needs from the main thread's side ------------------------

// The engine host implements this next to DispatcherHost. A host without it
// still works: the wait then polls for the worker's end between batches of
// pending messages, and the cancelled box goes to a plain message box.
class WorkerHost {
 public:
  virtual ~WorkerHost() = default;
  // Makes a DispatcherHost::process_one_message that waits for a message on
  // the main thread return soon (a null message to the main thread). Called
  // from worker threads and from the watchdog's timer thread.
  virtual void wake_main_thread() = 0;
  // The "Setup cancelled" box: progress display in its error state, an error
  // icon, owned by the current dialog window, captioned with the window
  // title; the progress display restored afterwards. Shown in silent runs too.
  virtual void show_setup_cancelled(std::string_view text) = 0;
};

// ---- running a worker --------------------------------------------------------

namespace detail {
struct WorkerState;
}

// What a body sees of the wait. Shared with the main thread; every call is
// safe from the worker thread.
class WorkerContext {
 public:
  explicit WorkerContext(std::shared_ptr<detail::WorkerState> state) : state_(std::move(state)) {}

  // The cooperative stop request: the user cancelled. A body checks it in its
  // loops and returns early.
  bool terminated() const;
  // Report progress into the store; does nothing once the wait has given up
  // on this worker.
  void report_progress(std::string_view text, std::int64_t position, std::int64_t maximum,
                       std::int64_t minimum) const;
  // Runs call on the main thread inside the wait and returns after it ran;
  // false (call not run) once the wait has ended or given up on the worker.
  bool on_main_thread(const std::function<void()>& call) const;

 private:
  friend struct WorkerAccess;
  std::shared_ptr<detail::WorkerState> state_;
};

enum class WorkerEnd {
  returned,   // the body returned its result
  failed,     // the body threw; the result is empty
  abandoned,  // the watchdog gave up on it; the result is empty
};

struct WaitOptions {
  bool silent = false;
  std::chrono::milliseconds watchdog_interval = kWatchdogInterval;
};

// Runs body on a new thread and waits for it (steps 1 to 3 of the protocol:
// worker-active flag, one message at a time or a blocking wait when silent,
// cancel request and watchdog). Does not handle the cancel afterwards; see
// finish_cancelled_worker. The body must own everything it uses (capture by
// value): an abandoned worker outlives the statement that started it. A body
// hands its results back with WorkerContext::on_main_thread.
WorkerEnd wait_for_worker(script::TVariableManager& store, DispatcherHost& host, const WorkerKind& kind,
                          const WaitOptions& options, std::function<void(WorkerContext&)> body);

// Step 4 of the protocol, after the wait: when KEZU_IsCancelled is true, shows
// the cancelled box (unless ABORTEDONERROR is already true), then either ends
// the script (ABORTONERROR true; returns true) or sets ABORTEDONERROR to
// "TRUE" with the kind's origin.
bool finish_cancelled_worker(StatementContext& context, const WorkerKind& kind);

// The whole protocol for a statement: waits for body, handles a cancel, and
// gives the result (empty when the body failed or was abandoned).
template <class Result>
struct WorkerOutcome {
  Result result{};
  WorkerEnd end = WorkerEnd::returned;
  // ABORTONERROR ended the script after a cancel: the statement stores
  // nothing more.
  bool script_ended = false;
};

template <class Result, class Body>
WorkerOutcome<Result> run_worker(StatementContext& context, const WorkerKind& kind, Body body,
                                 std::chrono::milliseconds watchdog_interval = kWatchdogInterval) {
  // The slot outlives an abandoned worker; it is written under the wait's
  // lock and only while the wait still listens.
  auto slot = std::make_shared<Result>();
  WorkerOutcome<Result> outcome;
  outcome.end = wait_for_worker(context.variables(), context.host(), kind, {context.silent(), watchdog_interval},
                                [slot, body = std::move(body)](WorkerContext& worker) mutable {
                                  Result result = body(worker);
                                  worker.on_main_thread([&] { *slot = std::move(result); });
                                });
  if (outcome.end == WorkerEnd::returned) outcome.result = std::move(*slot);
  outcome.script_ended = finish_cancelled_worker(context, kind);
  return outcome;
}

}  // namespace zx::interpreter
