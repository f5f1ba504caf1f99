// The concerns of the system machine, each a thin layer over the platform.
#pragma once

#include "interpreter/machine/machine.h"

namespace zx::interpreter {

class SystemFiles final : public Files {
 public:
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
};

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
};

}  // namespace zx::interpreter

// System information, program runs and plug-in calls (system_system_info.cpp,
// system_programs.cpp, system_plugins.cpp).
namespace zx::interpreter {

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
