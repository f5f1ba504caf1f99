// The engine's use of the archive library: listing and extracting an archive
// through the four library functions, with the engine's default callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/archive_api.h"

namespace zx::media {

// Text of a failed listing for a library error code: the fixed texts of 1001,
// 1002 and 1003, "General failure opening archive" for every other code.
std::string listing_error_text(std::uint32_t code);

// Makes password the pending password that the default password callback hands
// to the library (once). An empty password clears it; the library is never
// offered an empty password.
void offer_password(const std::string& password);

// The default password callback: copies the pending password into buffer,
// forgets it and returns 1, or returns 0 when none is pending (or when it would
// not fit ARCHIVE_PASSWORD_BUFFER_SIZE).
int32_t ZX_ARCHIVE_CALL pending_password_callback(char* buffer);

// Optional callbacks of extract_archive; an empty member takes the default.
struct ExtractCallbacks {
  // Entry name, unpacked bytes done and in total; false stops the extraction.
  // Default: go on.
  std::function<bool(const std::string& entry_name, std::uint64_t done, std::uint64_t total)> progress;
  // Entry name of a file that already exists; answers as in
  // ArchiveOverwriteAnswer. Default: 4 (replace all) when overwrite_all, else 1.
  std::function<std::int32_t(const std::string& entry_name)> overwrite;
  // File and folder counts before writing; 1 goes on. Default: 1.
  std::function<std::int32_t(std::uint32_t files, std::uint32_t folders)> confirmation;
  // The library's password callback. Default: pending_password_callback, with
  // the password offered before the call.
  ArchivePasswordCallback password = nullptr;
};

// Lists an archive's entry names in archive order. On failure returns false
// with error_text set to the listing text of the library's code (or the
// message of an error raised on the way).
bool list_archive(const std::string& archive, const std::string& password, std::string& error_text,
                  std::vector<std::string>& names);

// Extracts names (default: all entries, listed first) into destination, with
// folders when switch_flag is true and flat otherwise. On failure returns
// false with error_text "#" + the library's code, a listing text, or the
// message of an error raised on the way.
bool extract_archive(const std::string& archive, const std::string& password, const std::string& destination,
                     bool switch_flag, bool overwrite_all, std::string& error_text,
                     const std::vector<std::string>* names = nullptr, const ExtractCallbacks& callbacks = {});

}  // namespace zx::media
