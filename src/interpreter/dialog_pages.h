// What the statements "Display Dialog" and "Hide Dialog" hand to the dialog
// host. The interpreter knows only this interface; the dialog host
// (src/dialogs) implements it and the program entry puts it into the
// Session once the dialogs are registered.
#pragma once

namespace zx::interpreter {

class StatementContext;

class DialogPages {
 public:
  virtual ~DialogPages() = default;
  // Runs one "Display Dialog" statement: the skip test, preparation,
  // showing, the navigation word and the wizard-loop direction.
  virtual void display(StatementContext& context) = 0;
  // Runs one "Hide Dialog" statement.
  virtual void hide(StatementContext& context) = 0;
};

}  // namespace zx::interpreter
