// Streaming decoders for the folders (coder chains) of a 7z archive. A folder
// is read as a byte stream: memory stays bounded by the coders' own state
// (dictionary, model) and fixed buffers, whatever the size of a solid block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "7z.h"

namespace zx::media {

// A pull stream. read() returns up to size bytes and 0 only at the end; it
// throws ArchiveError on corrupt or unsupported data.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(std::uint8_t* out, std::size_t size) = 0;
};

// Positional reads of the archive file; safe to call from several threads.
class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  // Reads up to size bytes at offset; fewer only at the end of the file.
  virtual std::size_t read_at(std::uint64_t offset, void* out, std::size_t size) = 0;
};

// Supplies the archive password the first time an encrypted coder needs it and
// remembers the answer (including "none").
class PasswordCache {
 public:
  using Supplier = std::function<std::optional<std::u16string>()>;
  explicit PasswordCache(Supplier supplier) : supplier_(std::move(supplier)) {}
  // The password, or null when there is none.
  const std::u16string* get();

 private:
  Supplier supplier_;
  bool asked_ = false;
  std::optional<std::u16string> password_;
};

// Largest dictionary accepted for LZMA and LZMA2 (and memory for PPMd): 7-Zip's
// own maximum is 1.5 GiB and such archives would not decode in a 32-bit
// process anyway; everything above is refused before allocating.
#if UINTPTR_MAX > 0xFFFFFFFFu
inline constexpr std::uint64_t kMaxCoderMemory = std::uint64_t{1536} << 20;
#else
inline constexpr std::uint64_t kMaxCoderMemory = std::uint64_t{768} << 20;
#endif

// Opens folder folder_index of the archive for reading. pack_base is the file
// offset that the archive's pack positions count from.
std::unique_ptr<ByteSource> open_folder(const CSzAr& archive, std::uint32_t folder_index, RandomAccess& file,
                                        std::uint64_t pack_base, PasswordCache& passwords);

// True when the folder has an AES coder.
bool folder_is_encrypted(const CSzAr& archive, std::uint32_t folder_index);

// While alive, encoded archive headers that the SDK decodes on this thread can
// use passwords (encrypted headers).
class HeaderPasswordScope {
 public:
  explicit HeaderPasswordScope(PasswordCache& passwords);
  ~HeaderPasswordScope();
  HeaderPasswordScope(const HeaderPasswordScope&) = delete;
  HeaderPasswordScope& operator=(const HeaderPasswordScope&) = delete;

 private:
  PasswordCache* previous_;
};

// One-time set-up of the SDK's tables (CRC, AES, SHA-256, byte swaps).
void initialize_codec_tables();

// Allocator for the SDK with a ceiling per allocation, so that a crafted
// header size fails cleanly instead of exhausting memory.
const ISzAlloc* limited_allocator();

}  // namespace zx::media
