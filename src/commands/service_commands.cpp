/*
 * Handles the services family of statements. Each handler reads its arguments from the statement
 * context and expands them through the variable manager. It then does one of three things: asks
 * the machine's service manager, records the change for Windows Installer through the recording
 * helpers, or acts on the Task Scheduler at once. register_service_commands binds each statement
 * kind to its handler. The public helpers turn service states, US times, trigger switches and flag
 * texts into the values that the scheduler and scripts use.
 */
#include "commands/service_commands.h"

#include <array>
#include <cctype>

#include "commands/recording.h"
#include "interpreter/components.h"
#include "script/compiled_script.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;
using interpreter::ScheduledTask;
using interpreter::TaskSchedulerError;
using interpreter::TriggerKind;

// In a web build the statement's block must be on the machine before the
// installer can use its files.
void fetch_own_block(StatementContext& context) {
  // The fetch is skipped when the statement has no block of its own, and also once ABORTEDONERROR
  // holds a true value.
  const std::string& block = context.web_media_block();
  if (context.script().settings.media_mode == script::kMediaModeWeb && !block.empty() &&
      !script::truth(context.variables().get("ABORTEDONERROR"))) {
    context.fetch_web_media_block(block);
  }
}

void check_service(StatementContext& context) {
  const script::TVariableManager& variables = context.variables();
  const std::string name = variables.expand(context.argument(1));
  const std::string computer = variables.expand(context.argument(2));
  const std::string text = service_state_text(context.machine().services().service_state(computer, name));
  // The state is always looked up, but it is written only when argument 3 names a result; without
  // one the answer is dropped.
  if (!context.argument(3).empty()) context.write_result(context.argument(3), text);
}

// "Install Service": the service's arguments go over as recorded, with "~" in
// its dependencies (argument 10) standing for the list separator.
void install_service(StatementContext& context) {
  fetch_own_block(context);
  std::vector<std::optional<std::string>> values = table_parameter_values(context);
  // The dependencies sit at index 4 of the recorded values; a missing or null value there is left
  // as it is.
  constexpr std::size_t kDependencies = 4;
  if (values.size() > kDependencies && values[kDependencies]) {
    std::string& text = *values[kDependencies];
    // Each "~" becomes "$NULL$", and the next search starts six places on, past the inserted text,
    // so "a~b~c" becomes "a$NULL$b$NULL$c".
    for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + 6)) text.replace(at, 1, "$NULL$");
  }
  record_change(context, values);
}

void install_odbc_driver(StatementContext& context) {
  fetch_own_block(context);
  record_from_table(context);
}

// Keeps the file system redirection suspended while it lives.
class RedirectionSuspended {
 public:
  // The suspend happens at construction and the restore in the destructor, so every way out of the
  // owning scope restores redirection; copying is deleted so each suspend is paired with exactly
  // one restore.
  explicit RedirectionSuspended(interpreter::SelectionEnvironment& environment) : environment_(environment) {
    environment_.suspend_redirection();
  }
  RedirectionSuspended(const RedirectionSuspended&) = delete;
  RedirectionSuspended& operator=(const RedirectionSuspended&) = delete;
  ~RedirectionSuspended() { environment_.restore_redirection(); }

 private:
  interpreter::SelectionEnvironment& environment_;
};

// Arguments 1 task name, 2 computer, 3 at system start, 4 at logon, 5 at a
// time, 6 weekdays, 7 time, 8 only when connected, 9 interactive "|" only
// when logged on, 10 program, 11 working folder, 12 parameters, 13 account,
// 14 password. The task is built whole before the scheduler sees it, so a
// failure leaves the old task or none, never half of a new one.
void schedule_task(StatementContext& context) {
  const script::TVariableManager& variables = context.variables();
  const auto expanded = [&](int k) { return variables.expand(context.argument(k)); };
  const auto path = [&](int k) { return path_form_of_expanded(context, context.argument(k)); };

  ScheduledTask task;
  task.name = variables.expand_path(context.shown_text(1));
  // Redirection stays suspended from here to the end of the function, covering the scheduler
  // start, the path lookups and the save.
  RedirectionSuspended suspended(context.selection());
  interpreter::Services& services = context.machine().services();
  // If the scheduler cannot be started, the statement ends quietly and nothing is saved.
  if (!services.start_task_scheduler()) return;
  task.computer = target_computer(path(2));
  task.working_folder = path(11);
  task.parameters = path(12);
  task.program = path(10);
  task.flags = task_flags(path(9), expanded(8));
  task.trigger = schedule_trigger(expanded(3), expanded(4), expanded(5), expanded(6), expanded(7));
  task.account = expanded(13);
  // An empty password leaves task.password at its ScheduledTask default instead of setting an
  // empty text.
  if (std::string password = expanded(14); !password.empty()) task.password = std::move(password);
  try {
    services.save_task(task);
  } catch (const TaskSchedulerError&) {
    // The scheduler's refusal ends the statement without a message.
  }
}

void delete_scheduled_task(StatementContext& context) {
  const std::string name = context.variables().expand_path(context.shown_text(1));
  interpreter::Services& services = context.machine().services();
  if (!services.start_task_scheduler()) return;
  try {
    services.delete_task(target_computer(path_form_of_expanded(context, context.argument(2))), name);
  } catch (const TaskSchedulerError&) {
  }
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return script::to_ascii_upper(text).find(script::to_ascii_upper(word)) != std::string::npos;
}

}  // namespace

std::string service_state_text(std::optional<std::uint32_t> state) {
  static constexpr std::array<std::string_view, 7> kTexts = {"STOPPED", "STARTING", "STOPPING", "RUNNING",
                                                             "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
  // States are 1-based: state 4 gives kTexts[3], "RUNNING", while 0, 8 or no state at all give
  // "NOTINSTALLED".
  if (!state || *state < 1 || *state > kTexts.size()) return "NOTINSTALLED";
  return std::string(kTexts[*state - 1]);
}

std::optional<TimeOfDay> parse_us_time(std::string_view text) {
  std::size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < text.size() && text[at] == ' ') ++at;
  };
  // number reads at most two digits, so "123" yields hour 12 and leaves "3" to be judged as the
  // marker, which makes the whole text fail.
  const auto number = [&]() -> std::optional<int> {
    const std::size_t start = at;
    int value = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 2)
      value = value * 10 + (text[at++] - '0');
    if (at == start) return std::nullopt;
    return value;
  };
  skip_blanks();
  const auto hour = number();
  if (!hour) return std::nullopt;
  int minute = 0;
  if (at < text.size() && text[at] == ':') {
    ++at;
    const auto minutes = number();
    if (!minutes || *minutes > 59) return std::nullopt;
    minute = *minutes;
    if (at < text.size() && text[at] == ':') {
      ++at;
      const auto seconds = number();
      if (!seconds || *seconds > 59) return std::nullopt;
    }
  }
  skip_blanks();
  // Everything after the time, less its trailing blanks, must be empty or exactly AM or PM in any
  // case.
  const std::string marker = script::to_ascii_upper(text.substr(at));
  std::string rest = marker;
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  if (rest.empty()) {
    if (*hour > 23) return std::nullopt;
    return TimeOfDay{*hour, minute};
  }
  if ((rest != "AM" && rest != "PM") || *hour < 1 || *hour > 12) return std::nullopt;
  // hour % 12 maps 12 AM to 0 and 12 PM to 12; "9:05 pm" gives 21:05.
  return TimeOfDay{*hour % 12 + (rest == "PM" ? 12 : 0), minute};
}

interpreter::TaskTrigger schedule_trigger(std::string_view at_system_start, std::string_view at_logon,
                                          std::string_view at_time, std::string_view weekdays, std::string_view time) {
  interpreter::TaskTrigger trigger;
  if (at_time == "TRUE") {
    // Only the time switch reads the time text, and an unparsable one falls back to the default
    // TimeOfDay.
    const TimeOfDay start = parse_us_time(time).value_or(TimeOfDay{});
    trigger.start_hour = start.hour;
    trigger.start_minute = start.minute;
    static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 7> kDays = {{
        {"monday", interpreter::kMonday},
        {"tuesday", interpreter::kTuesday},
        {"wednesday", interpreter::kWednesday},
        {"thursday", interpreter::kThursday},
        {"friday", interpreter::kFriday},
        {"saturday", interpreter::kSaturday},
        {"sunday", interpreter::kSunday},
    }};
    // A weekday text that names no day: every day.
    trigger.kind = TriggerKind::daily;
    // Days are tried from Monday to Sunday and the loop stops at the first match, so only that
    // day's bit is set: "Friday, Monday" gives Monday alone.
    for (const auto& [day, bit] : kDays) {
      if (contains_ignoring_case(weekdays, day)) {
        trigger.kind = TriggerKind::weekly;
        trigger.weekdays = bit;
        break;
      }
    }
  }
  // These lines overwrite the kind after the time part has been set, which is how system start
  // beats logon and both beat a time; the start hour and minute stay filled in.
  if (at_logon == "TRUE") trigger.kind = TriggerKind::at_logon;
  if (at_system_start == "TRUE") trigger.kind = TriggerKind::at_system_start;
  return trigger;
}

std::uint32_t task_flags(std::string_view interactive_and_logged_on, std::string_view connected) {
  // For example, "TRUE|FALSE" gives interactive only, while "TRUE" with no bar gives interactive
  // plus run-only-if-logged-on, because the empty right part counts as "TRUE".
  const std::size_t bar = interactive_and_logged_on.find('|');
  const std::string_view left = interactive_and_logged_on.substr(0, bar);
  std::string_view right = bar == std::string_view::npos ? std::string_view() : interactive_and_logged_on.substr(bar + 1);
  if (right.empty()) right = "TRUE";
  std::uint32_t flags = script::truth(right) ? interpreter::kTaskFlagRunOnlyIfLoggedOn : 0;
  if (left == "TRUE") flags |= interpreter::kTaskFlagInteractive;
  if (connected == "TRUE") flags |= interpreter::kTaskFlagRunIfConnectedToInternet;
  return flags;
}

std::string target_computer(std::string name) {
  // "srv" gets two backslashes in front; a name already starting with a backslash, or an empty
  // one, is returned unchanged.
  if (name.empty() || name.front() == '\\') return name;
  return "\\\\" + name;
}

void register_service_commands(interpreter::HandlerTable& handlers) {
  // Control Service and Create ODBC DSN need no step before recording, so record_from_table is
  // their handler directly.
  interpreter::FamilyRegistration(handlers, Family::services)
      .add(Kind::CheckService, check_service)
      .add(Kind::InstallService, install_service)
      .add(Kind::ControlService, record_from_table)
      .add(Kind::CreateOdbcDsn, record_from_table)
      .add(Kind::InstallOdbcDriver, install_odbc_driver)
      .add(Kind::ScheduleTask, schedule_task)
      .add(Kind::DeleteScheduledTask, delete_scheduled_task);
}

}  // namespace zx::commands
