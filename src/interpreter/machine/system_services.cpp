// The service control manager and the Task Scheduler 1.0 interfaces. A
// non-Windows build has neither: no service is installed there, and the
// scheduler never runs, so the task statements skip.
#include "interpreter/machine/system_parts.h"

#ifdef _WIN32
#include <windows.h>
#include <mstask.h>
#include <ole2.h>
#endif

namespace zx::interpreter {

#ifdef _WIN32

namespace {

constexpr const char* kSchedulerService = "Schedule";

// Converts with the ANSI code page, first measuring and then filling; the explicit length keeps
// the terminator out of the count, and c_str adds one later. Empty text returns before the
// measuring call.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

// Owns one service-manager handle and closes it once on destruction. A null handle from a failed
// open is allowed and is tested through operator bool.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// Asks only for connect and query rights, so no start or change permission is needed. Any failed
// step gives nullopt, so a missing service and a denied open look alike. A null computer means the
// local machine.
std::optional<DWORD> query_state(const char* computer, const char* name) {
  const ServiceHandle manager(OpenSCManagerA(computer, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return std::nullopt;
  const ServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_QUERY_STATUS));
  if (!service) return std::nullopt;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) return std::nullopt;
  return status.dwCurrentState;
}

// Owns one COM interface pointer and releases it on destruction; out() hands a creating call the
// slot to fill.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Turns a failed HRESULT into TaskSchedulerError naming the step, with the code as a signed
// decimal: E_ACCESSDENIED, 0x80070005, prints as -2147024891. Success codes such as S_FALSE pass.
void check(HRESULT result, const char* what) {
  if (FAILED(result)) throw TaskSchedulerError(std::string(what) + " failed (" + std::to_string(static_cast<long>(result)) + ")");
}

// COM for this thread while the object lives.
class ComScope {
 public:
  // S_FALSE, returned when the thread already had COM, counts as success and is balanced by
  // CoUninitialize too. A failed call, such as on a thread set up in another apartment mode, skips
  // it.
  ComScope() : result_(CoInitialize(nullptr)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }

 private:
  HRESULT result_;
};

// Creates the scheduler object in process and, for a non-empty computer, points it at that
// machine; any failure throws. The caller must already hold a ComScope.
void connect(Com<ITaskScheduler>& scheduler, const std::string& computer) {
  check(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                         reinterpret_cast<void**>(scheduler.out())),
        "connecting to the Task Scheduler");
  if (!computer.empty()) check(scheduler->SetTargetComputer(wide(computer).c_str()), "choosing the computer");
}

TASK_TRIGGER_TYPE trigger_type(TriggerKind kind) {
  switch (kind) {
    case TriggerKind::daily: return TASK_TIME_TRIGGER_DAILY;
    case TriggerKind::weekly: return TASK_TIME_TRIGGER_WEEKLY;
    case TriggerKind::at_system_start: return TASK_EVENT_TRIGGER_AT_SYSTEMSTART;
    case TriggerKind::at_logon: return TASK_EVENT_TRIGGER_AT_LOGON;
    case TriggerKind::once: break;
  }
  return TASK_TIME_TRIGGER_ONCE;
}

}  // namespace

std::optional<std::uint32_t> SystemServices::service_state(const std::string& computer, const std::string& name) {
  return query_state(computer.empty() ? nullptr : computer.c_str(), name.c_str());
}

// Only SERVICE_RUNNING counts. A pending state, or the nullopt of a failed query, gives false.
bool SystemServices::task_scheduler_running() { return query_state(nullptr, kSchedulerService) == SERVICE_RUNNING; }

// Returns true at once when the scheduler already runs. The handles live in an inner block so they
// are closed before the wait. A failed open or StartService returns false without waiting.
bool SystemServices::start_task_scheduler() {
  if (task_scheduler_running()) return true;
  {
    const ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return false;
    const ServiceHandle service(OpenServiceA(manager.get(), kSchedulerService, SERVICE_START | SERVICE_QUERY_STATUS));
    if (!service || !StartServiceA(service.get(), 0, nullptr)) return false;
  }
  // The service takes a moment to come up; a scheduler that is not there
  // after a few seconds does not count as running.
  for (int wait = 0; wait < 50; ++wait) {
    // Fifty checks 100 ms apart give the service about five seconds.
    if (task_scheduler_running()) return true;
    Sleep(100);
  }
  return false;
}

// Reuses the task of that name when Activate finds one, else creates it. It then overwrites
// program, parameters, folder and flags, replaces every trigger with one new trigger, sets the
// account and stores the result through IPersistFile. Each failing step throws TaskSchedulerError.
void SystemServices::save_task(const ScheduledTask& task) {
  // Declared before every Com holder so it is destroyed after them, and the interfaces are
  // released while COM is still initialized.
  const ComScope com;
  Com<ITaskScheduler> scheduler;
  connect(scheduler, task.computer);
  const std::wstring name = wide(task.name);
  Com<ITask> work_item;
  // Any Activate failure, not only a missing task, leads to creating a new work item.
  if (FAILED(scheduler->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(work_item.out()))))
    check(scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask, reinterpret_cast<IUnknown**>(work_item.out())),
          "creating the task");
  check(work_item->SetWorkingDirectory(wide(task.working_folder).c_str()), "setting the working folder");
  check(work_item->SetParameters(wide(task.parameters).c_str()), "setting the parameters");
  check(work_item->SetApplicationName(wide(task.program).c_str()), "setting the program");
  check(work_item->SetFlags(task.flags), "setting the flags");

  WORD count = 0;
  check(work_item->GetTriggerCount(&count), "counting the triggers");
  while (count-- > 0) check(work_item->DeleteTrigger(count), "deleting a trigger");
  WORD index = 0;
  Com<ITaskTrigger> trigger;
  check(work_item->CreateTrigger(&index, trigger.out()), "adding a trigger");
  // cbTriggerSize must be set before GetTrigger fills the struct. Fields this code does not set
  // keep the values GetTrigger supplied.
  TASK_TRIGGER settings{};
  settings.cbTriggerSize = sizeof(settings);
  check(trigger->GetTrigger(&settings), "reading the trigger");
  settings.TriggerType = trigger_type(task.trigger.kind);
  if (task.trigger.kind == TriggerKind::daily) settings.Type.Daily.DaysInterval = 1;
  if (task.trigger.kind == TriggerKind::weekly) {
    settings.Type.Weekly.WeeksInterval = 1;
    settings.Type.Weekly.rgfDaysOfTheWeek = task.trigger.weekdays;
  }
  // Hour and minute are set only when given; otherwise the values read from the new trigger stay.
  if (task.trigger.start_hour) settings.wStartHour = static_cast<WORD>(*task.trigger.start_hour);
  if (task.trigger.start_minute) settings.wStartMinute = static_cast<WORD>(*task.trigger.start_minute);
  SYSTEMTIME today;
  GetLocalTime(&today);
  settings.wBeginYear = today.wYear;
  settings.wBeginMonth = today.wMonth;
  settings.wBeginDay = today.wDay;
  check(trigger->SetTrigger(&settings), "setting the trigger");

  const std::wstring account = wide(task.account);
  const std::wstring password = task.password ? wide(*task.password) : std::wstring();
  // Without a password, nullptr is passed. A password that is set but empty is passed as an empty
  // string instead.
  check(work_item->SetAccountInformation(account.c_str(), task.password ? password.c_str() : nullptr),
        "setting the account");

  Com<IPersistFile> file;
  check(work_item->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())), "saving the task");
  check(file->Save(nullptr, TRUE), "saving the task");
}

void SystemServices::delete_task(const std::string& computer, const std::string& name) {
  const ComScope com;
  Com<ITaskScheduler> scheduler;
  connect(scheduler, computer);
  check(scheduler->Delete(wide(name).c_str()), "deleting the task");
}

#else

// Without the service manager no state is known, and the scheduler never counts as running and
// cannot be started. Saving or deleting a task throws.
std::optional<std::uint32_t> SystemServices::service_state(const std::string&, const std::string&) {
  return std::nullopt;
}
bool SystemServices::task_scheduler_running() { return false; }
bool SystemServices::start_task_scheduler() { return false; }
void SystemServices::save_task(const ScheduledTask&) { throw TaskSchedulerError("no Task Scheduler here"); }
void SystemServices::delete_task(const std::string&, const std::string&) {
  throw TaskSchedulerError("no Task Scheduler here");
}

#endif

}  // namespace zx::interpreter
