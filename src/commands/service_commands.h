// Services, scheduled tasks and ODBC. "Check Service" asks the service
// manager at once; "Install Service", "Control Service", "Create ODBC DSN"
// and "Install ODBC Driver" are recorded for Windows Installer; "Schedule
// Task" and "Delete Scheduled Task" act on the Task Scheduler at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interpreter/dispatcher.h"
#include "interpreter/machine/services.h"

namespace zx::commands {

void register_service_commands(interpreter::HandlerTable& handlers);

// "STOPPED", "STARTING", ... "PAUSED" for the states 1 to 7; "NOTINSTALLED"
// for any other state and for nothing.
std::string service_state_text(std::optional<std::uint32_t> state);

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
};

// A time written the US English way: "h[:mm[:ss]]" followed by an optional
// "AM" or "PM" (any case, a blank before it or not); 24-hour without it.
// Nothing when the text is no such time.
std::optional<TimeOfDay> parse_us_time(std::string_view text);

// The trigger of "Schedule Task" from its arguments 3 (at system start),
// 4 (at logon), 5 (at a time), 6 (weekday text) and 7 (time). The switches
// count only when they are exactly "TRUE"; system start wins over logon, and
// both over a time. A time that does not parse is midnight; a weekday text
// that names no day makes the trigger daily.
interpreter::TaskTrigger schedule_trigger(std::string_view at_system_start, std::string_view at_logon,
                                          std::string_view at_time, std::string_view weekdays,
                                          std::string_view time);

// The task flags from argument 9 ("interactive|only when logged on", the
// right part a truth value defaulting to true) and argument 8 (only when
// connected to the internet, exactly "TRUE").
std::uint32_t task_flags(std::string_view interactive_and_logged_on, std::string_view connected);

// The scheduler's target computer: two backslashes in front unless the name
// begins with one; empty for this computer.
std::string target_computer(std::string name);

}  // namespace zx::commands
