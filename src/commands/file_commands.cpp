#include "commands/file_commands.h"

#include "commands/recording.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

// "Install Files": in a web build the statement's block must be on the
// machine before its files can be installed.
void install_files(StatementContext& context) {
  const std::string& block = context.web_media_block();
  if (context.script().settings.media_mode == script::kMediaModeWeb && !block.empty() &&
      !script::truth(context.variables().get("ABORTEDONERROR"))) {
    context.fetch_web_media_block(block);
  }
  record_from_table(context);
}

}  // namespace

void register_file_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::files)
      .add(Kind::CreateFolder, record_from_table)
      .add(Kind::CopyMoveLocalFiles, record_from_table)
      .add(Kind::DeleteFiles, record_from_table)
      .add(Kind::EditIniFile, record_from_table)
      .add(Kind::InstallFiles, install_files);
}

}  // namespace zx::commands
