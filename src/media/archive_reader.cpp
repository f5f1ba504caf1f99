/*
 * Opens an archive through the 7z SDK's SzArEx reader, copies its database into a list of
 * ArchiveEntry values, and streams selected entries to an ExtractSink. A single InputFile serves
 * both the SDK's buffered sequential header reader and the decoders' positional reads through
 * FileAccess. extract() hands over selected folders first, then empty files, then decodes each
 * compressed folder once in archive order, skipping unwanted bytes and checking CRCs. Passwords
 * come from the supplier both while the header is read and when a folder is opened.
 */
#include "media/archive_reader.h"

#include <algorithm>
#include <map>

#include "7zCrc.h"
#include "media/archive_error.h"

namespace zx::media {
namespace {

// Unpacked data moves through one buffer of this size; progress is reported
// about once per such step.
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;
// Look-ahead of the header reader.
constexpr std::size_t kHeaderReadBufferSize = std::size_t{1} << 16;

}  // namespace

// Serves both the SDK's sequential header reader and the decoders' positional
// reads.
class ArchiveReader::FileAccess final : public RandomAccess {
 public:
  // The SDK's look-ahead reader pulls through seek_, which pairs the vtable with a back pointer
  // over a 64 KiB buffer; the vtable comes first, so the static callbacks can cast their pointer
  // back to SeekStream and find this object.
  explicit FileAccess(InputFile& file) : file_(file) {
    seek_.owner = this;
    seek_.vt.Read = seek_read;
    seek_.vt.Seek = seek_seek;
    look_.realStream = &seek_.vt;
    look_.buf = look_buffer_.data();
    look_.bufSize = look_buffer_.size();
    LookToRead2_CreateVTable(&look_, False);
    LookToRead2_INIT(&look_);
  }
  // Positional reads go straight to the file and never move position_, which only the sequential
  // header reader uses.
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t size) override {
    return file_.read_at(offset, out, size);
  }
  ILookInStreamPtr look_stream() { return &look_.vt; }

 private:
  struct SeekStream {
    ISeekInStream vt;
    FileAccess* owner;
  };
  static SRes seek_read(ISeekInStreamPtr pointer, void* buffer, size_t* size) {
    FileAccess* self = reinterpret_cast<const SeekStream*>(pointer)->owner;
    try {
      *size = self->file_.read_at(self->position_, buffer, *size);
      // A short count at the end of the file is passed back unchanged; any exception becomes
      // SZ_ERROR_READ, because C++ exceptions must not pass through the C library.
      self->position_ += *size;
      return SZ_OK;
    } catch (...) {
      *size = 0;
      return SZ_ERROR_READ;
    }
  }
  static SRes seek_seek(ISeekInStreamPtr pointer, Int64* position, ESzSeek origin) {
    FileAccess* self = reinterpret_cast<const SeekStream*>(pointer)->owner;
    std::int64_t base = 0;
    if (origin == SZ_SEEK_CUR) base = static_cast<std::int64_t>(self->position_);
    if (origin == SZ_SEEK_END) base = static_cast<std::int64_t>(self->file_.size());
    // Example: SZ_SEEK_END with *position -32 on a 1000-byte file moves to 968. A target before 0
    // is refused, while one past the end is accepted and later reads return nothing.
    const std::int64_t target = base + *position;
    if (target < 0) return SZ_ERROR_PARAM;
    self->position_ = static_cast<std::uint64_t>(target);
    *position = target;
    return SZ_OK;
  }

  InputFile& file_;
  std::uint64_t position_ = 0;
  SeekStream seek_{};
  CLookToRead2 look_{};
  std::vector<Byte> look_buffer_ = std::vector<Byte>(kHeaderReadBufferSize);
};

ArchiveReader::ArchiveReader(std::unique_ptr<InputFile> file, PasswordCache::Supplier passwords)
    : file_(std::move(file)), access_(std::make_unique<FileAccess>(*file_)), passwords_(std::move(passwords)) {
  initialize_codec_tables();
  SzArEx_Init(&database_);
  SRes result;
  {
    HeaderPasswordScope scope(passwords_);
    result = SzArEx_Open(&database_, access_->look_stream(), limited_allocator(), limited_allocator());
  }
  // A read failure maps to ARCHIVE_ERROR_GENERAL and any other SDK failure, such as a bad header
  // or a wrong password, to ARCHIVE_ERROR_CANNOT_OPEN. The database is freed here because a
  // throwing constructor does not run the destructor.
  if (result != SZ_OK) {
    SzArEx_Free(&database_, limited_allocator());
    if (result == SZ_ERROR_READ) throw ArchiveError(ARCHIVE_ERROR_GENERAL, "the archive cannot be read");
    throw ArchiveError(ARCHIVE_ERROR_CANNOT_OPEN, "not a supported archive, or a wrong password");
  }
  try {
    if (database_.NumFiles > kMaxArchiveEntries) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "too many entries");
    std::map<std::uint32_t, bool> encrypted_folders;
    std::vector<UInt16> name;
    entries_.reserve(database_.NumFiles);
    for (std::uint32_t i = 0; i < database_.NumFiles; ++i) {
      ArchiveEntry entry;
      // A null buffer asks only for the length, which counts the terminating zero; the assign
      // below drops it, and a length of 0 gives an empty name.
      const std::size_t length = SzArEx_GetFileNameUtf16(&database_, i, nullptr);
      name.resize(length);
      SzArEx_GetFileNameUtf16(&database_, i, name.data());
      entry.name.assign(name.begin(), name.begin() + (length > 0 ? length - 1 : 0));
      entry.is_folder = SzArEx_IsDir(&database_, i);
      entry.size = SzArEx_GetFileSize(&database_, i);
      if (SzBitWithVals_Check(&database_.CRCs, i)) {
        entry.has_crc = true;
        entry.crc = database_.CRCs.Vals[i];
      }
      if (SzBitWithVals_Check(&database_.Attribs, i)) entry.attributes = database_.Attribs.Vals[i];
      if (SzBitWithVals_Check(&database_.MTime, i))
        entry.modified = (std::uint64_t{database_.MTime.Vals[i].High} << 32) | database_.MTime.Vals[i].Low;
      const std::uint32_t folder = database_.FileToFolder[i];
      // Entries without a folder (index -1) or with size 0 have no packed data and stay
      // unencrypted; each folder's encryption is looked up once and cached in the map.
      if (folder != static_cast<std::uint32_t>(-1) && entry.size > 0) {
        auto known = encrypted_folders.find(folder);
        if (known == encrypted_folders.end())
          known = encrypted_folders.emplace(folder, folder_is_encrypted(database_.db, folder)).first;
        entry.is_encrypted = known->second;
      }
      entries_.push_back(std::move(entry));
    }
  } catch (...) {
    // Freed for the same reason as after SzArEx_Open, then the error is rethrown.
    SzArEx_Free(&database_, limited_allocator());
    throw;
  }
}

ArchiveReader::~ArchiveReader() { SzArEx_Free(&database_, limited_allocator()); }

void ArchiveReader::extract(const std::vector<bool>& selected, ExtractSink& sink) {
  if (selected.size() != entries_.size()) throw ArchiveError(ARCHIVE_ERROR_ARGUMENT, "selection size");
  auto wanted_file = [&](std::uint32_t i) { return selected[i] && !entries_[i].is_folder; };

  std::uint64_t total = 0;
  // Only selected files count, and empty ones add nothing. For example, selected files of 3 MiB
  // and 0 bytes give a total of 3 MiB.
  for (std::uint32_t i = 0; i < entries_.size(); ++i)
    if (wanted_file(i)) total += entries_[i].size;
  std::uint64_t done = 0;
  auto report = [&](std::uint32_t index) {
    if (!sink.progress(index, entries_[index], done, total)) throw ArchiveError(ARCHIVE_ERROR_CANCELLED, "cancelled");
  };

  // Every selected folder entry goes to the sink before any file, whatever its place in the
  // archive.
  for (std::uint32_t i = 0; i < entries_.size(); ++i)
    if (selected[i] && entries_[i].is_folder) sink.make_folder(i, entries_[i]);

  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    // Empty files need no decoding, so each one is reported, opened and committed without a write;
    // a null writer skips it.
    if (!wanted_file(i) || entries_[i].size != 0) continue;
    report(i);
    if (auto writer = sink.open_file(i, entries_[i])) writer->commit();
  }

  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  const CSzAr& db = database_.db;
  for (std::uint32_t folder = 0; folder < db.NumFolders; ++folder) {
    const std::uint32_t first = database_.FolderToFile[folder];
    // FolderToFile[folder + 1] ends this folder's file range, and min keeps it within NumFiles;
    // entries in the range that belong elsewhere or are empty are left out.
    const std::uint32_t end = std::min(database_.FolderToFile[folder + 1], database_.NumFiles);
    std::vector<std::uint32_t> files;
    std::uint32_t last_wanted = 0;
    bool any_wanted = false;
    for (std::uint32_t i = first; i < end; ++i) {
      if (database_.FileToFolder[i] != folder || entries_[i].size == 0) continue;
      files.push_back(i);
      if (wanted_file(i)) {
        any_wanted = true;
        last_wanted = i;
      }
    }
    // A folder with no wanted file is never opened, so its data is neither decoded nor decrypted.
    if (!any_wanted) continue;

    std::unique_ptr<ByteSource> source = open_folder(db, folder, *access_, database_.dataPos, passwords_);
    // An entry's offset in the decoded stream is its unpack position less that of the folder's
    // first file, and position counts the bytes already taken from source.
    const std::uint64_t folder_start = database_.UnpackPositions[first];
    std::uint64_t position = 0;
    auto drop = [&](std::uint64_t count) {
      while (count > 0) {
        const std::size_t got =
            source->read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())));
        if (got == 0) throw ArchiveError(ARCHIVE_ERROR_DATA, "folder data ends early");
        count -= got;
        position += got;
      }
    };
    for (std::uint32_t i : files) {
      // Decoding stops after the last wanted file, so trailing data is never unpacked.
      if (i > last_wanted) break;
      const ArchiveEntry& entry = entries_[i];
      const std::uint64_t offset = database_.UnpackPositions[i] - folder_start;
      // Entries must come in increasing offset order; an offset behind position means overlap, and
      // a gap ahead is read past with drop.
      if (offset < position) throw ArchiveError(ARCHIVE_ERROR_DATA, "overlapping entries");
      drop(offset - position);
      if (!wanted_file(i)) {
        drop(entry.size);
        continue;
      }
      report(i);
      std::unique_ptr<FileWriter> writer = sink.open_file(i, entry);
      // A null writer means the sink skips this file: its bytes still count as done so progress
      // reaches the total, and its data is read past.
      if (!writer) {
        done += entry.size;
        drop(entry.size);
        continue;
      }
      UInt32 crc = CRC_INIT_VAL;
      std::uint64_t left = entry.size;
      std::uint64_t since_report = 0;
      while (left > 0) {
        const std::size_t got =
            source->read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
        if (got == 0) throw ArchiveError(ARCHIVE_ERROR_DATA, "folder data ends early");
        if (entry.has_crc) crc = CrcUpdate(crc, buffer.data(), got);
        writer->write(buffer.data(), got);
        left -= got;
        position += got;
        done += got;
        since_report += got;
        // A file is reported at its start and again after each further 1 MiB while bytes remain.
        // With full 1 MiB reads, a 3 MiB file reports at 0, 1 and 2 MiB but not at 3 MiB.
        if (since_report >= kProgressStep && left > 0) {
          since_report = 0;
          report(i);
        }
      }
      // The CRC covers the bytes as written; a mismatch throws before commit, so the uncommitted
      // writer's destructor removes the partial file.
      if (entry.has_crc && CRC_GET_DIGEST(crc) != entry.crc)
        throw ArchiveError(ARCHIVE_ERROR_DATA, "checksum mismatch");
      writer->commit();
    }
  }
}

}  // namespace zx::media
