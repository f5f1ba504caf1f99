/*
 * In-memory recording doubles for the interpreter's machine interfaces: files, registry, shell,
 * services, system information, programs, plug-ins, desktop, libraries, security and assembly
 * tools. Tests fill the public maps and sets beforehand, such as files, keys, exit_codes or the
 * failing sets. Most calls first append a line to the shared RequestLog, marked as a change or a
 * query, and only then consult that state. Because the line is written before any failure check, a
 * call that fails still appears in the log. RequestLog then gives tests the change lines alone,
 * every line in call order, or the number of queries.
 */
#include "recording_machine.h"

#include <algorithm>

#include "interpreter/machine/ini_text.h"
#include "script/text_lines.h"

namespace zx::interpreter::testing {

// Keeps call order and drops queries, so a test can compare only what a run changed.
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

// Counts the entries not marked as changes.
std::size_t RequestLog::query_count() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.change; }));
}

// ---- files -------------------------------------------------------------------------

bool RecordingFiles::file_exists(const std::string& path) {
  // Only the files map is checked; a path held only in folders is not a file.
  log_.query("files.file_exists " + path);
  return files.contains(path);
}

bool RecordingFiles::folder_exists(const std::string& path) {
  log_.query("files.folder_exists " + path);
  return folders.contains(path);
}

std::optional<std::uint64_t> RecordingFiles::file_size(const std::string& path) {
  // The size is the length of the stored content. fails is not consulted here, unlike in
  // read_file.
  log_.query("files.file_size " + path);
  const auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  return found->second.size();
}

std::optional<std::string> RecordingFiles::read_file(const std::string& path) {
  log_.query("files.read " + path);
  const auto found = files.find(path);
  // A path in fails reads as absent even when content is stored for it.
  if (found == files.end() || fails(path)) return std::nullopt;
  return found->second;
}

bool RecordingFiles::write_file(const std::string& path, std::string_view data) {
  // Creates or replaces the content without checking that a parent folder exists.
  log_.change("files.write " + path);
  if (fails(path)) return false;
  files[path] = std::string(data);
  return true;
}

bool RecordingFiles::create_folders(const std::string& path) {
  // Adds only the given path; no parent folders are added.
  log_.change("files.create_folders " + path);
  if (fails(path)) return false;
  folders.insert(path);
  return true;
}

bool RecordingFiles::copy_file(const std::string& from, const std::string& to, bool replace) {
  // The copy fails for a missing source, a failing destination, or an existing destination when
  // replace is false. fails is checked only for the destination.
  log_.change("files.copy " + from + " -> " + to + (replace ? " (replace)" : ""));
  const auto found = files.find(from);
  if (found == files.end() || fails(to) || (!replace && files.contains(to))) return false;
  files[to] = found->second;
  return true;
}

bool RecordingFiles::rename(const std::string& from, const std::string& to) {
  log_.change("files.rename " + from + " -> " + to);
  // Files are tried first, and only when from is not a file is it renamed as a folder. In that
  // case only that one entry moves, not the paths stored below it. A file rename refuses an
  // existing target.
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
  // A trailing backslash is added before the prefix test, so files such as C:\AB\f do not count as
  // content of C:\A. A path in links is removed even when entries lie below it; any other folder
  // with files or folders below is refused.
  const std::string inside = (path.ends_with('\\') ? path : path + '\\');
  const auto below = [&inside](const std::string& p) { return p.starts_with(inside); };
  if (!links.contains(path) && (std::any_of(files.begin(), files.end(), [&](const auto& f) { return below(f.first); }) ||
                                std::any_of(folders.begin(), folders.end(), below)))
    return false;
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
  // The short form is modeled as the upper-cased path. A path that is neither a file nor a folder
  // gives empty.
  return script::to_ascii_upper(path);
}

std::string RecordingFiles::long_path(const std::string& path) {
  log_.query("files.long_path " + path);
  // Returns the path unchanged.
  return path;
}

namespace {

std::string without_backslash(std::string path) {
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

// The folder that holds path, without a trailing backslash.
std::string parent_of(const std::string& path) {
  // C:\A\b.txt gives C:\A, and a path with no backslash gives empty.
  const auto separator = path.rfind('\\');
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

std::optional<std::vector<FolderEntry>> RecordingFiles::list_folder(const std::string& folder) {
  // The folder is trimmed of trailing backslashes before both the log line and the lookup.
  const std::string wanted = without_backslash(folder);
  log_.query("files.list " + wanted);
  // A missing folder and one in unlistable both fail.
  if (!folders.contains(wanted) || unlistable.contains(wanted)) return std::nullopt;
  std::map<std::string, FolderEntry> entries;
  // Only direct children qualify. For C:\A, the folder C:\A\B gives the name B, while C:\A\B\c is
  // skipped because its parent is C:\A\B.
  for (const std::string& path : folders)
    if (parent_of(path) == wanted) {
      const std::string name = path.substr(wanted.size() + 1);
      entries[name] = {name, true, links.contains(path)};
    }
  // Files are merged after folders, so when a file and a folder share a name only the file entry
  // is left. The map returns the names in sorted order.
  for (const auto& [path, data] : files)
    if (parent_of(path) == wanted) {
      const std::string name = path.substr(wanted.size() + 1);
      entries[name] = {name, false, false};
    }
  std::vector<FolderEntry> listed;
  for (auto& [name, entry] : entries) listed.push_back(entry);
  return listed;
}

bool RecordingFiles::set_normal_attributes(const std::string& path) {
  log_.change("files.set_normal " + path);
  // The read-only mark is removed even for an unknown path, but the result reports only whether
  // the path exists.
  read_only.erase(path);
  return files.contains(path) || folders.contains(path);
}

std::string RecordingFiles::ini_value(const std::string& file, const std::string& section, const std::string& key) {
  log_.query("files.ini_value " + file + " [" + section + "] " + key);
  const auto found = files.find(file);
  if (found == files.end()) return {};
  // The value is cut to at most kIniValueBuffer - 1 bytes, and a missing file gives empty.
  std::string value = ini_lookup(found->second, section, key);
  if (value.size() >= kIniValueBuffer) value.resize(kIniValueBuffer - 1);
  return value;
}

std::vector<std::string> RecordingFiles::protected_folders() { return protected_list; }

// ---- registry ----------------------------------------------------------------------

namespace {

// These short root prefixes begin every key name in keys; an unlisted enumerator value gives a
// question mark.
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
  // Compares upper-cased full names in a linear scan, so a key matches ignoring ASCII case. The
  // returned pointer refers into keys.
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
  // Value names match ignoring case, and a match holding a number is skipped, so read_text never
  // returns a number. read_number below skips text the same way.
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
  // The unnamed value is left out of the names.
  if (const auto* values = find(root, key))
    for (const auto& [name, value] : *values)
      if (!name.empty()) names.push_back(name);
  return names;
}

bool RecordingRegistry::write_text(RegistryRoot root, const std::string& key, const std::string& name,
                                   const std::string& value) {
  log_.change("registry.write " + value_line(full_key(root, key), name) + " = " + value);
  // Writes into the key found ignoring case, or creates one with the spelling given. The value
  // name itself is used as given, so a name differing only in case becomes a second value. Every
  // write returns true.
  auto* values = find(root, key);
  (values ? *values : keys[full_key(root, key)])[name] = value;
  return true;
}

bool RecordingRegistry::write_expandable_text(RegistryRoot root, const std::string& key, const std::string& name,
                                              const std::string& value) {
  log_.change("registry.write_expandable " + value_line(full_key(root, key), name) + " = " + value);
  // Stored as plain text exactly like write_text; only the log line marks it as expandable.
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
  // Removes the first value whose name matches ignoring case, and returns false when the key or
  // the value is missing.
  if (!values) return false;
  for (auto it = values->begin(); it != values->end(); ++it) {
    if (script::equals_ignoring_ascii_case(it->first, name)) {
      values->erase(it);
      return true;
    }
  }
  return false;
}

namespace {

std::string hive_name(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::classes_root: return "HKCR";
    case RegistryHive::current_user: return "HKCU";
    case RegistryHive::local_machine: return "HKLM";
    case RegistryHive::users: return "HKU";
    case RegistryHive::current_config: return "HKCC";
  }
  return "?";
}

std::string view_name(RegistryView view) {
  switch (view) {
    case RegistryView::wow64_64: return " (64-bit view)";
    case RegistryView::wow64_32: return " (32-bit view)";
    case RegistryView::process: break;
  }
  return "";
}

// The maps order names case-sensitively, so a lookup that ignores case has to scan. end() means
// not found.
template <typename Map>
auto find_ignoring_case(Map& map, const std::string& name) {
  for (auto it = map.begin(); it != map.end(); ++it)
    if (script::equals_ignoring_ascii_case(it->first, name)) return it;
  return map.end();
}

}  // namespace

bool RecordingRegistry::wow64_process() { return wow64; }

std::string RecordingRegistry::viewed_key(RegistryHive hive, const std::string& key, RegistryView view) const {
  // The 32-bit view applies when asked for, or for the process view when wow64 is set. Only HKLM
  // keys under SOFTWARE are redirected: position 9 is just past SOFTWARE\, so Software\X becomes
  // Software\Wow6432Node\X, keeping the caller's spelling.
  const bool thirty_two = view == RegistryView::wow64_32 || (view == RegistryView::process && wow64);
  std::string path = key;
  if (thirty_two && hive == RegistryHive::local_machine && script::starts_with_ignoring_ascii_case(path, "SOFTWARE\\"))
    path.insert(9, "Wow6432Node\\");
  return hive_name(hive) + "\\" + path;
}

RegistryData RecordingRegistry::read_value(RegistryHive hive, const std::string& key, const std::string& name,
                                           RegistryView view) {
  const std::string full = viewed_key(hive, key, view);
  log_.query("registry.read_value " + value_line(full, name) + view_name(view));
  RegistryData result;
  // A key in failing_keys reports an error before any lookup.
  if (failing_keys.contains(full)) {
    result.status = RegistryData::Status::error;
    return result;
  }
  const auto raw_key = find_ignoring_case(raw, full);
  const auto plain_key = find_ignoring_case(keys, full);
  // With the key in neither map the result keeps its default status, while a key that exists
  // without the value reports no_value.
  if (raw_key == raw.end() && plain_key == keys.end()) return result;
  result.status = RegistryData::Status::no_value;
  // raw holds typed bytes and is checked before keys, so a raw value hides a plain one of the same
  // name.
  if (raw_key != raw.end()) {
    if (const auto value = find_ignoring_case(raw_key->second, name); value != raw_key->second.end()) {
      result = {RegistryData::Status::found, value->second.type, value->second.bytes};
      return result;
    }
  }
  if (plain_key != keys.end()) {
    if (const auto value = find_ignoring_case(plain_key->second, name); value != plain_key->second.end()) {
      result.status = RegistryData::Status::found;
      if (const auto* text = std::get_if<std::string>(&value->second)) {
        result.type = registry_type::text;
        // Plain text is returned with a terminating zero byte appended.
        result.bytes = *text + '\0';
      } else {
        const std::uint32_t number = std::get<std::uint32_t>(value->second);
        result.type = registry_type::dword;
        // Numbers become four bytes, low byte first: 0x01020304 gives 04 03 02 01.
        for (int i = 0; i < 4; ++i) result.bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
      }
    }
  }
  return result;
}

bool RecordingRegistry::delete_value_in(RegistryHive hive, const std::string& key, const std::string& name,
                                        RegistryView view) {
  const std::string full = viewed_key(hive, key, view);
  log_.change("registry.delete_value " + value_line(full, name) + view_name(view));
  // Both maps are searched, and a value found in either counts as deleted.
  bool deleted = false;
  if (const auto found = find_ignoring_case(raw, full); found != raw.end())
    if (const auto value = find_ignoring_case(found->second, name); value != found->second.end()) {
      found->second.erase(value);
      deleted = true;
    }
  if (const auto found = find_ignoring_case(keys, full); found != keys.end())
    if (const auto value = find_ignoring_case(found->second, name); value != found->second.end()) {
      found->second.erase(value);
      deleted = true;
    }
  return deleted;
}

bool RecordingRegistry::delete_key_tree(RegistryHive hive, const std::string& key, RegistryView view) {
  const std::string full = viewed_key(hive, key, view);
  log_.change("registry.delete_key " + full + view_name(view));
  const std::string prefix = script::to_ascii_upper(full);
  // Matches the key itself or names that continue with a backslash, so HKLM\A removes HKLM\A\B but
  // not HKLM\AB.
  const auto inside = [&prefix](const std::string& name) {
    const std::string upper = script::to_ascii_upper(name);
    return upper == prefix || upper.starts_with(prefix + "\\");
  };
  bool deleted = false;
  // erase returns the next iterator, so the loop advances correctly while removing.
  for (auto it = keys.begin(); it != keys.end();) it = inside(it->first) ? (deleted = true, keys.erase(it)) : std::next(it);
  for (auto it = raw.begin(); it != raw.end();) it = inside(it->first) ? (deleted = true, raw.erase(it)) : std::next(it);
  return deleted;
}

bool RecordingRegistry::delete_leaf_key_64(RegistryHive hive, const std::string& parent, const std::string& name) {
  // Always addressed through the 64-bit view.
  const std::string full = viewed_key(hive, parent + "\\" + name, RegistryView::wow64_64);
  log_.change("registry.delete_leaf_key " + full + " (64-bit view)");
  const std::string below = script::to_ascii_upper(full) + "\\";
  const auto has_subkeys = [&below](const auto& map) {
    return std::any_of(map.begin(), map.end(),
                       [&below](const auto& entry) { return script::to_ascii_upper(entry.first).starts_with(below); });
  };
  // A key with any subkey in either map is refused and nothing is removed.
  if (has_subkeys(keys) || has_subkeys(raw)) return false;
  bool deleted = false;
  if (const auto found = find_ignoring_case(keys, full); found != keys.end()) keys.erase(found), deleted = true;
  if (const auto found = find_ignoring_case(raw, full); found != raw.end()) raw.erase(found), deleted = true;
  return deleted;
}

// Removes matching keys only from keys; entries in raw are left in place.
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

// ---- shell -------------------------------------------------------------------------

void RecordingShell::pin(const PinRequest& request) {
  // Only logs; no state changes.
  log_.change(std::string(request.pin ? "shell.pin " : "shell.unpin ") + request.letters + " " + request.shortcut +
              " -> " + request.target);
}

// ---- services ----------------------------------------------------------------------

std::optional<std::uint32_t> RecordingServices::service_state(const std::string& computer, const std::string& name) {
  // The computer appears only in the log line; states is looked up by service name alone.
  log_.query("services.state " + (computer.empty() ? "" : computer + " ") + name);
  const auto found = states.find(name);
  if (found == states.end()) return std::nullopt;
  return found->second;
}

bool RecordingServices::start_task_scheduler() {
  // An already running scheduler returns true without a log line. Otherwise the attempt is logged
  // and succeeds only when scheduler_startable is set.
  if (scheduler_running) return true;
  log_.change("services.start_task_scheduler");
  scheduler_running = scheduler_startable;
  return scheduler_running;
}

bool RecordingServices::task_scheduler_running() { return scheduler_running; }

void RecordingServices::save_task(const ScheduledTask& task) {
  log_.change("services.save_task " + (task.computer.empty() ? "" : task.computer + " ") + task.name);
  // The log line is written before the throw, so a refused task still appears. tasks is keyed by
  // name alone, so a second save replaces the first.
  if (scheduler_fails) throw TaskSchedulerError("the scheduler refused the task");
  tasks[task.name] = task;
}

void RecordingServices::delete_task(const std::string& computer, const std::string& name) {
  log_.change("services.delete_task " + (computer.empty() ? "" : computer + " ") + name);
  // Throws when the scheduler fails or no task of that name exists; the computer is not
  // considered.
  if (scheduler_fails || tasks.erase(name) == 0) throw TaskSchedulerError("no such task");
}

}  // namespace zx::interpreter::testing

// ---- system information --------------------------------------------------------------

namespace zx::interpreter::testing {

// These getters return the configured fields and write nothing to the log.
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
  // Only the one language id named here has a name; every other id gives empty.
  return language == 0x0409 ? "English (United States)" : "";
}

std::string RecordingSystemInfo::special_folder(int csidl) {
  log_.query("system.special_folder " + std::to_string(csidl));
  // An unknown folder id gives empty.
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
  // Each volume holds free space first and total space second.
  return free ? found->second.first : found->second.second;
}

std::string RecordingSystemInfo::expand_environment(const std::string& text) {
  log_.query("system.expand_environment " + text);
  std::string out = text;
  for (const auto& [name, value] : variables) {
    const std::string reference = "%" + name + "%";
    // Variables are replaced in map order with case-sensitive names. Each search resumes after the
    // inserted value, so a value holding its own reference is not expanded again: %A%x with A set
    // to y%A% gives y%A%x. A later variable can still expand text inserted by an earlier one.
    for (std::size_t at = out.find(reference); at != std::string::npos; at = out.find(reference, at + value.size()))
      out.replace(at, reference.size(), value);
  }
  return out;
}

std::vector<std::string> RecordingSystemInfo::environment() {
  std::vector<std::string> entries;
  // Each entry reads NAME=value, in map order.
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

// ---- programs ------------------------------------------------------------------------------

std::int32_t RecordingPrograms::run_shell(const ShellStart& start, const std::function<bool()>& stop) {
  log_.change("programs.run " + start.program + " [" + start.parameters + "]" + (start.hidden ? " hidden" : "") +
              (start.wait ? " wait" : "") + " in " + folder);
  // A set on_run hook decides the result. Otherwise a program missing from exit_codes gives
  // kNotStarted, and a listed one gives its code only when waited on, kStillActive when not.
  if (on_run) return on_run(stop);
  const auto found = exit_codes.find(start.program);
  if (found == exit_codes.end()) return exit_codes::kNotStarted;
  return start.wait ? found->second : exit_codes::kStillActive;
}

std::int32_t RecordingPrograms::run_account(const AccountStart& start, const std::function<bool()>& stop) {
  log_.change("programs.run_account " + start.command_line + (start.user.empty() ? "" : " as " + start.user) +
              (start.de_elevated ? " de-elevated" : "") + (start.wait ? " wait" : ""));
  // Every start is kept in account_starts before the hook runs.
  account_starts.push_back(start);
  if (on_run) return on_run(stop);
  for (const auto& [program, code] : exit_codes) {
    // A program matches when the command line begins with it in double quotes, so C:\p.exe matches
    // "C:\p.exe" /x but not an unquoted command line. With no match the result is kNotCreated.
    if (start.command_line.starts_with("\"" + program + "\"")) return start.wait ? code : exit_codes::kStillActive;
  }
  return exit_codes::kNotCreated;
}

std::vector<std::string> RecordingPrograms::process_names() {
  log_.query("programs.process_names");
  return processes;
}

// Not logged.
std::vector<TopWindow> RecordingPrograms::top_windows() { return windows; }

void RecordingPrograms::post_close(std::uintptr_t handle) {
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->handle != handle) continue;
    log_.change("programs.close " + it->title + " [" + it->class_name + "]");
    // A handle in slow_windows is logged but stays in windows, so top_windows still shows it
    // afterwards. An unknown handle writes no log line.
    if (!slow_windows.contains(handle)) windows.erase(it);
    return;
  }
}

std::string RecordingPrograms::current_folder() { return folder; }

bool RecordingPrograms::set_current_folder(const std::string& to) {
  log_.change("programs.current_folder " + to);
  // Always succeeds and sets the folder that run_shell writes into its log line.
  folder = to;
  return true;
}

// ---- plug-ins ------------------------------------------------------------------------------

std::string RecordingPlugins::call(const PluginCall& call, const PluginProgress& progress) {
  log_.change("plugins.call " + call.library + " [" + call.parameters + "]");
  calls.push_back(call);
  // Every call is kept in calls. Without a respond hook, the call's own variables_text comes back.
  return respond ? respond(call, progress) : call.variables_text;
}

void RecordingDesktop::set_dialog_window(std::uintptr_t window) {
  // Logged as a query, so changes() leaves it out; nothing is stored.
  log_.query("desktop.dialog_window " + std::to_string(window));
}

std::string RecordingDesktop::message_box(const std::string& title, const std::string& text, BoxIcon icon,
                                          BoxButtons buttons) {
  // The log records the style number from message_box_style, followed by title and text.
  log_.change("desktop.message_box style=" + std::to_string(message_box_style(icon, buttons)) + " " + title + "|" +
              text);
  if (refuse_boxes) return {};
  // refuse_boxes makes every box return empty. Otherwise answers are handed out in order, and OK
  // follows once they run out.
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
  // in_tray_ stays set until restore_dialog_window clears it.
  in_tray_ = true;
}

void RecordingDesktop::restore_dialog_window() {
  log_.change("desktop.restore_dialog_window");
  in_tray_ = false;
}

bool RecordingDesktop::restart_computer() {
  log_.change("desktop.restart");
  // Logged either way, and the result is false only when restart_refused is set.
  return !restart_refused;
}

namespace {

// Short names for log lines; an unlisted value gives empty, as do the two helpers below.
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

// Named accounts carry their name, so log lines tell them apart.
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
  // failing is keyed by library path.
  return !failing.contains(path);
}

bool RecordingSecurity::create_share(const std::string& computer, const std::string& name, const std::string& folder,
                                     const std::string& remark) {
  log_.change("security.create_share " + name + "=" + folder + " on '" + computer + "' (" + remark + ")");
  // Shares fail by name, not by folder.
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
  // Fails for an object in failing or an account name in unknown_accounts. The log names the
  // object through security_object_name.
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
  // A program in missing gives -1; otherwise it gives its configured exit code, or 0 when none is
  // set.
  if (missing.contains(program)) return -1;
  const auto code = exit_codes.find(program);
  return code == exit_codes.end() ? 0 : code->second;
}

AssemblyTools::DatabaseAssemblies RecordingAssemblyTools::database_assemblies(const std::string& database) {
  log_.query("tools.database_assemblies " + database);
  const auto found = databases.find(database);
  // An unknown database gives a default-constructed DatabaseAssemblies.
  return found == databases.end() ? DatabaseAssemblies{} : found->second;
}

bool RecordingAssemblyTools::write_cache_tool(const std::string& folder) {
  log_.change("tools.write_cache_tool " + folder);
  // Logged even when the tool is missing.
  return !cache_tool_missing;
}

}  // namespace zx::interpreter::testing
