// The archive core's file access: reading the archive and writing entries
// below a destination folder without ever leaving it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zx::media {

// The archive file, read at explicit offsets (safe from several threads).
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Throws ArchiveError: ARCHIVE_ERROR_NOT_FOUND when the file does not exist,
  // ARCHIVE_ERROR_GENERAL when it cannot be read.
  static std::unique_ptr<InputFile> open(const std::string& path);
  virtual std::uint64_t size() const = 0;
  // Reads up to size bytes; fewer only at the end of the file. Throws on errors.
  virtual std::size_t read_at(std::uint64_t offset, void* out, std::size_t size) = 0;
};

// One file being written. Unless commit() is called, the destructor removes
// the partial file.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual void write(const std::uint8_t* data, std::size_t size) = 0;
  virtual void commit() = 0;
};

// What exists at a destination path.
struct ExistingFile {
  bool exists = false;
  bool is_folder = false;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // FILETIME
};

// Only these attributes are ever applied from an archive: read-only, hidden,
// system and archive. Anything else (reparse points, sparse, device,
// encrypted, ...) in a crafted archive must not reach the file system.
inline constexpr std::uint32_t kAppliedAttributesMask = 0x1 | 0x2 | 0x4 | 0x20;

// A destination folder. Relative paths are lists of components that were
// already checked by safe_entry_components(); every folder on the way is
// checked to be a real folder (not a link or junction) before it is entered.
class OutputFolder {
 public:
  virtual ~OutputFolder() = default;
  // Creates the folder with its parents. Throws ArchiveError(ARCHIVE_ERROR_WRITE).
  static std::unique_ptr<OutputFolder> open(const std::string& path);
  virtual void make_folders(const std::vector<std::u16string>& components) = 0;
  virtual ExistingFile query(const std::vector<std::u16string>& components) = 0;
  // Replaces whatever file is there (removing a read-only flag or a link first).
  virtual std::unique_ptr<FileWriter> create(const std::vector<std::u16string>& components, std::uint64_t modified,
                                             std::uint32_t attributes) = 0;
};

}  // namespace zx::media
