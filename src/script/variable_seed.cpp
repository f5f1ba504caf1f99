/*
 * Holds the run's predefined variables as three constexpr tables and writes them into a
 * TVariableManager in the order a run needs. seed_value turns each entry's SeedSource into either
 * its literal or the matching RunSeed field. seed_start_of_run clears the store and writes the
 * hand-shake variables with set() and the pre-initialization ones with assign(). After that come
 * seed_initialization, seed_language and inject_command_line, each passing an origin to assign().
 * That origin lets command-line values overrule the silent-run protection.
 */
#include "script/variable_seed.h"

#include <array>

namespace zx::script {

namespace {

using S = SeedSource;

// These entries are written with set(), which takes no origin. The tick entries get
// seed.tick_count as decimal text.
constexpr std::array kHandshake = {
    PredefinedVariable{"KEZU_thProgress", S::literal, "0"},
    PredefinedVariable{"KEZU_thMax", S::literal, "100"},
    PredefinedVariable{"KEZU_thMin", S::literal, "0"},
    PredefinedVariable{"KEZU_thProgressText", S::literal, ""},
    PredefinedVariable{"KEZU_thFinished", S::literal, "FALSE"},
    PredefinedVariable{"KEZU_thCancelled", S::literal, "FALSE"},
    PredefinedVariable{"KEZU_IsCancelled", S::literal, "FALSE"},
    PredefinedVariable{"KEZU_LastDelegateTick", S::tick_count},
    PredefinedVariable{"KEZU_LastActiveTick", S::tick_count},
};

constexpr std::array kPreInitialization = {
    PredefinedVariable{"TARGETDIR", S::default_target_folder},
    PredefinedVariable{"STARTMENU", S::product_title},
    PredefinedVariable{"ALLUSERS", S::all_users},
};

// Entries are assigned in table order. OVERRIDECACHE is the only entry with only_when_missing set.
// EXEDIR and ROOTDIR both take executable_folder.
constexpr std::array kInitialization = {
    PredefinedVariable{"KEZU_COMPRESS_INSTALLER_CACHE", S::literal, "TRUE"},
    PredefinedVariable{"KEZU_DISABLE_ROLLBACK", S::literal, "FALSE"},
    PredefinedVariable{"KEZU_DISABLE_VISTA_RESTART_MANAGER", S::literal, "FALSE"},
    PredefinedVariable{"IISHOST", S::literal, "localhost"},
    PredefinedVariable{"OVERRIDECACHE", S::literal, "", true},
    PredefinedVariable{"KEZULOGO", S::literal, ""},
    PredefinedVariable{"SELECTED", S::literal, "0"},
    PredefinedVariable{"WINDOWHANDLE", S::literal, "0"},
    PredefinedVariable{"EXEFILE", S::executable_path},
    PredefinedVariable{"EXEDIR", S::executable_folder},
    PredefinedVariable{"PROGRESSTEXT", S::literal, ""},
    PredefinedVariable{"PROGRESSMODE", S::literal, ""},
    PredefinedVariable{"ABORT", S::literal, "FALSE"},
    PredefinedVariable{"PROGRESS", S::literal, "0"},
    PredefinedVariable{"LASTERROR", S::literal, ""},
    PredefinedVariable{"LICENSE", S::literal, "FALSE"},
    PredefinedVariable{"USERNAME", S::registered_owner},
    PredefinedVariable{"USERCOMPANY", S::registered_organization},
    PredefinedVariable{"COPYWEBLOCK", S::literal, ""},
    PredefinedVariable{"REBOOTCOMPUTER", S::literal, "FALSE"},
    PredefinedVariable{"RUNAPP", S::literal, "TRUE"},
    PredefinedVariable{"WIZARD", S::literal, "NEXT"},
    PredefinedVariable{"VERSION", S::product_version},
    PredefinedVariable{"SILENT", S::silent},
    PredefinedVariable{"LOGGED", S::trace_log_path},
    PredefinedVariable{"CMDLINE", S::command_line_text},
    PredefinedVariable{"REBOOTNOW", S::literal, "OK"},
    PredefinedVariable{"SFXPATH", S::wrapper_folder},
    PredefinedVariable{"SFXFILE", S::wrapper_file},
    PredefinedVariable{"GPOPATH", S::policy_folder},
    PredefinedVariable{"COMPLETE", S::literal, "TRUE"},
    PredefinedVariable{"NEWLINE", S::literal, "\r\n"},
    PredefinedVariable{"MINIMUM", S::literal, "FALSE"},
    PredefinedVariable{"PERSONALIZED", S::literal, "FALSE"},
    PredefinedVariable{"MODIFY", S::literal, "TRUE"},
    PredefinedVariable{"REPAIR", S::literal, "FALSE"},
    PredefinedVariable{"REMOVE", S::literal, "FALSE"},
    PredefinedVariable{"ROOTDIR", S::executable_folder},
    PredefinedVariable{"TITLE", S::title},
    PredefinedVariable{"COMPANY", S::publisher},
    PredefinedVariable{"ADVERTISE", S::literal, "FALSE"},
    PredefinedVariable{"DATE", S::date},
    PredefinedVariable{"TIME", S::time},
    PredefinedVariable{"TEMPDIR", S::temp_folder},
    PredefinedVariable{"ABORTONERROR", S::literal, "TRUE"},
    PredefinedVariable{"ABORTEDONERROR", S::literal, "FALSE"},
    PredefinedVariable{"SAVEDATA", S::literal, "FALSE"},
    PredefinedVariable{"SUPPORTDIR", S::support_folder},
    PredefinedVariable{"MSIFILE", S::setup_database_path},
};

// ASCII only: "targetDir" becomes "TARGETDIR", and bytes outside a to z, including those above
// 0x7F, stay as they are.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

}  // namespace

std::span<const PredefinedVariable> handshake_variables() { return kHandshake; }
std::span<const PredefinedVariable> pre_initialization_variables() { return kPreInitialization; }
std::span<const PredefinedVariable> initialization_variables() { return kInitialization; }

// Boolean sources become "TRUE" or "FALSE" through truth_text.
std::string seed_value(const PredefinedVariable& variable, const RunSeed& seed) {
  switch (variable.source) {
    case S::literal: return std::string(variable.literal);
    case S::tick_count: return std::to_string(seed.tick_count);
    case S::default_target_folder: return seed.default_target_folder;
    case S::product_title: return seed.product_title;
    case S::all_users: return std::string(truth_text(seed.all_users));
    case S::executable_path: return seed.executable_path;
    case S::executable_folder: return seed.executable_folder;
    case S::registered_owner: return seed.registered_owner;
    case S::registered_organization: return seed.registered_organization;
    case S::product_version: return seed.product_version;
    case S::silent: return std::string(truth_text(seed.silent));
    case S::trace_log_path: return seed.trace_log_path;
    case S::command_line_text: return seed.command_line_text;
    case S::wrapper_folder: return seed.wrapper_folder;
    case S::wrapper_file: return seed.wrapper_file;
    case S::policy_folder: return seed.policy_folder;
    case S::title: return seed.title;
    case S::publisher: return seed.publisher;
    case S::date: return seed.date;
    case S::time: return seed.time;
    case S::temp_folder: return seed.temp_folder;
    case S::support_folder: return seed.support_folder;
    case S::setup_database_path: return seed.setup_database_path;
  }
  // Every enumerator has a case, so this is reached only for a value outside the enum.
  return {};
}

void seed_start_of_run(TVariableManager& store, const RunSeed& seed) {
  // Clearing first removes everything an earlier use of the store left behind before any
  // predefined variable is written.
  store.clear();
  for (const PredefinedVariable& variable : kHandshake) {
    store.set(variable.name, seed_value(variable, seed));
  }
  for (const PredefinedVariable& variable : kPreInitialization) {
    store.assign(variable.name, seed_value(variable, seed), kOriginPreInitialization);
  }
}

void seed_initialization(TVariableManager& store, const RunSeed& seed) {
  for (const PredefinedVariable& variable : kInitialization) {
    // An existing variable keeps its value only for entries flagged only_when_missing; every other
    // entry overwrites.
    if (variable.only_when_missing && store.exists(variable.name)) continue;
    store.assign(variable.name, seed_value(variable, seed), kOriginInitialization);
  }
  // LANGUAGE is created empty so it exists before the language choice; seed_language later assigns
  // the chosen value.
  store.assign("LANGUAGE", "", kOriginInitialization);
}

void seed_language(TVariableManager& store, const RunSeed& seed) {
  store.assign("LANGUAGE", seed.language, kOriginInitialization);
}

void inject_command_line(TVariableManager& store, const RunSeed& seed) {
  // The protected names and the silent flag are set before the assignments. Those assignments use
  // kOriginInjectOverrideCommandLine, which passes the protection test, so they still take effect.
  // Any later assign with another origin to one of these names is ignored while the store is
  // silent; names are compared without regard to case.
  store.set_command_line_variables(seed.command_line_variables);
  store.set_silent(seed.silent);
  for (const NamedValue& variable : seed.command_line_variables) {
    // Lookup in the store ignores case either way; upper-casing changes only the name text stored
    // for a variable the command line creates, e.g. "mydir" is stored as "MYDIR".
    store.assign(upper_ascii(variable.name), variable.value, kOriginInjectOverrideCommandLine);
  }
}

}  // namespace zx::script
