/*
 * Drives the service, scheduling and task commands through a script run backed by a recording
 * machine, and also calls their pure helpers directly. Script tests seed the run's recorded
 * services, run statements, then compare variables, the machine log, collected parameter pairs or
 * saved tasks. Helper tests are tables of inputs and expected outputs, traced one case at a time.
 * In these runs $APP$ expands to C:\Program Files\App, and a German host language wraps texts in
 * de-numbered translated forms.
 */
#include <gtest/gtest.h>

#include "command_script.h"
#include "commands/service_commands.h"

namespace zx::commands {
namespace {

using interpreter::ScheduledTask;
using interpreter::TriggerKind;
using testing::ScriptRun;
using Lines = std::vector<std::string>;

TEST(CheckService, StateTextsAndFailures) {
  // States 1 to 7 each have their own name. 0, 8 and a missing state all read NOTINSTALLED, so
  // anything outside 1..7 counts as an absent service.
  const std::vector<std::pair<std::optional<std::uint32_t>, std::string>> cases = {
      {1, "STOPPED"}, {2, "STARTING"}, {3, "STOPPING"}, {4, "RUNNING"}, {5, "CONTINUE_PENDING"},
      {6, "PAUSE_PENDING"}, {7, "PAUSED"}, {0, "NOTINSTALLED"}, {8, "NOTINSTALLED"}, {std::nullopt, "NOTINSTALLED"}};
  for (const auto& [state, text] : cases) EXPECT_EQ(service_state_text(state), text);

  ScriptRun run;
  // Seeding state 7 for Spooler makes the first statement store PAUSED. Gone has no entry, so its
  // lookup finds no state and OTHER gets NOTINSTALLED.
  run.machine.recorded_services().states["Spooler"] = 7;
  run({{"Check Service", {"Spooler", "", "STATE"}}, {"Check Service", {"Gone", "$APP$", "OTHER"}}});
  EXPECT_EQ(run.variables.get("STATE"), "PAUSED");
  EXPECT_EQ(run.variables.get("OTHER"), "NOTINSTALLED");
  // An empty second argument leaves only the service name in the log line. A non-empty one is
  // expanded and logged ahead of the name.
  EXPECT_EQ(run.machine.log.all(), (Lines{"services.state Spooler", "services.state C:\\Program Files\\App Gone"}));
}

TEST(ServiceRecording, ParametersOfEachKind) {
  ScriptRun run;
  std::vector<std::string> service(15);
  for (int k = 1; k <= 15; ++k) service[k - 1] = "a" + std::to_string(k);
  // Arguments are a1..a15 by position, so each expected parameter below shows which argument it
  // came from.
  service[9] = "RpcSs~Tcpip~";  // argument 10: dependencies
  service[1] = "$APP$\\\\svc.exe";
  run({{"Install Service", service},
       {"Control Service", {"AppService", "3"}},
       {"Create ODBC DSN", {"compiled"}},
       {"Install ODBC Driver", {"x", "y", "z", "$APP$\\drv.dll"}}});
  ASSERT_TRUE(run.host.errors.empty()) << run.host.errors[0];
  // Install Service keeps only arguments 2, 4, 5, 9, 10, 13, 14, 15 and 6, in that order, as
  // PH1_1..PH1_9. Each ~ in the dependencies becomes $NULL$ and the doubled backslash collapses to
  // one. Control Service passes both of its arguments, Create ODBC DSN only its action flag, and
  // Install ODBC Driver only its fourth argument. Action numbers follow statement order.
  EXPECT_EQ(testing::parameter_pairs(run.state()),
            (Lines{"AH1=TRUE", "PH1_1=C:\\Program Files\\App\\svc.exe", "PH1_2=a4", "PH1_3=a5", "PH1_4=a9",
                   "PH1_5=RpcSs$NULL$Tcpip$NULL$", "PH1_6=a13", "PH1_7=a14", "PH1_8=a15", "PH1_9=a6",
                   "AH2=TRUE", "PH2_1=AppService", "PH2_2=3", "AH3=TRUE", "AH4=TRUE",
                   "PH4_1=C:\\Program Files\\App\\drv.dll"}));
  // Recording statements ask nothing of the machine's services, so the log stays empty.
  EXPECT_TRUE(run.machine.log.all().empty());
}

TEST(ServiceRecording, TranslatedServiceTexts) {
  ScriptRun run;
  run.host.language = "German";
  // Arguments 4, 6 and 10 are the ones translated under a language; the empty ones are left as
  // they are.
  run({{"Install Service", {"", "svc.exe", "", "Name", "Shown", "About", "", "", "User", "a~b"}}});
  ASSERT_TRUE(run.host.errors.empty()) << run.host.errors[0];
  const Lines pairs = testing::parameter_pairs(run.state());
  // Index 0 is AH1, so pairs[2] is PH1_2 (argument 4), pairs[5] the dependencies and pairs[9]
  // argument 6. Each field carries its own de-number.
  EXPECT_EQ(pairs[2], "PH1_2=de1:Name");
  EXPECT_EQ(pairs[5], "PH1_5=de5:a$NULL$b");
  EXPECT_EQ(pairs[9], "PH1_9=de3:About");
}

TEST(UsTime, ReadOrRefused) {
  // An AM/PM suffix in any case requires hours 1..12, with 12 AM giving 0 and 12 PM giving 12.
  // Without a suffix, hours 0..23 are read as 24-hour time. Seconds are accepted and dropped, a
  // bare hour with a suffix gives minute 0, and a suffix may follow without a space.
  const std::vector<std::pair<std::string, std::optional<std::pair<int, int>>>> cases = {
      {"3:30 PM", std::pair{15, 30}}, {"12:00 AM", std::pair{0, 0}}, {"12:15 pm", std::pair{12, 15}},
      {"9 am", std::pair{9, 0}},      {"7:05:59AM", std::pair{7, 5}}, {"23:59", std::pair{23, 59}},
      {"0:00", std::pair{0, 0}},      {"24:00", std::nullopt},        {"13:00 PM", std::nullopt},
      {"0:10 AM", std::nullopt},      {"3:60", std::nullopt},         {"noon", std::nullopt},
      {"", std::nullopt},             {"3:30 XM", std::nullopt},      {"123", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const auto time = parse_us_time(text);
    // ASSERT stops at a wrong refusal, so the dereference below only runs when both sides have a
    // value.
    ASSERT_EQ(time.has_value(), expected.has_value());
    if (time) {
      EXPECT_EQ(std::pair(time->hour, time->minute), *expected);
    }
  }
}

TEST(ScheduleTrigger, KindWeekdayAndStart) {
  struct Case {
    std::string at_start, at_logon, at_time, weekdays, time;
    TriggerKind kind;
    std::uint16_t days;
    std::optional<int> hour, minute;
  };
  // The order of precedence is at-start, then logon, then time, and only exact TRUE selects one. A
  // time trigger naming weekdays is weekly with a single day kept: Monday over Friday, Saturday
  // over Sunday. Weekday text without a day name gives daily. An unreadable or empty time gives
  // 0:00. Lowercase true gives once with no start time, and logon alone has none either.
  const std::vector<Case> cases = {
      {"", "", "TRUE", "every friday and monday", "3:30 PM", TriggerKind::weekly, interpreter::kMonday, 15, 30},
      {"", "", "TRUE", "SUNDAY", "6:00 AM", TriggerKind::weekly, interpreter::kSunday, 6, 0},
      {"", "", "TRUE", "Saturday, Sunday", "", TriggerKind::weekly, interpreter::kSaturday, 0, 0},
      {"", "", "TRUE", "", "8:00 AM", TriggerKind::daily, 0, 8, 0},
      {"", "", "TRUE", "every day", "25:99", TriggerKind::daily, 0, 0, 0},
      {"", "", "TRUE", "someday", "4:00 PM", TriggerKind::daily, 0, 16, 0},
      {"TRUE", "TRUE", "TRUE", "monday", "", TriggerKind::at_system_start, interpreter::kMonday, 0, 0},
      {"", "TRUE", "", "", "", TriggerKind::at_logon, 0, std::nullopt, std::nullopt},
      {"", "", "true", "monday", "3:00 PM", TriggerKind::once, 0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_start + "/" + c.at_logon + "/" + c.at_time + "/" + c.weekdays + "/" + c.time);
    const interpreter::TaskTrigger trigger = schedule_trigger(c.at_start, c.at_logon, c.at_time, c.weekdays, c.time);
    EXPECT_EQ(trigger.kind, c.kind);
    EXPECT_EQ(trigger.weekdays, c.days);
    EXPECT_EQ(trigger.start_hour, c.hour);
    EXPECT_EQ(trigger.start_minute, c.minute);
  }
}

TEST(TaskFlags, LoggedOnByDefaultInteractiveAndConnectedOnlyForExactTrue) {
  using interpreter::kTaskFlagInteractive, interpreter::kTaskFlagRunIfConnectedToInternet,
      interpreter::kTaskFlagRunOnlyIfLoggedOn;
  // With no bar at all, only the logged-on flag is set. It stays set when the part after the bar
  // is empty or -1, and FALSE clears it.
  EXPECT_EQ(task_flags("", ""), kTaskFlagRunOnlyIfLoggedOn);
  // Interactive needs exactly TRUE before the bar, and internet-connected needs exactly TRUE as
  // the second argument. Lowercase true sets neither.
  EXPECT_EQ(task_flags("TRUE|", "TRUE"),
            kTaskFlagRunOnlyIfLoggedOn | kTaskFlagInteractive | kTaskFlagRunIfConnectedToInternet);
  EXPECT_EQ(task_flags("true|FALSE", "true"), 0u);
  EXPECT_EQ(task_flags("TRUE|-1", ""), kTaskFlagRunOnlyIfLoggedOn | kTaskFlagInteractive);
  // Two backslashes are prefixed unless already present, and an empty name stays empty, meaning
  // the local computer.
  EXPECT_EQ(target_computer("SERVER"), "\\\\SERVER");
  EXPECT_EQ(target_computer("\\\\SERVER"), "\\\\SERVER");
  EXPECT_EQ(target_computer(""), "");
}

// Fourteen Schedule Task arguments by position: name, computer, two empty trigger flags, at-time
// TRUE, Tuesday, 10:15 PM, an empty field, FALSE|FALSE flags, a program with a doubled backslash,
// working folder, quoted parameters, account and password.
std::vector<std::string> schedule(std::string name, std::string computer = "") {
  return {std::move(name), std::move(computer), "", "", "TRUE", "Tuesday", "10:15 PM", "", "FALSE|FALSE",
          "$APP$\\\\app.exe", "$APP$", "/quiet \"a b\"", "", ""};
}

TEST(ScheduleTask, SavesTheWholeTaskAndReplacesAnEarlierOne) {
  ScriptRun run;
  std::vector<std::string> second = schedule("Nightly");
  second[4] = "";  // no longer at a time
  second[12] = "DOMAIN\\user";
  second[13] = "secret";
  // The first call goes to BUILD and logs it as \\BUILD. The second has the same name and no
  // computer, and the recorded map ends with one Nightly entry carrying the second call's values.
  run({{"Schedule Task", schedule("Nightly", "BUILD")}, {"Schedule Task", second}});
  EXPECT_TRUE(run.host.errors.empty());
  EXPECT_EQ(run.machine.log.changes(), (Lines{"services.save_task \\\\BUILD Nightly", "services.save_task Nightly"}));
  ASSERT_EQ(run.machine.recorded_services().tasks.size(), 1u);
  const ScheduledTask& task = run.machine.recorded_services().tasks.at("Nightly");
  EXPECT_EQ(task.program, "C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(task.working_folder, "C:\\Program Files\\App");
  EXPECT_EQ(task.parameters, "/quiet \"a b\"");
  // FALSE|FALSE clears every flag, including the logged-on default. With every trigger flag empty,
  // the trigger falls back to once.
  EXPECT_EQ(task.flags, 0u);
  EXPECT_EQ(task.trigger.kind, TriggerKind::once);
  EXPECT_EQ(task.account, "DOMAIN\\user");
  EXPECT_EQ(task.password, std::optional<std::string>("secret"));
}

TEST(ScheduleTask, SchedulerUnavailableOrFailingEndsQuietly) {
  {
    ScriptRun run;
    // With the scheduler neither running nor startable, each statement only tries to start it and
    // then ends without an error. That is why the log holds two start attempts and nothing else.
    run.machine.recorded_services().scheduler_running = false;
    run.machine.recorded_services().scheduler_startable = false;
    run({{"Schedule Task", schedule("A")}, {"Delete Scheduled Task", {"A"}}});
    EXPECT_TRUE(run.host.errors.empty());
    EXPECT_EQ(run.machine.log.changes(), (Lines{"services.start_task_scheduler", "services.start_task_scheduler"}));
  }
  {
    ScriptRun run;
    // A failing scheduler drops both the save and the delete silently, leaving no task recorded.
    run.machine.recorded_services().scheduler_fails = true;
    run({{"Schedule Task", schedule("A")}, {"Delete Scheduled Task", {"A"}}});
    EXPECT_TRUE(run.host.errors.empty());
    EXPECT_TRUE(run.machine.recorded_services().tasks.empty());
  }
}

TEST(DeleteScheduledTask, DeletesByTranslatedNameAndToleratesAMissingTask) {
  ScriptRun run;
  run.host.language = "German";
  // The task is seeded under its German-translated name, because deletion looks tasks up by the
  // translated form.
  run.machine.recorded_services().tasks["de1:Nightly"] = {};
  run({{"Delete Scheduled Task", {"Nightly", "PC"}}, {"Delete Scheduled Task", {"Nightly"}}});
  EXPECT_TRUE(run.host.errors.empty());
  EXPECT_TRUE(run.machine.recorded_services().tasks.empty());
  // The first deletion removes the task on \\PC. The second finds nothing and still logs its
  // attempt, with no error.
  EXPECT_EQ(run.machine.log.changes(),
            (Lines{"services.delete_task \\\\PC de1:Nightly", "services.delete_task de1:Nightly"}));
}

}  // namespace
}  // namespace zx::commands
