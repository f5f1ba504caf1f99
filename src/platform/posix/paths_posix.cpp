// POSIX stand-ins for the path services: no short names, names on disk are
// exact, letter case is the C locale's, and there is no redirection.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/paths.h"

namespace zx::platform {
namespace {

std::atomic<bool> suspension_wanted{false};

std::string native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

std::string create_temporary_file(const std::string& folder, std::string_view prefix) {
  std::string base = folder;
  if (!base.empty() && base.back() != '/' && base.back() != '\\')
    base += base.find('\\') != std::string::npos ? '\\' : '/';
  // Four hexadecimal digits give 65535 names (0 is not used); start at a
  // place that differs between processes and walk from there.
  constexpr unsigned kNames = 0xFFFF;
  const unsigned start = static_cast<unsigned>(getpid()) * 7919u + static_cast<unsigned>(std::time(nullptr));
  for (unsigned i = 0; i < kNames; ++i) {
    const unsigned number = (start + i) % kNames + 1;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", number);
    const std::string path = base + std::string(prefix) + digits + ".TMP";
    const int fd = ::open(native(path).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string short_path_form(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(native(path), error) ? path : std::string();
}

std::string long_path_form(const std::string& path) { return path; }

std::string to_upper_case(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string to_lower_case(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

void set_redirection_suspension_wanted(bool wanted) { suspension_wanted = wanted; }
bool redirection_suspension_wanted() { return suspension_wanted; }

RedirectionSuspension::RedirectionSuspension() { (void)previous_state_; }
RedirectionSuspension::~RedirectionSuspension() { (void)switched_; }

}  // namespace zx::platform
