// The concerns of the system machine, each a thin layer over the platform.
#pragma once

#include "interpreter/machine/machine.h"

namespace zx::interpreter {

// The file concern. It forwards to the platform layer, with the listing, attribute, INI and
// protected-folder members written separately for Windows and for other systems.
class SystemFiles final : public Files {
 public:
  bool file_exists(const std::string& path) override;
  bool folder_exists(const std::string& path) override;
  std::optional<std::uint64_t> file_size(const std::string& path) override;
  // Gives nothing rather than throwing when the platform reports a SystemError.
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
  // Nothing means the folder could not be listed. An empty vector means it was listed and held no
  // entries.
  std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder) override;
  bool set_normal_attributes(const std::string& path) override;
  // An empty string covers a missing file, section or key alike.
  std::string ini_value(const std::string& file, const std::string& section, const std::string& key) override;
  // Folders a caller is meant to protect. Windows gives several sources, other systems only the
  // program-files folder.
  std::vector<std::string> protected_folders() override;
};

// Registry access in two shapes: by RegistryRoot alone, or by RegistryHive together with a
// RegistryView.
class SystemRegistry final : public Registry {
 public:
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
  bool wow64_process() override;
  // The only read that takes a view, so a caller can choose which registry view a value is read
  // from.
  RegistryData read_value(RegistryHive hive, const std::string& key, const std::string& name,
                          RegistryView view) override;
  bool delete_value_in(RegistryHive hive, const std::string& key, const std::string& name,
                       RegistryView view) override;
  bool delete_key_tree(RegistryHive hive, const std::string& key, RegistryView view) override;
  bool delete_leaf_key_64(RegistryHive hive, const std::string& parent, const std::string& name) override;
};

// Pins through the shell's own verbs where the shell offers them; requests
// it cannot serve are kept (see system_shell.cpp).
class SystemShell final : public Shell {
 public:
  void pin(const PinRequest& request) override;
};

// The service control manager and the Task Scheduler 1.0 interfaces.
class SystemServices final : public Services {
 public:
  std::optional<std::uint32_t> service_state(const std::string& computer, const std::string& name) override;
  bool start_task_scheduler() override;
  bool task_scheduler_running() override;
  void save_task(const ScheduledTask& task) override;
  void delete_task(const std::string& computer, const std::string& name) override;
};

}  // namespace zx::interpreter

#include "interpreter/machine/desktop.h"

namespace zx::interpreter {

// Desktop state kept per process: the owner window for message boxes and the tray flag.
class SystemDesktop final : public Desktop {
 public:
  // Stores the handle as given; 0 means boxes are shown without an owner.
  void set_dialog_window(std::uintptr_t window) override { dialog_window_ = window; }
  std::string message_box(const std::string& title, const std::string& text, BoxIcon icon,
                          BoxButtons buttons) override;
  void show_tray_icon(const std::string& hint) override;
  void hide_tray_icon() override;
  void show_balloon(const std::string& hint, const std::string& title, const std::string& text, BalloonIcon icon,
                    int timeout_ms) override;
  // Does nothing; the flag is ignored.
  void set_tray_overlay(bool on) override;
  void hide_dialog_window() override;
  void restore_dialog_window() override;
  // Reflects only hide_dialog_window and restore_dialog_window, not the tray icon calls.
  bool in_tray() const override { return in_tray_; }
  bool restart_computer() override;

 private:
  // Window handle kept as an integer. 0 until set_dialog_window is called.
  std::uintptr_t dialog_window_ = 0;
  // Set by hide_dialog_window and cleared by restore_dialog_window.
  bool in_tray_ = false;
};

}  // namespace zx::interpreter

// System information, program runs and plug-in calls (system_system_info.cpp,
// system_programs.cpp, system_plugins.cpp).
namespace zx::interpreter {

// The SystemInfo implementation that SystemMachine hands out through system_info().
class SystemSystemInfo final : public SystemInfo {
 public:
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
};

class SystemPrograms final : public Programs {
 public:
  std::int32_t run_shell(const ShellStart& start, const std::function<bool()>& stop) override;
  std::int32_t run_account(const AccountStart& start, const std::function<bool()>& stop) override;
  std::vector<std::string> process_names() override;
  std::vector<TopWindow> top_windows() override;
  void post_close(std::uintptr_t handle) override;
  std::string current_folder() override;
  bool set_current_folder(const std::string& folder) override;
};

class SystemPlugins final : public Plugins {
 public:
  std::string call(const PluginCall& call, const PluginProgress& progress) override;
};

}  // namespace zx::interpreter

#include "interpreter/machine/libraries.h"
#include "interpreter/machine/security.h"

namespace zx::interpreter {

// Registers or unregisters a library by type library, server executable or self-registration entry
// point. On systems other than Windows it always answers false.
class SystemLibraries final : public Libraries {
 public:
  // Returns whether the chosen method reported success. For a server executable, success means
  // only that the process started.
  bool register_library(LibraryMethod method, const std::string& path, bool install) override;
};

// Network shares and access rights on files or other securable objects, each answering true or
// false.
class SystemSecurity final : public Security {
 public:
  bool create_share(const std::string& computer, const std::string& name, const std::string& folder,
                    const std::string& remark) override;
  bool delete_share(const std::string& computer, const std::string& name) override;
  bool grant_access(SecurityObject kind, const std::string& object, const Account& account,
                    AccessLevel level) override;
  bool deny_all_access(SecurityObject kind, const std::string& object) override;
  bool allow_all_access(SecurityObject kind, const std::string& object) override;
};

}  // namespace zx::interpreter

#include "interpreter/machine/assembly_tools.h"

namespace zx::interpreter {

// Runs assembly tools and reports on assemblies recorded in a database.
class SystemAssemblyTools final : public AssemblyTools {
 public:
  std::string windows_folder() override;
  int run_tool(const std::string& program, const std::string& parameters, const std::string& folder) override;
  DatabaseAssemblies database_assemblies(const std::string& database) override;
  bool write_cache_tool(const std::string& folder) override;
};

}  // namespace zx::interpreter
