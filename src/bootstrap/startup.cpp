#include "bootstrap/startup.h"

#include <cstdlib>
#include <exception>

#include "bootstrap/startup_windows.h"
#include "bootstrap/trace_log.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "script/engine_messages.h"
#include "script/pe_image.h"
#include "bootstrap/engine_host.h"
#include "bootstrap/engine_installer_host.h"
#include "commands/command_families.h"
#include "commands/message_commands.h"
#include "commands/plugin_calls.h"
#include "commands/assembly_commands.h"
#include "interpreter/components.h"
#include "interpreter/engine_handlers.h"
#include "interpreter/installer_state.h"
#include "interpreter/machine/system_machine.h"
#include "media/archive_client.h"
#include "dialogs/engine_pages.h"
#include "commands/web_media_commands.h"
#include "bootstrap/engine_cache.h"
#include "interpreter/machine/network.h"

namespace zx::bootstrap {
namespace {

// Stops the start-up with a fixed exit code after its message (steps 9 and 10).
struct StartupStop {
  int code;
};

// The caption of engine message boxes during the start-up: the script has
// not set TITLE yet, so the title text is empty.
std::string window_title(const script::CompiledScript*) { return bootstrap::window_title("", false); }

void show_error(const std::string& text, const script::CompiledScript* script) {
  if (startup_settings().command_line.silent) return;
  platform::message_box(startup_message_owner(), text, window_title(script), platform::MessageIcon::error);
}

[[noreturn]] void stop(int code, const std::string& text, const script::CompiledScript* script) {
  show_error(text, script);
  throw StartupStop{code};
}

// The bytes behind a file's stub size. Headers that cannot be read count as
// "nothing appended", as does a stub that reaches the end of the file.
std::uint64_t stub_size_or_file_size(const std::vector<std::uint8_t>& headers, std::uint64_t file_size) {
  auto stub = script::stub_size(headers.data(), headers.size());
  if (!stub || *stub > file_size) return file_size;
  return *stub;
}

// Step 4: the message language carried behind ovu.lib.
void load_message_language(const StartupSettings& s) {
  std::string library = s.executable_folder + "ovu.lib";
  auto size = platform::file_size(library);
  if (!size) return;
  auto headers = platform::library_image_headers(library);
  if (headers.empty()) return;
  std::uint64_t stub = stub_size_or_file_size(headers, *size);
  if (stub >= *size) return;
  // Read from memory: a copy under a fixed name in the temporary folder
  // would be shared by every setup starting at the same moment, and one of
  // them would fail to write it or lose it to the other's clean-up.
  std::string data = platform::read_file(library).substr(static_cast<std::size_t>(stub));
  script::load_messages(data, user_message_language());
}

// Silent runs and updates show no start-up windows.
bool startup_windows_wanted(const StartupSettings& s) {
  return !s.command_line.silent && !s.command_line.update_mode;
}

// Step 9: find, copy and load the compiled script.
script::CompiledScript load_script(StartupSettings& s) {
  trace("    <StubSize>");
  std::string exe = platform::executable_path();
  auto headers = platform::own_image_headers();
  // One sequential read of the whole file: the stub part is discarded.
  std::string image = platform::read_file(exe);
  std::uint64_t stub = stub_size_or_file_size(headers, image.size());
  if (stub == image.size()) stop(kExitNothingAppended, "For internal use only", nullptr);
  trace("    </StubSize>");

  // The script data stay in memory: a copy under a fixed name in the
  // temporary folder would be shared by setups that start together.
  trace("    <StubData>");
  std::string data = image.substr(static_cast<std::size_t>(stub));
  image.clear();
  image.shrink_to_fit();
  trace("    </StubData>");

  trace("    <GlobalLists>");
  script::CompiledScript loaded = script::load_compiled_script(data);
  trace("    </GlobalLists>");
  return loaded;
}

// Start-up registration of the dialogs: every "Display Dialog" that is not
// commented out needs its dialog file and its rules file in the support
// directory. Reading the dialogs themselves belongs to the dialog host.
void register_dialogs(const StartupSettings& s, const script::CompiledScript& loaded) {
  const auto& table = loaded.statements;
  auto is_dialog = [&](std::size_t i) { return table.kinds[i] == "Display Dialog" && !table.flagged(i); };
  const bool windows = startup_windows_wanted(s);
  if (windows) {
    int count = 0;
    for (std::size_t i = 0; i < table.size(); ++i) count += is_dialog(i) ? 1 : 0;
    set_startup_progress_range(count);
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!is_dialog(i)) continue;
    std::string path = s.support_directory + table.argument(i, 1) + ".dfm";
    for (const std::string& file : {path, path + ".ovuf"}) {
      if (!platform::file_exists(file))
        throw platform::SystemError("Cannot open file \"" + file + "\". The system cannot find the file specified", 2);
    }
    // The page as data; its window is made when it is first shown.
    dialogs::DialogHost& pages = dialogs::engine_dialog_host(variable_store());
    pages.set_support_directory(s.support_directory);
    pages.register_dialog(std::to_string(i), path);
    if (windows) advance_startup_progress();
  }
}

// Step 10: support directory, resource archive, database copy, dialogs.
void prepare_support_files(StartupSettings& s, const script::CompiledScript& loaded) {
  trace("    <SupportDir>");
  s.support_directory = choose_support_directory(s.temp_folder);
  s.database_path = s.support_directory + s.base_name + ".msi";
  trace("    </SupportDir>");

  trace("    <ExtractArchive>");
  if (!platform::file_exists(s.resource_archive)) stop(kExitResourceMissing, script::engine_message(2), &loaded);
  std::string error;
  if (!media::extract_archive(s.resource_archive, "", s.support_directory, true, true, error))
    stop(kExitResourceCorrupt, script::engine_message(3), &loaded);
  trace("    </ExtractArchive>");

  trace("    <ExtractResource>");
  std::string package = s.executable_folder + s.base_name;
  if (!platform::file_exists(package + ".msi") && !platform::file_exists(package + ".msp"))
    stop(kExitDatabaseMissing, script::engine_message(4), &loaded);
  trace("    </ExtractResource>");

  trace("    <ResourcePath>");
  for (const char* extension : {".msi", ".msp"}) {
    std::string from = package + extension;
    std::string to = s.support_directory + s.base_name + extension;
    if (!platform::file_exists(from)) continue;
    if (!platform::copy_file(from, to, true))
      throw platform::SystemError("Cannot copy " + from + " to " + to, 0);
    platform::set_normal_attributes(to);
  }
  trace("    </ResourcePath>");

  s.data_folder = s.executable_folder + "data\\";

  trace("    <Dialogs>");
  register_dialogs(s, loaded);
  trace("    </Dialogs>");
  if (startup_windows_wanted(s)) close_startup_windows();
  trace("  </SetupSplash>");
}

}  // namespace

std::string window_title(const std::string& title_text, bool logo) {
  if (logo) return title_text;
  if (title_text.empty()) return "Zantorix Wizard";
  return title_text + " - Zantorix Wizard";
}

StartupSettings& startup_settings() {
  static StartupSettings settings;
  return settings;
}

std::string choose_support_directory(const std::string& temp_folder) {
  // Two engines starting at the same moment must not share a folder: the
  // number is only taken when this process is the one that creates it.
  constexpr unsigned kMaxSupportDirectories = 100000;
  platform::create_folders(temp_folder);
  for (unsigned n = 1; n < kMaxSupportDirectories; ++n) {
    std::string folder = temp_folder + "ovu" + std::to_string(n);
    if (platform::folder_exists(folder) || platform::file_exists(folder)) continue;
    if (platform::create_new_folder(folder)) return folder + "\\";
  }
  throw platform::SystemError("Cannot create a support directory in " + temp_folder, 0);
}

void delete_support_directory() {
  const std::string& folder = startup_settings().support_directory;
  if (folder.empty() || !platform::folder_exists(folder)) return;
  for (int pass = 0; pass < 3; ++pass) platform::empty_folder(folder);
  platform::remove_folder(folder);
}

script::TVariableManager& variable_store() {
  static script::TVariableManager store;
  return store;
}

// Test hook: when ZX_TEST_VARIABLES_FILE names a file, the end of the run
// writes every variable there (name line, value line with line breaks as
// "$NEWLINE$", in creation order), so end-to-end tests can compare a packaged
// script's variables with its expectations.
static void dump_variables_for_tests() {
  const char* file = std::getenv("ZX_TEST_VARIABLES_FILE");
  if (!file || !*file) return;
  std::vector<std::string> lines;
  variable_store().list_all(lines);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i % 2 ? script::encode_newlines(lines[i]) : lines[i]) + "\r\n";
  try {
    platform::write_file(file, text);
  } catch (const platform::SystemError&) {
  }
}

// The end of a run that did not end the process: the test dump, then the
// engine cache.
static void finish_run(EngineHost& host) {
  dump_variables_for_tests();
  host.finish_engine_cache();
}

// What the fetch of web media blocks reads and changes of the engine.
static commands::WebMediaEnvironment web_media_environment(EngineHost& host, EngineInstallerHost& installer_host) {
  commands::WebMediaEnvironment e;
  e.data_folder = [&installer_host] { return installer_host.data_folder(); };
  e.set_data_folder = [&installer_host](const std::string& folder) { installer_host.set_data_folder(folder); };
  e.startup_data_folder = [] {
    const EngineCache* cache = current_engine_cache();
    return cache ? cache->startup_data_folder() : startup_settings().data_folder;
  };
  e.engine_cache_root = [&installer_host](bool all_users) { return installer_host.engine_cache_root(all_users); };
  e.revision_code = [&installer_host] { return installer_host.revision_code(); };
  e.temp_folder = [] { return startup_settings().temp_folder; };
  e.window_title = [&host] { return host.window_title(); };
  e.set_compression = [&installer_host](const std::string& folder, bool compressed) {
    installer_host.set_compression(folder, compressed);
  };
  e.network = &interpreter::system_network();
  return e;
}

void run_script(script::CompiledScript& loaded, const std::string& database_path) {
  EngineHost host(loaded);
  const struct MissingPluginBoxReset {
    ~MissingPluginBoxReset() { commands::set_plugin_missing_box({}); }
  } missing_plugin_box_reset;
  EngineInstallerHost installer_host(host);
  interpreter::HandlerTable handlers;
  interpreter::register_portable_families(handlers, interpreter::engine_variable_state());
  installer::register_installer_statements(handlers, installer_host);
  commands::register_command_families(handlers);
  const StartupSettings& settings = startup_settings();
  commands::register_message_commands(
      handlers, commands::resume_command(settings.command_line.wrapper_path, platform::executable_path(),
                                         settings.command_line.text));
  commands::set_plugin_missing_box([&host](std::uintptr_t owner, std::string_view text) {
    platform::message_box(owner, std::string(text), host.window_title(), platform::MessageIcon::error);
  });
  commands::register_assembly_removal(handlers, database_path);
  interpreter::Session session{interpreter::system_machine(), interpreter::component_table(),
                               interpreter::selection_environment(), interpreter::installer_state()};
  session.dialog_pages = &dialogs::engine_dialog_pages(variable_store());
  session.fetch_web_media_block = commands::web_media_fetch(web_media_environment(host, installer_host));
  try {
    interpreter::run_dispatcher(loaded, variable_store(), host, handlers, session, database_path);
  } catch (const interpreter::ProcessExit&) {
    throw;  // the process ends at once, without the cache step
  } catch (...) {
    finish_run(host);
    throw;
  }
  finish_run(host);
}

int run_engine(std::string_view full_command_line) {
  StartupSettings& s = startup_settings();
  const script::CompiledScript* shown = nullptr;
  try {
    // 1-3: shell registrations, first processor, folders.
    platform::register_shell_compatibility();
    platform::restrict_to_first_processor();
    s.support_directory.clear();
    std::string exe = platform::executable_path();
    auto slash = exe.find_last_of("\\/");
    s.executable_folder = exe.substr(0, slash + 1);
    std::string file_name = exe.substr(slash + 1);
    auto dot = file_name.find_last_of('.');
    s.base_name = dot == std::string::npos ? file_name : file_name.substr(0, dot);
    s.temp_folder = platform::with_backslash(platform::temp_folder());
    platform::create_folders(s.temp_folder);

    // 4-5: message language, command line.
    load_message_language(s);
    s.resource_archive = s.executable_folder + s.base_name + ".res";
    s.command_line = read_command_line(full_command_line);
    trace_log().set_path(s.command_line.trace_log_path);

    // 6-7: tags, start-up windows.
    trace("<Zantorix>");
    trace("  <SetupSplash>");
    if (startup_windows_wanted(s)) show_startup_windows(s.executable_folder);
  } catch (const ProcessExit& e) {
    return e.code;
  } catch (const std::exception&) {
    // Failures before the trap of step 8 (the trace log cannot be written)
    // end the start-up like a runtime error without a script.
    return kExitRuntimeError;
  }

  script::CompiledScript loaded;
  try {
    loaded = load_script(s);
    shown = &loaded;
    interpreter::component_table().load_sizes(loaded.settings.component_sizes);
    prepare_support_files(s, loaded);

    trace("  <RunScript>");
    run_script(loaded, s.database_path);
    trace("  </RunScript>");
    trace("  <Free>");
    loaded.statements.clear();
    loaded.settings.plugin_names.clear();
    trace("  </Free>");
  } catch (const StartupStop& stop) {
    return stop.code;
  } catch (const ProcessExit& e) {
    return e.code;
  } catch (const std::exception& e) {
    s.exit_code = kExitRuntimeError;
    if (!s.command_line.silent)
      platform::message_box(0, script::engine_message(5) + e.what(), window_title(shown), platform::MessageIcon::error);
  }

  try {
    trace("  <CachedSupportDir>");
    delete_support_directory();
    trace("  </CachedSupportDir>");
    trace("</Zantorix>");
  } catch (const std::exception&) {
    if (s.exit_code == kExitOk) s.exit_code = kExitRuntimeError;
  }
  return s.exit_code;
}

}  // namespace zx::bootstrap
