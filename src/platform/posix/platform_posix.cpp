// POSIX implementation of the platform layer, so that the portable core runs
// natively in unit tests. Backslashes in paths are read as folder separators.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/platform.h"

namespace zx::platform {
namespace fs = std::filesystem;
namespace {

// Backslashes become slashes and trailing slashes are dropped, but a lone "/" is kept so the root
// survives; "a\b\" becomes "a/b".
fs::path native(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return fs::path(p);
}

// Adds a forward slash, not a backslash, so temp_folder gives "/tmp/"; a text already ending in
// either separator is left alone.
std::string with_backslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Resolves the /proc/self/exe link; the error is swallowed, and an empty path comes back when the
// link cannot be read.
std::string executable_path() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).string();
}

// There is no loaded image, so the first 4096 bytes of the file on disk serve as headers; a
// shorter file gives all its bytes.
std::vector<std::uint8_t> own_image_headers() {
  std::string data = read_file(executable_path());
  data.resize(std::min<std::size_t>(data.size(), 4096));
  return {data.begin(), data.end()};
}

std::vector<std::uint8_t> library_image_headers(const std::string& library_path) {
  // The check turns a missing library into an empty result instead of read_file's SystemError.
  if (!file_exists(library_path)) return {};
  std::string data = read_file(library_path);
  data.resize(std::min<std::size_t>(data.size(), 4096));
  return {data.begin(), data.end()};
}

void restrict_to_first_processor() {}
void use_safe_dll_search() {}

// TMPDIR when set and not empty, otherwise /tmp.
std::string temp_folder() {
  const char* t = std::getenv("TMPDIR");
  return with_backslash(t && *t ? t : "/tmp");
}

// A fixed answer rather than a query of the system.
std::pair<unsigned, unsigned> os_version() { return {6, 1}; }

bool file_exists(const std::string& path) {
  std::error_code ec;
  // Only regular files count: a folder, a missing path or an error gives false.
  return fs::is_regular_file(native(path), ec);
}

bool folder_exists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(native(path), ec);
}

bool create_folders(const std::string& path) {
  std::error_code ec;
  // create_directories gives false for a folder that already exists, so success is judged by the
  // folder being there afterwards.
  fs::create_directories(native(path), ec);
  return fs::is_directory(native(path), ec);
}

bool create_new_folder(const std::string& path) {
  // mkdir fails when the folder exists, so of two racing processes only one gets true; a missing
  // parent also gives false.
  return ::mkdir(native(path).c_str(), 0755) == 0;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(native(path), ec);
  // A missing path or a folder gives nothing instead of an exception.
  if (ec) return std::nullopt;
  return n;
}

std::string read_file(const std::string& path) {
  std::ifstream in(native(path), std::ios::binary);
  // The stream has no error code of its own, so errno is passed on as the system code.
  if (!in) throw SystemError("Cannot open file " + path, static_cast<std::uint32_t>(errno));
  // Binary mode: the bytes come back unchanged, with no line-end translation.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, std::string_view data) {
  std::ofstream out(native(path), std::ios::binary | std::ios::trunc);
  if (!out) throw SystemError("Cannot create file " + path, static_cast<std::uint32_t>(errno));
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Catches a write that failed after the open succeeded.
  if (!out) throw SystemError("Cannot write file " + path, static_cast<std::uint32_t>(errno));
}

void append_file(const std::string& path, std::string_view data) {
  std::ofstream out(native(path), std::ios::binary | std::ios::app);
  if (!out) throw SystemError("Cannot open file " + path, static_cast<std::uint32_t>(errno));
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw SystemError("Cannot write file " + path, static_cast<std::uint32_t>(errno));
}

bool copy_file(const std::string& from, const std::string& to, bool replace) {
  std::error_code ec;
  // Without replace, an existing target makes the copy fail and return false.
  return fs::copy_file(native(from), native(to),
                       replace ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
}

bool delete_file(const std::string& path) {
  std::error_code ec;
  // Only regular files are removed; a folder path gives false.
  return fs::is_regular_file(native(path), ec) && fs::remove(native(path), ec);
}

bool set_normal_attributes(const std::string& path) {
  std::error_code ec;
  fs::permissions(native(path), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  return !ec;
}

void empty_folder(const std::string& folder) {
  std::error_code ec;
  // Recurses into real subfolders first so they are empty when removed; links to folders are
  // removed as links, never followed. If the folder cannot be opened, the loop runs zero times.
  for (const auto& entry : fs::directory_iterator(native(folder), ec)) {
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) empty_folder(entry.path().string());
    fs::remove(entry.path(), ec);
  }
}

bool remove_folder(const std::string& folder) {
  std::error_code ec;
  // fs::remove deletes only an empty folder, so a folder with content gives false.
  return fs::is_directory(native(folder), ec) && fs::remove(native(folder), ec);
}

void create_user_data_folder() {}

std::string ansi_to_utf16le(std::string_view text) {
  // Code page 1252 for the low half; the tests use ASCII.
  std::string bytes;
  // Each byte becomes itself followed by a zero byte: "Ab" gives 41 00 62 00.
  bytes.reserve(text.size() * 2);
  for (unsigned char c : text) {
    bytes.push_back(static_cast<char>(c));
    bytes.push_back('\0');
  }
  return bytes;
}

void register_shell_compatibility() {}

std::uint64_t tick_count() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds times 1000 plus nanoseconds divided by a million; 5 s and 250000000 ns give 5250.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

// Root, with an effective user id of 0, counts as administrator.
bool is_administrator() { return geteuid() == 0; }

std::pair<std::string, std::string> registered_owner_and_organization() { return {}; }

std::pair<std::string, std::string> local_date_and_time() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32] = {};
  char time[32] = {};
  // Fixed formats stand in for the user's: month/day/four-digit year and a 24-hour time.
  std::strftime(date, sizeof date, "%m/%d/%Y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return {date, time};
}

void process_pending_messages() {}
// Sleeps a millisecond so that a loop waiting for messages does not spin at full speed.
void process_one_message() { usleep(1000); }
// No queue to wake here: process_one_message returns by itself.
std::uint32_t message_thread() { return 0; }
void wake_thread(std::uint32_t) {}

int message_box(std::uintptr_t, const std::string& text, const std::string& caption, MessageIcon) {
  // Writes the box to standard error and answers 1, the Win32 id of the OK button.
  std::cerr << "[message box] " << caption << ": " << text << "\n";
  return 1;
}

int message_box_styled(std::uintptr_t, const std::string& text, const std::string& caption, std::uint32_t,
                       bool) {
  // The style bits and the extended flag are ignored.
  std::cerr << "[message box] " << caption << ": " << text << "\n";
  return 1;
}

}  // namespace zx::platform

namespace zx::platform {

bool rename_path(const std::string& from, const std::string& to) {
  std::error_code ec;
  // The outcome shows only in ec: true when the rename went through.
  fs::rename(native(from), native(to), ec);
  return !ec;
}

// The path is left as it is.
void delete_at_restart(const std::string&) {}

std::string current_directory() {
  std::error_code ec;
  // The directory as POSIX gives it, with slashes; empty on error.
  return fs::current_path(ec).string();
}

bool set_current_directory(const std::string& folder) {
  std::error_code ec;
  // native drops a trailing separator first, so "dir\" works.
  fs::current_path(native(folder), ec);
  return !ec;
}

}  // namespace zx::platform

namespace zx::platform {

// Native runs have nobody to ask.
std::optional<std::string> browse_for_folder(std::uintptr_t, const std::string&) { return std::nullopt; }

}  // namespace zx::platform
