// A machine for tests: it keeps files and registry values in memory, answers
// from them, and records every request in order, so a test can state what a
// statement asked of the machine as a list of lines.
#pragma once

#include <cstdint>
#include <map>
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
  RecordingMachine() : files_(log), registry_(log) {}

  Files& files() override { return files_; }
  Registry& registry() override { return registry_; }
  RecordingFiles& recorded_files() { return files_; }
  RecordingRegistry& recorded_registry() { return registry_; }
  Desktop& desktop() override { return desktop_; }
  RecordingDesktop& recorded_desktop() { return desktop_; }
  Libraries& libraries() override { return libraries_; }
  RecordingLibraries& recorded_libraries() { return libraries_; }
  Security& security() override { return security_; }
  RecordingSecurity& recorded_security() { return security_; }
  AssemblyTools& assembly_tools() override { return assembly_tools_; }
  RecordingAssemblyTools& recorded_assembly_tools() { return assembly_tools_; }
  // The web server layer over the recording registry.
  Iis& iis() override { return iis_; }

  RequestLog log;

 private:
  RecordingFiles files_;
  RecordingRegistry registry_;
  RecordingDesktop desktop_{log};
  RecordingLibraries libraries_{log};
  RecordingSecurity security_{log};
  RecordingAssemblyTools assembly_tools_{log};
  RegistryIis iis_{registry_};
};

}  // namespace zx::interpreter::testing
