// The extraction that the statement "Extract 7Zip Archive" runs on its worker
// thread (TDirectExtractMedia): one archive into one folder through the
// archive library, with progress as "name, N% complete".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zx::media {

struct DirectExtraction {
  std::string archive;
  std::string destination;
  std::string password;
  bool switch_flag = true;  // keep the archive's folders
  bool overwrite_all = false;
};

struct DirectExtractionResult {
  bool success = false;
  // "#" + the library's code, a listing error text, or the message of an
  // error on the way; empty on success.
  std::string error_text;
};

// Percent of an entry's progress as the display shows it: done * 100 / total
// + 1, at most 100 (so the first report already moves the bar). A total of 0
// counts as complete.
int extraction_percent(std::uint64_t done, std::uint64_t total);

// "name, N% complete": the entry's file name without its folders, then the
// percent and complete_word (the engine message "% complete").
std::string extraction_progress_text(std::string_view entry_name, int percent, std::string_view complete_word);

// Gets the progress text and percent of each report; false stops the
// extraction (the worker was asked to terminate).
using ExtractionProgress = std::function<bool(const std::string& text, int percent)>;

// Extracts every entry of the archive. Runs on the worker thread; everything
// it needs is in job and complete_word.
DirectExtractionResult extract_directly(const DirectExtraction& job, std::string_view complete_word,
                                        const ExtractionProgress& progress);

}  // namespace zx::media
