// Writes minimal 7z archives with the "Copy" method and arbitrary entry
// names, for tests that need names no archiver would store.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zx::media::testing {

struct StoredFile {
  std::u16string name;
  std::string data;  // must not be empty
};

std::string make_stored_archive(const std::vector<StoredFile>& files);

// Recomputes the header checksums after a test patched an archive's
// (uncompressed) header in place.
void fix_header_checksums(std::string& archive);

}  // namespace zx::media::testing
