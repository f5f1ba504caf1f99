#include "commands/shortcut_commands.h"

#include "commands/recording.h"
#include "interpreter/installer_state.h"
#include "interpreter/pins.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

// "Create Shortcut" and "Advertised Shortcut": arguments 1 target, 2 name,
// 3 folder, 4 description, 5 arguments, 6 working folder, 7 icon, 8 and the
// left part of 9 compiled, the right part of 9 the pin letters.
void create_shortcut(StatementContext& context) {
  interpreter::InstallerState& state = context.installer_state();
  const std::string name = context.shown_text(2);
  const std::string description = context.shown_text(4);

  const std::string& compiled = context.argument(9);
  if (const std::size_t bar = compiled.find('|'); bar != std::string::npos && bar + 1 < compiled.size()) {
    state.pins.push_back(interpreter::pin_line_text({path_form_of_expanded(context, context.argument(3)) + "\\" + name + ".lnk",
                                                     compiled.substr(bar + 1),
                                                     path_form_of_expanded(context, context.argument(1))}));
  }

  // The header first: a statement without one records nothing at all.
  const std::string header = script::command_header(context.script().settings, context.index(), true);
  state.shortcut_edits.push_back({"P" + header + "_1", interpreter::short_file_name_form(name), description});
  record_from_table(context);
}

// "Advertised File Type": only the action property; the translated ProgId and
// description go to the package as an edit of its ProgId row.
void advertised_file_type(StatementContext& context) {
  context.installer_state().file_type_edits.push_back(
      {context.argument(1), context.shown_text(1), context.shown_text(3)});
  record_change(context, {});
}

}  // namespace

void register_shortcut_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::shortcuts)
      .add(Kind::CreateShortcut, create_shortcut)
      .add(Kind::AdvertisedShortcut, create_shortcut)
      .add(Kind::CreateFileType, record_from_table)
      .add(Kind::AdvertisedFileType, advertised_file_type);
}

}  // namespace zx::commands
