/*
 * Answers the system family's queries about the machine. Each handler expands its arguments, asks
 * the machine's system info and registry through the helpers here, and writes one text result.
 * system_setting maps a setting number onto memory, screen, colour depth, service pack, shell view
 * and IIS version checks, or onto a single fact. folder_location maps a folder code to a shell
 * folder id or to a rule of its own. Truths are written as truth texts, numbers as decimals, and
 * versions as four dotted parts, and every handler is registered wrapped in without_redirection.
 */
#include "commands/system_commands.h"

#include <array>
#include <cstdint>
#include <optional>

#include "commands/recording.h"
#include "commands/redirection.h"
#include "interpreter/condition.h"
#include "interpreter/installer_state.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::BuiltinGroup;
using interpreter::Family;
using interpreter::FileVersion;
using interpreter::Kind;
using interpreter::Machine;
using interpreter::OsVersion;
using platform::RegistryRoot;

constexpr const char* kWindowsNtCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWindowsCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kInetStp = "SOFTWARE\\Microsoft\\InetStp";
constexpr const char* kInternetExplorer = "SOFTWARE\\Microsoft\\Internet Explorer";

std::string with_backslash(std::string folder) {
  // An empty folder stays empty instead of becoming a lone backslash, and a folder that already
  // ends in one gains nothing.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string truth(bool value) { return std::string(script::truth_text(value)); }

// Integer arguments that select a query: a text that is not a number is an
// error of the script, not an answer.
int selector(std::string_view text) {
  const std::optional<std::int32_t> value = interpreter::parse_int32(text);
  if (!value) throw script::ScriptError("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

// Windows 98 Second Edition reports 4.10 with a build of 0x040A08AE or more;
// the engine counts it as 4.11.
unsigned effective_minor(const OsVersion& version) {
  if (!version.nt && version.major == 4 && version.minor == 10 && version.build >= 0x040A08AE) return 11;
  return version.minor;
}

bool iis_at_least(Machine& machine, unsigned major, unsigned minor) {
  auto& registry = machine.registry();
  const auto have_major = registry.read_number(RegistryRoot::local_machine, kInetStp, "MajorVersion");
  const auto have_minor = registry.read_number(RegistryRoot::local_machine, kInetStp, "MinorVersion");
  if (!have_major || !have_minor) return false;
  // Major and minor are combined as major * 10 + minor, so IIS 7.5 gives 75 and meets a wanted 7.0
  // at 70. A missing value on either key answers false.
  return std::uint64_t{*have_major} * 10 + *have_minor >= std::uint64_t{major} * 10 + minor;
}

bool internet_explorer_at_least(Machine& machine, const FileVersion& wanted) {
  const auto text = machine.registry().read_text(RegistryRoot::local_machine, kInternetExplorer, "Version");
  // A missing Version value counts as the zero version, which meets no nonzero wanted version.
  const FileVersion have = text ? version_from_text(*text) : FileVersion{};
  return compare_versions(have, wanted) >= 0;
}

bool shell_view_at_least(Machine& machine, const FileVersion& wanted) {
  auto& system = machine.system_info();
  // The library's version is read from the system folder and compared against the wanted one.
  const std::string path = with_backslash(system.system_folder()) + "shdocvw.dll";
  return compare_versions(system.file_version(path), wanted) >= 0;
}

std::string registered(Machine& machine, const char* name) {
  const OsVersion version = machine.system_info().os_version();
  // NT systems keep the value under the Windows NT key and others under the Windows key; a missing
  // value gives an empty text.
  const char* key = version.nt ? kWindowsNtCurrentVersion : kWindowsCurrentVersion;
  return machine.registry().read_text(RegistryRoot::local_machine, key, name).value_or("");
}

bool member_of(Machine& machine, BuiltinGroup group) {
  // Windows 95, 98 and ME know no groups: everyone may do everything.
  return !machine.system_info().os_version().nt || machine.system_info().in_group(group);
}

std::string account_class(Machine& machine) {
  // Groups are tried from most rights to least and the first match wins; on a non-NT system
  // member_of is always true, so the answer is ADMIN.
  if (member_of(machine, BuiltinGroup::administrators)) return "ADMIN";
  if (member_of(machine, BuiltinGroup::power_users)) return "POWER";
  if (member_of(machine, BuiltinGroup::users)) return "USER";
  if (member_of(machine, BuiltinGroup::guests)) return "GUEST";
  return "ERROR";
}

std::string architecture_name(interpreter::ProcessorArchitecture architecture) {
  // A machine with no architecture reading counts as X86; any number other than the three listed
  // gives UNKNOWN.
  if (!architecture) return "X86";
  switch (*architecture) {
    case 0: return "X86";
    case 6: return "IA64";
    case 9: return "AMD64";
    default: return "UNKNOWN";
  }
}

bool screen_at_least(Machine& machine, int width, int height) {
  const auto display = machine.system_info().display();
  if (!display) return false;
  // Either orientation passes, so a display of 768 by 1024 meets a request for 1024 by 768.
  return (display->width >= width && display->height >= height) ||
         (display->height >= width && display->width >= height);
}

std::string system_language(Machine& machine, bool name) {
  auto& system = machine.system_info();
  const auto language = system.file_language(with_backslash(system.system_folder()) + "winver.exe");
  // The language of winver.exe in the system folder is used as the system's language; without one,
  // the number form gives "0" and the name form gives an empty text.
  if (!language) return name ? "" : "0";
  return name ? system.language_name(*language) : std::to_string(*language);
}

// The shell view library versions of settings 37 to 52, newest first.
constexpr std::array<FileVersion, 16> kShellViewVersions = {{
    {6, 0, 2800, 1106}, {6, 0, 2600, 0}, {5, 5, 4807, 2300}, {5, 5, 4522, 1800},
    {5, 5, 4134, 100}, {5, 0, 3502, 5400}, {5, 0, 3314, 2100}, {5, 0, 2919, 6307},
    {5, 0, 2014, 213}, {4, 72, 3612, 1707}, {4, 72, 3110, 3}, {4, 72, 2106, 7},
    {4, 71, 1712, 5}, {4, 70, 1300, 0}, {4, 70, 1215, 0}, {4, 70, 1155, 0},
}};

// IIS versions of settings 53 to 58.
constexpr std::array<std::pair<unsigned, unsigned>, 6> kIisVersions = {{{6, 0}, {5, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}}};

// Settings 1 to 7, 8 to 12 and 13 to 16 index these three tables at the setting number minus 1, 8
// and 13.
constexpr std::array<int, 7> kMemoryMegabytes = {32, 64, 128, 256, 512, 1024, 2048};
constexpr std::array<std::pair<int, int>, 5> kScreens = {{{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}}};
constexpr std::array<int, 4> kColourDepths = {8, 16, 24, 32};

// The account the IIS anonymous user setting reads; the IIS family owns the
// real answer, so until it exists the setting is empty.
std::string iis_anonymous_user() { return ""; }

}  // namespace

int service_pack_level(std::string_view service_pack) {
  // Numbers are tried from 10 down, so "Service Pack 10" gives 10 and not the 1 it also contains;
  // a text with none of 1 to 10 gives 0.
  for (int n = 10; n >= 1; --n)
    if (service_pack.find(std::to_string(n)) != std::string_view::npos) return n;
  return 0;
}

std::string os_name(const OsVersion& version) {
  const unsigned minor = effective_minor(version);
  if (version.nt) {
    if (version.major == 4 && minor == 0) return "NT4";
    if (version.major == 5 && minor == 0) return "2000";
    if (version.major == 5 && minor == 1) return "XP";
    if (version.major == 5 && minor == 2) return "2003";
    if (version.major == 6 && minor == 0)
      return service_pack_level(version.service_pack) >= 1 && version.server ? "2008" : "VISTA";
    if (version.major == 6 && minor == 1) return "SEVEN";
    return "UNKNOWN";
  }
  if (version.major == 4 && minor == 0) return "95";
  if (version.major == 4 && minor == 10) return "98";
  if (version.major == 4 && minor == 11) return "98SE";
  if (version.major == 4 && minor == 90) return "ME";
  return "UNKNOWN";
}

bool version_at_least(const OsVersion& version, unsigned major, unsigned minor) {
  // The minor number is compared in its effective form, so Windows 98 SE meets 4.11 while plain 98
  // meets only 4.10.
  return version.major > major || (version.major == major && effective_minor(version) >= minor);
}

FileVersion version_from_text(std::string_view text) {
  const std::array<std::int64_t, 4> parts = interpreter::parse_version(text);
  FileVersion version{};
  // Each of the four parsed parts is stored, in order, as one 16-bit field of the version.
  for (std::size_t i = 0; i < parts.size(); ++i) version[i] = static_cast<std::uint16_t>(parts[i]);
  return version;
}

int compare_versions(const FileVersion& a, const FileVersion& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

std::string version_text(const FileVersion& version) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
         std::to_string(version[3]);
}

std::string system_setting(Machine& machine, int number) {
  auto& system = machine.system_info();
  const OsVersion os = system.os_version();
  if (number == 0) return truth(member_of(machine, BuiltinGroup::administrators));
  if (number >= 1 && number <= 7) {
    // A machine that reserves up to 2 MB for itself still counts.
    const std::uint64_t wanted = (static_cast<std::uint64_t>(kMemoryMegabytes[number - 1]) - 2) * 1024 * 1024;
    return truth(system.physical_memory() >= wanted);
  }
  if (number >= 8 && number <= 12) {
    const auto [width, height] = kScreens[number - 8];
    return truth(screen_at_least(machine, width, height));
  }
  if (number >= 13 && number <= 16) {
    const auto display = system.display();
    return truth(display && display->bits_per_pixel >= kColourDepths[number - 13]);
  }
  // Settings 27 to 32 ask for service pack 1 to 6, so setting 27 needs level 1.
  if (number >= 27 && number <= 32) return truth(service_pack_level(os.service_pack) >= number - 26);
  // Index 0, setting 37, is the newest library, so each higher setting asks for an older version.
  if (number >= 37 && number <= 52) return truth(shell_view_at_least(machine, kShellViewVersions[number - 37]));
  if (number >= 53 && number <= 58) {
    const auto [major, minor] = kIisVersions[number - 53];
    return truth(iis_at_least(machine, major, minor));
  }
  // Any number not handled by the ranges above or the cases below gives an empty text, not an
  // error.
  switch (number) {
    case 17: return truth(!os.nt);
    case 18: return truth(os.nt);
    case 19: return truth(version_at_least(os, 4, 0));
    case 20: return truth(version_at_least(os, 4, 10));
    case 21: return truth(version_at_least(os, 4, 11));
    case 22: return truth(version_at_least(os, 4, 90));
    case 23: return truth(version_at_least(os, 4, 0));
    case 24: return truth(version_at_least(os, 5, 0));
    case 25: return truth(version_at_least(os, 5, 1));
    case 26: return truth(version_at_least(os, 5, 2));
    case 33: return system_language(machine, false);
    case 34: return system_language(machine, true);
    case 35: return registered(machine, "RegisteredOwner");
    case 36: return registered(machine, "RegisteredOrganization");
    case 59: return iis_anonymous_user();
    case 60: return system.user_name();
    case 61: return system.computer_name();
    case 62: return os.nt ? system.user_domain() : "";
    case 63: return account_class(machine);
    case 64: {
      const auto display = system.display();
      // Without a display, setting 64 gives "-1".
      return std::to_string(display ? display->pixels_per_inch : -1);
    }
    case 65: return truth(system.wow64());
    case 66: return truth(system.tablet_pc());
    case 67: return truth(system.media_center());
    case 68: return truth(os.server);
    case 69: return truth(version_at_least(os, 6, 0));
    case 70: return truth(system.inside_vmware());
    case 71: return truth(system.inside_virtual_pc());
    case 72: return truth(internet_explorer_at_least(machine, {7, 0, 5730, 11}));
    case 73: return truth(iis_at_least(machine, 7, 0));
    case 74: return truth(!system.inside_vmware() && !system.inside_virtual_pc());
    case 75: return architecture_name(system.native_architecture());
    case 76: return truth(version_at_least(os, 6, 0) && service_pack_level(os.service_pack) >= 1 && os.server);
    case 77: return truth(system.elevated());
    case 78: return truth(internet_explorer_at_least(machine, {8, 0, 6001, 18702}));
    case 79: return truth(version_at_least(os, 6, 1));
    case 80: return truth(iis_at_least(machine, 7, 5));
    default: return "";
  }
}

namespace {

// Shell folder ids of the folder codes that are plain shell lookups:
// {all users, this user}; -1 marks a code with a rule of its own.
constexpr std::array<std::pair<int, int>, 28> kFolderIds = {{
    {0x20, 0x20}, {0x21, 0x21}, {0x2E, 0x05}, {0x1F, 0x06}, {0x35, 0x0D}, {0x36, 0x27}, {0x37, 0x0E},
    {0x13, 0x13}, {0x1B, 0x1B}, {-1, -1},     {-1, -1},     {0x2F, 0x30}, {0x16, 0x0B}, {0x18, 0x07},
    {0x17, 0x02}, {0x23, 0x1A}, {0x3B, 0x3B}, {0x19, 0x00}, {0x14, 0x14}, {0x3E, 0x28}, {-1, -1},
    {0x08, 0x08}, {0x09, 0x09}, {-1, -1},     {0x15, 0x15}, {-1, -1},     {-1, -1},     {-1, -1},
}};

// A WOW64 process that installs 32-bit files sees the 32-bit system folder;
// a result that long cannot be a folder and is not taken.
constexpr std::size_t kLongestSystemFolder = 260;

std::string system_folder(Machine& machine, bool installs_32_bit) {
  auto& system = machine.system_info();
  // Only a 32-bit install in a WOW64 process looks at the WOW64 folder; an empty or over-long
  // answer falls back to the plain system folder.
  if (installs_32_bit && system.wow64()) {
    const std::string folder = system.wow64_system_folder();
    if (!folder.empty() && folder.size() <= kLongestSystemFolder) return folder;
  }
  return system.system_folder();
}

std::string quick_launch_folder(Machine& machine) {
  const auto app_data = machine.registry().read_text(
      RegistryRoot::current_user, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData");
  // A missing or empty AppData gives an empty folder, and folder_location then returns it empty.
  if (!app_data || app_data->empty()) return "";
  return with_backslash(*app_data) + "Microsoft\\Internet Explorer\\Quick Launch\\";
}

std::string web_root_folder(Machine& machine) {
  auto& registry = machine.registry();
  std::string root = registry.read_text(RegistryRoot::local_machine, kInetStp, "PathWWWRoot").value_or("");
  // PathWWWRoot may hold environment references, so it is expanded before use; without it, the
  // W3SVC virtual root "/" and then "/," are read instead.
  if (!root.empty()) return machine.system_info().expand_environment(root);
  const std::string roots = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";
  root = registry.read_text(RegistryRoot::local_machine, roots, "/").value_or("");
  if (root.empty()) root = registry.read_text(RegistryRoot::local_machine, roots, "/,").value_or("");
  // A virtual root reads "path,,flags".
  return root.substr(0, root.find(','));
}

std::string first_cdrom_drive(Machine& machine) {
  const auto drives = machine.system_info().cdrom_drives();
  if (drives.empty()) return "";
  // Only the first drive counts: drive D gives "D:\".
  return std::string(1, drives.front()) + ":\\";
}

}  // namespace

std::string folder_location(Machine& machine, int code, bool all_users, bool installs_32_bit) {
  // Codes outside 0 to 27 give an empty text at once.
  if (code < 0 || code >= static_cast<int>(kFolderIds.size())) return "";
  auto& registry = machine.registry();
  std::string folder;
  // Codes 9, 10, 20, 23, 25, 26 and 27 follow their own rules; every other code takes its pair
  // from kFolderIds and picks the all-users id or the this-user id.
  switch (code) {
    case 9:
      folder = registry.read_text(RegistryRoot::local_machine, kWindowsCurrentVersion + std::string("\\Setup"), "BootDir")
                   .value_or("");
      break;
    case 10: folder = first_cdrom_drive(machine); break;
    case 20:
      folder = registry.read_text(RegistryRoot::local_machine, kWindowsCurrentVersion,
                                  all_users ? "CommonFilesDir" : "ProgramFilesDir")
                   .value_or("");
      break;
    case 23: folder = system_folder(machine, installs_32_bit); break;
    case 25: folder = machine.system_info().windows_folder(); break;
    case 26: folder = quick_launch_folder(machine); break;
    case 27: folder = web_root_folder(machine); break;
    default: {
      const auto [common, own] = kFolderIds[static_cast<std::size_t>(code)];
      folder = machine.system_info().special_folder(all_users ? common : own);
    }
  }
  // Every folder that is found ends in a backslash; a folder that is not found stays empty.
  return with_backslash(folder);
}

std::string result_name(std::string_view argument) {
  // A name wrapped in dollar signs loses them: "$SIZE$" becomes "SIZE", "$$" becomes empty, and a
  // lone "$" is kept as it is.
  if (argument.size() >= 2 && argument.front() == '$' && argument.back() == '$')
    return std::string(argument.substr(1, argument.size() - 2));
  return std::string(argument);
}

namespace {

using interpreter::StatementContext;

std::string expanded(const StatementContext& context, int argument) {
  return context.variables().expand(context.argument(argument));
}

bool truth_argument(const StatementContext& context, int argument) {
  return script::truth(expanded(context, argument));
}

void get_system_settings(StatementContext& context) {
  // A setting number that is not an integer raises a ScriptError through selector before anything
  // is written.
  const int number = selector(expanded(context, 2));
  context.write_result(context.argument(1), system_setting(context.machine(), number));
}

void get_os_or_sp_level(StatementContext& context) {
  const OsVersion version = context.machine().system_info().os_version();
  // A true argument 2 asks for the system's name, and a false one for its service pack level.
  context.write_result(context.argument(1), truth_argument(context, 2)
                                                ? os_name(version)
                                                : std::to_string(service_pack_level(version.service_pack)));
}

void get_folder_location(StatementContext& context) {
  const int code = selector(expanded(context, 2));
  // Only platform mode Win32 counts as a 32-bit install, which is what sends code 23 to the WOW64
  // system folder.
  const bool installs_32_bit = context.installer_state().platform == interpreter::PlatformMode::win32;
  context.write_result(context.argument(1),
                       folder_location(context.machine(), code, truth_argument(context, 3), installs_32_bit));
}

void check_file_version(StatementContext& context) {
  auto& system = context.machine().system_info();
  const FileVersion have = system.file_version(path_form_of_expanded(context, context.argument(2)));
  const FileVersion reference = truth_argument(context, 3)
                                    ? system.file_version(path_form_of_expanded(context, context.argument(4)))
                                    : version_from_text(expanded(context, 5));
  // Argument 3 chooses the reference: the version of the file in argument 4, or the version text
  // in argument 5. The result is true only when the file is strictly newer, so equal versions give
  // false.
  context.write_result(context.argument(1), truth(compare_versions(have, reference) > 0));
}

void get_file_version(StatementContext& context) {
  const FileVersion version =
      context.machine().system_info().file_version(path_form_of_expanded(context, context.argument(1)));
  context.write_result(result_name(context.argument(2)), version_text(version));
}

// The platform answers only for folders that exist, but a setup asks about
// its target folder before it creates it: the nearest existing folder above
// lies on the same volume and answers instead.
std::optional<std::uint64_t> disk_space_above(interpreter::SystemInfo& system, std::string path, bool free) {
  for (;;) {
    if (const auto bytes = system.disk_space(path, free)) return bytes;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const std::size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return std::nullopt;
    path.resize(slash + 1);
  }
}

void check_disk_space(StatementContext& context) {
  const auto bytes = disk_space_above(context.machine().system_info(),
                                      path_form_of_expanded(context, context.argument(2)), truth_argument(context, 3));
  context.write_result(result_name(context.argument(1)), std::to_string(bytes.value_or(0)));
}

void get_environment(StatementContext& context) {
  auto& system = context.machine().system_info();
  const std::string name = expanded(context, 1);
  std::string value;
  if (!name.empty()) {
    // A named variable is read by expanding "%name%"; an empty name lists the whole environment
    // instead.
    value = system.expand_environment("%" + name + "%");
  } else {
    for (const std::string& entry : system.environment()) {
      // Entries are joined with the script's newline escape, with none placed before the first
      // entry.
      if (!value.empty()) value += script::kNewlineEscape;
      value += entry;
    }
  }
  context.write_result(result_name(context.argument(2)), value);
}

}  // namespace

void register_system_commands(interpreter::HandlerTable& handlers) {
  // Every handler runs through without_redirection, including Set Environment, which is only
  // recorded.
  interpreter::FamilyRegistration(handlers, Family::system)
      .add(Kind::GetSystemSettings, without_redirection(get_system_settings))
      .add(Kind::GetOsOrSpLevel, without_redirection(get_os_or_sp_level))
      .add(Kind::GetFolderLocation, without_redirection(get_folder_location))
      .add(Kind::CheckFileVersion, without_redirection(check_file_version))
      .add(Kind::GetFileVersion, without_redirection(get_file_version))
      .add(Kind::CheckDiskSpace, without_redirection(check_disk_space))
      .add(Kind::GetEnvironment, without_redirection(get_environment))
      .add(Kind::SetEnvironment, without_redirection(record_from_table));
}

}  // namespace zx::commands
