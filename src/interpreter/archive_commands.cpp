#include "interpreter/archive_commands.h"

#include "interpreter/worker.h"
#include "media/direct_extract.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "script/engine_messages.h"
#include "script/text_lines.h"

namespace zx::interpreter {

namespace {

// Engine message "% complete" of the progress texts.
constexpr int kCompleteMessage = 21;

constexpr std::string_view kSuccess = "SUCCESS";

// Arguments: 1 archive, 2 destination folder, 3 result variable (may be
// empty), 4 password, 5 overwrite all, 6 keep folders.
void extract_7zip_archive(StatementContext& context) {
  // The 32-bit engine reaches the 64-bit system folders under their own names
  // while the script works for a 64-bit platform: for the statement on the
  // main thread and for the worker on its own thread.
  platform::RedirectionSuspension suspension;
  script::TVariableManager& store = context.variables();
  media::DirectExtraction job;
  job.archive = store.expand_path(context.argument(1));
  job.destination = store.expand_path(context.argument(2));
  job.password = store.expand(context.argument(4));
  job.overwrite_all = script::truth(context.argument(5));
  job.switch_flag = script::truth(context.argument(6));
  // The message table belongs to the main thread; the worker gets a copy.
  const std::string complete_word = script::message(kCompleteMessage);

  const auto outcome = run_worker<media::DirectExtractionResult>(
      context, worker_kinds::direct_extract, [job, complete_word](WorkerContext& worker) {
        platform::RedirectionSuspension worker_suspension;
        platform::create_folders(job.destination);
        return media::extract_directly(job, complete_word, [&worker](const std::string& text, int percent) {
          worker.report_progress(text, percent, 100, 0);
          return !worker.terminated();
        });
      });
  if (outcome.script_ended) return;

  const std::string result = context.argument(3);
  if (result.empty()) return;
  const std::string name = store.exists(result) ? result : script::to_ascii_upper(result);
  context.write_result(name, outcome.result.success ? std::string(kSuccess) : outcome.result.error_text);
}

}  // namespace

void register_archive_commands(HandlerTable& handlers) {
  FamilyRegistration(handlers, Family::media).add(Kind::Extract7ZipArchive, extract_7zip_archive);
}

}  // namespace zx::interpreter
