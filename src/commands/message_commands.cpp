/*
 * Handlers for the message family: boxes, balloons, the tray icon, restart and restart with
 * resume. Codes are parsed before the silent check, so a bad code raises its error even in a
 * silent run, and silent runs show nothing. "Reboot and Resume" writes a RunOnce value, named from
 * the product code, holding the resume command given at registration, then restarts like "Reboot
 * Computer", which ends the script.
 */
#include "commands/message_commands.h"

#include <algorithm>

#include "interpreter/condition.h"
#include "interpreter/machine/machine.h"
#include "script/compiled_script.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::BalloonIcon;
using interpreter::BoxButtons;
using interpreter::BoxIcon;
using interpreter::Family;
using interpreter::Kind;
using interpreter::StatementContext;

constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

// A code argument: expanded, then an integer or a runtime error.
int code_argument(const StatementContext& context, int k) {
  const std::string text = context.variables().expand(context.argument(k));
  const auto number = interpreter::parse_int32(text);
  if (!number) throw script::ScriptError("'" + text + "' is not a valid integer value");
  return *number;
}

// Codes 0 to 3 choose an icon; any other code shows none.
BoxIcon box_icon(int code) {
  switch (code) {
    case 0: return BoxIcon::information;
    case 1: return BoxIcon::question;
    case 2: return BoxIcon::warning;
    case 3: return BoxIcon::error;
    default: return BoxIcon::none;
  }
}

// Code 1 and any code outside 0 to 5 give OK alone.
BoxButtons box_buttons(int code) {
  switch (code) {
    case 0: return BoxButtons::abort_retry_ignore;
    case 2: return BoxButtons::ok_cancel;
    case 3: return BoxButtons::retry_cancel;
    case 4: return BoxButtons::yes_no;
    case 5: return BoxButtons::yes_no_cancel;
    default: return BoxButtons::ok;
  }
}

void message_box(StatementContext& context) {
  const BoxIcon icon = box_icon(code_argument(context, 3));
  const BoxButtons buttons = box_buttons(code_argument(context, 4));
  if (context.silent()) return;
  // The box's answer is written only when argument 5 names a variable.
  const std::string answer =
      context.machine().desktop().message_box(context.shown_text(1), context.shown_text(2), icon, buttons);
  const std::string& result = context.argument(5);
  if (result.empty()) return;
  context.write_result(context.variables().exists(result) ? result : script::to_ascii_upper(result), answer);
}

void message_balloon(StatementContext& context) {
  const int icon_code = code_argument(context, 3);
  const BalloonIcon icon = icon_code == 1 ? BalloonIcon::warning
                           : icon_code == 2 ? BalloonIcon::error
                                            : BalloonIcon::information;
  const auto seconds = interpreter::parse_int32(context.variables().expand(context.argument(4)));
  // A missing or non-numeric time gives 10 seconds and any value is held to 10–30, e.g. 45 becomes
  // 30 and 5 becomes 10; the desktop gets milliseconds.
  const int timeout = std::clamp(seconds.value_or(10), 10, 30);
  if (context.silent()) return;
  context.machine().desktop().show_balloon(context.variables().get("TITLE"), context.shown_text(1),
                                           context.shown_text(2), icon, timeout * 1000);
}

void system_tray(StatementContext& context) {
  // Only the exact text "TRUE" acts, not the other truth spellings used elsewhere.
  auto acts = [&](int k) { return context.variables().expand(context.argument(k)) == "TRUE"; };
  const bool hide = acts(1), show_icon = acts(2), restore = acts(3), remove = acts(4);
  interpreter::Desktop& desktop = context.machine().desktop();
  const auto put_icon = [&] {
    if (context.silent()) return;
    desktop.show_tray_icon(context.variables().get("TITLE"));
    desktop.set_tray_overlay(true);
  };
  // Hide puts the icon up first so the hidden setup can still be reached; in a silent run the
  // window is hidden without an icon.
  if (hide) {
    put_icon();
    desktop.hide_dialog_window();
  }
  if (show_icon) put_icon();
  if (restore) desktop.restore_dialog_window();
  // Remove also restores the window, so the dialog never stays hidden without a tray icon.
  if (remove) {
    desktop.hide_tray_icon();
    desktop.set_tray_overlay(false);
    desktop.restore_dialog_window();
  }
}

// A refused restart is not reported: the script ends either way.
void reboot_computer(StatementContext& context) {
  context.machine().desktop().restart_computer();
  context.end_script();
}

}  // namespace

std::string resume_command(const std::string& wrapper_path, const std::string& executable,
                           const std::string& command_line) {
  // E.g. no wrapper, "C:\s.exe" and "/x" give "C:\s.exe /x".
  std::string command = wrapper_path.empty() ? executable : wrapper_path;
  if (!command_line.empty()) command += " " + command_line;
  return command;
}

std::string resume_value_name(const std::string& product_code) {
  const auto brace = product_code.find('{');
  // Eight characters must follow the brace; e.g. "{12345678-..." gives "12345678".
  if (brace == std::string::npos || product_code.size() < brace + 9) return {};
  return product_code.substr(brace + 1, 8);
}

void register_message_commands(interpreter::HandlerTable& handlers, std::string resume_command) {
  interpreter::FamilyRegistration(handlers, Family::messages)
      .add(Kind::MessageBox, message_box)
      .add(Kind::MessageBalloon, message_balloon)
      .add(Kind::SystemTray, system_tray)
      .add(Kind::RebootComputer, reboot_computer)
      .add(Kind::RebootAndResume, [command = std::move(resume_command)](StatementContext& context) {
        // An empty name would overwrite the key's default value: without a
        // product code there is nothing to resume by.
        const std::string name = resume_value_name(context.script().settings.product_code);
        if (!name.empty()) {
          // ALLUSERS true writes to the machine-wide RunOnce key, otherwise to the current user's.
          const auto root = script::truth(context.variables().get("ALLUSERS")) ? platform::RegistryRoot::local_machine
                                                                               : platform::RegistryRoot::current_user;
          context.machine().registry().write_text(root, kRunOnceKey, name, command);
        }
        // The restart and script end happen even when no value could be written.
        reboot_computer(context);
      });
}

}  // namespace zx::commands
