// Services and the Task Scheduler as statements see them. A service query
// that fails is "nothing"; a scheduler call that fails raises
// TaskSchedulerError, which ends the statement without a message.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace zx::interpreter {

// The task flags the engine sets (the scheduler's own values).
inline constexpr std::uint32_t kTaskFlagInteractive = 0x1;
inline constexpr std::uint32_t kTaskFlagRunIfConnectedToInternet = 0x400;
inline constexpr std::uint32_t kTaskFlagRunOnlyIfLoggedOn = 0x2000;

// Weekday bits of a weekly trigger (the scheduler's own values).
inline constexpr std::uint16_t kSunday = 1, kMonday = 2, kTuesday = 4, kWednesday = 8, kThursday = 16, kFriday = 32,
                               kSaturday = 64;

enum class TriggerKind { once, daily, weekly, at_system_start, at_logon };

// The one trigger a task gets. A start time of nothing keeps the time a new
// trigger starts with; the begin date is always the day of saving.
struct TaskTrigger {
  TriggerKind kind = TriggerKind::once;
  std::optional<int> start_hour;
  std::optional<int> start_minute;
  std::uint16_t weekdays = 0;  // weekly only
};

// A task as "Schedule Task" writes it. Saving replaces the task of the same
// name: its settings, its account and all its triggers.
struct ScheduledTask {
  std::string computer;  // "\\NAME", or empty for this computer
  std::string name;
  std::string program;
  std::string working_folder;
  std::string parameters;
  std::uint32_t flags = 0;
  TaskTrigger trigger;
  std::string account;
  std::optional<std::string> password;  // nothing: no password
};

class TaskSchedulerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Services {
 public:
  virtual ~Services() = default;

  // The service's state code (1 stopped ... 7 paused) on computer (empty:
  // this one); nothing when the manager, the service or the query fails.
  virtual std::optional<std::uint32_t> service_state(const std::string& computer, const std::string& name) = 0;

  // Whether the Task Scheduler runs, after starting it when it does not.
  virtual bool start_task_scheduler() = 0;
  // Whether it runs, without starting it.
  virtual bool task_scheduler_running() = 0;
  virtual void save_task(const ScheduledTask& task) = 0;
  // Deleting a task that does not exist raises too.
  virtual void delete_task(const std::string& computer, const std::string& name) = 0;
};

}  // namespace zx::interpreter
