/*
 * Implements the installer statements of the script language: ApplyChanges and ApplyPatch find the
 * setup sources, fill a Request on the main thread, and run Windows Installer on a worker thread
 * through run_installer and install. After a complete or reboot result, cache_and_register copies
 * or removes the engine cache and registers or unregisters the product. The worker and the main
 * thread share the variable store, where KEZU_thCancelled and KEZU_thFinished carry the cancel and
 * finish state between them. Pin processing and log appends made during the installation are
 * passed back to the main thread. The remaining statements set the platform mode, switch to a new
 * product instance, or ask whether a product is installed.
 */
#include "installer/apply_changes.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "interpreter/installer_state.h"
#include "interpreter/pins.h"
#include "installer/message_handler.h"
#include "installer/registration_keys.h"
#include "interpreter/worker.h"
#include "platform/installer.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "script/engine_messages.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::installer {
namespace {

using interpreter::Kind;
using interpreter::InstallerState;
using interpreter::PlatformMode;
using interpreter::StatementContext;

// Engine messages.
constexpr int kLocateSourcesMessage = 17;  // "Please locate your original setup sources to continue operation"
// Written to LASTERROR when browsing for sources ends without a folder that holds the marker file.
constexpr int kSourcesNotFoundMessage = 18;
// Used when a failed run has neither a system text nor a fatal installer text, and when the worker
// does not return normally.
constexpr int kGeneralFailureMessage = 19;  // "General setup failure"

constexpr std::string_view kInstallerProgressText = "Windows Installer";
// Starting value of the exit code, so a run cancelled before the installer is called still counts
// as failed with a user-exit code.
constexpr unsigned kUserExit = 1602;  // ERROR_INSTALL_USEREXIT
// Pause between attempts while the installer reports that another installation is running; cancel
// is checked after each pause.
constexpr std::chrono::milliseconds kBusyRetryPause{3141};
// Marker folder inside the cache folder: only an advertise run creates it, and any other
// successful run removes it.
constexpr std::string_view kAdvertisedFolder = "__ad";
// Values under this key whose names contain the product code are deleted before each run.
constexpr std::string_view kTempPackagesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";

// The installer thread has no watchdog: Windows Installer ends by itself once
// it has been told to cancel (rolling back may take long).
constexpr interpreter::WorkerKind kInstallerWorker{kInstallerThreadClass, false, ""};
// About one year, passed as the watchdog limit so that the wait has no practical time limit.
constexpr std::chrono::hours kNoWatchdog{24 * 365};

// Cache and hand-off files: a file that cannot be written is left out, as a
// file that cannot be copied is.
void write_quietly(const std::string& path, std::string_view text) {
  // Only platform::SystemError is swallowed; any other exception from the write still propagates.
  try {
    platform::write_file(path, text);
  } catch (const platform::SystemError&) {
  }
}

std::string folder_of(const std::string& path) {
  // Only backslashes count as separators here, so a path written with forward slashes yields an
  // empty folder.
  const std::size_t slash = path.find_last_of('\\');
  // The trailing backslash is kept: "C:\a\b.msi" gives "C:\a\", and a path without a backslash
  // gives "".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "$NAME$" or NAME; the variable's name as the statement writes it.
std::string result_variable(StatementContext& context, std::string name) {
  // The dollar signs are stripped only when both ends carry one, so "$$" becomes empty and the
  // caller writes no result.
  if (name.size() >= 2 && name.front() == '$' && name.back() == '$') name = name.substr(1, name.size() - 2);
  if (name.empty()) return name;
  // An existing variable keeps its spelling; otherwise the upper-case name is used, so a new
  // result variable is created in upper case.
  return context.variables().exists(name) ? name : script::to_ascii_upper(name);
}

// The folder's short form, and whether the command line must quote it.
struct ShortFolder {
  // Short form with a trailing backslash, or the long folder unchanged when no short form could be
  // taken.
  std::string path;
  bool needs_quotes = false;
};

ShortFolder short_folder(const std::string& folder) {
  std::string shortened = platform::short_path_form(folder);
  // Without a short form the long folder is kept and quoting is always requested, since it may
  // contain spaces.
  if (shortened.empty()) return {folder, true};
  // The short form is quoted only if it still contains a space.
  return {platform::with_backslash(shortened), shortened.find(' ') != std::string::npos};
}

// C:\Setup\data\ -> \Setup\ : the data folder's parent without its drive.
std::string media_path_of(const std::string& data_folder) {
  std::string parent = data_folder;
  // Dropping the trailing backslash first makes folder_of return the parent: "C:\Setup\data\" ->
  // "C:\Setup\data" -> "C:\Setup\".
  if (!parent.empty() && parent.back() == '\\') parent.pop_back();
  parent = folder_of(parent);
  // Removes a "C:" drive prefix; a path without a drive letter, such as a UNC path, is left whole.
  if (parent.size() >= 2 && parent[1] == ':') parent.erase(0, 2);
  return parent;
}

// What the installer thread works from: filled on the main thread, then only
// read.
struct Request {
  // Selects the install, patch, uninstall or advertise path in install and cache_and_register.
  Operation operation = Operation::install;
  std::string package;
  std::string target_folder;
  std::string product_code;
  std::string data_folder;
  std::string source_folder;
  std::string temp_folder;
  std::string cache_folder;  // engine cache root for ALLUSERS + revision code
  std::string log_file;
  std::string window_title;
  std::string date_time;
  // Dialog window handle, handed to the message handler as its owner.
  std::uintptr_t owner = 0;
  bool all_users = false;
  bool disable_rollback = false;
  bool disable_restart_manager = false;
  // Copy of every script variable taken in apply; the hand-off file and the log header are built
  // from this copy, not from the live store.
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<std::string> parameters;
  // This run's pin list and the one the last installation saved, and the
  // shell that pins (used on the main thread only).
  std::vector<std::string> pins;
  std::vector<std::string> previous_pins;
  // When null, no pins are added or removed.
  interpreter::Shell* shell = nullptr;
};

// Pin processing belongs to the main thread, where the shell lives.
void process_pins(const Request& request, interpreter::WorkerContext& worker, interpreter::PinMode mode,
                  const std::vector<std::string>& previous, const std::vector<std::string>& current) {
  if (!request.shell) return;
  // The lambda captures the pin lists by reference, so they must outlive the main thread's call.
  worker.on_main_thread([&] { interpreter::process_pins(*request.shell, mode, previous, current); });
}

// Filled on the installer thread and handed to the main thread when the worker finishes.
struct Results {
  bool reboot = false;
  bool failed = false;
  std::string error_text;
};

// The one message handler of the process: its progress state and last fatal
// text outlive each installation.
InstallerMessageHandler& message_handler() {
  // Function-local static, built on the first call; the installer UI hook reaches it through this
  // function because its lambda captures nothing.
  static InstallerMessageHandler handler(engine_message_ui());
  return handler;
}

void remove_temp_packages(const std::string& product_code) {
  const std::string code = script::to_ascii_upper(product_code);
  // An empty product code would match every value name, so nothing is deleted then.
  if (code.empty()) return;
  for (const std::string& name : platform::registry_value_names(platform::RegistryRoot::local_machine,
                                                                std::string(kTempPackagesKey)))
    if (script::to_ascii_upper(name).find(code) != std::string::npos)
      platform::delete_registry_value(platform::RegistryRoot::local_machine, std::string(kTempPackagesKey), name);
}

// The installer thread's body.
Results install(const Request& request, InstallerHost& host, script::TVariableManager& store,
                interpreter::WorkerContext& worker) {
  Results results;
  const bool patch = request.operation == Operation::patch;
  // Clears leftover temp package entries for this product before anything else.
  remove_temp_packages(request.product_code);

  // Folders.
  const ShortFolder msi_folder = short_folder(folder_of(request.package));
  // Only non-patch runs create the data folder, so that its short form can be taken below.
  if (!patch && !platform::folder_exists(request.data_folder)) platform::create_folders(request.data_folder);
  bool data_needs_quotes = false;
  std::string source_folder = request.source_folder;
  // A patch's source folder is shortened only if it exists; otherwise the long path goes to the
  // command line as it is.
  if (patch && platform::folder_exists(source_folder)) {
    const ShortFolder shortened = short_folder(source_folder);
    source_folder = shortened.path;
    data_needs_quotes = shortened.needs_quotes;
  }
  std::string data_folder = request.data_folder;
  if (platform::folder_exists(data_folder)) {
    const ShortFolder shortened = short_folder(data_folder);
    data_folder = shortened.path;
    // One quoting flag covers both folders: it is set if either the patch source or the data
    // folder needs quotes.
    data_needs_quotes = data_needs_quotes || shortened.needs_quotes;
  }
  // Taken from the long data folder, not from its short form.
  const std::string media_path = media_path_of(request.data_folder);

  // Progress moves through 0, 50 and 100 of 100 around the hand-off and property steps.
  worker.report_progress(kInstallerProgressText, 0, 100, 0);

  // The hand-off file that the package's own actions read.
  InstallerMessageHandler& handler = message_handler();
  for (const auto& [name, value] : request.variables) {
    // Names and values compare case-insensitively; a SILENT value other than TRUE turns quiet mode
    // off.
    if (script::to_ascii_upper(name) == "SILENT") handler.set_quiet(script::to_ascii_upper(value) == "TRUE");
    if (script::to_ascii_upper(name) == "TITLE") handler.set_caption(value);
  }
  HandoffInput handoff;
  handoff.operation = request.operation;
  handoff.data_folder = request.data_folder;
  handoff.media_path = media_path;
  handoff.source_folder = request.source_folder;
  // The hand-off borrows these lists by pointer; request outlives the handoff_text call.
  handoff.parameters = &request.parameters;
  handoff.variables = &request.variables;
  handoff.expand_path = [&store](const std::string& value) { return store.expand_path(value); };
  handoff.path_exists = [](const std::string& path) {
    return platform::file_exists(path) || platform::folder_exists(path);
  };
  // Named after the product code inside the temp folder, and deleted at the end of install
  // whatever the outcome.
  const std::string handoff_file = request.temp_folder + request.product_code;
  write_quietly(handoff_file, handoff_text(handoff));

  worker.report_progress(kInstallerProgressText, 50, 100, 0);
  // Patches skip writing properties into the package.
  if (!patch) host.write_properties(request.package);
  worker.report_progress(kInstallerProgressText, 100, 100, 0);
  host.prepare_platform(request.package);

  // Queried before the action, so this is the product's state before this run.
  const bool installed = platform::product_state(request.product_code) == platform::kInstallStateDefault;
  unsigned code = kUserExit;
  // A cancel that arrives before this point skips the installer and pins, leaving code at
  // kUserExit.
  if (store.get("KEZU_thCancelled") != "TRUE") {
    if (!request.log_file.empty()) {
      LogHeaderInput header;
      header.window_title = request.window_title;
      header.date_time = request.date_time;
      for (const auto& [name, value] : request.variables) header.variables.push_back(name + "=" + value);
      header.parameters = &request.parameters;
      header.package = request.package;
      header.product_code = request.product_code;
      header.data_folder = request.data_folder;
      header.media_path = media_path;
      header.msi_folder = msi_folder.path;
      const std::string text = apply_log_header(header);
      // The log header is appended on the main thread before installer logging is switched on, so
      // the header comes first in the log.
      worker.on_main_thread([&] { host.append_log(text); });
      platform::enable_installer_log(request.log_file);
    }

    handler.set_owner(request.owner);
    handler.set_progress_callback(
        [publish = make_progress_publisher(store), &worker, &store](const std::string& action, std::int64_t minimum,
                                                                    std::int64_t total, std::int64_t position) {
          // The user's cancel reaches Windows Installer as the answer to its
          // next message.
          if (worker.terminated()) store.set("KEZU_thCancelled", "TRUE");
          return publish(action, minimum, total, position);
        });
    // The hook lambda captures nothing and reaches the handler through message_handler();
    // kMessageFilter selects which message types it receives.
    platform::set_installer_ui([](std::uint32_t type, std::string_view text) { return message_handler().handle(type, text); },
                               kMessageFilter);

    // Uninstall first repairs the product's source list from the short package folder, the data
    // folder and the media path.
    if (request.operation == Operation::uninstall) host.repair_source_list(msi_folder.path, data_folder, media_path);

    CommandLineInput line;
    line.operation = request.operation;
    line.all_users = request.all_users;
    line.disable_rollback = request.disable_rollback;
    line.disable_restart_manager = request.disable_restart_manager;
    line.installed = installed;
    // Tells the command line whether an earlier advertise run left its marker folder.
    line.advertised_before = platform::folder_exists(request.cache_folder + std::string(kAdvertisedFolder));
    line.target_folder = request.target_folder;
    line.data_folder = data_folder;
    line.msi_folder = msi_folder.path;
    line.media_path = media_path;
    line.source_folder = source_folder;
    line.data_needs_quotes = data_needs_quotes;
    line.msi_needs_quotes = msi_folder.needs_quotes;
    const std::string command_line = installer_command_line(line);

    // Every pin of the last installation goes before the action; what this
    // run pins comes after it.
    process_pins(request, worker, interpreter::PinMode::remove, request.previous_pins, {});
    if (patch) {
      // The source folder is registered twice, once with an empty user name and once for the
      // process account, before the patch is applied.
      platform::add_product_source(request.product_code, "", source_folder);
      platform::add_product_source(request.product_code, platform::process_account_name(), source_folder);
      code = platform::apply_patch(request.package, command_line);
    } else {
      // dots cycles 1, 2, 3, 1, ...: 0%3+1=1, 1%3+1=2, 2%3+1=3, 3%3+1=1.
      int dots = 0;
      for (;;) {
        code = platform::install_product(request.package, command_line);
        // Any other code, success or failure, ends the loop.
        if (code != kInstallAlreadyRunning) break;
        // Another installation is running: wait for it, showing that we do.
        dots = dots % 3 + 1;
        worker.report_progress(std::string(kInstallerProgressText) + std::string(dots, '.'), 100, 100, 0);
        std::this_thread::sleep_for(kBusyRetryPause);
        // Cancelling while waiting leaves code at kInstallAlreadyRunning, which is then treated as
        // a failure.
        if (store.get("KEZU_thCancelled") == "TRUE" || worker.terminated()) break;
      }
    }
    // Clears the callback, which refers to worker and store, before install returns.
    handler.set_progress_callback({});

    // Both reboot codes count as success for pin handling; below they set reboot instead.
    const bool succeeded =
        code == kInstallSuccess || code == kInstallRebootInitiated || code == kInstallRebootRequired;
    // Install, advertise and patch runs pin this run's list after a success.
    if (succeeded && request.operation != Operation::uninstall)
      process_pins(request, worker, interpreter::PinMode::install, {}, request.pins);
    // A removal that failed leaves the product in place: its pins come back.
    if (!succeeded && request.operation == Operation::uninstall)
      process_pins(request, worker, interpreter::PinMode::install, {}, request.previous_pins);
  }

  if (code == kInstallRebootInitiated || code == kInstallRebootRequired) {
    results.reboot = true;
  } else if (code != kInstallSuccess) {
    results.failed = true;
    // The system text for the code; a cancelled run gets the text for the user-exit code.
    results.error_text = trim_system_message(platform::system_error_text(code));
  }
  if (results.failed && results.error_text.empty()) {
    // Falls back to the last fatal installer text, then to the general failure message.
    results.error_text = handler.last_fatal_text().empty() ? script::message(kGeneralFailureMessage)
                                                           : handler.last_fatal_text();
  }
  results.error_text = without_single_final_stop(results.error_text);
  // The hand-off file is removed on every normal return.
  platform::delete_file(handoff_file);
  return results;
}

// Runs the installation on its thread and waits for it; the main thread
// keeps handling window messages meanwhile (or blocks in a silent run).
InstallResult run_installer(StatementContext& context, InstallerHost& host, const Request& request,
                            std::string& error_text) {
  script::TVariableManager& store = context.variables();
  const std::string working_directory = platform::current_directory();
  // The support directory is current while the installer runs; the previous directory is restored
  // after the wait.
  platform::set_current_directory(host.support_directory());

  // Both flags are reset so that a cancel from an earlier run does not carry over.
  store.set("KEZU_thFinished", "FALSE");
  store.set("KEZU_thCancelled", "FALSE");
  interpreter::report_progress(store, "", interpreter::kKeepPosition, 0, 0);

  // Shared between this frame and the worker lambda; the outcome is moved into it on the main
  // thread before the wait returns.
  auto results = std::make_shared<Results>();
  const interpreter::WorkerEnd end = interpreter::wait_for_worker(
      store, context.host(), kInstallerWorker, {context.silent(), kNoWatchdog},
      [request, &host, &store, results](interpreter::WorkerContext& worker) {
        Results outcome = install(request, host, store, worker);
        worker.on_main_thread([&] { *results = std::move(outcome); });
      });
  store.set("KEZU_thFinished", "TRUE");
  platform::set_current_directory(working_directory);

  // If the worker did not return normally, its results are ignored and a general failure is
  // reported.
  if (end != interpreter::WorkerEnd::returned) {
    error_text = script::message(kGeneralFailureMessage);
    return InstallResult::error;
  }
  error_text = results->error_text;
  // Cancelled only if the run also failed: a cancel flag with a successful run still reports
  // complete or reboot.
  if (store.get("KEZU_thCancelled") == "TRUE" && results->failed) return InstallResult::cancelled;
  if (results->failed) return InstallResult::error;
  return results->reboot ? InstallResult::reboot : InstallResult::complete;
}

// Steps 1 to 4: where the setup sources are, and whether they can be found.
// False when the statement ends without installing.
bool locate_sources(StatementContext& context, InstallerHost& host, bool patch, bool install_argument,
                    std::string& source_folder) {
  script::TVariableManager& store = context.variables();
  // ALLUSERS chooses between the machine-wide and the per-user uninstall entry, keyed by TITLE.
  const bool all_users = script::truth(store.get("ALLUSERS"));
  const std::string title = store.get("TITLE");
  const auto uninstall = platform::read_registry_text(
      all_users ? platform::RegistryRoot::local_machine : platform::RegistryRoot::current_user,
      std::string(kUninstallKey) + title, "UninstallString");
  // The source folder starts as the folder of the uninstall program; a folder given on the command
  // line replaces it.
  source_folder = uninstall ? folder_of(uninstall_program_path(*uninstall)) : std::string();
  if (const std::string given = host.command_line_source_folder(); !given.empty())
    source_folder = platform::with_backslash(given);

  const std::string marker = host.product_code();
  const std::int64_t media_mode = host.media_mode();
  const bool installed_cache = media_mode == script::kMediaModeInstalledCache;
  // In installed-cache mode the data folder is used when it holds the marker and the source folder
  // does not.
  if (installed_cache && !platform::file_exists(source_folder + marker) &&
      platform::file_exists(host.data_folder() + marker))
    source_folder = host.data_folder();
  // Installed-cache mode checks the source folder; every other mode checks the data folder.
  const bool missing = installed_cache ? !platform::file_exists(source_folder + marker)
                                       : !platform::file_exists(host.data_folder() + marker);
  if (!missing) return true;
  // The remaining tests proceed without asking: e.g. a first install (no MAINTENANCE) with missing
  // sources still returns true, as do web media and an advertise or uninstall call.
  if (!script::truth(store.get("MAINTENANCE")) && !patch) return true;
  if (media_mode == script::kMediaModeWeb) return true;
  if (!patch && !install_argument) return true;

  // Asks until the chosen folder, or its "data\" subfolder, holds the marker; a silent run or a
  // cancelled dialog ends with not found.
  for (;;) {
    if (context.silent()) break;
    const auto chosen = host.browse_for_sources(script::message(kLocateSourcesMessage));
    if (!chosen) break;
    const std::string folder = platform::with_backslash(*chosen);
    if (platform::file_exists(folder + marker)) {
      host.set_data_folder(folder);
      return true;
    }
    if (platform::file_exists(folder + "data\\" + marker)) {
      host.set_data_folder(folder + "data\\");
      return true;
    }
  }
  context.write_result("LASTERROR", script::message(kSourcesNotFoundMessage));
  // The result variable is the first argument for ApplyPatch and the second for ApplyChanges.
  const std::string result = result_variable(context, context.argument(patch ? 1 : 2));
  if (!result.empty()) context.write_result(result, "CANCEL");
  return false;
}

// Moves a folder that could not be removed to the first free sibling "~N" (N from 0 to 9999) and
// schedules its contents for deletion at restart: "C:\Cache\rev\" becomes "C:\Cache\~0".
void retire_folder(const std::string& folder, const std::string& executable_name) {
  std::string path = folder;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  const std::string parent = folder_of(path);
  for (int n = 0; n < 10000; ++n) {
    const std::string retired = parent + "~" + std::to_string(n);
    if (platform::folder_exists(retired) || platform::file_exists(retired)) continue;
    // A failed rename returns without scheduling anything.
    if (!platform::rename_path(path, retired)) return;
    platform::delete_at_restart(retired + "\\" + executable_name);
    platform::delete_at_restart(retired + "\\ovu.lib");
    platform::delete_at_restart(retired);
    return;
  }
}

void copy_into(const std::string& from, const std::string& folder, const std::string& name) {
  const std::string target = folder + name;
  // Normal attributes first, so an existing read-only copy can be overwritten.
  platform::set_normal_attributes(target);
  platform::copy_file(from, target, true);
}

// Steps 11 to 15 after a successful run: the engine cache and the registration.
void cache_and_register(StatementContext& context, InstallerHost& host, const Request& request) {
  script::TVariableManager& store = context.variables();
  InstallerState& state = context.installer_state();
  const Operation operation = request.operation;
  // Controls whether set_compression is asked to compress the cache folders.
  const bool compressed = script::truth(store.get("KEZU_COMPRESS_INSTALLER_CACHE"));
  const std::string& cache_folder = request.cache_folder;
  const std::string advertised = cache_folder + std::string(kAdvertisedFolder);
  // Advertise creates the marker folder; every other operation removes it.
  if (operation == Operation::advertise) {
    platform::create_folders(advertised);
    host.set_compression(advertised, compressed);
  } else {
    platform::remove_folder(advertised);
  }

  if (operation == Operation::install || operation == Operation::advertise) {
    platform::create_folders(cache_folder);
    host.set_compression(cache_folder, compressed);
    // Web media leaves an empty marker file named by the product code in the cache, which
    // locate_sources can then find.
    if (host.media_mode() == script::kMediaModeWeb) write_quietly(cache_folder + host.product_code(), "");
    const std::string from = host.executable_folder();
    const std::string base = host.base_name();
    copy_into(platform::executable_path(), cache_folder, host.executable_name());
    // A new instance with its own package path caches that package under the base name; otherwise
    // the package beside the executable is cached.
    const std::string package = state.new_instance.new_instance && !state.new_instance.package_path.empty()
                                    ? state.new_instance.package_path
                                    : from + base + ".msi";
    copy_into(package, cache_folder, base + ".msi");
    copy_into(from + base + ".res", cache_folder, base + ".res");
    copy_into(from + "ovu.lib", cache_folder, "ovu.lib");
    copy_into(from + "setup.bmp", cache_folder, "setup.bmp");
    host.save_selections(cache_folder + base + ".dat");
    std::string parameters;
    // Each parameter line ends with CRLF, the last one included.
    for (const std::string& line : state.parameters) parameters += line + "\r\n";
    write_quietly(cache_folder + base + ".par", parameters);
    // The pins this run made, for the next run to take away.
    write_quietly(cache_folder + base + ".lnk", interpreter::pin_list_file_text(state.pins));
    // The language file follows with the end of the run, which keeps it
    // for every cache folder.
    host.set_cache_finish(true, false);
    host.register_product();
    return;
  }

  // Uninstall.
  if (store.get("SAVEDATA") != "TRUE") {
    if (host.media_mode() == script::kMediaModeWeb) platform::delete_file(cache_folder + host.product_code());
    // Three emptying passes before the folder itself is removed.
    for (int pass = 0; pass < 3; ++pass) platform::empty_folder(cache_folder);
    platform::remove_folder(cache_folder);
    // The running engine keeps its folder: it moves aside and goes at the
    // next restart.
    if (platform::folder_exists(cache_folder)) retire_folder(cache_folder, host.executable_name());
    host.set_cache_finish(false, true);
  }
  // Unregistering happens whether or not the cache was kept.
  host.unregister_product();
}

void apply(StatementContext& context, InstallerHost& host, bool patch) {
  script::TVariableManager& store = context.variables();
  InstallerState& state = context.installer_state();
  // Arguments 3 and 4 choose install or uninstall for ApplyChanges only; a patch ignores them.
  const bool install_argument = !patch && script::truth(context.argument(3));
  const bool uninstall_argument = !patch && script::truth(context.argument(4));

  std::string source_folder;
  if (!locate_sources(context, host, patch, install_argument, source_folder)) return;
  // Web media fetches its OFFLINE block first unless ABORTEDONERROR is true.
  if (host.media_mode() == script::kMediaModeWeb && !script::truth(store.get("ABORTEDONERROR")))
    context.fetch_web_media_block("OFFLINE\\");
  state.add_property("MSINTEMP", host.temp_folder());

  Request request;
  // Patch wins, then install, then uninstall; with arguments 3 and 4 both true, the run installs,
  // and with neither it advertises.
  request.operation = patch                ? Operation::patch
                      : install_argument   ? Operation::install
                      : uninstall_argument ? Operation::uninstall
                                           : Operation::advertise;
  request.target_folder = store.expand_path(store.get("TARGETDIR"));
  request.product_code = host.product_code();
  request.temp_folder = host.temp_folder();
  // The command line's ALLUSERS flag needs exactly TRUE, while the cache root below uses
  // script::truth.
  request.all_users = store.get("ALLUSERS") == "TRUE";
  request.disable_rollback = store.get("KEZU_DISABLE_ROLLBACK") == "TRUE";
  request.disable_restart_manager = store.get("KEZU_DISABLE_VISTA_RESTART_MANAGER") == "TRUE";
  // Engine cache root for ALLUSERS, then the revision code and a backslash.
  request.cache_folder = host.engine_cache_root(script::truth(store.get("ALLUSERS"))) + host.revision_code() + "\\";
  request.log_file = host.log_file();
  request.window_title = host.window_title();
  request.date_time = host.date_time();
  request.owner = host.dialog_window();
  request.parameters = state.parameters;
  request.pins = state.pins;
  request.previous_pins = host.previous_shortcuts();
  request.shell = &context.machine().shell();
  std::vector<std::string> lines;
  store.list_all(lines);
  // list_all yields alternating name and value lines; a trailing odd line is dropped.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) request.variables.emplace_back(lines[i], lines[i + 1]);

  if (patch) {
    // A patch takes its sources from the data folder.
    request.package = host.support_directory() + host.base_name() + ".msp";
    request.data_folder = host.data_folder();
    request.source_folder = host.data_folder();
  } else {
    request.package = host.support_directory() + host.base_name() + ".msi";
    request.data_folder = host.data_folder();
    request.source_folder = source_folder;
    if (const std::string language = host.language_identifier(); !language.empty()) {
      // Adds ProductLanguage to the database properties and localizes the package before it runs.
      if (!state.database_properties) state.database_properties.emplace();
      state.database_properties->pairs.emplace_back("ProductLanguage", language);
      host.localize_package(request.package);
    }
  }

  std::string error_text;
  const InstallResult result = run_installer(context, host, request, error_text);
  // LASTERROR is written only when there is error text.
  if (!error_text.empty()) context.write_result("LASTERROR", error_text);
  const std::string result_name = result_variable(context, context.argument(patch ? 1 : 2));
  if (!result_name.empty()) {
    context.write_result(result_name, result_word(result));
    // REBOOTCOMPUTER is set only when a result variable was named.
    if (result == InstallResult::reboot) context.write_result("REBOOTCOMPUTER", "TRUE");
  }
  // Cancelled and failed runs leave the cache and registration untouched.
  if (result != InstallResult::complete && result != InstallResult::reboot) return;
  cache_and_register(context, host, request);
}

void set_64_bit_mode(StatementContext& context) {
  PlatformMode& mode = context.installer_state().platform;
  // Exact TRUE compare; later arguments win, so arguments 1 and 3 both TRUE give x64, and none
  // TRUE leaves the mode unchanged.
  if (context.argument(1) == "TRUE") mode = PlatformMode::win32;
  if (context.argument(2) == "TRUE") mode = PlatformMode::ia64;
  if (context.argument(3) == "TRUE") mode = PlatformMode::x64;
}

void transform_instance(StatementContext& context, InstallerHost& host) {
  InstallerState& state = context.installer_state();
  // Only when NEWINSTANCE is true and no .msp lies beside the executable.
  if (!script::truth(context.variables().get("NEWINSTANCE"))) return;
  if (platform::file_exists(host.executable_folder() + host.base_name() + ".msp")) return;
  // Two fresh GUIDs replace the product codes, and maintenance detection runs again for the new
  // codes.
  host.set_product_codes(platform::new_guid(), platform::new_guid());
  state.new_instance.new_instance = true;
  state.new_instance.components_renumbered = false;
  host.redetect_maintenance();
}

void is_msi_setup_installed(StatementContext& context) {
  script::TVariableManager& store = context.variables();
  const std::string product = store.expand_path(context.argument(1));
  const std::string name = context.argument(2);
  // Without a variable name nothing is queried.
  if (name.empty()) return;
  const std::string variable = store.exists(name) ? name : script::to_ascii_upper(name);
  // Creates the variable with an empty value before assigning it, when it does not exist yet.
  if (!store.exists(variable)) context.write_result(variable, "");
  const bool installed = platform::product_state(product) == platform::kInstallStateDefault;
  // TRUE only for the default install state; any other state gives FALSE.
  store.assign(variable, installed ? "TRUE" : "FALSE", "MsiQueryProductState");
}

}  // namespace

// ApplyChanges and ApplyPatch share apply, differing only in the patch flag; host is captured by
// reference and must outlive the handler table.
void register_installer_statements(interpreter::HandlerTable& handlers, InstallerHost& host) {
  interpreter::FamilyRegistration(handlers, interpreter::Family::installer)
      .add(Kind::ApplyChanges, [&host](StatementContext& context) { apply(context, host, false); })
      .add(Kind::ApplyPatch, [&host](StatementContext& context) { apply(context, host, true); })
      .add(Kind::Set64BitMode, set_64_bit_mode)
      .add(Kind::TransformInstance, [&host](StatementContext& context) { transform_instance(context, host); })
      .add(Kind::IsMsiSetupInstalled, is_msi_setup_installed);
}

}  // namespace zx::installer
