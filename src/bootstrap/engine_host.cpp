/*
 * Implements the dispatcher's host for the engine. Tracing, message boxes, the message loop, the
 * clock, files and the exit code are thin calls into the platform layer and the start-up settings.
 * bootstrap and override_cache hand the run's facts to the process-wide engine cache and then copy
 * its data folder back into the start-up settings, so later readers of those settings see the
 * folder the cache settled on. The localizer is built on first use over the support directory's
 * translation files. After the cache finishes, the chosen language is written into the cache
 * folder, so a later maintenance run can offer it again.
 */
#include "bootstrap/engine_host.h"

#include "interpreter/machine/system_machine.h"

#include "bootstrap/engine_cache.h"
#include "platform/shell_folders.h"

#include "bootstrap/startup.h"
#include "bootstrap/startup_windows.h"
#include "bootstrap/trace_log.h"
#include "interpreter/components.h"
#include "platform/locale.h"
#include "platform/platform.h"
#include "interpreter/installer_state.h"
#include "script/language_table.h"
#include "script/text_lines.h"

namespace zx::bootstrap {

namespace {

// Added to the setup base name to name the language file in the cache folder; base name "setup"
// gives "setup.lan".
constexpr std::string_view kCacheLanguageExtension = ".lan";

// The translation files as the support directory holds them.
class SupportFolderFiles final : public script::TranslationFileSource {
 public:
  bool exists(const std::string& path) const override { return platform::file_exists(path); }

  // A missing file and a SystemError while reading both give nullopt, so the localizer treats an
  // unreadable translation like an absent one and never sees the exception.
  std::optional<std::string> read(const std::string& path) const override {
    if (!platform::file_exists(path)) return std::nullopt;
    try {
      return platform::read_file(path);
    } catch (const platform::SystemError&) {
      return std::nullopt;
    }
  }

  // Keeps only names that start with the translations prefix (ASCII case ignored) and are longer
  // than it, so a file named exactly the prefix is skipped. Each path is folder + name, so folder
  // must end with a backslash.
  std::vector<std::string> list_translations(const std::string& folder) const override {
    std::vector<std::string> paths;
    for (const std::string& name : platform::files_with_extension(folder, "")) {
      if (name.size() > script::kTranslationsPrefix.size() &&
          script::starts_with_ignoring_ascii_case(name, script::kTranslationsPrefix))
        paths.push_back(folder + name);
    }
    return paths;
  }
};

// The engine cache's language file of this setup; empty when the cache has
// no folder of its own.
std::string cache_language_file(const EngineCache& cache) {
  const StartupSettings& s = startup_settings();
  const std::string root = cache.cache_root_for_package(s.database_path);
  const std::string key = cache.cache_key();
  // This is the same check the cache uses before deleting anything. An empty key, a key with a
  // separator, or "." or ".." gives no file, so nothing is read or written outside the cache root.
  // choose_language then passes no cache file, and save_cache_language returns early.
  if (!is_cache_folder(root, key)) return {};
  return root + key + "\\" + s.base_name + std::string(kCacheLanguageExtension);
}

}  // namespace

std::string user_message_language() {
  return script::language_name(platform::user_language_id(platform::UserLanguage::language),
                               platform::english_language_name);
}

void EngineHost::trace(std::string_view line) { trace_log().write(line); }

void EngineHost::show_runtime_error(std::string_view text) {
  platform::message_box(0, std::string(text), window_title(), platform::MessageIcon::error);
}

void EngineHost::process_messages() { platform::process_pending_messages(); }
void EngineHost::process_one_message() { platform::process_one_message(); }

interpreter::LocalTime EngineHost::now() {
  auto [date, time] = platform::local_date_and_time();
  return {date, time};
}

bool EngineHost::file_exists(const std::string& path) { return platform::file_exists(path); }

// Writing zero bytes creates the file, or empties it if it already exists. A SystemError becomes
// false instead of reaching the dispatcher.
bool EngineHost::create_empty_file(const std::string& path) {
  try {
    platform::write_file(path, {});
    return true;
  } catch (const platform::SystemError&) {
    return false;
  }
}

void EngineHost::delete_file(const std::string& path) { platform::delete_file(path); }
int EngineHost::exit_code() const { return startup_settings().exit_code; }
void EngineHost::set_exit_code(int code) { startup_settings().exit_code = code; }

// Gathers the values the run's predefined variables start from. all_users holds only for an
// administrator who is not on Windows 9x. The default target folder and the title come from the
// cache when one exists. Before the first bootstrap, current_engine_cache is null and the title
// falls back to the script settings.
script::RunSeed EngineHost::run_seed() {
  const StartupSettings& s = startup_settings();
  const script::ScriptSettings& settings = script_.settings;
  script::RunSeed seed;
  seed.tick_count = platform::tick_count();
  seed.product_title = settings.product_title;
  seed.all_users = platform::is_administrator() && !platform::is_windows_9x();
  if (const EngineCache* cache = current_engine_cache()) seed.default_target_folder = cache->default_target_folder();
  seed.executable_path = platform::executable_path();
  seed.executable_folder = s.executable_folder;
  std::tie(seed.registered_owner, seed.registered_organization) = platform::registered_owner_and_organization();
  seed.product_version = settings.product_version;
  seed.silent = s.command_line.silent;
  seed.trace_log_path = trace_log().path();
  seed.command_line_text = s.command_line.text;
  // Cuts after the last backslash and keeps the backslash on the folder: "C:\a\w.ini" gives
  // "C:\a\" and "w.ini". A path with no backslash is all file name with an empty folder; forward
  // slashes are not split.
  auto folder_and_file = [](const std::string& path) {
    auto cut = path.find_last_of('\\');
    if (cut == std::string::npos) return std::pair<std::string, std::string>{"", path};
    return std::pair<std::string, std::string>{path.substr(0, cut + 1), path.substr(cut + 1)};
  };
  if (!s.command_line.wrapper_path.empty())
    std::tie(seed.wrapper_folder, seed.wrapper_file) = folder_and_file(s.command_line.wrapper_path);
  // Only the folder of the policy path is seeded; its file name is dropped.
  if (!s.command_line.policy_path.empty()) seed.policy_folder = folder_and_file(s.command_line.policy_path).first;
  // An identity file beside the executable names another product title.
  seed.title = current_engine_cache() ? current_engine_cache()->identity().product_title : settings.product_title;
  seed.publisher = settings.publisher;
  std::tie(seed.date, seed.time) = platform::local_date_and_time();
  seed.temp_folder = s.temp_folder;
  seed.support_folder = s.support_directory;
  seed.setup_database_path = s.database_path;
  for (const auto& v : s.command_line.variables) seed.command_line_variables.push_back({v.name, v.value});
  return seed;
}

// The bootstrap has reset the table for a fresh start or restored the saved
// selection of a maintenance run; either way only the predefined component
// is added here.
void EngineHost::define_predefined_component() {
  interpreter::component_table().define(interpreter::kPredefinedComponent, "", true);
}

// Builds the cache's fixed facts from the script settings and the start-up settings.
// start_engine_cache remakes the one process-wide cache before it is bootstrapped again.
void EngineHost::bootstrap() {
  const StartupSettings& s = startup_settings();
  const script::ScriptSettings& settings = script_.settings;
  CacheSetup setup;
  setup.identity = {settings.product_code, settings.revision_code, settings.product_title};
  setup.media_mode = settings.media_mode;
  setup.executable_folder = s.executable_folder;
  const std::string exe = platform::executable_path();
  // find_last_of returns npos when the path has neither separator. npos + 1 wraps to 0, so the
  // whole path is kept as the name.
  setup.executable_name = exe.substr(exe.find_last_of("\\/") + 1);
  setup.base_name = s.base_name;
  setup.support_directory = s.support_directory;
  setup.database_path = s.database_path;
  setup.data_folder = s.data_folder;
  EngineCache& cache = start_engine_cache(std::move(setup), variable_store());
  cache.bootstrap();
  // Copied back so the installer host and other readers of the start-up settings use the data
  // folder chosen by the bootstrap.
  startup_settings().data_folder = cache.data_folder();
}

// Runs after the "Initialization" seeding. The cache's start_of_run comes first, then its saved
// parameter list replaces the state's list.
void EngineHost::after_initialization() {
  interpreter::InstallerState& state = interpreter::installer_state();
  if (EngineCache* cache = current_engine_cache()) {
    cache->start_of_run();
    // A maintenance run goes on from the list of the installation.
    state.parameters = cache->installer_parameters();
  }
  // Each non-empty command header gets the property "A" + header set to "FALSE"; a header X gives
  // AX = FALSE. Statements with an empty header add nothing.
  for (const std::string& header : script::command_headers_by_index(script_.settings, script_.statements.size()))
    if (!header.empty()) state.add_property("A" + header, "FALSE");
}

void EngineHost::clear_installer_lists() { interpreter::installer_state().clear(); }

// Without a cache nothing moves, and the empty result reads like the cache's own "could not be
// created". After a move, the data folder is copied back as in bootstrap.
std::string EngineHost::override_cache(const std::string& folder) {
  EngineCache* cache = current_engine_cache();
  if (!cache) return {};
  std::string moved = cache->override_cache(folder);
  startup_settings().data_folder = cache->data_folder();
  return moved;
}

void EngineHost::recompute_cache_links() {
  if (EngineCache* cache = current_engine_cache()) cache->refresh_cache_links();
}

void EngineHost::finish_engine_cache() {
  // The cache finishes first. save_cache_language then checks for itself that a cache folder
  // exists before writing.
  if (EngineCache* cache = current_engine_cache()) cache->finish(startup_settings().database_path);
  save_cache_language();
}

// Before every statement: nothing is copied while the settings stay the same.
void EngineHost::refresh_settings(const interpreter::EngineSettings& settings) {
  // Compares first so the trace log path is reset only when it changes, not before every
  // statement. The title is compared the same way; the logo flag is simply assigned.
  if (trace_log().path() != settings.trace_log_path) trace_log().set_path(settings.trace_log_path);
  startup_settings().command_line.silent = settings.silent;
  if (title_ != settings.title) title_ = settings.title;
  logo_ = settings.logo;
}

void EngineHost::delete_support_directory() { bootstrap::delete_support_directory(); }

// ---- localization --------------------------------------------------------------

script::Localizer& EngineHost::localizer() {
  // translation_files_ is made first because the localizer is built over it. It is also declared
  // before localizer_, so it is destroyed after the localizer.
  if (!localizer_) {
    const script::ScriptSettings& settings = script_.settings;
    script::LocalizationSetup setup;
    setup.support_folder = startup_settings().support_directory;
    setup.matrix_title = settings.original_product_title;
    setup.default_language = settings.default_language;
    setup.language_dialog = settings.language_dialog;
    setup.message_language = user_message_language();
    translation_files_ = std::make_unique<SupportFolderFiles>();
    localizer_ = std::make_unique<script::Localizer>(*translation_files_, std::move(setup));
  }
  return *localizer_;
}

std::string EngineHost::choose_language() {
  const StartupSettings& s = startup_settings();
  // Reset on every call, so a cancel from an earlier choice is not reported again.
  language_cancelled_ = false;
  const bool maintenance = script::truth(variable_store().get("MAINTENANCE"));
  // A patch counts as present when the support directory holds the base name with ".msp".
  const bool patch_present = platform::file_exists(s.support_directory + s.base_name + ".msp");
  const EngineCache* cache = current_engine_cache();
  const script::LanguageChoice choice =
      localizer().choose_language(maintenance, patch_present, cache ? cache_language_file(*cache) : std::string(),
                                  language_selector(script_.settings.default_language, s.command_line.silent));
  if (choice.cancelled) {
    language_cancelled_ = true;
    return {};
  }
  // An empty choice returns empty without setting the cancel flag, so callers can tell "no
  // language" from "cancelled".
  if (choice.language.empty()) return {};
  // The dispatcher takes the chosen language as loaded: its tables are
  // loaded here, and a language whose files cannot be read is no language.
  try {
    // Any std::exception while loading the tables turns the choice into empty.
    load_language(choice.language);
  } catch (const std::exception&) {
    return {};
  }
  return choice.language;
}

void EngineHost::load_language(const std::string& language) { localizer().load_language(language); }

std::string EngineHost::localize(const std::string& identifier, int k, std::string text) {
  return localizer().localize(text, identifier, k, variable_store());
}

std::string EngineHost::dialog_text(std::string_view dialog, std::string_view control, std::string_view design_text) {
  return localizer().dialog_text(dialog, control, design_text);
}

// The installation's language, for choose_language of a later maintenance
// run. Only a cache folder that exists gets the file: a run that installed
// nothing leaves the machine alone.
void EngineHost::save_cache_language() {
  const EngineCache* cache = current_engine_cache();
  if (!cache) return;
  const std::string file = cache_language_file(*cache);
  // The folder part runs up to and including the last backslash. If that folder does not exist,
  // nothing is created.
  if (file.empty() || !platform::folder_exists(file.substr(0, file.find_last_of('\\') + 1))) return;
  const std::string language = variable_store().get("LANGUAGE");
  try {
    // An empty LANGUAGE removes a file left by an earlier run, so the next maintenance run does
    // not offer a stale language. A SystemError from either branch is dropped.
    if (language.empty()) {
      if (platform::file_exists(file)) platform::delete_file(file);
    } else {
      platform::write_file(file, language + "\r\n");
    }
  } catch (const platform::SystemError&) {
  }
}

// Combines the title and logo flag as refresh_settings last stored them.
std::string EngineHost::window_title() const { return bootstrap::window_title(title_, logo_); }

// The end of a script: the tray icon a statement showed goes away with it.
void EngineHost::clean_up_run() { interpreter::system_machine().desktop().hide_tray_icon(); }

}  // namespace zx::bootstrap
