/*
 * Wraps the archive library's C interface in string-based calls for listing and extracting. A
 * password reaches the library through one process-wide pending slot that
 * pending_password_callback hands out once and then clears. During an extraction, a thread-local
 * record points at the caller's C++ callbacks, so the plain trampolines passed to the library can
 * forward to them. Exceptions those callbacks throw are stored as the failure text instead of
 * crossing the library. Failures come back as a message: a listing error, a callback's text, or
 * "#" followed by the library's error code.
 */
#include "media/archive_client.h"

#include <cstring>
#include <exception>
#include <mutex>

namespace zx::media {
namespace {

// One pending password for the whole process: the library calls that read it
// never run at the same time.
std::mutex pending_mutex;
// Written by offer_password and consumed by pending_password_callback, both under pending_mutex.
std::string pending_password;

// The callbacks of the extraction running on this thread, for the plain
// function trampolines the library calls.
struct ActiveExtraction {
  const ExtractCallbacks* callbacks;
  // Used only when no overwrite callback is given: replace every existing file instead of keeping
  // it.
  bool overwrite_all;
  std::string failure;  // message of an exception thrown inside a callback
};
thread_local ActiveExtraction* active = nullptr;

// Restores the previous record on exit, so a nested extraction on the same thread leaves the outer
// one active again and active never outlives its record.
class ActiveScope {
 public:
  explicit ActiveScope(ActiveExtraction& extraction) : previous_(active) { active = &extraction; }
  ~ActiveScope() { active = previous_; }

 private:
  ActiveExtraction* previous_;
};

// Runs a user callback without letting an exception cross the C library.
template <typename Call>
std::int32_t contained(Call call, std::int32_t on_error) {
  // on_error is the answer the library takes as stop or cancel: 0 for progress and confirmation,
  // ARCHIVE_OVERWRITE_CANCEL for overwrite.
  try {
    return call();
  } catch (const std::exception& error) {
    if (active) active->failure = error.what();
  } catch (...) {
    if (active) active->failure = "error in an extraction callback";
  }
  return on_error;
}

int32_t ZX_ARCHIVE_CALL progress_trampoline(const char* entry_name, uint32_t done_low, uint32_t done_high,
                                            uint32_t total_low, uint32_t total_high) {
  // Outside an extraction, or without a progress callback, the library is told to go on.
  if (active == nullptr || !active->callbacks->progress) return 1;
  // The halves join back: low 2 and high 1 give 0x100000002.
  const std::uint64_t done = (std::uint64_t{done_high} << 32) | done_low;
  const std::uint64_t total = (std::uint64_t{total_high} << 32) | total_low;
  return contained([&] { return active->callbacks->progress(entry_name ? entry_name : "", done, total) ? 1 : 0; }, 0);
}

int32_t ZX_ARCHIVE_CALL confirmation_trampoline(uint32_t files, uint32_t folders) {
  if (active == nullptr || !active->callbacks->confirmation) return 1;
  return contained([&] { return active->callbacks->confirmation(files, folders); }, 0);
}

// Sizes and times are ignored; only the entry name reaches the callback.
int32_t ZX_ARCHIVE_CALL overwrite_trampoline(const char* entry_name, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                             uint32_t, uint32_t, uint32_t, uint32_t) {
  if (active == nullptr) return ARCHIVE_OVERWRITE_KEEP;
  if (!active->callbacks->overwrite)
    return active->overwrite_all ? ARCHIVE_OVERWRITE_REPLACE_ALL : ARCHIVE_OVERWRITE_KEEP;
  return contained([&] { return active->callbacks->overwrite(entry_name ? entry_name : ""); }, ARCHIVE_OVERWRITE_CANCEL);
}

}  // namespace

// Only codes 1001 to 1003 get their own text; every other code shares one message.
std::string listing_error_text(std::uint32_t code) {
  switch (code) {
    case ARCHIVE_ERROR_NOT_FOUND: return "The archive file was not found";
    case ARCHIVE_ERROR_WILDCARD_PATH: return "Illegal path used in a wildcard expression";
    case ARCHIVE_ERROR_CANNOT_OPEN: return "The archive cannot be opened: unsupported archive or incorrect password";
    default: return "General failure opening archive";
  }
}

void offer_password(const std::string& password) {
  std::lock_guard lock(pending_mutex);
  pending_password = password;
}

int32_t ZX_ARCHIVE_CALL pending_password_callback(char* buffer) {
  std::lock_guard lock(pending_mutex);
  // The buffer's size is fixed by the library; a longer password would
  // overrun it, so it is not offered at all.
  if (buffer == nullptr || pending_password.empty() || pending_password.size() >= ARCHIVE_PASSWORD_BUFFER_SIZE)
    return 0;
  // Copies the terminator too: a 1023-character password fills all 1024 bytes.
  std::memcpy(buffer, pending_password.c_str(), pending_password.size() + 1);
  // Cleared so a second request in the same call gets 0 instead of the same password again.
  pending_password.clear();
  return 1;
}

bool list_archive(const std::string& archive, const std::string& password, std::string& error_text,
                  std::vector<std::string>& names) {
  error_text.clear();
  names.clear();
  try {
    offer_password(password);
    ArchiveListEntry* entries = nullptr;
    uint32_t count = 0;
    void* handle =
        OpenListArchive(archive.c_str(), 0, pending_password_callback, 0, 0, 0, password.c_str(), &entries, &count);
    if (handle == nullptr) {
      error_text = listing_error_text(GetLastArchiveError());
      return false;
    }
    // The handle is closed on both paths, since the names are copied out of memory it owns.
    try {
      names.reserve(count);
      for (uint32_t i = 0; i < count; ++i) names.emplace_back(entries[i].name ? entries[i].name : "");
    } catch (...) {
      CloseListArchive(handle);
      throw;
    }
    CloseListArchive(handle);
    return true;
  } catch (const std::exception& error) {
    error_text = error.what();
    names.clear();
    return false;
  }
}

bool extract_archive(const std::string& archive, const std::string& password, const std::string& destination,
                     bool switch_flag, bool overwrite_all, std::string& error_text,
                     const std::vector<std::string>* names, const ExtractCallbacks& callbacks) {
  error_text.clear();
  try {
    std::vector<std::string> listed;
    if (names == nullptr) {
      // With no names given, every listed entry is extracted.
      if (!list_archive(archive, password, error_text, listed)) return false;
      names = &listed;
    }
    // Each name in a buffer of its own, alive for the call.
    const std::vector<std::string> copies(*names);
    std::vector<const char*> pointers;
    pointers.reserve(copies.size());
    for (const std::string& name : copies) pointers.push_back(name.c_str());
    const ArchiveTargetList targets{pointers.data(), static_cast<uint32_t>(pointers.size())};

    ArchivePasswordCallback password_callback = callbacks.password;
    // A caller's own password callback replaces the pending slot, which is then left untouched.
    if (password_callback == nullptr) {
      offer_password(password);
      password_callback = pending_password_callback;
    }
    ActiveExtraction extraction{&callbacks, overwrite_all, {}};
    int32_t result;
    {
      ActiveScope scope(extraction);
      // A true switch_flag keeps the archive's folders; false flattens files into the destination.
      result = ExtractArchive(archive.c_str(), 1, destination.c_str(), &targets,
                              switch_flag ? ARCHIVE_SWITCH_FULL_PATHS : ARCHIVE_SWITCH_NO_PATHS, password.c_str(),
                              password_callback, progress_trampoline, confirmation_trampoline, overwrite_trampoline);
    }
    if (result != 0) return true;
    // A callback's exception text takes precedence over the library's code, e.g. "#1006" for a
    // write failure.
    if (extraction.failure.empty()) {
      error_text.assign(1, '#');
      error_text += std::to_string(GetLastArchiveError());
    } else {
      error_text = extraction.failure;
    }
    return false;
  } catch (const std::exception& error) {
    error_text = error.what();
    return false;
  }
}

}  // namespace zx::media
