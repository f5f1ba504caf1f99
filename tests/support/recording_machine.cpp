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

}  // namespace zx::interpreter::testing

// ---- system information --------------------------------------------------------------

namespace zx::interpreter::testing {

OsVersion RecordingSystemInfo::os_version() { return version; }
std::uint64_t RecordingSystemInfo::physical_memory() { return memory; }
std::optional<DisplayInfo> RecordingSystemInfo::display() { return screen; }
bool RecordingSystemInfo::in_group(BuiltinGroup group) { return groups.contains(group); }
std::string RecordingSystemInfo::user_name() { return user; }
std::string RecordingSystemInfo::computer_name() { return computer; }
std::string RecordingSystemInfo::user_domain() { return domain; }
bool RecordingSystemInfo::wow64() { return is_wow64; }
bool RecordingSystemInfo::tablet_pc() { return tablet; }
bool RecordingSystemInfo::media_center() { return media; }
ProcessorArchitecture RecordingSystemInfo::native_architecture() { return architecture; }
bool RecordingSystemInfo::elevated() { return is_elevated; }
bool RecordingSystemInfo::inside_vmware() { return vmware; }
bool RecordingSystemInfo::inside_virtual_pc() { return virtual_pc; }

FileVersion RecordingSystemInfo::file_version(const std::string& path) {
  log_.query("system.file_version " + path);
  const auto found = versions.find(path);
  return found == versions.end() ? FileVersion{} : found->second;
}

std::optional<std::uint16_t> RecordingSystemInfo::file_language(const std::string& path) {
  log_.query("system.file_language " + path);
  const auto found = languages.find(path);
  if (found == languages.end()) return std::nullopt;
  return found->second;
}

std::string RecordingSystemInfo::language_name(std::uint16_t language) {
  return language == 0x0409 ? "English (United States)" : "";
}

std::string RecordingSystemInfo::special_folder(int csidl) {
  log_.query("system.special_folder " + std::to_string(csidl));
  const auto found = shell_folders.find(csidl);
  return found == shell_folders.end() ? std::string() : found->second;
}

std::string RecordingSystemInfo::system_folder() { return system; }
std::string RecordingSystemInfo::windows_folder() { return windows; }
std::string RecordingSystemInfo::wow64_system_folder() { return wow64_system; }
std::vector<char> RecordingSystemInfo::cdrom_drives() { return cdroms; }

std::optional<std::uint64_t> RecordingSystemInfo::disk_space(const std::string& path, bool free) {
  log_.query("system.disk_space " + path + (free ? " free" : " total"));
  const auto found = volumes.find(path);
  if (found == volumes.end()) return std::nullopt;
  return free ? found->second.first : found->second.second;
}

std::string RecordingSystemInfo::expand_environment(const std::string& text) {
  log_.query("system.expand_environment " + text);
  std::string out = text;
  for (const auto& [name, value] : variables) {
    const std::string reference = "%" + name + "%";
    for (std::size_t at = out.find(reference); at != std::string::npos; at = out.find(reference, at + value.size()))
      out.replace(at, reference.size(), value);
  }
  return out;
}

std::vector<std::string> RecordingSystemInfo::environment() {
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// ---- programs ------------------------------------------------------------------------------

std::int32_t RecordingPrograms::run_shell(const ShellStart& start, const std::function<bool()>& stop) {
  log_.change("programs.run " + start.program + " [" + start.parameters + "]" + (start.hidden ? " hidden" : "") +
              (start.wait ? " wait" : "") + " in " + folder);
  if (on_run) return on_run(stop);
  const auto found = exit_codes.find(start.program);
  if (found == exit_codes.end()) return exit_codes::kNotStarted;
  return start.wait ? found->second : exit_codes::kStillActive;
}

std::int32_t RecordingPrograms::run_account(const AccountStart& start, const std::function<bool()>& stop) {
  log_.change("programs.run_account " + start.command_line + (start.user.empty() ? "" : " as " + start.user) +
              (start.de_elevated ? " de-elevated" : "") + (start.wait ? " wait" : ""));
  account_starts.push_back(start);
  if (on_run) return on_run(stop);
  for (const auto& [program, code] : exit_codes) {
    if (start.command_line.starts_with("\"" + program + "\"")) return start.wait ? code : exit_codes::kStillActive;
  }
  return exit_codes::kNotCreated;
}

std::vector<std::string> RecordingPrograms::process_names() {
  log_.query("programs.process_names");
  return processes;
}

std::vector<TopWindow> RecordingPrograms::top_windows() { return windows; }

void RecordingPrograms::post_close(std::uintptr_t handle) {
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->handle != handle) continue;
    log_.change("programs.close " + it->title + " [" + it->class_name + "]");
    if (!slow_windows.contains(handle)) windows.erase(it);
    return;
  }
}

std::string RecordingPrograms::current_folder() { return folder; }

bool RecordingPrograms::set_current_folder(const std::string& to) {
  log_.change("programs.current_folder " + to);
  folder = to;
  return true;
}

// ---- plug-ins ------------------------------------------------------------------------------

std::string RecordingPlugins::call(const PluginCall& call, const PluginProgress& progress) {
  log_.change("plugins.call " + call.library + " [" + call.parameters + "]");
  calls.push_back(call);
  return respond ? respond(call, progress) : call.variables_text;
}

}  // namespace zx::interpreter::testing
