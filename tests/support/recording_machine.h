// A machine for tests: it keeps files and registry values in memory, answers
// from them, and records every request in order, so a test can state what a
// statement asked of the machine as a list of lines.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "interpreter/machine/machine.h"

namespace zx::interpreter::testing {

// What a statement asked, in order. Each line names the concern and the
// request ("files.write C:\a.txt"); changes are kept apart from queries.
class RequestLog {
 public:
  void query(std::string line) { entries_.push_back({std::move(line), false}); }
  void change(std::string line) { entries_.push_back({std::move(line), true}); }

  std::vector<std::string> changes() const;
  std::vector<std::string> all() const;
  std::size_t query_count() const;
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string line;
    bool change;
  };
  std::vector<Entry> entries_;
};

class RecordingFiles final : public Files {
 public:
  explicit RecordingFiles(RequestLog& log) : log_(log) {}

  // The contents: paths compare exactly as given.
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  // Calls that fail as a full disk or a locked file would.
  std::set<std::string> failing;

  bool file_exists(const std::string& path) override;
  bool folder_exists(const std::string& path) override;
  std::optional<std::uint64_t> file_size(const std::string& path) override;
  std::optional<std::string> read_file(const std::string& path) override;
  bool write_file(const std::string& path, std::string_view data) override;
  bool create_folders(const std::string& path) override;
  bool copy_file(const std::string& from, const std::string& to, bool replace) override;
  bool rename(const std::string& from, const std::string& to) override;
  bool delete_file(const std::string& path) override;
  bool remove_folder(const std::string& path) override;
  std::string create_temporary_file(const std::string& folder, std::string_view prefix) override;
  std::string short_path(const std::string& path) override;
  std::string long_path(const std::string& path) override;

  // Folders (as in folders) that are links or junctions, and folders that
  // cannot be listed.
  std::set<std::string> links;
  std::set<std::string> unlistable;
  std::set<std::string> read_only;
  std::vector<std::string> protected_list = {"C:\\Windows\\", "C:\\Windows\\System32\\", "C:\\Program Files\\"};

  std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder) override;
  bool set_normal_attributes(const std::string& path) override;
  std::string ini_value(const std::string& file, const std::string& section, const std::string& key) override;
  std::vector<std::string> protected_folders() override;

 private:
  bool fails(const std::string& path) const { return failing.contains(path); }
  RequestLog& log_;
  unsigned next_temporary_ = 1;
};

class RecordingRegistry final : public Registry {
 public:
  explicit RecordingRegistry(RequestLog& log) : log_(log) {}

  using Value = std::variant<std::string, std::uint32_t>;
  // Keys as "HKLM\Software\X" (root prefix HKLM, HKCU or HKCR), compared
  // without regard to letter case; value names likewise.
  std::map<std::string, std::map<std::string, Value>> keys;

  std::optional<std::string> read_text(RegistryRoot root, const std::string& key, const std::string& name) override;
  std::optional<std::uint32_t> read_number(RegistryRoot root, const std::string& key,
                                           const std::string& name) override;
  bool key_exists(RegistryRoot root, const std::string& key) override;
  std::vector<std::string> value_names(RegistryRoot root, const std::string& key) override;
  bool write_text(RegistryRoot root, const std::string& key, const std::string& name,
                  const std::string& value) override;
  bool write_expandable_text(RegistryRoot root, const std::string& key, const std::string& name,
                             const std::string& value) override;
  bool write_number(RegistryRoot root, const std::string& key, const std::string& name,
                    std::uint32_t value) override;
  bool delete_value(RegistryRoot root, const std::string& key, const std::string& name) override;
  bool delete_key(RegistryRoot root, const std::string& key) override;

  // "HKLM\Software\X" for root and key.
  static std::string full_key(RegistryRoot root, const std::string& key);

  // Values of any type, as stored ("HKU\S-1\X", "HKCC\X" as well); read
  // before keys. The 32-bit view of HKLM\SOFTWARE is HKLM\SOFTWARE\Wow6432Node.
  struct RawValue {
    std::uint32_t type = 0;
    std::string bytes;
  };
  std::map<std::string, std::map<std::string, RawValue>> raw;
  bool wow64 = false;
  // Reads of these keys (full names) fail as a damaged hive would.
  std::set<std::string> failing_keys;

  bool wow64_process() override;
  RegistryData read_value(RegistryHive hive, const std::string& key, const std::string& name,
                          RegistryView view) override;
  bool delete_value_in(RegistryHive hive, const std::string& key, const std::string& name,
                       RegistryView view) override;
  bool delete_key_tree(RegistryHive hive, const std::string& key, RegistryView view) override;
  bool delete_leaf_key_64(RegistryHive hive, const std::string& parent, const std::string& name) override;
  // The full name a request in view reaches.
  std::string viewed_key(RegistryHive hive, const std::string& key, RegistryView view) const;

 private:
  std::map<std::string, Value>* find(RegistryRoot root, const std::string& key);
  RequestLog& log_;
};

// The desktop: every request is a line; message boxes answer from answers
// (first to last, then "OK"), or refuse when refuse_boxes is set.
class RecordingDesktop final : public Desktop {
 public:
  explicit RecordingDesktop(RequestLog& log) : log_(log) {}

  std::vector<std::string> answers;
  bool refuse_boxes = false;
  bool restart_refused = false;

  void set_dialog_window(std::uintptr_t window) override;
  std::string message_box(const std::string& title, const std::string& text, BoxIcon icon,
                          BoxButtons buttons) override;
  void show_tray_icon(const std::string& hint) override;
  void hide_tray_icon() override;
  void show_balloon(const std::string& hint, const std::string& title, const std::string& text, BalloonIcon icon,
                    int timeout_ms) override;
  void set_tray_overlay(bool on) override;
  void hide_dialog_window() override;
  void restore_dialog_window() override;
  bool in_tray() const override { return in_tray_; }
  bool restart_computer() override;

 private:
  RequestLog& log_;
  std::size_t next_answer_ = 0;
  bool in_tray_ = false;
};

// System information as a test sets it: a 64-bit Windows 7 SP1 workstation
// with an elevated administrator unless the test changes the fields.
class RecordingSystemInfo final : public SystemInfo {
 public:
  explicit RecordingSystemInfo(RequestLog& log) : log_(log) {}

  OsVersion version{true, 6, 1, 7601, "Service Pack 1", false};
  std::uint64_t memory = 4ull << 30;
  std::optional<DisplayInfo> screen = DisplayInfo{1024, 768, 32, 96};
  std::set<BuiltinGroup> groups{BuiltinGroup::administrators, BuiltinGroup::users};
  std::string user = "tester", computer = "TESTPC", domain = "TESTPC";
  bool is_wow64 = false, tablet = false, media = false, is_elevated = true, vmware = false, virtual_pc = false;
  ProcessorArchitecture architecture = 9;
  // By path.
  std::map<std::string, FileVersion> versions;
  std::map<std::string, std::uint16_t> languages;
  std::map<int, std::string> shell_folders;  // by CSIDL
  std::string system = "C:\\windows\\system32", windows = "C:\\windows", wow64_system;
  std::vector<char> cdroms;
  // By path: {free, total}.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> volumes;
  // Environment variables in order.
  std::vector<std::pair<std::string, std::string>> variables;

  OsVersion os_version() override;
  std::uint64_t physical_memory() override;
  std::optional<DisplayInfo> display() override;
  bool in_group(BuiltinGroup group) override;
  std::string user_name() override;
  std::string computer_name() override;
  std::string user_domain() override;
  bool wow64() override;
  bool tablet_pc() override;
  bool media_center() override;
  ProcessorArchitecture native_architecture() override;
  bool elevated() override;
  bool inside_vmware() override;
  bool inside_virtual_pc() override;
  FileVersion file_version(const std::string& path) override;
  std::optional<std::uint16_t> file_language(const std::string& path) override;
  std::string language_name(std::uint16_t language) override;
  std::string special_folder(int csidl) override;
  std::string system_folder() override;
  std::string windows_folder() override;
  std::string wow64_system_folder() override;
  std::vector<char> cdrom_drives() override;
  std::optional<std::uint64_t> disk_space(const std::string& path, bool free) override;
  std::string expand_environment(const std::string& text) override;
  std::vector<std::string> environment() override;

 private:
  RequestLog& log_;
};

// Program runs answered by the test: exit codes by program, the running
// processes and the top-level windows.
class RecordingPrograms final : public Programs {
 public:
  explicit RecordingPrograms(RequestLog& log) : log_(log) {}

  // Programs that start, with their exit code; any other does not start.
  std::map<std::string, std::int32_t> exit_codes;
  // Runs instead of the table when set (a program that waits for a cancel).
  std::function<std::int32_t(const std::function<bool()>& stop)> on_run;
  std::vector<std::string> processes;
  std::vector<TopWindow> windows;
  // A closed window leaves the list unless it is slow to close.
  std::set<std::uintptr_t> slow_windows;
  std::string folder = "C:\\start";
  std::vector<AccountStart> account_starts;

  std::int32_t run_shell(const ShellStart& start, const std::function<bool()>& stop) override;
  std::int32_t run_account(const AccountStart& start, const std::function<bool()>& stop) override;
  std::vector<std::string> process_names() override;
  std::vector<TopWindow> top_windows() override;
  void post_close(std::uintptr_t handle) override;
  std::string current_folder() override;
  bool set_current_folder(const std::string& folder) override;

 private:
  RequestLog& log_;
};

// Plug-in calls answered by the test.
class RecordingPlugins final : public Plugins {
 public:
  explicit RecordingPlugins(RequestLog& log) : log_(log) {}
  std::function<std::string(const PluginCall&, const PluginProgress&)> respond;
  std::vector<PluginCall> calls;
  std::string call(const PluginCall& call, const PluginProgress& progress) override;

 private:
  RequestLog& log_;
};

// Records every pin request; the shell itself is never asked.
class RecordingShell final : public Shell {
 public:
  explicit RecordingShell(RequestLog& log) : log_(log) {}
  // "shell.pin X C:\a.lnk -> C:\a.exe" or "shell.unpin ...".
  void pin(const PinRequest& request) override;

 private:
  RequestLog& log_;
};

// Services by name with their state codes, and tasks by name; every request
// is recorded. A scheduler that is not running stays so unless startable.
class RecordingServices final : public Services {
 public:
  explicit RecordingServices(RequestLog& log) : log_(log) {}

  std::map<std::string, std::uint32_t> states;
  std::map<std::string, ScheduledTask> tasks;
  bool scheduler_running = true;
  bool scheduler_startable = true;
  // Saving or deleting fails as the scheduler interface would.
  bool scheduler_fails = false;

  std::optional<std::uint32_t> service_state(const std::string& computer, const std::string& name) override;
  bool start_task_scheduler() override;
  bool task_scheduler_running() override;
  // "services.save_task NAME" with the task kept whole in tasks.
  void save_task(const ScheduledTask& task) override;
  void delete_task(const std::string& computer, const std::string& name) override;

 private:
  RequestLog& log_;
};

// Library registration: every request is a line; registration fails for
// the paths in failing.
class RecordingLibraries final : public Libraries {
 public:
  explicit RecordingLibraries(RequestLog& log) : log_(log) {}

  std::set<std::string> failing;

  bool register_library(LibraryMethod method, const std::string& path, bool install) override;

 private:
  RequestLog& log_;
};

// Shares and access lists: every request is a line; requests on the objects
// or shares in failing fail, and so do grants to the account names in
// unknown_accounts.
class RecordingSecurity final : public Security {
 public:
  explicit RecordingSecurity(RequestLog& log) : log_(log) {}

  std::set<std::string> failing;
  std::set<std::string> unknown_accounts;

  bool create_share(const std::string& computer, const std::string& name, const std::string& folder,
                    const std::string& remark) override;
  bool delete_share(const std::string& computer, const std::string& name) override;
  bool grant_access(SecurityObject kind, const std::string& object, const Account& account,
                    AccessLevel level) override;
  bool deny_all_access(SecurityObject kind, const std::string& object) override;
  bool allow_all_access(SecurityObject kind, const std::string& object) override;

 private:
  RequestLog& log_;
};

// The Framework's tools: every run is a line; a run answers the exit code
// given for its program in exit_codes (0 when none, -1 for programs in
// missing).
class RecordingAssemblyTools final : public AssemblyTools {
 public:
  explicit RecordingAssemblyTools(RequestLog& log) : log_(log) {}

  std::map<std::string, int> exit_codes;
  std::set<std::string> missing;

  // The assemblies each database holds; the cache tool can be written unless
  // cache_tool_missing.
  std::map<std::string, DatabaseAssemblies> databases;
  bool cache_tool_missing = false;

  std::string windows_folder() override { return "C:\\Windows\\"; }
  int run_tool(const std::string& program, const std::string& parameters, const std::string& folder) override;
  DatabaseAssemblies database_assemblies(const std::string& database) override;
  bool write_cache_tool(const std::string& folder) override;

 private:
  RequestLog& log_;
};

class RecordingMachine final : public Machine {
 public:
  RecordingMachine() : files_(log), registry_(log), system_info_(log), programs_(log), plugins_(log) {}

  Files& files() override { return files_; }
  Registry& registry() override { return registry_; }
  RecordingFiles& recorded_files() { return files_; }
  RecordingRegistry& recorded_registry() { return registry_; }
  Desktop& desktop() override { return desktop_; }
  RecordingDesktop& recorded_desktop() { return desktop_; }
  SystemInfo& system_info() override { return system_info_; }
  Programs& programs() override { return programs_; }
  Plugins& plugins() override { return plugins_; }
  RecordingSystemInfo& recorded_system_info() { return system_info_; }
  RecordingPrograms& recorded_programs() { return programs_; }
  RecordingPlugins& recorded_plugins() { return plugins_; }
  Shell& shell() override { return shell_; }
  Services& services() override { return services_; }
  RecordingServices& recorded_services() { return services_; }
  Libraries& libraries() override { return libraries_; }
  RecordingLibraries& recorded_libraries() { return libraries_; }
  Security& security() override { return security_; }
  RecordingSecurity& recorded_security() { return security_; }
  AssemblyTools& assembly_tools() override { return assembly_tools_; }
  RecordingAssemblyTools& recorded_assembly_tools() { return assembly_tools_; }
  Iis& iis() override { return iis_; }

  RequestLog log;

 private:
  RecordingFiles files_;
  RecordingRegistry registry_;
  RecordingDesktop desktop_{log};
  RecordingSystemInfo system_info_;
  RecordingPrograms programs_;
  RecordingPlugins plugins_;
  RecordingShell shell_{log};
  RecordingServices services_{log};
  RecordingLibraries libraries_{log};
  RecordingSecurity security_{log};
  RecordingAssemblyTools assembly_tools_{log};
  RegistryIis iis_{registry_};
};

}  // namespace zx::interpreter::testing
