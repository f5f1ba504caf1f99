/*
 * Handlers for the file statements. Several only record through record_from_table; the others
 * expand their arguments through the run's variables, use the machine's Files service and write
 * results into variables. Find All Files runs its search on a worker, reports progress from
 * enumeration hooks and stops when the worker is terminated. Read from Text File and Write to Text
 * File share one OpenTextFile that is created at registration.
 */
#include "commands/file_commands.h"

#include <atomic>
#include <memory>

#include "commands/file_tasks.h"
#include "commands/recording.h"
#include "interpreter/worker.h"
#include "platform/paths.h"
#include "script/compiled_script.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

// "Install Files": in a web build the statement's block must be on the
// machine before its files can be installed.
void install_files(StatementContext& context) {
  const std::string& block = context.web_media_block();
  // The download is skipped when ABORTEDONERROR is true or the block is empty; the statement is
  // recorded either way.
  if (context.script().settings.media_mode == script::kMediaModeWeb && !block.empty() &&
      !script::truth(context.variables().get("ABORTEDONERROR"))) {
    context.fetch_web_media_block(block);
  }
  record_from_table(context);
}

// A result variable written as $NAME$ names NAME.
std::string reduced_name(const std::string& written) {
  // "$NAME$" gives "NAME", "$$" gives "", and a lone "$" or an unmarked name is returned
  // unchanged.
  if (written.size() >= 2 && written.front() == '$' && written.back() == '$') return written.substr(1, written.size() - 2);
  return written;
}

void create_when_missing(StatementContext& context, const std::string& name) {
  // An absent variable is created empty, so it exists even when the statement later writes nothing
  // into it.
  if (!name.empty() && !context.variables().exists(name)) context.write_result(name, "");
}

// "Delete Files Recursive": argument 1 the pattern.
void delete_files_recursive_command(StatementContext& context) {
  platform::RedirectionSuspension suspension;
  const std::string pattern = context.variables().expand_path(context.argument(1));
  delete_files_recursive(context.machine().files(), pattern);
}

// The search progress cycles 0..100 across all searches of the run.
std::atomic<int> search_cycle{0};

// "Find All Files": 1 pattern, 2 recurse, 3 include folders, 4 result variable.
void find_all_files(StatementContext& context) {
  platform::RedirectionSuspension suspension;
  script::TVariableManager& store = context.variables();
  const std::string result = reduced_name(context.argument(4));
  const std::string pattern = path_form_of_expanded(context, context.argument(1));
  const bool recurse = script::truth(context.argument(2));
  const bool include_folders = script::truth(context.argument(3));
  store.assign("KEZU_LastActiveTick", store.get("KEZU_LastDelegateTick"), context.origin());
  // The worker lambda captures this pointer and copies of the values rather than the statement
  // context.
  Files* files = &context.machine().files();

  const auto outcome = interpreter::run_worker<std::vector<std::string>>(
      context, interpreter::worker_kinds::find_files,
      [files, pattern, recurse, include_folders](interpreter::WorkerContext& worker) {
        platform::RedirectionSuspension worker_suspension;
        EnumerationHooks hooks;
        hooks.stop = [&worker] { return worker.terminated(); };
        hooks.folder_started = [&worker] {
          const int previous = search_cycle.load();
          // For example, a cycle at 99 moves to 100 and one at 100 wraps to 0.
          const int position = previous >= 100 ? 0 : previous + 1;
          search_cycle.store(position);
          // The position advances while the reported text is kept; the appended hook below does
          // the reverse.
          worker.report_progress(interpreter::kKeepTextText, position, 100, 0);
        };
        hooks.appended = [&worker](const std::string& path) {
          worker.report_progress(path, interpreter::kKeepPosition, 100, 0);
        };
        return enumerate_files(*files, pattern, recurse, include_folders, hooks);
      });
  // If the script ended while the worker ran, no result is written.
  if (outcome.script_ended) return;
  context.write_result(result, join_found_files(outcome.result));
}

// "Get INI File Settings": 1 result variable, 2 file, 3 section, 4 key.
void get_ini_file_settings(StatementContext& context) {
  platform::RedirectionSuspension suspension;
  const script::TVariableManager& store = context.variables();
  const std::string& result = context.argument(1);
  create_when_missing(context, result);
  const std::string section = store.expand_path(context.argument(3));
  const std::string key = store.expand_path(context.argument(4));
  std::string value;
  // An empty section or key gives an empty result without reading the file.
  if (!section.empty() && !key.empty())
    value = context.machine().files().ini_value(store.expand_path(context.argument(2)), section, key);
  context.write_result(result, value);
}

constexpr std::string_view kReadAllPrefix = "#READALL\\";

// "Read from Text File": 1 file, 2 line variable, 3 end-of-file variable.
void read_from_text_file(StatementContext& context, OpenTextFile& open_file) {
  platform::RedirectionSuspension suspension;
  std::string path = path_form_of_expanded(context, context.argument(1));
  const std::string& line_variable = context.argument(2);
  const std::string& end_variable = context.argument(3);
  create_when_missing(context, line_variable);
  create_when_missing(context, end_variable);
  // "#READALL\C:\a.txt" reads with read_all set from "C:\a.txt".
  const bool read_all = path.starts_with(kReadAllPrefix);
  if (read_all) path.erase(0, kReadAllPrefix.size());
  const OpenTextFile::Read read = open_file.read(context.machine().files(), path, read_all);
  // The line variable is written only when the read produced text; the end-of-file variable gets
  // "TRUE" or "FALSE".
  if (read.has_text) context.write_result(line_variable, read.text);
  if (!end_variable.empty()) context.write_result(end_variable, read.at_end ? "TRUE" : "FALSE");
}

// "Write to Text File": 1 file, 2 text, 3 insert at top.
void write_to_text_file(StatementContext& context, OpenTextFile& open_file) {
  platform::RedirectionSuspension suspension;
  const script::TVariableManager& store = context.variables();
  const std::string path = path_form_of_expanded(context, context.argument(1));
  // The open file is told about the path before the line is written to it.
  open_file.written(path);
  write_text_line(context.machine().files(), path, store.expand(context.argument(2)),
                  script::truth(store.expand(context.argument(3))));
}

}  // namespace

void register_file_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::files)
      .add(Kind::CreateFolder, record_from_table)
      .add(Kind::CopyMoveLocalFiles, record_from_table)
      .add(Kind::DeleteFiles, record_from_table)
      .add(Kind::EditIniFile, record_from_table)
      .add(Kind::InstallFiles, install_files)
      .add(Kind::DeleteFilesRecursive, delete_files_recursive_command)
      .add(Kind::FindAllFiles, find_all_files)
      .add(Kind::GetIniFileSettings, get_ini_file_settings);
  // The open text file of the run, shared by the two text-file statements.
  auto open_file = std::make_shared<OpenTextFile>();
  // Both lambdas hold the same shared OpenTextFile, so the two statements share its state for as
  // long as the handlers exist.
  interpreter::FamilyRegistration(handlers, Family::files)
      .add(Kind::ReadFromTextFile, [open_file](StatementContext& context) { read_from_text_file(context, *open_file); })
      .add(Kind::WriteToTextFile, [open_file](StatementContext& context) { write_to_text_file(context, *open_file); });
}

}  // namespace zx::commands
