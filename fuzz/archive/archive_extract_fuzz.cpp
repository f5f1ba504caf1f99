// Fuzz target of extraction to disk, the path a hostile archive attacks: the
// input is written as an archive file, listed with OpenListArchive and
// extracted with ExtractArchive (full paths, replace all) into a fresh folder.
// Afterwards nothing may exist beside that folder but the archive itself, and
// nothing inside it may be a link: an entry that reached outside the
// destination aborts the run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/archive_api.h"

namespace fs = std::filesystem;

namespace {

// Writing more than this per input only slows the fuzzer down.
constexpr std::uint64_t kOutputLimit = std::uint64_t{16} << 20;

int32_t ZX_ARCHIVE_CALL give_password(char* buffer) {
  std::snprintf(buffer, ARCHIVE_PASSWORD_BUFFER_SIZE, "password");
  return 1;
}

int32_t ZX_ARCHIVE_CALL limit_progress(const char*, uint32_t done_low, uint32_t done_high, uint32_t, uint32_t) {
  const std::uint64_t done = (std::uint64_t{done_high} << 32) | done_low;
  return done <= kOutputLimit ? 1 : 0;
}

int32_t ZX_ARCHIVE_CALL replace_all(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                    uint32_t, uint32_t, uint32_t) {
  return ARCHIVE_OVERWRITE_REPLACE_ALL;
}

const fs::path& work_root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "zx-extract-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return root;
}

void check_contained(const fs::path& root, const fs::path& destination, const fs::path& archive) {
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    if (entry.path() != destination && entry.path() != archive) {
      std::fprintf(stderr, "extraction wrote outside its folder: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  if (!fs::exists(destination)) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destination)) {
    if (entry.is_symlink()) {
      std::fprintf(stderr, "extraction made a link: %s\n", entry.path().c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = work_root();
  const fs::path archive = root / "input.7z";
  const fs::path destination = root / "out";
  std::error_code ignored;
  fs::remove_all(destination, ignored);
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  ArchiveListEntry* entries = nullptr;
  uint32_t count = 0;
  void* handle = OpenListArchive(archive.c_str(), 0, give_password, 0, 0, 0, "", &entries, &count);
  if (handle != nullptr) {
    std::vector<const char*> names;
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) names.push_back(entries[i].name);
    const ArchiveTargetList targets{names.data(), count};
    (void)ExtractArchive(archive.c_str(), 1, destination.c_str(), &targets, ARCHIVE_SWITCH_FULL_PATHS, "",
                         give_password, limit_progress, nullptr, replace_all);
    CloseListArchive(handle);
    check_contained(root, destination, archive);
  }
  fs::remove_all(destination, ignored);
  return 0;
}
