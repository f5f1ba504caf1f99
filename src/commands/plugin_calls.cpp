#include "commands/plugin_calls.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "interpreter/variables_text.h"
#include "interpreter/worker.h"
#include "platform/platform.h"
#include "script/compiled_script.h"
#include "script/engine_messages.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::StatementContext;
using interpreter::WorkerContext;

std::string with_backslash(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && out.back() != '\\') out += '\\';
  return out;
}

// The parts of a relative path may not climb above where it starts.
bool stays_inside(std::string_view relative) {
  int depth = 0;
  std::size_t at = 0;
  while (at <= relative.size()) {
    std::size_t end = relative.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(at, end - at);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = end + 1;
  }
  return true;
}

constexpr int kGeneralSetupFailure = 19;

// WINDOWHANDLE as a handle: a decimal number (64 bits wide in a 64-bit
// engine); 0 (no owner) for anything else.
std::uintptr_t window_handle(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return static_cast<std::uintptr_t>(value);
}

PluginMissingBox& missing_box() {
  static PluginMissingBox box;
  return box;
}

// Shown in silent runs too: the setup cannot do what its author asked for.
void show_missing(StatementContext& context) {
  if (auto* host = dynamic_cast<PluginHost*>(&context.host())) {
    host->show_plugin_missing(kPluginMissingText);
    return;
  }
  const std::uintptr_t owner = window_handle(context.variables().get("WINDOWHANDLE"));
  if (missing_box()) {
    missing_box()(owner, kPluginMissingText);
    return;
  }
  platform::message_box(owner, std::string(kPluginMissingText), context.variables().get("TITLE"),
                        platform::MessageIcon::error);
}

constexpr int kLocateSourcesPrompt = 17;
constexpr int kSourcesNotFound = 18;

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An engine running from its cache looks for the media where the product was
// installed from: the folder of the registered uninstall program, unless the
// data folder holds the setup's marker file (named by the product code).
std::string relocated_media_folder(StatementContext& context, const std::string& media_folder) {
  script::TVariableManager& store = context.variables();
  interpreter::Machine& machine = context.machine();
  std::string source;
  const auto root = script::truth(store.get("ALLUSERS")) ? platform::RegistryRoot::local_machine
                                                         : platform::RegistryRoot::current_user;
  if (auto command = machine.registry().read_text(
          root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + store.get("TITLE"), "UninstallString")) {
    // "\"C:\...\setup.exe\" /args": the program between the quotes.
    std::string program = *command;
    if (const std::size_t quote = program.find('"'); quote != std::string::npos) program.erase(quote, 1);
    program = program.substr(0, program.find('"'));
    source = folder_of(program);
  }
  if (machine.files().file_exists(media_folder + context.script().settings.product_code)) source = media_folder;
  return source;
}

// Asks the user for the original sources until a folder holds the marker
// file (itself or its "data\" folder); the media folder found, or nothing.
// A silent run cannot ask.
std::optional<std::string> ask_for_sources(StatementContext& context) {
  if (context.silent()) return std::nullopt;
  const std::string& marker = context.script().settings.product_code;
  auto& files = context.machine().files();
  for (;;) {
    const auto chosen = platform::browse_for_folder(0, script::engine_message(kLocateSourcesPrompt));
    if (!chosen) return std::nullopt;
    const std::string folder = with_backslash(*chosen);
    if (files.file_exists(folder + marker)) return folder;
    if (files.file_exists(folder + "data\\" + marker)) return folder + "data\\";
  }
}

void run_plugin_call(StatementContext& context) {
  const script::CompiledScript& script = context.script();
  script::TVariableManager& store = context.variables();
  const std::string& block = context.web_media_block();
  const std::int64_t media_mode = script.settings.media_mode;
  if (!block.empty() && media_mode == script::kMediaModeWeb) context.fetch_web_media_block(block);
  // The media of a setup lie in its data folder (beside the executable
  // unless the bootstrap placed it elsewhere).
  std::string media_folder = store.get("DATADIR");
  if (media_folder.empty()) media_folder = with_backslash(store.get("EXEDIR")) + "data\\";
  media_folder = with_backslash(media_folder);
  const std::string& relative = context.argument(2);
  const std::string support = store.get("SUPPORTDIR");
  std::string library = plugin_library_path(relative, block, media_folder, support);
  auto& files = context.machine().files();
  if (!block.empty() && media_mode != script::kMediaModeWeb) {
    if (media_mode == script::kMediaModeInstalledCache && !files.file_exists(library)) {
      media_folder = relocated_media_folder(context, media_folder);
      library = plugin_library_path(relative, block, media_folder, support);
    }
    if (!files.file_exists(library)) {
      if (const auto found = ask_for_sources(context)) {
        library = plugin_library_path(relative, block, *found, support);
      } else if (script::truth(store.get("ABORTONERROR"))) {
        throw script::ScriptError(script::engine_message(kSourcesNotFound));
      }
    }
  }

  interpreter::PluginCall call;
  call.library = library;
  call.variables_text = interpreter::variables_text(store);
  call.parameters = context.argument(1);
  call.window = window_handle(store.get("WINDOWHANDLE"));
  if (!files.file_exists(library)) {
    show_missing(context);
    return;
  }

  interpreter::Machine* machine = &context.machine();
  const auto outcome = interpreter::run_worker<std::string>(
      context, interpreter::worker_kinds::plugin, [machine, call](WorkerContext& worker) {
        return machine->plugins().call(call, [&worker](std::int32_t position, const std::string& text) {
          worker.report_progress(text, position, 100, 1);
          return !worker.terminated();
        });
      });
  const std::string& result = outcome.result;
  if (result.empty()) {
    if (!outcome.script_ended && script::truth(store.get("ABORTONERROR")))
      throw script::ScriptError(script::engine_message(kGeneralSetupFailure));
    return;
  }
  // Parsed whole before the store is touched: a text that does not parse
  // leaves every variable as it was.
  const interpreter::NamedValues variables = interpreter::read_variables_text(result);
  // The plug-in's text is the store as it was sent, before the user
  // cancelled: the cancel and its record must survive the replacement, or a
  // cancelled call would read as a call that went well.
  const bool cancelled = script::truth(store.get("KEZU_IsCancelled"));
  const bool aborted = script::truth(store.get("ABORTEDONERROR"));
  interpreter::replace_store(store, variables);
  if (cancelled) store.set("KEZU_IsCancelled", "TRUE");
  if (aborted) store.set("ABORTEDONERROR", "TRUE");
}

}  // namespace

std::string plugin_library_path(std::string_view relative, std::string_view block, std::string_view media_folder,
                                std::string_view support_folder) {
  if (!stays_inside(relative))
    throw script::ScriptError("The plug-in library path '" + std::string(relative) + "' leaves its folder");
  if (!block.empty()) {
    std::string path = with_backslash(media_folder) + std::string(block);
    if (!relative.empty() && relative.front() != '\\') path = with_backslash(path);
    return path + std::string(relative);
  }
  const std::size_t slash = relative.find_last_of("\\/");
  return with_backslash(support_folder) +
         std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

void set_plugin_missing_box(PluginMissingBox box) { missing_box() = std::move(box); }

void register_plugin_calls(interpreter::HandlerTable& handlers) { handlers.set_plugin(run_plugin_call); }

}  // namespace zx::commands
