// Fuzz target of the archive core: opens an archive from memory, checks every
// entry name as an extraction would, then decodes every entry into a sink that
// discards the data. Archives are untrusted input from downloads and media.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "media/archive_error.h"
#include "media/archive_reader.h"
#include "media/entry_name.h"
#include "media/text_codec.h"

namespace {

using namespace zx::media;

// Decoding more than this per input only slows the fuzzer down; the decoders
// have seen plenty by then.
constexpr std::uint64_t kOutputLimit = std::uint64_t{16} << 20;

class MemoryFile final : public InputFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t size) override {
    if (offset >= size_) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
    std::memcpy(out, data_ + offset, count);
    return count;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

class CountingWriter final : public FileWriter {
 public:
  explicit CountingWriter(std::uint64_t& total) : total_(total) {}
  void write(const std::uint8_t*, std::size_t size) override {
    total_ += size;
    if (total_ > kOutputLimit) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "fuzz output limit");
  }
  void commit() override {}

 private:
  std::uint64_t& total_;
};

class DiscardSink final : public ExtractSink {
 public:
  void make_folder(std::uint32_t, const ArchiveEntry&) override {}
  std::unique_ptr<FileWriter> open_file(std::uint32_t, const ArchiveEntry&) override {
    return std::make_unique<CountingWriter>(total_);
  }
  bool progress(std::uint32_t, const ArchiveEntry&, std::uint64_t done, std::uint64_t total) override {
    return done <= total;
  }

 private:
  std::uint64_t total_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    ArchiveReader reader(std::make_unique<MemoryFile>(data, size), [] { return std::u16string(u"password"); });
    for (const ArchiveEntry& entry : reader.entries()) {
      (void)safe_entry_components(entry.name);
      (void)to_caller_text(entry.name);
    }
    DiscardSink sink;
    reader.extract(std::vector<bool>(reader.entries().size(), true), sink);
  } catch (const ArchiveError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
