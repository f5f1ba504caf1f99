// The engine host's side of the worker threads: waking the main thread's
// message wait, the "Setup cancelled" box, and the worker-active flag behind
// the progress refresh of "Set Variable".
#include "bootstrap/engine_host.h"

#include "bootstrap/startup.h"
#include "interpreter/variable_commands.h"
#include "platform/platform.h"

namespace zx::bootstrap {

EngineHost::WorkerHooks::WorkerHooks() : main_thread(platform::message_thread()) {
  interpreter::engine_variable_state().set_worker_active = interpreter::set_worker_active;
}

EngineHost::WorkerHooks::~WorkerHooks() { interpreter::engine_variable_state().set_worker_active = nullptr; }

// A null message is enough: the wait looks at the worker after every message
// it handles, whatever the message was.
void EngineHost::wake_main_thread() { platform::wake_thread(worker_hooks_.main_thread); }

// Shown even in silent runs: a cancelled worker is the one thing a silent
// setup still tells its user. While the box is up, the progress mode shows
// the error state; the mode the script had comes back afterwards. There is
// no dialog window during the run yet to own the box.
void EngineHost::show_setup_cancelled(std::string_view text) {
  script::TVariableManager& store = variable_store();
  const std::string mode = store.get("PROGRESSMODE");
  store.set("PROGRESSMODE", "ERROR");
  platform::message_box(0, std::string(text), window_title(), platform::MessageIcon::error);
  store.set("PROGRESSMODE", mode);
}

}  // namespace zx::bootstrap
