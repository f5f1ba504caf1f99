// "Display Dialog" and "Hide Dialog" over the dialog host: the skip test,
// the pending release of the previous page, modal and non-modal display,
// WINDOWHANDLE, the navigation word in the result variable and the
// direction of a wizard loop.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/dialog_host.h"
#include "interpreter/dialog_pages.h"

namespace zx::dialogs {

class DialogStatements final : public interpreter::DialogPages {
 public:
  explicit DialogStatements(DialogHost& host) : host_(host) {}

  void display(interpreter::StatementContext& context) override;
  void hide(interpreter::StatementContext& context) override;

  // The navigation word of a result code ("NEXT", "BACK", ...).
  static std::string navigation_word(int code, const std::string& custom_result);

 private:
  DialogHost& host_;
  std::string last_shown_;
  std::string pending_release_;
  std::uintptr_t modeless_window_ = 0;
};

}  // namespace zx::dialogs
