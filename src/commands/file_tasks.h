// The file work behind the immediate file statements, on the machine's file
// concern: enumeration, the recursive delete, the joined list, text lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/machine/files.h"

namespace zx::commands {

using interpreter::Files;

// A pattern split into its folder (with a trailing backslash) and its name
// mask. The folder is empty when the pattern has no backslash.
struct FilePattern {
  std::string folder;
  std::string mask;
};
FilePattern split_pattern(std::string_view pattern);

// The name mask matches name: "*" any run of characters, "?" any one, letter
// case ignored; "*.*" (and a trailing ".*") also matches names without a dot.
bool mask_matches(std::string_view mask, std::string_view name);

// What an enumeration reports while it walks; any hook may be empty.
struct EnumerationHooks {
  // Asked after each path appended and each subfolder walked: true ends the
  // walk at once, keeping what was found.
  std::function<bool()> stop;
  std::function<void()> folder_started;
  std::function<void(const std::string& path)> appended;
};

// Every subfolder's contents (recurse) and the subfolder itself (include
// folders), in listing order, then the top folder's files that match the
// mask. Links and junctions are listed but never entered, so a cycle ends
// and the walk stays inside the tree. A pattern without a folder gives
// nothing; a folder that cannot be listed contributes nothing.
std::vector<std::string> enumerate_files(Files& files, std::string_view pattern, bool recurse, bool include_folders,
                                         const EnumerationHooks& hooks = {});

// Whether a recursive delete of pattern must refuse: its folder is missing,
// a root (drive, "\", network share), holds a "." or ".." part, or is one
// of the machine's protected folders.
bool recursive_delete_refused(Files& files, std::string_view pattern);

// Deletes everything below pattern's folder that the pattern reaches, in
// passes until a pass changes nothing; the folder itself stays. Returns the
// number of passes (0 when refused).
int delete_files_recursive(Files& files, std::string_view pattern);

// The list joined with "|": an item with a character of code 32 or less, a
// double quote or "|" is quoted with its quotes doubled; one empty item is
// "\"\"".
std::string join_found_files(const std::vector<std::string>& items);

// Splits text into lines at CR LF, LF or CR; a final line end adds no line.
std::vector<std::string> split_text_lines(std::string_view text);

// The text file "Read from Text File" reads line by line.
class OpenTextFile {
 public:
  struct Read {
    bool has_text = false;  // the line variable gets text
    std::string text;
    bool at_end = true;
  };
  // One read of path (already without "#READALL\"): the next line, or all
  // remaining lines joined with "$NEWLINE$" when read_all.
  Read read(Files& files, const std::string& path, bool read_all);
  // "Write to Text File" of path: a file open under that path is closed,
  // its path stays, so its next read reports the end.
  void written(const std::string& path);
  const std::string& path() const { return path_; }

 private:
  void forget();
  std::string path_;
  bool open_ = false;
  std::string content_;
  std::size_t position_ = 0;
};

// "Write to Text File": text inserted as the first line (at_top) or appended
// as the last, the file's attributes made normal, every line saved with CR
// LF. An existing file that cannot be read is left as it is. False when
// nothing was saved.
bool write_text_line(Files& files, const std::string& path, const std::string& text, bool at_top);

}  // namespace zx::commands
