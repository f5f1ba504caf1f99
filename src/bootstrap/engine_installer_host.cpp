/*
 * Implements the installer subsystem's host over the engine. Folders and names come from the
 * start-up settings. The product and revision codes come from the current engine cache, with the
 * script settings used before a cache exists. The package edits each open the named package and
 * apply the installer state gathered during the run. Calls that touch the cache do nothing when
 * there is none. set_product_codes only stores new codes; redetect_maintenance then reruns the
 * bootstrap with them and copies the resulting data folder back into the start-up settings.
 */
#include "bootstrap/engine_installer_host.h"

#include "bootstrap/engine_cache.h"
#include "bootstrap/startup.h"
#include "bootstrap/trace_log.h"
#include "interpreter/installer_state.h"
#include "installer/package_edits.h"
#include "installer/product_registration.h"
#include "platform/platform.h"
#include "script/language_table.h"
#include "script/text_lines.h"

namespace zx::bootstrap {
namespace {

// When neither separator is present, npos + 1 wraps to 0 and the whole path is returned.
std::string file_name_of(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

}  // namespace

std::string EngineInstallerHost::executable_folder() { return startup_settings().executable_folder; }
std::vector<std::string> EngineInstallerHost::previous_shortcuts() {
  const EngineCache* cache = current_engine_cache();
  return cache ? cache->previous_shortcuts() : std::vector<std::string>();
}

std::string EngineInstallerHost::executable_name() { return file_name_of(platform::executable_path()); }
std::string EngineInstallerHost::base_name() { return startup_settings().base_name; }
std::string EngineInstallerHost::support_directory() { return startup_settings().support_directory; }
std::string EngineInstallerHost::temp_folder() { return startup_settings().temp_folder; }
std::string EngineInstallerHost::data_folder() { return startup_settings().data_folder; }
void EngineInstallerHost::set_data_folder(const std::string& folder) { startup_settings().data_folder = folder; }

std::string EngineInstallerHost::command_line_source_folder() {
  return startup_settings().command_line.source_folder;
}

// Taken from the script settings, not the cache.
std::int64_t EngineInstallerHost::media_mode() { return engine_.script().settings.media_mode; }

// The cache's identity can differ from the script's, because an identity file beside the
// executable replaces it.
std::string EngineInstallerHost::product_code() {
  const EngineCache* cache = current_engine_cache();
  return cache ? cache->identity().product_code : engine_.script().settings.product_code;
}

std::string EngineInstallerHost::revision_code() {
  const EngineCache* cache = current_engine_cache();
  return cache ? cache->identity().revision_code : engine_.script().settings.revision_code;
}

// Empty before a cache exists, so callers get no root rather than a guessed one.
std::string EngineInstallerHost::engine_cache_root(bool all_users) {
  const EngineCache* cache = current_engine_cache();
  return cache ? cache->engine_cache_root(all_users) : std::string();
}

std::string EngineInstallerHost::log_file() { return trace_log().path(); }

// Each line of a multi-line text becomes its own trace line.
void EngineInstallerHost::append_log(std::string_view text) {
  for (const std::string& line : script::split_lines(text)) trace_log().write(line);
}

std::string EngineInstallerHost::window_title() { return engine_.window_title(); }

std::string EngineInstallerHost::date_time() {
  const interpreter::LocalTime now = engine_.now();
  return now.date + " " + now.time;
}

std::string EngineInstallerHost::language_identifier() {
  const std::string language = variable_store().get("LANGUAGE");
  // An empty LANGUAGE gives an empty identifier without consulting the language table.
  return language.empty() ? std::string() : script::language_id(language);
}

// Dialog pages are not shown by this engine yet: boxes have no owner.
std::uintptr_t EngineInstallerHost::dialog_window() { return 0; }

std::optional<std::string> EngineInstallerHost::browse_for_sources(const std::string& prompt) {
  return platform::browse_for_folder(dialog_window(), prompt);
}

// Web media are not fetched by this engine yet; a web build's offline block
// stays as it is.
void EngineInstallerHost::fetch_offline_block() {}

void EngineInstallerHost::save_selections(const std::string& file) {
  // Always a full write; whether anything could be written is not passed on.
  if (EngineCache* cache = current_engine_cache()) cache->write_cache_data(file, true);
}

// These flags are only stored here; the cache's finish acts on them at the end of the run.
void EngineInstallerHost::set_cache_finish(bool full_save, bool removed) {
  if (EngineCache* cache = current_engine_cache()) {
    cache->set_full_save(full_save);
    cache->set_removed(removed);
  }
}

void EngineInstallerHost::set_compression(const std::string& folder, bool compressed) {
  // A default CacheMachine makes the real system call, not the machine the cache was given.
  CacheMachine machine;
  machine.set_folder_compression(folder, compressed);
}

void EngineInstallerHost::set_product_codes(const std::string& product_code, const std::string& revision_code) {
  // The new codes take effect only at the next bootstrap, as run by redetect_maintenance.
  if (EngineCache* cache = current_engine_cache()) cache->replace_codes(product_code, revision_code);
}

void EngineInstallerHost::redetect_maintenance() {
  EngineCache* cache = current_engine_cache();
  if (!cache) return;
  // Reruns the whole bootstrap and copies the data folder back, just as EngineHost::bootstrap
  // does.
  cache->bootstrap();
  startup_settings().data_folder = cache->data_folder();
}

void EngineInstallerHost::write_properties(const std::string& package) {
  // Each edit opens the package anew from the path it is given.
  auto database = installer::open_package(package);
  installer::write_properties(*database, interpreter::installer_state(), {product_code(), revision_code()});
}

void EngineInstallerHost::prepare_platform(const std::string& package) {
  auto database = installer::open_package(package);
  installer::apply_platform(*database, interpreter::installer_state().platform);
  installer::set_word_count(*database);
}

void EngineInstallerHost::localize_package(const std::string& package) {
  auto database = installer::open_package(package);
  const interpreter::InstallerState& state = interpreter::installer_state();
  installer::localize_shortcuts(*database, state.shortcut_edits);
  installer::localize_file_types(*database, state.file_type_edits);
}

void EngineInstallerHost::repair_source_list(const std::string& msi_folder, const std::string& data_folder,
                                             const std::string& media_path) {
  installer::repair_source_list(product_code(), msi_folder, data_folder, media_path);
}

void EngineInstallerHost::register_product() {
  const script::ScriptSettings& settings = engine_.script().settings;
  script::TVariableManager& store = variable_store();
  installer::ProductRegistration product;
  // ALLUSERS decides which engine cache root is registered. The title is the TITLE variable at
  // this moment rather than the script's product title, and the install location is the expanded
  // TARGETDIR.
  product.all_users = script::truth(store.get("ALLUSERS"));
  product.engine_cache_root = engine_cache_root(product.all_users);
  product.executable_name = executable_name();
  product.base_name = base_name();
  product.title = store.get("TITLE");
  product.publisher = settings.publisher;
  product.contact = settings.contact;
  product.help_link = settings.help_link;
  product.update_url = settings.update_info_link;
  product.comments = settings.comments;
  product.version = settings.product_version;
  product.install_location = store.expand_path(store.get("TARGETDIR"));
  product.product_code = product_code();
  product.revision_code = revision_code();
  installer::register_product(product);
}

void EngineInstallerHost::unregister_product() {
  // The product is unregistered under the current TITLE and the cache's product code.
  installer::unregister_product(variable_store().get("TITLE"), product_code());
}

}  // namespace zx::bootstrap
