#include "recording_machine.h"

#include <algorithm>

#include "script/text_lines.h"

namespace zx::interpreter::testing {

std::vector<std::string> RequestLog::changes() const {
  std::vector<std::string> lines;
  for (const Entry& entry : entries_)
    if (entry.change) lines.push_back(entry.line);
  return lines;
}

std::vector<std::string> RequestLog::all() const {
  std::vector<std::string> lines;
  for (const Entry& entry : entries_) lines.push_back(entry.line);
  return lines;
}

std::size_t RequestLog::query_count() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.change; }));
}

// ---- files -------------------------------------------------------------------------

bool RecordingFiles::file_exists(const std::string& path) {
  log_.query("files.file_exists " + path);
  return files.contains(path);
}

bool RecordingFiles::folder_exists(const std::string& path) {
  log_.query("files.folder_exists " + path);
  return folders.contains(path);
}

std::optional<std::uint64_t> RecordingFiles::file_size(const std::string& path) {
  log_.query("files.file_size " + path);
  const auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  return found->second.size();
}

std::optional<std::string> RecordingFiles::read_file(const std::string& path) {
  log_.query("files.read " + path);
  const auto found = files.find(path);
  if (found == files.end() || fails(path)) return std::nullopt;
  return found->second;
}

bool RecordingFiles::write_file(const std::string& path, std::string_view data) {
  log_.change("files.write " + path);
  if (fails(path)) return false;
  files[path] = std::string(data);
  return true;
}

bool RecordingFiles::create_folders(const std::string& path) {
  log_.change("files.create_folders " + path);
  if (fails(path)) return false;
  folders.insert(path);
  return true;
}

bool RecordingFiles::copy_file(const std::string& from, const std::string& to, bool replace) {
  log_.change("files.copy " + from + " -> " + to + (replace ? " (replace)" : ""));
  const auto found = files.find(from);
  if (found == files.end() || fails(to) || (!replace && files.contains(to))) return false;
  files[to] = found->second;
  return true;
}

bool RecordingFiles::rename(const std::string& from, const std::string& to) {
  log_.change("files.rename " + from + " -> " + to);
  if (fails(from) || fails(to)) return false;
  if (const auto found = files.find(from); found != files.end()) {
    if (files.contains(to)) return false;
    files[to] = found->second;
    files.erase(found);
    return true;
  }
  if (folders.erase(from) == 0) return false;
  folders.insert(to);
  return true;
}

bool RecordingFiles::delete_file(const std::string& path) {
  log_.change("files.delete " + path);
  return !fails(path) && files.erase(path) > 0;
}

bool RecordingFiles::remove_folder(const std::string& path) {
  log_.change("files.remove_folder " + path);
  return !fails(path) && folders.erase(path) > 0;
}

std::string RecordingFiles::create_temporary_file(const std::string& folder, std::string_view prefix) {
  log_.change("files.create_temporary " + folder);
  if (fails(folder)) return {};
  std::string path;
  do {
    path = folder + std::string(prefix) + std::to_string(next_temporary_++) + ".TMP";
  } while (files.contains(path));
  files[path] = {};
  return path;
}

std::string RecordingFiles::short_path(const std::string& path) {
  log_.query("files.short_path " + path);
  if (!files.contains(path) && !folders.contains(path)) return {};
  return script::to_ascii_upper(path);
}

std::string RecordingFiles::long_path(const std::string& path) {
  log_.query("files.long_path " + path);
  return path;
}

// ---- registry ----------------------------------------------------------------------

namespace {

std::string root_name(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::local_machine: return "HKLM";
    case RegistryRoot::current_user: return "HKCU";
    case RegistryRoot::classes_root: return "HKCR";
  }
  return "?";
}

std::string value_line(const std::string& key, const std::string& name) { return key + " [" + name + "]"; }

}  // namespace

std::string RecordingRegistry::full_key(RegistryRoot root, const std::string& key) {
  return root_name(root) + "\\" + key;
}

std::map<std::string, RecordingRegistry::Value>* RecordingRegistry::find(RegistryRoot root, const std::string& key) {
  const std::string wanted = script::to_ascii_upper(full_key(root, key));
  for (auto& [name, values] : keys)
    if (script::to_ascii_upper(name) == wanted) return &values;
  return nullptr;
}

std::optional<std::string> RecordingRegistry::read_text(RegistryRoot root, const std::string& key,
                                                        const std::string& name) {
  log_.query("registry.read " + value_line(full_key(root, key), name));
  const auto* values = find(root, key);
  if (!values) return std::nullopt;
  for (const auto& [value_name, value] : *values)
    if (script::equals_ignoring_ascii_case(value_name, name) && std::holds_alternative<std::string>(value))
      return std::get<std::string>(value);
  return std::nullopt;
}

std::optional<std::uint32_t> RecordingRegistry::read_number(RegistryRoot root, const std::string& key,
                                                            const std::string& name) {
  log_.query("registry.read_number " + value_line(full_key(root, key), name));
  const auto* values = find(root, key);
  if (!values) return std::nullopt;
  for (const auto& [value_name, value] : *values)
    if (script::equals_ignoring_ascii_case(value_name, name) && std::holds_alternative<std::uint32_t>(value))
      return std::get<std::uint32_t>(value);
  return std::nullopt;
}

bool RecordingRegistry::key_exists(RegistryRoot root, const std::string& key) {
  log_.query("registry.key_exists " + full_key(root, key));
  return find(root, key) != nullptr;
}

std::vector<std::string> RecordingRegistry::value_names(RegistryRoot root, const std::string& key) {
  log_.query("registry.value_names " + full_key(root, key));
  std::vector<std::string> names;
  if (const auto* values = find(root, key))
    for (const auto& [name, value] : *values)
      if (!name.empty()) names.push_back(name);
  return names;
}

bool RecordingRegistry::write_text(RegistryRoot root, const std::string& key, const std::string& name,
                                   const std::string& value) {
  log_.change("registry.write " + value_line(full_key(root, key), name) + " = " + value);
  auto* values = find(root, key);
  (values ? *values : keys[full_key(root, key)])[name] = value;
  return true;
}

bool RecordingRegistry::write_expandable_text(RegistryRoot root, const std::string& key, const std::string& name,
                                              const std::string& value) {
  log_.change("registry.write_expandable " + value_line(full_key(root, key), name) + " = " + value);
  auto* values = find(root, key);
  (values ? *values : keys[full_key(root, key)])[name] = value;
  return true;
}

bool RecordingRegistry::write_number(RegistryRoot root, const std::string& key, const std::string& name,
                                     std::uint32_t value) {
  log_.change("registry.write_number " + value_line(full_key(root, key), name) + " = " + std::to_string(value));
  auto* values = find(root, key);
  (values ? *values : keys[full_key(root, key)])[name] = value;
  return true;
}

bool RecordingRegistry::delete_value(RegistryRoot root, const std::string& key, const std::string& name) {
  log_.change("registry.delete_value " + value_line(full_key(root, key), name));
  auto* values = find(root, key);
  if (!values) return false;
  for (auto it = values->begin(); it != values->end(); ++it) {
    if (script::equals_ignoring_ascii_case(it->first, name)) {
      values->erase(it);
      return true;
    }
  }
  return false;
}

bool RecordingRegistry::delete_key(RegistryRoot root, const std::string& key) {
  const std::string full = full_key(root, key);
  log_.change("registry.delete_key " + full);
  const std::string prefix = script::to_ascii_upper(full);
  bool deleted = false;
  for (auto it = keys.begin(); it != keys.end();) {
    const std::string name = script::to_ascii_upper(it->first);
    if (name == prefix || name.starts_with(prefix + "\\")) {
      it = keys.erase(it);
      deleted = true;
    } else {
      ++it;
    }
  }
  return deleted;
}

void RecordingDesktop::set_dialog_window(std::uintptr_t window) {
  log_.query("desktop.dialog_window " + std::to_string(window));
}

std::string RecordingDesktop::message_box(const std::string& title, const std::string& text, BoxIcon icon,
                                          BoxButtons buttons) {
  log_.change("desktop.message_box style=" + std::to_string(message_box_style(icon, buttons)) + " " + title + "|" +
              text);
  if (refuse_boxes) return {};
  return next_answer_ < answers.size() ? answers[next_answer_++] : "OK";
}

void RecordingDesktop::show_tray_icon(const std::string& hint) { log_.change("desktop.tray_icon " + hint); }

void RecordingDesktop::hide_tray_icon() { log_.change("desktop.hide_tray_icon"); }

void RecordingDesktop::show_balloon(const std::string& hint, const std::string& title, const std::string& text,
                                    BalloonIcon icon, int timeout_ms) {
  log_.change("desktop.balloon icon=" + std::to_string(static_cast<int>(icon)) +
              " timeout=" + std::to_string(timeout_ms) + " " + hint + "|" + title + "|" + text);
}

void RecordingDesktop::set_tray_overlay(bool on) { log_.change(std::string("desktop.tray_overlay ") + (on ? "on" : "off")); }

void RecordingDesktop::hide_dialog_window() {
  log_.change("desktop.hide_dialog_window");
  in_tray_ = true;
}

void RecordingDesktop::restore_dialog_window() {
  log_.change("desktop.restore_dialog_window");
  in_tray_ = false;
}

bool RecordingDesktop::restart_computer() {
  log_.change("desktop.restart");
  return !restart_refused;
}

namespace {

const char* method_name(LibraryMethod method) {
  switch (method) {
    case LibraryMethod::type_library: return "tlb";
    case LibraryMethod::server_executable: return "exe";
    case LibraryMethod::self_registering: return "dll";
  }
  return "";
}

const char* object_kind_name(SecurityObject kind) {
  switch (kind) {
    case SecurityObject::file: return "file";
    case SecurityObject::share: return "share";
    case SecurityObject::registry_key: return "key";
    case SecurityObject::service: return "service";
    case SecurityObject::printer: return "printer";
  }
  return "";
}

std::string account_text(const Account& account) {
  switch (account.kind) {
    case AccountKind::everyone: return "everyone";
    case AccountKind::current_user: return "current_user";
    case AccountKind::authenticated_users: return "authenticated_users";
    case AccountKind::named: return "named:" + account.name;
  }
  return "";
}

}  // namespace

bool RecordingLibraries::register_library(LibraryMethod method, const std::string& path, bool install) {
  log_.change(std::string("libraries.") + (install ? "register " : "unregister ") + method_name(method) + " " + path);
  return !failing.contains(path);
}

bool RecordingSecurity::create_share(const std::string& computer, const std::string& name, const std::string& folder,
                                     const std::string& remark) {
  log_.change("security.create_share " + name + "=" + folder + " on '" + computer + "' (" + remark + ")");
  return !failing.contains(name);
}

bool RecordingSecurity::delete_share(const std::string& computer, const std::string& name) {
  log_.change("security.delete_share " + name + " on '" + computer + "'");
  return !failing.contains(name);
}

bool RecordingSecurity::grant_access(SecurityObject kind, const std::string& object, const Account& account,
                                     AccessLevel level) {
  log_.change(std::string("security.grant ") + object_kind_name(kind) + " " + security_object_name(kind, object) +
              " " + account_text(account) + (level == AccessLevel::read ? " read" : " full"));
  return !failing.contains(object) && !unknown_accounts.contains(account.name);
}

bool RecordingSecurity::deny_all_access(SecurityObject kind, const std::string& object) {
  log_.change(std::string("security.deny_all ") + object_kind_name(kind) + " " + security_object_name(kind, object));
  return !failing.contains(object);
}

bool RecordingSecurity::allow_all_access(SecurityObject kind, const std::string& object) {
  log_.change(std::string("security.allow_all ") + object_kind_name(kind) + " " + security_object_name(kind, object));
  return !failing.contains(object);
}

int RecordingAssemblyTools::run_tool(const std::string& program, const std::string& parameters,
                                     const std::string& folder) {
  log_.change("tools.run " + program + " [" + parameters + "] in '" + folder + "'");
  if (missing.contains(program)) return -1;
  const auto code = exit_codes.find(program);
  return code == exit_codes.end() ? 0 : code->second;
}

AssemblyTools::DatabaseAssemblies RecordingAssemblyTools::database_assemblies(const std::string& database) {
  log_.query("tools.database_assemblies " + database);
  const auto found = databases.find(database);
  return found == databases.end() ? DatabaseAssemblies{} : found->second;
}

bool RecordingAssemblyTools::write_cache_tool(const std::string& folder) {
  log_.change("tools.write_cache_tool " + folder);
  return !cache_tool_missing;
}

}  // namespace zx::interpreter::testing
