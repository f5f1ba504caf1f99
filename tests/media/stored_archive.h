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

}  // namespace zx::media::testing
