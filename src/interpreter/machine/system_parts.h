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

#include "interpreter/machine/desktop.h"

namespace zx::interpreter {

class SystemDesktop final : public Desktop {
 public:
  void set_dialog_window(std::uintptr_t window) override { dialog_window_ = window; }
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
  std::uintptr_t dialog_window_ = 0;
  bool in_tray_ = false;
};

}  // namespace zx::interpreter

#include "interpreter/machine/libraries.h"
#include "interpreter/machine/security.h"

namespace zx::interpreter {

class SystemLibraries final : public Libraries {
 public:
  bool register_library(LibraryMethod method, const std::string& path, bool install) override;
};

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

class SystemAssemblyTools final : public AssemblyTools {
 public:
  std::string windows_folder() override;
  int run_tool(const std::string& program, const std::string& parameters, const std::string& folder) override;
  DatabaseAssemblies database_assemblies(const std::string& database) override;
  bool write_cache_tool(const std::string& folder) override;
};

}  // namespace zx::interpreter
