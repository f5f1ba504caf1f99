// Reading 7z archives: the entry list and streaming extraction of selected
// entries into a sink. Platform-neutral; files are reached through
// archive_files.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/archive_files.h"
#include "media/folder_decoder.h"

namespace zx::media {

// More entries than this is not a setup archive but an attempt to exhaust
// memory: every entry costs a list record and name storage.
inline constexpr std::uint32_t kMaxArchiveEntries = 1'000'000;

struct ArchiveEntry {
  std::u16string name;  // as stored, separators "/" or "\"
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // FILETIME, 0 when unknown
  std::uint32_t attributes = 0;
  std::uint32_t crc = 0;
  bool has_crc = false;
  bool is_folder = false;
  bool is_encrypted = false;
};

// Receives extracted entries.
class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  // Called for selected folders first, then files; a null writer skips the file.
  virtual void make_folder(std::uint32_t index, const ArchiveEntry& entry) = 0;
  virtual std::unique_ptr<FileWriter> open_file(std::uint32_t index, const ArchiveEntry& entry) = 0;
  // done and total count unpacked bytes of selected files; false cancels.
  virtual bool progress(std::uint32_t index, const ArchiveEntry& entry, std::uint64_t done, std::uint64_t total) = 0;
};

class ArchiveReader {
 public:
  // Opens and lists an archive. Throws ArchiveError: ARCHIVE_ERROR_NOT_FOUND,
  // ARCHIVE_ERROR_CANNOT_OPEN (not an archive, damaged headers, encrypted
  // headers without the right password), ARCHIVE_ERROR_LIMIT.
  ArchiveReader(std::unique_ptr<InputFile> file, PasswordCache::Supplier passwords);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  const std::vector<ArchiveEntry>& entries() const { return entries_; }

  // Writes the selected entries (selected.size() == entries().size()) into the
  // sink, folder by folder, reading each solid block once. Throws ArchiveError.
  void extract(const std::vector<bool>& selected, ExtractSink& sink);

 private:
  class FileAccess;
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<FileAccess> access_;
  PasswordCache passwords_;
  CSzArEx database_;
  std::vector<ArchiveEntry> entries_;
};

}  // namespace zx::media
