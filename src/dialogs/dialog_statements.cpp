/*
 * Carries out Display Dialog and Hide Dialog on the dialog host. display first applies the skip
 * test, then releases the page left pending by the previous display or hide. It registers the page
 * on demand, prepares it and shows it: modally in a wizard loop or when argument 3 is true,
 * otherwise non-modally. Afterwards it writes the navigation word and the wizard direction. A page
 * is not released when its modal display or hide ends; it stays pending until the next display,
 * and hide marks the last shown page pending.
 */
#include "dialogs/dialog_statements.h"

#include "interpreter/dispatcher.h"
#include "script/text_lines.h"

namespace zx::dialogs {

// A custom result is the clicked control's name in upper case. Any code without a case here, such
// as kResultRunning, gives an empty word.
std::string DialogStatements::navigation_word(int code, const std::string& custom_result) {
  switch (code) {
    case kResultNotModal:
      return "NOTMODAL";
    case kResultCancel:
      return "CANCEL";
    case kResultNext:
      return "NEXT";
    case kResultBack:
      return "BACK";
    case kResultCustom:
      return script::to_ascii_upper(custom_result);
    default:
      return {};
  }
}

void DialogStatements::display(interpreter::StatementContext& context) {
  script::TVariableManager& variables = context.variables();
  // Argument 4 names the skip variable. The page is skipped when that variable's truth equals the
  // truth of argument 6.
  const std::string& skip = context.argument(4);
  if (!skip.empty()) {
    std::string name = skip;
    // A name written as "$NAME$" is reduced to "NAME" before the lookup.
    if (name.size() >= 2 && name.front() == '$' && name.back() == '$') name = name.substr(1, name.size() - 2);
    if (script::truth(variables.get(name)) == script::truth(context.argument(6))) return;
  }

  // The statement's index is the page key, so each Display Dialog statement owns one page.
  const std::string key = std::to_string(context.index());
  last_shown_ = key;
  // The previous page is released before the new page is registered and prepared.
  if (!pending_release_.empty()) {
    host_.release(pending_release_);
    pending_release_.clear();
  }
  // A page the start-up did not register (a statement table assembled by a
  // test, say) is read now from the support directory.
  if (!host_.find(key)) host_.register_dialog(key, variables.get("SUPPORTDIR") + context.argument(1) + ".dfm");
  host_.set_silent(context.silent());
  host_.set_language(context.language());
  host_.prepare(key);

  int code;
  std::string custom;
  // In a wizard loop the page is always modal, and WINDOWHANDLE is left unchanged.
  if (context.in_wizard_loop()) {
    const DialogHost::Shown shown = host_.show(key, true);
    code = shown.code;
    custom = shown.custom_result;
    pending_release_ = key;
  } else if (script::truth(context.argument(3))) {
    const DialogHost::Shown shown = host_.show(key, true);
    code = shown.code;
    custom = shown.custom_result;
    modeless_window_ = 0;
    variables.assign("WINDOWHANDLE", "0", "Display Dialog");
    pending_release_ = key;
  } else {
    const DialogHost::Shown shown = host_.show(key, false);
    modeless_window_ = shown.window;
    variables.assign("WINDOWHANDLE", std::to_string(shown.window), "Display Dialog");
    code = kResultNotModal;
  }

  // A variable that exists is written under the name as given; otherwise the name is upper-cased.
  // A non-modal display writes "NOTMODAL".
  const std::string& result = context.argument(2);
  if (!result.empty())
    context.write_result(variables.exists(result) ? result : script::to_ascii_upper(result),
                         navigation_word(code, custom));
  if (context.in_wizard_loop()) {
    // Cancel gives direction 0, Next 1 and Back -1. A custom result leaves the direction as it
    // was.
    if (code == kResultCancel) context.set_wizard_direction(0);
    if (code == kResultNext) context.set_wizard_direction(1);
    if (code == kResultBack) context.set_wizard_direction(-1);
  }
}

void DialogStatements::hide(interpreter::StatementContext& context) {
  host_.hide_current();
  // Clearing last_shown_ keeps a second hide from queuing the same page again.
  if (!last_shown_.empty()) {
    pending_release_ = last_shown_;
    last_shown_.clear();
  }
  modeless_window_ = 0;
  context.variables().assign("WINDOWHANDLE", "0", "Hide Dialog");
}

}  // namespace zx::dialogs
