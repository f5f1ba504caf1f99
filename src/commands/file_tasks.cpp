/*
 * Matches name masks, walks folder trees through the machine's Files concern, guards and runs the
 * recursive delete, joins found paths and reads or writes text files line by line. enumerate_files
 * splits the pattern and hands folder and mask to walk, which recurses depth-first and fills one
 * result vector, sharing a stopped flag so a hook can end every level at once.
 * delete_files_recursive re-enumerates between passes and compares counts to know when to stop.
 * OpenTextFile keeps one file's whole content and a read position between calls, and written drops
 * that content so the next read reports the end.
 */
#include "commands/file_tasks.h"

#include <cctype>

#include "script/text_lines.h"

namespace zx::commands {

namespace {

// Upper-cases through unsigned char, because std::toupper is undefined for negative char values
// such as bytes above 127.
char folded(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Greedy match that remembers the last "*" and, on a mismatch, lets it swallow one more character;
// e.g. "a*c" against "abxc": after "a", "*" first covers nothing, "c" fails on "b" then "x", and
// the resume point moves on until "c" meets "c".
bool glob(std::string_view mask, std::string_view name) {
  std::size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || folded(mask[m]) == folded(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

void walk(Files& files, const std::string& folder, const std::string& mask, bool recurse, bool include_folders,
          const EnumerationHooks& hooks, std::vector<std::string>& found, bool& stopped) {
  // Called before listing, so it fires even for a folder that cannot be listed.
  if (hooks.folder_started) hooks.folder_started();
  const auto entries = files.list_folder(folder);
  if (!entries) return;
  const auto append = [&](std::string path) {
    if (hooks.appended) hooks.appended(path);
    found.push_back(std::move(path));
    if (hooks.stop && hooks.stop()) stopped = true;
  };
  // Folders come first and the mask is not applied to them: every subfolder is walked and, with
  // include_folders, added whatever its name.
  for (const interpreter::FolderEntry& entry : *entries) {
    if (!entry.folder) continue;
    const std::string path = folder + entry.name;
    // Links are added as folders but not entered.
    if (recurse && !entry.link) {
      walk(files, path + "\\", mask, recurse, include_folders, hooks, found, stopped);
      // The stop hook is asked after each subfolder too, so a walk can end between folders even
      // when nothing was appended.
      if (!stopped && hooks.stop && hooks.stop()) stopped = true;
      if (stopped) return;
    }
    if (include_folders) {
      append(path);
      if (stopped) return;
    }
  }
  // Files of this folder come only after all its subfolders and their contents.
  for (const interpreter::FolderEntry& entry : *entries) {
    if (entry.folder || !mask_matches(mask, entry.name)) continue;
    append(folder + entry.name);
    if (stopped) return;
  }
}

// E.g. "\", "C:\", "\\server\share\" (two backslashes after the leading pair) and "\\?\C:\" are
// roots; "\\server\share\sub\" has three and is not.
bool is_root(std::string_view folder) {
  if (folder == "\\") return true;
  if (folder.size() == 3 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':') return true;
  if (folder.starts_with("\\\\")) {
    // \\server\share\ and the device forms \\?\X:\ and \\.\X:\ are roots.
    std::string_view rest = folder.substr(2);
    // The device prefix is stripped and the rest checked again; "\\?\" alone, with nothing after
    // it, also counts.
    if (rest.starts_with("?\\") || rest.starts_with(".\\")) return is_root(rest.substr(2)) || rest.size() <= 2;
    int parts = 0;
    for (char c : rest) parts += c == '\\';
    return parts <= 2;
  }
  return false;
}

// Splits at backslashes; empty parts from doubled backslashes compare unequal to "." and ".." and
// are passed over.
bool has_dot_part(std::string_view folder) {
  std::size_t start = 0;
  while (start < folder.size()) {
    std::size_t end = folder.find('\\', start);
    if (end == std::string_view::npos) end = folder.size();
    const std::string_view part = folder.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// E.g. "C:\dir\*.txt" gives "C:\dir\" and "*.txt"; the last backslash decides, so "C:\dir\" gives
// an empty mask.
FilePattern split_pattern(std::string_view pattern) {
  const auto separator = pattern.rfind('\\');
  if (separator == std::string_view::npos) return {"", std::string(pattern)};
  return {std::string(pattern.substr(0, separator + 1)), std::string(pattern.substr(separator + 1))};
}

bool mask_matches(std::string_view mask, std::string_view name) {
  // "abc.*" also tries "abc" alone, so a file named "abc" with no dot matches; the size test keeps
  // ".*" itself out of that path.
  if (mask == "*.*" || glob(mask, name)) return true;
  return mask.size() > 2 && mask.ends_with(".*") && glob(mask.substr(0, mask.size() - 2), name);
}

std::vector<std::string> enumerate_files(Files& files, std::string_view pattern, bool recurse, bool include_folders,
                                         const EnumerationHooks& hooks) {
  std::vector<std::string> found;
  const FilePattern split = split_pattern(pattern);
  if (split.folder.empty()) return found;
  bool stopped = false;
  walk(files, split.folder, split.mask, recurse, include_folders, hooks, found, stopped);
  return found;
}

bool recursive_delete_refused(Files& files, std::string_view pattern) {
  const std::string folder = split_pattern(pattern).folder;
  // The folder always ends with a backslash here, and the protected list is compared as whole
  // strings ignoring ASCII case.
  if (folder.empty() || is_root(folder) || has_dot_part(folder)) return true;
  for (const std::string& guarded : files.protected_folders())
    if (script::equals_ignoring_ascii_case(folder, guarded)) return true;
  return false;
}

int delete_files_recursive(Files& files, std::string_view pattern) {
  if (recursive_delete_refused(files, pattern)) return 0;
  // Folders are included so that the folder loop below has them to remove.
  std::vector<std::string> entries = enumerate_files(files, pattern, true, true);
  int passes = 0;
  for (;;) {
    ++passes;
    // Every entry, folder or file, has its attributes made normal and a delete tried; both loops
    // run from the last listed entry back to the first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      files.set_normal_attributes(*it);
      files.delete_file(*it);
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) files.remove_folder(*it);
    std::vector<std::string> again = enumerate_files(files, pattern, true, true);
    // Ends when a pass leaves as many entries as it started with; e.g. three entries none of which
    // can go return 1, while a pass that removes some runs again on what is left.
    if (again.size() == entries.size()) return passes;
    entries = std::move(again);
  }
}

std::string join_found_files(const std::vector<std::string>& items) {
  // A lone empty item would otherwise join to nothing; several empty items still join as bare
  // bars.
  if (items.size() == 1 && items.front().empty()) return "\"\"";
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += '|';
    const std::string& item = items[i];
    bool quote = false;
    for (const char c : item)
      if (static_cast<unsigned char>(c) <= 32 || c == '"' || c == '|') quote = true;
    if (!quote) {
      joined += item;
      continue;
    }
    joined += '"';
    for (const char c : item) {
      if (c == '"') joined += '"';
      joined += c;
    }
    joined += '"';
  }
  return joined;
}

std::vector<std::string> split_text_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(position, end - position));
    // CR LF counts as one line end, a lone CR or LF as one each; e.g. "a\n\nb" gives "a", "", "b",
    // and "a\r\n" gives only "a".
    position = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

// Clearing the path as well makes the next read open the file anew from its start.
void OpenTextFile::forget() {
  path_.clear();
  open_ = false;
  content_.clear();
  content_.shrink_to_fit();
  position_ = 0;
}

OpenTextFile::Read OpenTextFile::read(Files& files, const std::string& path, bool read_all) {
  // A different path (ASCII case ignored) or no path yet opens the file afresh; an unreadable file
  // leaves open_ false, so this read reports the end and forgets the path.
  if (!script::equals_ignoring_ascii_case(path, path_) || path_.empty()) {
    forget();
    if (std::optional<std::string> data = files.read_file(path)) {
      content_ = std::move(*data);
      open_ = true;
    }
    path_ = path;
  }
  Read result;
  if (open_ && position_ < content_.size()) {
    result.has_text = true;
    bool first = true;
    do {
      std::size_t end = content_.find_first_of("\r\n", position_);
      if (end == std::string::npos) end = content_.size();
      if (!first) result.text += "$NEWLINE$";
      first = false;
      result.text.append(content_, position_, end - position_);
      // E.g. content "a\r\nb": the first read gives "a" and moves to 3; the second gives "b",
      // moves past the end and reports at_end with that text.
      position_ = end + (std::string_view(content_).substr(end, 2) == "\r\n" ? 2 : 1);
    } while (read_all && position_ < content_.size());
  }
  result.at_end = !open_ || position_ >= content_.size();
  // The end arrives together with the last line, and forgetting means a later read of the same
  // path starts again at the top.
  if (result.at_end) forget();
  return result;
}

void OpenTextFile::written(const std::string& path) {
  // The path stays set, so the next read neither reopens nor reads and reports the end, after
  // which forget lets the read after it reopen.
  if (path_.empty() || !script::equals_ignoring_ascii_case(path, path_)) return;
  open_ = false;
  content_.clear();
  content_.shrink_to_fit();
  position_ = 0;
}

bool write_text_line(Files& files, const std::string& path, const std::string& text, bool at_top) {
  const std::optional<std::string> existing = files.read_file(path);
  // Saving a list made from a file it could not read would replace the file
  // with one line.
  if (!existing && files.file_exists(path)) return false;
  std::vector<std::string> lines = split_text_lines(existing.value_or(std::string()));
  if (at_top) {
    lines.insert(lines.begin(), text);
  } else {
    lines.push_back(text);
  }
  std::string data;
  // The whole file is rewritten, so existing lone CR or LF line ends come back as CR LF.
  for (const std::string& line : lines) data.append(line).append("\r\n");
  // Only an existing file's attributes are changed; a new file is just written.
  if (existing) files.set_normal_attributes(path);
  return files.write_file(path, data);
}

}  // namespace zx::commands
