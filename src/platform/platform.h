// The engine's window onto the operating system. Everything the portable core
// needs from the machine goes through these functions; the Win32 build
// implements them on the real system, the native build on POSIX so the same
// core runs in unit tests.
//
// Paths and texts are 8-bit ANSI strings, as in the script world. Folder
// results carry a trailing backslash where stated.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::platform {

// An operating-system failure, with the system's error code.
class SystemError : public std::runtime_error {
 public:
  SystemError(const std::string& what, std::uint32_t code)
      : std::runtime_error(what), code_(code) {}
  std::uint32_t code() const { return code_; }

 private:
  std::uint32_t code_;
};

// ---- process -------------------------------------------------------------

// Full path of the running executable.
std::string executable_path();
// Headers of the running executable's image as loaded (or as on disk where
// the platform has no loaded image), enough to read its section table.
std::vector<std::uint8_t> own_image_headers();
// The header bytes of a library as loaded (the start-up takes a reference to
// ovu.lib for this, which it imports anyway); empty when it cannot be loaded.
// Callers compute the stub size from them to find appended data.
std::vector<std::uint8_t> library_image_headers(const std::string& library_path);
// Keeps the process on the first processor.
void restrict_to_first_processor();
// Only system DLLs from the system folder, never the current directory.
void use_safe_dll_search();
// The user's temporary folder, with a trailing backslash.
std::string temp_folder();
// Operating system version (major, minor).
std::pair<unsigned, unsigned> os_version();

// ---- files and folders ---------------------------------------------------

bool file_exists(const std::string& path);
bool folder_exists(const std::string& path);
// Creates the folder and all missing parents; true when it exists afterwards.
bool create_folders(const std::string& path);
// Creates one new folder (its parent must exist); false when it exists
// already or cannot be made. Two processes never both get true.
bool create_new_folder(const std::string& path);
std::optional<std::uint64_t> file_size(const std::string& path);
// Whole file; SystemError when it cannot be read.
std::string read_file(const std::string& path);
// Creates or replaces; SystemError on failure.
void write_file(const std::string& path, std::string_view data);
// Appends at the end, creating the file when missing; SystemError on failure.
void append_file(const std::string& path, std::string_view data);
bool copy_file(const std::string& from, const std::string& to, bool replace);
bool delete_file(const std::string& path);
bool set_normal_attributes(const std::string& path);
// One pass over a folder: every file below it made normal and deleted, every
// emptied subfolder removed. Errors are ignored.
void empty_folder(const std::string& folder);
bool remove_folder(const std::string& folder);
// Renames a file or folder; false when it cannot.
bool rename_path(const std::string& from, const std::string& to);
// Deletes a file or an empty folder when the machine next starts.
void delete_at_restart(const std::string& path);
// The process's working directory (with no trailing backslash added) and its change.
std::string current_directory();
bool set_current_directory(const std::string& folder);
// The folder "Ferrowind\" in the user's local application data (or its
// stand-ins), created with its parents.
void create_user_data_folder();

// ---- text ----------------------------------------------------------------

// ANSI code page text to UTF-16 little-endian bytes.
std::string ansi_to_utf16le(std::string_view text);

// ---- shell and registry --------------------------------------------------

// Marks the executable as a host application (Windows 7 and later) or tells
// the Vista compatibility assistant to leave it alone. Errors are ignored.
void register_shell_compatibility();

// ---- machine facts -------------------------------------------------------

// Milliseconds since the system started.
std::uint64_t tick_count();
// The process runs with administrator rights (an elevated token).
bool is_administrator();
// RegisteredOwner and RegisteredOrganization of the Windows installation.
std::pair<std::string, std::string> registered_owner_and_organization();
// The current date in the user's short date format and the time in the
// user's long time format.
std::pair<std::string, std::string> local_date_and_time();

// ---- user interface ------------------------------------------------------

// Runs every window message waiting in this thread's queue.
void process_pending_messages();
// Runs one window message, waiting for one when none is queued.
void process_one_message();
// The calling thread as a target of wake_thread. Also gives the thread its
// message queue, so that a wake-up posted before its first wait is kept.
std::uint32_t message_thread();
// Posts a null message to that thread: a process_one_message waiting there
// returns. Callable from any thread.
void wake_thread(std::uint32_t thread);

enum class MessageIcon { none, error, warning, information, question };
// Shows a modal message box; owner 0 means none. Returns the button id.
int message_box(std::uintptr_t owner, const std::string& text, const std::string& caption,
                MessageIcon icon);
// A modal message box with the Win32 style bits as given (buttons, default
// button, icon); owner 0 means none. extended: through the extended call,
// with the system's default language for the buttons. Returns the button id.
int message_box_styled(std::uintptr_t owner, const std::string& text, const std::string& caption,
                       std::uint32_t style, bool extended);

// The shell's folder-browse dialog with prompt above the tree; the chosen
// folder, or nothing when the user cancelled.
std::optional<std::string> browse_for_folder(std::uintptr_t owner, const std::string& prompt);

}  // namespace zx::platform
