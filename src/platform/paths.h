// Path services of the operating system that the variable and string commands
// need: unique temporary files, the short (8.3) and on-disk long forms of a
// path, the locale's letter case, and the suspension of the file-system
// redirection that 64-bit Windows applies to 32-bit programs.
#pragma once

#include <string>
#include <string_view>

namespace zx::platform {

// "Folder" with a trailing backslash; nothing is added to an empty text or
// to one that already ends in a separator.
inline std::string with_backslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

// Creates a new, empty file with a unique name in folder: prefix, up to four
// hexadecimal digits, extension ".TMP". Returns its full path, or an empty
// text when no file could be created there.
std::string create_temporary_file(const std::string& folder, std::string_view prefix);

// The short (8.3) form of an existing path; empty when the platform cannot
// give one (for example because the path does not exist).
std::string short_path_form(const std::string& path);

// The path with every existing component spelled as it is stored on disk;
// a path that does not exist comes back unchanged.
std::string long_path_form(const std::string& path);

// Letter case by the rules of the user's locale, one byte for one byte.
std::string to_upper_case(std::string_view text);
std::string to_lower_case(std::string_view text);

// Whether commands that touch files suspend the redirection of 32-bit
// file-system calls: set while the script has selected a platform other than
// "Win32". Process-wide; off at start.
void set_redirection_suspension_wanted(bool wanted);
bool redirection_suspension_wanted();

// Turns the file-system redirection of the calling thread off for its
// lifetime when suspension is wanted and the process is a 32-bit one on
// 64-bit Windows; otherwise does nothing. Nested guards on one thread are
// harmless: only the outermost one switches.
class RedirectionSuspension {
 public:
  RedirectionSuspension();
  ~RedirectionSuspension();
  RedirectionSuspension(const RedirectionSuspension&) = delete;
  RedirectionSuspension& operator=(const RedirectionSuspension&) = delete;

 private:
  void* previous_state_ = nullptr;
  bool switched_ = false;
};

}  // namespace zx::platform
