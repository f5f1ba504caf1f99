/*
 * Runs one archive extraction through extract_archive and turns each progress report of bytes done
 * out of a total into a percent and a "name, N%" text for the caller's callback. The callback's
 * answer goes back to the library, so a false from the caller stops the extraction.
 */
#include "media/direct_extract.h"

#include "media/archive_client.h"

namespace zx::media {

int extraction_percent(std::uint64_t done, std::uint64_t total) {
  // A total of 0 counts as complete, so it is never used as a divisor.
  if (total == 0 || done >= total) return 100;
  // done * 100 would wrap for sizes beyond 2^64 / 100; such a total is then
  // large enough that dividing it first loses nothing the display shows.
  constexpr std::uint64_t kLargestExactSize = ~std::uint64_t{0} / 100;
  // For example, done = 50 and total = 200 give 50 * 100 / 200 + 1 = 26. For huge sizes, total /
  // 100 stands in for the multiplication.
  const std::uint64_t percent = (done <= kLargestExactSize ? done * 100 / total : done / (total / 100)) + 1;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

std::string extraction_progress_text(std::string_view entry_name, int percent, std::string_view complete_word) {
  const auto separator = entry_name.find_last_of("\\/");
  if (separator != std::string_view::npos) entry_name.remove_prefix(separator + 1);
  std::string text(entry_name);
  text += ", ";
  text += std::to_string(percent);
  text += complete_word;
  return text;
}

DirectExtractionResult extract_directly(const DirectExtraction& job, std::string_view complete_word,
                                        const ExtractionProgress& progress) {
  DirectExtractionResult result;
  ExtractCallbacks callbacks;
  const std::string word(complete_word);
  // The lambda refers to word and progress by reference. Both live until extract_directly returns,
  // and the callback is only passed to the extract_archive call below.
  callbacks.progress = [&](const std::string& entry_name, std::uint64_t done, std::uint64_t total) {
    const int percent = extraction_percent(done, total);
    // Without a progress callback, every report answers "continue".
    return !progress || progress(extraction_progress_text(entry_name, percent, word), percent);
  };
  result.success = extract_archive(job.archive, job.password, job.destination, job.switch_flag, job.overwrite_all,
                                   result.error_text, nullptr, callbacks);
  // Anything extract_archive wrote into error_text is dropped when it reports success, so the
  // caller sees empty text on success.
  if (result.success) result.error_text.clear();
  return result;
}

}  // namespace zx::media
