// The system machine's services and shell under Wine: a real service of our
// own driven through its states, a weekly task written through the Task
// Scheduler 1.0 interfaces and read back through them, and the pin back end,
// which under Wine keeps what it was asked.
#include <gtest/gtest.h>
#include <windows.h>
#include <mstask.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "command_script.h"
#include "commands/service_commands.h"
#include "interpreter/machine/system_machine.h"
#include "interpreter/pins.h"

namespace zx::commands {
namespace {

using interpreter::system_machine;
using interpreter::testing::Statement;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string state_of(const std::string& name) {
  return service_state_text(system_machine().services().service_state("", name));
}

// Waits until the service reaches the state (services change state on their
// own thread).
std::string wait_for(const std::string& name, const std::string& wanted) {
  std::string state;
  for (int i = 0; i < 100; ++i) {
    state = state_of(name);
    if (state == wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return state;
}

TEST(SystemServices, OwnServiceThroughItsStates) {
  const std::string name = "ZxTestService";
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string log = std::string(folder) + "zx_test_service.log";
  DeleteFileA(log.c_str());
  std::string program = ZX_TEST_SERVICE;
  for (char& c : program)
    if (c == '/') c = '\\';

  EXPECT_EQ(state_of(name), "NOTINSTALLED");
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = CreateServiceA(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                     ("\"" + program + "\"").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr) << GetLastError();
  EXPECT_EQ(state_of(name), "STOPPED");
  const char* arguments[] = {log.c_str()};
  ASSERT_TRUE(StartServiceA(service, 1, arguments)) << GetLastError();
  EXPECT_EQ(wait_for(name, "RUNNING"), "RUNNING");
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
  EXPECT_EQ(wait_for(name, "PAUSED"), "PAUSED");
  {
    // The statement reads the same state.
    interpreter::testing::TestSession session;
    testing::LanguageHost host;
    script::TVariableManager variables;
    testing::run_commands(session, host, variables,
                          {{"Check Service", {name, "", "STATE"}}, {"Check Service", {"NoSuchService", "", "NONE"}}});
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(variables.get("STATE"), "PAUSED");
    EXPECT_EQ(variables.get("NONE"), "NOTINSTALLED");
  }
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_CONTINUE, &status));
  EXPECT_EQ(wait_for(name, "RUNNING"), "RUNNING");
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(wait_for(name, "STOPPED"), "STOPPED");
  EXPECT_EQ(read_text(log), "start\r\npause\r\ncontinue\r\nstop\r\n");
  // (Wine's service manager answers for this computer whatever computer is
  // named, so an unreachable one is not checked here.)
  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  EXPECT_EQ(wait_for(name, "NOTINSTALLED"), "NOTINSTALLED");
}

// Reads a task back through the scheduler's own interfaces.
struct ReadTask {
  bool found = false;
  std::wstring program;
  WORD triggers = 0;
  TASK_TRIGGER trigger{};
  DWORD flags = 0;
};

ReadTask read_task(const std::wstring& name) {
  ReadTask result;
  CoInitialize(nullptr);
  ITaskScheduler* scheduler = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                 reinterpret_cast<void**>(&scheduler)))) {
    ITask* task = nullptr;
    if (SUCCEEDED(scheduler->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task)))) {
      result.found = true;
      LPWSTR program = nullptr;
      if (SUCCEEDED(task->GetApplicationName(&program))) {
        result.program = program;
        CoTaskMemFree(program);
      }
      task->GetFlags(&result.flags);
      task->GetTriggerCount(&result.triggers);
      ITaskTrigger* trigger = nullptr;
      if (result.triggers > 0 && SUCCEEDED(task->GetTrigger(0, &trigger))) {
        result.trigger.cbTriggerSize = sizeof(result.trigger);
        trigger->GetTrigger(&result.trigger);
        trigger->Release();
      }
      task->Release();
    }
    scheduler->Release();
  }
  CoUninitialize();
  return result;
}

// "Schedule Task" and "Delete Scheduled Task" on the system machine: the task
// is read back through the scheduler's own interfaces.
TEST(SystemServices, ScheduledTaskWrittenReadBackReplacedAndDeleted) {
  interpreter::testing::TestSession session;
  testing::LanguageHost host;
  script::TVariableManager variables;
  const auto schedule = [](std::string at_logon, std::string at_time, std::string days, std::string time) {
    return Statement{"Schedule Task",
                     {"Zx Nightly", "", "", std::move(at_logon), std::move(at_time), std::move(days), std::move(time),
                      "", "FALSE|FALSE", "C:\\windows\\system32\\cmd.exe", "C:\\windows", "/c exit", "", ""}};
  };
  testing::run_commands(session, host, variables, {schedule("", "TRUE", "every friday and monday", "10:15 PM")});
  EXPECT_TRUE(host.errors.empty());
  ReadTask read = read_task(L"Zx Nightly");
  ASSERT_TRUE(read.found);
  EXPECT_EQ(read.program, L"C:\\windows\\system32\\cmd.exe");
  EXPECT_EQ(read.flags, 0u);
  ASSERT_EQ(read.triggers, 1);
  EXPECT_EQ(read.trigger.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
  EXPECT_EQ(read.trigger.Type.Weekly.rgfDaysOfTheWeek, TASK_MONDAY);
  EXPECT_EQ(read.trigger.Type.Weekly.WeeksInterval, 1);
  EXPECT_EQ(read.trigger.wStartHour, 22);
  EXPECT_EQ(read.trigger.wStartMinute, 15);
  SYSTEMTIME today;
  GetLocalTime(&today);
  EXPECT_EQ(read.trigger.wBeginDay, today.wDay);
  EXPECT_NE(GetFileAttributesA("C:\\windows\\tasks\\Zx Nightly.job"), INVALID_FILE_ATTRIBUTES);

  // The same name again replaces the settings and leaves one trigger; a time
  // that does not parse is midnight, a text without a day means every day.
  testing::run_commands(session, host, variables, {schedule("", "TRUE", "weekdays", "half past nine")});
  read = read_task(L"Zx Nightly");
  ASSERT_EQ(read.triggers, 1);
  EXPECT_EQ(read.trigger.TriggerType, TASK_TIME_TRIGGER_DAILY);
  EXPECT_EQ(read.trigger.Type.Daily.DaysInterval, 1);
  EXPECT_EQ(read.trigger.wStartHour, 0);
  EXPECT_EQ(read.trigger.wStartMinute, 0);
  testing::run_commands(session, host, variables, {schedule("TRUE", "TRUE", "monday", "")});
  read = read_task(L"Zx Nightly");
  ASSERT_EQ(read.triggers, 1);
  EXPECT_EQ(read.trigger.TriggerType, TASK_EVENT_TRIGGER_AT_LOGON);

  // Deleting twice: the second finds nothing and ends quietly.
  testing::run_commands(session, host, variables,
                        {{"Delete Scheduled Task", {"Zx Nightly"}}, {"Delete Scheduled Task", {"Zx Nightly"}}});
  EXPECT_TRUE(host.errors.empty());
  EXPECT_FALSE(read_task(L"Zx Nightly").found);
  EXPECT_EQ(GetFileAttributesA("C:\\windows\\tasks\\Zx Nightly.job"), INVALID_FILE_ATTRIBUTES);
}

TEST(SystemShell, KeepsPinRequestsInOrderUnderWine) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string record = std::string(folder) + "zx_pins.txt";
  DeleteFileA(record.c_str());
  SetEnvironmentVariableA("ZX_PIN_RECORD", record.c_str());
  _putenv_s("ZX_PIN_RECORD", record.c_str());
  interpreter::process_pins(system_machine().shell(), interpreter::PinMode::remove,
                            {"C:\\m\\App.lnk|X7|C:\\app.exe"}, {});
  interpreter::process_pins(system_machine().shell(), interpreter::PinMode::install, {},
                            {"C:\\m\\App.lnk|X|C:\\app.exe"});
  EXPECT_EQ(read_text(record), "unpin X7 C:\\m\\App.lnk -> C:\\app.exe\r\npin X C:\\m\\App.lnk -> C:\\app.exe\r\n");
  _putenv_s("ZX_PIN_RECORD", "");
}

}  // namespace
}  // namespace zx::commands
