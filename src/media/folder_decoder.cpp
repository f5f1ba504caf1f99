// Derived from the decoding logic of the LZMA SDK's public-domain 7zDec.c, but
// streaming: each coder is a pull stream with bounded buffers, so a solid block
// is never held in memory as a whole. It also adds the AES coder, folders
// with more than four coders (BCJ2 with encryption uses eight), the byte-swap
// filters, and Deflate, Deflate64 and BZip2 through 7-Zip's C++ decoders
// (deflate_bzip2.cpp).
#include "media/folder_decoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "7zCrc.h"
#include "Aes.h"
#include "Bcj2.h"
#include "Bra.h"
#include "CpuArch.h"
#include "Delta.h"
#include "Lzma2Dec.h"
#include "Lzma2DecMt.h"
#include "LzmaDec.h"
#include "Ppmd7.h"
#include "Sha256.h"
#include "SwapBytes.h"
#include "media/aes_key.h"
#include "media/archive_error.h"
#include "media/deflate_bzip2.h"

namespace zx::media {
namespace {

// Method identifiers of the archive format.
constexpr std::uint32_t kMethodCopy = 0;
constexpr std::uint32_t kMethodDelta = 3;
constexpr std::uint32_t kMethodArm64 = 0xA;
constexpr std::uint32_t kMethodRiscv = 0xB;
constexpr std::uint32_t kMethodSwap2 = 0x20302;
constexpr std::uint32_t kMethodSwap4 = 0x20304;
constexpr std::uint32_t kMethodLzma2 = 0x21;
constexpr std::uint32_t kMethodLzma = 0x30101;
constexpr std::uint32_t kMethodPpmd = 0x30401;
constexpr std::uint32_t kMethodDeflate = 0x40108;
constexpr std::uint32_t kMethodDeflate64 = 0x40109;
constexpr std::uint32_t kMethodBzip2 = 0x40202;
constexpr std::uint32_t kMethodBcj = 0x3030103;
constexpr std::uint32_t kMethodBcj2 = 0x303011B;
constexpr std::uint32_t kMethodPpc = 0x3030205;
constexpr std::uint32_t kMethodIa64 = 0x3030401;
constexpr std::uint32_t kMethodArm = 0x3030501;
constexpr std::uint32_t kMethodArmThumb = 0x3030701;
constexpr std::uint32_t kMethodSparc = 0x3030805;
constexpr std::uint32_t kMethodAes = 0x6F10701;

// BCJ2 behind AES needs 4 AES coders + BCJ2 + 3 decoders; nothing the format
// writes in practice needs more.
constexpr std::uint32_t kMaxCodersPerFolder = 8;
// Limit on the in-streams of all coders of one folder together. parse_folder rejects more.
constexpr std::uint32_t kMaxInStreamsPerFolder = 16;
// Read size of the coders' input buffers: large enough that the per-call
// overhead vanishes, small enough to keep a folder's memory modest.
constexpr std::size_t kInputBufferSize = std::size_t{1} << 20;
// Buffer size of FilterCoder and AesCoder.
constexpr std::size_t kFilterBufferSize = std::size_t{1} << 18;
// Each of BCJ2's input streams gets its own buffer of this size.
constexpr std::size_t kBcj2BufferSize = std::size_t{1} << 18;
// LZMA2 streams written by a multi-threaded encoder consist of independent
// blocks that several threads can decode. Below this size threads do not pay.
constexpr std::uint64_t kThreadedLzma2MinimumSize = std::uint64_t{16} << 20;
// Each decoder thread holds one whole block in memory; blocks above this are
// decoded by a single thread instead, which bounds memory at threads x block.
#if UINTPTR_MAX > 0xFFFFFFFFu
constexpr std::size_t kThreadedLzma2BlockMax = std::size_t{64} << 20;
#else
// With kMaxDecoderThreads at 4, output blocks in flight are bounded by 4 x 32 MiB = 128 MiB here,
// against 4 x 64 MiB = 256 MiB on 64-bit builds.
constexpr std::size_t kThreadedLzma2BlockMax = std::size_t{32} << 20;
#endif
// decoder_threads takes the smaller of this and the hardware thread count.
constexpr unsigned kMaxDecoderThreads = 4;
// Decoded data waiting for the reader; enough to keep the threads busy.
constexpr std::size_t kThreadedQueueBytes = std::size_t{8} << 20;
// Encoded headers are decoded into memory by the SDK; real headers of huge
// setups stay far below this.
constexpr std::size_t kMaxHeaderAllocation = std::size_t{256} << 20;
// The LZMA, LZMA2 and PPMd constructors check their dictionary or model against kMaxCoderMemory.
// The extra 1 MiB leaves room for the decoder state allocated beside it.
constexpr std::size_t kMaxCoderAllocation = static_cast<std::size_t>(kMaxCoderMemory) + (std::size_t{1} << 20);

// Builds the value byte by byte, so host byte order and alignment do not matter.
std::uint32_t load_le32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// Inverse of load_le32. It writes the clamped dictionary size back into a copy of the LZMA
// properties.
void store_le32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Corrupt contents raise ARCHIVE_ERROR_DATA; layouts or methods this code does not handle raise
// ARCHIVE_ERROR_UNSUPPORTED.
[[noreturn]] void fail_data(const char* what) { throw ArchiveError(ARCHIVE_ERROR_DATA, what); }
[[noreturn]] void fail_unsupported(const char* what) { throw ArchiveError(ARCHIVE_ERROR_UNSUPPORTED, what); }

// An ISzAlloc that returns null for a zero size or anything above Limit. The SDK calls in this
// file then report SZ_ERROR_MEM, which the coders raise as ARCHIVE_ERROR_LIMIT.
template <std::size_t Limit>
struct LimitedAllocator {
  static void* allocate(ISzAllocPtr, std::size_t size) {
    if (size == 0 || size > Limit) return nullptr;
    return std::malloc(size);
  }
  static void release(ISzAllocPtr, void* address) { std::free(address); }
  // One static vtable per Limit, so its address can be handed to the SDK with no lifetime
  // concerns.
  static constexpr ISzAlloc vtable{allocate, release};
};

// Every folder coder allocates through this one limit.
const ISzAlloc* coder_allocator() { return &LimitedAllocator<kMaxCoderAllocation>::vtable; }

// ---------- folder layout ----------

struct CoderSpec {
  // Method id assembled from up to four id bytes, read most significant first.
  std::uint32_t method = 0;
  // Count of in-streams this coder takes, numbered folder-wide from first_in upward. Each coder
  // has exactly one output.
  std::uint32_t in_streams = 1;
  std::uint32_t first_in = 0;
  // Points into the archive's CodersData, so a CoderSpec is only usable while that CSzAr lives.
  const std::uint8_t* props = nullptr;
  std::uint32_t props_size = 0;
  std::uint64_t unpack_size = 0;
};

// Each folder-wide in-stream is fed either by another coder's output (bond_out) or by a pack
// stream of the file (pack_of). main_coder is the coder whose output no bond consumes: the
// folder's result.
struct FolderSpec {
  std::vector<CoderSpec> coders;
  std::vector<std::uint32_t> bond_out;  // per in-stream: coder feeding it, or npos
  std::vector<std::uint32_t> pack_of;   // per in-stream: pack stream index, or npos
  std::uint32_t main_coder = 0;
};

// Marks an in-stream with no bond or no pack stream.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Bounds-checked cursor over one folder's coder list. Running out of bytes throws
// ARCHIVE_ERROR_CANNOT_OPEN.
class SpecReader {
 public:
  SpecReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() {
    if (size_ == 0) throw ArchiveError(ARCHIVE_ERROR_CANNOT_OPEN, "truncated coder list");
    --size_;
    return *data_++;
  }
  // Variable-length number. Each leading 1-bit of the first byte adds one little-endian byte, and
  // the first byte's remaining low bits become the top bits. For example, 0x81 0x34 gives 0x34 |
  // (0x81 & 0x3F) << 8 = 0x134, while 0x05 alone gives 5.
  std::uint64_t number() {
    std::uint8_t first = byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) return value | (std::uint64_t{static_cast<std::uint8_t>(first & (mask - 1))} << (8 * i));
      value |= std::uint64_t{byte()} << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // Accepts only values below limit, so callers pass maximum + 1 for an inclusive bound.
  std::uint32_t small(std::uint32_t limit) {
    std::uint64_t value = number();
    if (value >= limit) throw ArchiveError(ARCHIVE_ERROR_UNSUPPORTED, "coder list out of range");
    return static_cast<std::uint32_t>(value);
  }
  // Returns a pointer into the data without copying and advances past it.
  const std::uint8_t* take(std::size_t count) {
    if (count > size_) throw ArchiveError(ARCHIVE_ERROR_CANNOT_OPEN, "truncated coder properties");
    const std::uint8_t* at = data_;
    data_ += count;
    size_ -= count;
    return at;
  }
  std::size_t left() const { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Re-parses the folder's coder list from the raw header bytes. It checks every bond and
// pack-stream link for range and reuse, then cross-checks the result against the arrays the SDK
// filled from the same bytes.
FolderSpec parse_folder(const CSzAr& archive, std::uint32_t folder_index) {
  if (folder_index >= archive.NumFolders) throw ArchiveError(ARCHIVE_ERROR_DATA, "no such folder");
  const std::size_t begin = archive.FoCodersOffsets[folder_index];
  const std::size_t end = archive.FoCodersOffsets[folder_index + 1];
  SpecReader reader(archive.CodersData + begin, end - begin);
  FolderSpec shape;
  // From 1 to 8 coders. Zero passes small() and is refused on the next line.
  const std::uint32_t coder_count = reader.small(kMaxCodersPerFolder + 1);
  if (coder_count == 0) fail_unsupported("empty coder list");
  std::uint32_t in_total = 0;
  for (std::uint32_t i = 0; i < coder_count; ++i) {
    CoderSpec coder;
    const std::uint8_t main_byte = reader.byte();
    // The two top bits of the main byte must be clear. The low nibble is the id length, 0x10
    // announces explicit stream counts, and 0x20 announces properties.
    if (main_byte & 0xC0) fail_unsupported("coder flags");
    const unsigned id_size = main_byte & 0x0F;
    if (id_size > 4) fail_unsupported("method id");
    const std::uint8_t* id = reader.take(id_size);
    // For example, id bytes 03 01 01 give 0x30101, which is kMethodLzma.
    for (unsigned k = 0; k < id_size; ++k) coder.method = (coder.method << 8) | id[k];
    if (main_byte & 0x10) {
      coder.in_streams = reader.small(kMaxInStreamsPerFolder + 1);
      // Only one output per coder is accepted, which is why a bond can name a coder instead of an
      // output.
      if (reader.number() != 1) fail_unsupported("coder with several outputs");
    }
    if (main_byte & 0x20) {
      coder.props_size = reader.small(0x80);
      coder.props = reader.take(coder.props_size);
    }
    // In-streams are numbered across the folder. Coders with 1, 4 and 1 in-streams get first_in 0,
    // 1 and 5.
    coder.first_in = in_total;
    in_total += coder.in_streams;
    if (in_total > kMaxInStreamsPerFolder) fail_unsupported("too many coder streams");
    shape.coders.push_back(coder);
  }
  // n coders are joined by n - 1 bonds, leaving exactly one output free.
  const std::uint32_t bond_count = coder_count - 1;
  // At least one in-stream must stay unbound to read from the file.
  if (in_total < bond_count + 1) throw ArchiveError(ARCHIVE_ERROR_DATA, "coder streams");
  shape.bond_out.assign(in_total, kNone);
  shape.pack_of.assign(in_total, kNone);
  std::vector<bool> output_used(coder_count, false);
  for (std::uint32_t b = 0; b < bond_count; ++b) {
    const std::uint32_t in_index = reader.small(in_total);
    const std::uint32_t out_coder = reader.small(coder_count);
    // Each in-stream and each coder output may be used by one bond only.
    if (shape.bond_out[in_index] != kNone || output_used[out_coder]) fail_data("bond reused");
    shape.bond_out[in_index] = out_coder;
    output_used[out_coder] = true;
  }
  // The n - 1 bonds use n - 1 distinct outputs, so exactly one entry is still false here.
  shape.main_coder = static_cast<std::uint32_t>(
      std::find(output_used.begin(), output_used.end(), false) - output_used.begin());
  // Every unbound in-stream reads a pack stream. For example, BCJ2 (4 in-streams) with three
  // single-input decoders has 7 in-streams and 3 bonds, which leaves 4 pack streams.
  const std::uint32_t pack_count = in_total - bond_count;
  // With a single pack stream the list stores no index; it feeds the first unbound in-stream.
  if (pack_count == 1) {
    for (std::uint32_t s = 0; s < in_total; ++s)
      if (shape.bond_out[s] == kNone) {
        shape.pack_of[s] = 0;
        break;
      }
  } else {
    for (std::uint32_t k = 0; k < pack_count; ++k) {
      const std::uint32_t in_index = reader.small(in_total);
      // Entry k names the in-stream that reads pack stream k. That stream must be unbound and not
      // yet assigned.
      if (shape.bond_out[in_index] != kNone || shape.pack_of[in_index] != kNone) fail_data("pack stream reused");
      shape.pack_of[in_index] = k;
    }
  }
  // The list must be used up exactly; leftover bytes mean a layout this parser does not
  // understand.
  if (reader.left() != 0) fail_data("coder list has trailing bytes");

  // Cross-check with what the SDK read from the same header.
  if (shape.main_coder != archive.FoToMainUnpackSizeIndex[folder_index]) fail_data("main coder mismatch");
  const std::uint32_t size_begin = archive.FoToCoderUnpackSizes[folder_index];
  // CoderUnpackSizes is read in coder order, so the SDK's count for this folder must equal
  // coder_count.
  if (archive.FoToCoderUnpackSizes[folder_index + 1] - size_begin != coder_count) fail_data("coder sizes");
  if (archive.FoStartPackStreamIndex[folder_index + 1] - archive.FoStartPackStreamIndex[folder_index] != pack_count)
    fail_data("pack stream count");
  for (std::uint32_t i = 0; i < coder_count; ++i) shape.coders[i].unpack_size = archive.CoderUnpackSizes[size_begin + i];
  return shape;
}

// ---------- sources ----------

class PackSource final : public ByteSource {
 public:
  // Reads a byte range of the archive at absolute offsets through read_at. It keeps no shared file
  // cursor, so the several pack streams of one folder can be read interleaved.
  PackSource(RandomAccess& file, std::uint64_t offset, std::uint64_t size) : file_(file), offset_(offset), left_(size) {}
  std::size_t read(std::uint8_t* out, std::size_t size) override {
    if (left_ == 0 || size == 0) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    const std::size_t got = file_.read_at(offset_, out, want);
    // A zero read before left_ is used up means the file is shorter than the header says.
    if (got == 0) fail_data("archive is truncated");
    offset_ += got;
    left_ -= got;
    return got;
  }

 private:
  RandomAccess& file_;
  std::uint64_t offset_;
  std::uint64_t left_;
};

// Read-ahead buffer over a source, for coders that consume input in chunks.
class InputBuffer {
 public:
  // Holds read-ahead for the decoders that take input in chunks.
  InputBuffer(std::unique_ptr<ByteSource> source, std::size_t capacity)
      : source_(std::move(source)), data_(capacity) {}
  // Refills when empty; returns false at the end of the input.
  bool fill() {
    // Reads only when every buffered byte is consumed, and then refills from the start of the
    // buffer.
    if (position_ < length_) return true;
    // After the source has returned 0 once, it is never read again.
    if (end_) return false;
    position_ = 0;
    length_ = source_->read(data_.data(), data_.size());
    if (length_ == 0) end_ = true;
    return length_ != 0;
  }
  const std::uint8_t* data() const { return data_.data() + position_; }
  std::size_t available() const { return length_ - position_; }
  void consume(std::size_t count) { position_ += count; }
  // True only after a zero read and with nothing left in the buffer.
  bool at_end() const { return end_ && position_ == length_; }
  ByteSource& source() { return *source_; }

 private:
  std::unique_ptr<ByteSource> source_;
  std::vector<std::uint8_t> data_;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  bool end_ = false;
};

// Passes exactly size bytes through; a shorter input is a data error.
class CopyCoder final : public ByteSource {
 public:
  CopyCoder(std::unique_ptr<ByteSource> input, std::uint64_t size) : input_(std::move(input)), left_(size) {}
  std::size_t read(std::uint8_t* out, std::size_t size) override {
    // Once size bytes have been passed on, it returns 0 without reading the input again.
    if (left_ == 0) return 0;
    const std::size_t got = input_->read(out, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
    if (got == 0) fail_data("stored data is truncated");
    left_ -= got;
    return got;
  }

 private:
  std::unique_ptr<ByteSource> input_;
  std::uint64_t left_;
};

class LzmaCoder final : public ByteSource {
 public:
  LzmaCoder(std::unique_ptr<ByteSource> input, const CoderSpec& shape)
      : input_(std::move(input), kInputBufferSize), left_(shape.unpack_size) {
    if (shape.props_size != LZMA_PROPS_SIZE) fail_unsupported("LZMA properties");
    Byte props[LZMA_PROPS_SIZE];
    std::memcpy(props, shape.props, LZMA_PROPS_SIZE);
    // The dictionary never needs to exceed the output it serves.
    std::uint64_t dictionary = load_le32(props + 1);
    // The dictionary is clamped to the output size but kept at 4096 or more. For example, a 64 MiB
    // dictionary over a 100000-byte output becomes 100000. The limit check comes after the clamp,
    // so large dictionaries on small outputs still open.
    dictionary = std::max<std::uint64_t>(std::min<std::uint64_t>(dictionary, shape.unpack_size), 1 << 12);
    if (dictionary > kMaxCoderMemory) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "LZMA dictionary too large");
    // The patched copy goes to LzmaDec_Allocate, so it allocates only the clamped size.
    store_le32(props + 1, static_cast<std::uint32_t>(dictionary));
    LzmaDec_CONSTRUCT(&state_);
    SRes result = LzmaDec_Allocate(&state_, props, LZMA_PROPS_SIZE, coder_allocator());
    if (result == SZ_ERROR_MEM) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "out of memory for LZMA");
    if (result != SZ_OK) fail_unsupported("LZMA properties");
    LzmaDec_Init(&state_);
  }
  ~LzmaCoder() override { LzmaDec_Free(&state_, coder_allocator()); }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    std::size_t produced = 0;
    while (produced < size && left_ > 0) {
      // The result is ignored: at the end of input, available() is 0 and the decoder sees an empty
      // chunk.
      input_.fill();
      SizeT out_length = static_cast<SizeT>(std::min<std::uint64_t>(size - produced, left_));
      SizeT in_length = input_.available();
      // LZMA_FINISH_END is used only when this call may produce the last byte, so that the decoder
      // checks that the stream ends there.
      const ELzmaFinishMode finish = out_length == left_ ? LZMA_FINISH_END : LZMA_FINISH_ANY;
      ELzmaStatus status;
      if (LzmaDec_DecodeToBuf(&state_, out + produced, &out_length, input_.data(), &in_length, finish, &status) !=
          SZ_OK)
        fail_data("LZMA data error");
      input_.consume(in_length);
      produced += out_length;
      left_ -= out_length;
      // No progress at all: if the decoder wants more input and the source has not ended, loop to
      // refill; otherwise the stream is short.
      if (out_length == 0 && in_length == 0) {
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT && !input_.at_end()) continue;
        fail_data("LZMA stream ends early");
      }
    }
    return produced;
  }

 private:
  InputBuffer input_;
  std::uint64_t left_;
  CLzmaDec state_;
};

// Property p stands for (2 | (p & 1)) << (p / 2 + 11). So 0 gives 4096, 1 gives 6144 and 18 gives
// 2 MiB, while 40 is the largest value.
UInt32 lzma2_dictionary(unsigned prop) {
  return prop == 40 ? 0xFFFFFFFFu : (UInt32{2} | (prop & 1)) << (prop / 2 + 11);
}

// The smallest dictionary that still covers the output.
Byte lzma2_prop_for(const CoderSpec& shape) {
  if (shape.props_size != 1 || shape.props[0] > 40) fail_unsupported("LZMA2 properties");
  unsigned prop = shape.props[0];
  const std::uint64_t needed = std::min<std::uint64_t>(lzma2_dictionary(prop), shape.unpack_size);
  while (prop > 0 && lzma2_dictionary(prop - 1) >= needed) --prop;
  // The limit is checked on the reduced dictionary, not on the one in the header.
  if (lzma2_dictionary(prop) > kMaxCoderMemory) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "LZMA2 dictionary too large");
  return static_cast<Byte>(prop);
}

class Lzma2Coder final : public ByteSource {
 public:
  Lzma2Coder(std::unique_ptr<ByteSource> input, const CoderSpec& shape)
      : input_(std::move(input), kInputBufferSize), left_(shape.unpack_size) {
    Lzma2Dec_CONSTRUCT(&state_);
    // The decoder allocates the reduced dictionary, not the header's.
    SRes result = Lzma2Dec_Allocate(&state_, lzma2_prop_for(shape), coder_allocator());
    if (result == SZ_ERROR_MEM) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "out of memory for LZMA2");
    if (result != SZ_OK) fail_unsupported("LZMA2 properties");
    Lzma2Dec_Init(&state_);
  }
  ~Lzma2Coder() override { Lzma2Dec_Free(&state_, coder_allocator()); }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    std::size_t produced = 0;
    while (produced < size && left_ > 0) {
      input_.fill();
      SizeT out_length = static_cast<SizeT>(std::min<std::uint64_t>(size - produced, left_));
      SizeT in_length = input_.available();
      const ELzmaFinishMode finish = out_length == left_ ? LZMA_FINISH_END : LZMA_FINISH_ANY;
      ELzmaStatus status;
      if (Lzma2Dec_DecodeToBuf(&state_, out + produced, &out_length, input_.data(), &in_length, finish, &status) !=
          SZ_OK)
        fail_data("LZMA2 data error");
      input_.consume(in_length);
      produced += out_length;
      left_ -= out_length;
      if (out_length == 0 && in_length == 0) {
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT && !input_.at_end()) continue;
        fail_data("LZMA2 stream ends early");
      }
    }
    return produced;
  }

 private:
  InputBuffer input_;
  std::uint64_t left_;
  CLzma2Dec state_;
};

// LZMA2 decoded by the SDK's multi-threaded decoder on a producer thread; the
// reader takes the output from a bounded queue.
class ThreadedLzma2Coder final : public ByteSource {
 public:
  // A producer thread runs the SDK decoder and pushes output chunks into queue_; read() pops them.
  // mutex_ guards every field shared by the two, data_ wakes the reader, and space_ wakes the
  // producer.
  ThreadedLzma2Coder(std::unique_ptr<ByteSource> input, const CoderSpec& shape, unsigned threads)
      : input_(std::move(input)), size_(shape.unpack_size) {
    prop_ = lzma2_prop_for(shape);
    decoder_ = Lzma2DecMt_Create(coder_allocator(), coder_allocator());
    if (decoder_ == nullptr) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "out of memory for LZMA2");
    Lzma2DecMtProps_Init(&props_);
    props_.numThreads = threads;
    props_.outBlockMax = kThreadedLzma2BlockMax;
    // Blocks declared larger than these are left to single-threaded decoding, which bounds memory
    // as described at kThreadedLzma2BlockMax.
    props_.inBlockMax = kThreadedLzma2BlockMax + kThreadedLzma2BlockMax / 16;
    // The C callbacks find this object through owner. vt must stay the first member of the
    // wrapper, because the callbacks cast the interface pointer back to it.
    in_.vt.Read = read_input;
    in_.owner = this;
    out_.vt.Write = write_output;
    out_.owner = this;
    // Started last, because produce() uses the decoder, the properties and both stream wrappers at
    // once.
    producer_ = std::thread([this] { produce(); });
  }

  // stop_ makes the next input read fail and a blocked or later write return 0, so the decode call
  // can return and join() can complete before the decoder is destroyed.
  ~ThreadedLzma2Coder() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    producer_.join();
    Lzma2DecMt_Destroy(decoder_);
  }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    // A new chunk is fetched only after the current one is fully handed out.
    if (position_ == current_.size()) {
      std::unique_lock lock(mutex_);
      data_.wait(lock, [this] { return !queue_.empty() || done_; });
      // The queue is empty and the producer has finished. An input exception comes first, then
      // memory, then a decode error or a size mismatch; only a clean finish with exactly size_
      // bytes delivered ends with 0.
      if (queue_.empty()) {
        if (input_error_) std::rethrow_exception(input_error_);
        if (result_ == SZ_ERROR_MEM) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "out of memory for LZMA2");
        if (result_ != SZ_OK || delivered_ != size_) fail_data("LZMA2 data error");
        return 0;
      }
      current_ = std::move(queue_.front());
      queue_.pop_front();
      // Freeing queue space and then notifying lets a producer blocked in write_output continue.
      queued_ -= current_.size();
      position_ = 0;
      lock.unlock();
      space_.notify_one();
    }
    // Each call returns at most the rest of one chunk.
    const std::size_t count = std::min(size, current_.size() - position_);
    std::memcpy(out, current_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  struct InStream {
    ISeqInStream vt;
    ThreadedLzma2Coder* owner;
  };
  struct OutStream {
    ISeqOutStream vt;
    ThreadedLzma2Coder* owner;
  };

  void produce() {
    UInt64 in_processed = 0;
    int threaded = 0;
    // Decodes into out_ from in_ with the output size size_; the flag after it is the finish mode.
    const UInt64 size = size_;
    const SRes result = Lzma2DecMt_Decode(decoder_, prop_, &props_, &out_.vt, &size, 1, &in_.vt, &in_processed,
                                          &threaded, nullptr);
    {
      std::lock_guard lock(mutex_);
      // result_ and done_ are set under the lock, so the reader sees them only after every chunk
      // already queued.
      result_ = result;
      done_ = true;
    }
    data_.notify_all();
  }

  // Called on the producer thread (or the SDK's threads, one at a time); the
  // C decoder cannot pass exceptions, so they are kept for the reader.
  static SRes read_input(ISeqInStreamPtr pointer, void* buffer, size_t* size) {
    // Valid only because vt is the first member of InStream.
    ThreadedLzma2Coder* self = reinterpret_cast<const InStream*>(pointer)->owner;
    try {
      {
        std::lock_guard lock(self->mutex_);
        // Once the coder is being destroyed, reads fail at once.
        if (self->stop_) return SZ_ERROR_READ;
      }
      *size = self->input_->read(static_cast<std::uint8_t*>(buffer), *size);
      return SZ_OK;
    } catch (...) {
      std::lock_guard lock(self->mutex_);
      self->input_error_ = std::current_exception();
      *size = 0;
      return SZ_ERROR_READ;
    }
  }

  static size_t write_output(ISeqOutStreamPtr pointer, const void* data, size_t size) {
    ThreadedLzma2Coder* self = reinterpret_cast<const OutStream*>(pointer)->owner;
    try {
      // The chunk is copied before the lock is taken, so the copy does not block the reader.
      std::vector<std::uint8_t> chunk(static_cast<const std::uint8_t*>(data),
                                      static_cast<const std::uint8_t*>(data) + size);
      std::unique_lock lock(self->mutex_);
      // Back-pressure: waits while 8 MiB or more is queued. Since the check comes before the push,
      // the queue can exceed that by one chunk.
      self->space_.wait(lock, [self] { return self->queued_ < kThreadedQueueBytes || self->stop_; });
      if (self->stop_) return 0;
      self->queued_ += size;
      self->delivered_ += size;
      self->queue_.push_back(std::move(chunk));
    } catch (...) {
      // A copy failure such as bad_alloc returns 0, which the decoder takes as a write error.
      return 0;
    }
    self->data_.notify_one();
    return size;
  }

  std::unique_ptr<ByteSource> input_;
  std::uint64_t size_;
  Byte prop_ = 0;
  CLzma2DecMtHandle decoder_ = nullptr;
  CLzma2DecMtProps props_{};
  InStream in_{};
  OutStream out_{};

  std::mutex mutex_;
  std::condition_variable data_;
  std::condition_variable space_;
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t queued_ = 0;
  std::uint64_t delivered_ = 0;
  bool done_ = false;
  bool stop_ = false;
  SRes result_ = SZ_OK;
  std::exception_ptr input_error_;
  std::thread producer_;

  std::vector<std::uint8_t> current_;
  std::size_t position_ = 0;
};

unsigned decoder_threads() {
  const unsigned available = std::thread::hardware_concurrency();
  // hardware_concurrency may report 0 (unknown), which counts as 1. With 16 hardware threads the
  // result is 4.
  return std::min(available == 0 ? 1u : available, kMaxDecoderThreads);
}

class PpmdCoder final : public ByteSource {
 public:
  PpmdCoder(std::unique_ptr<ByteSource> input, const CoderSpec& shape)
      : input_(std::move(input), kInputBufferSize), left_(shape.unpack_size) {
    if (shape.props_size != 5) fail_unsupported("PPMd properties");
    // The properties are an order byte followed by a little-endian 32-bit model size.
    const unsigned order = shape.props[0];
    const UInt32 memory = load_le32(shape.props + 1);
    if (order < PPMD7_MIN_ORDER || order > PPMD7_MAX_ORDER || memory < PPMD7_MIN_MEM_SIZE ||
        memory > PPMD7_MAX_MEM_SIZE)
      fail_unsupported("PPMd properties");
    // A size the format allows but this program caps is reported as ARCHIVE_ERROR_LIMIT, not as
    // unsupported.
    if (memory > kMaxCoderMemory) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "PPMd model too large");
    byte_in_.vt.Read = read_byte;
    byte_in_.owner = this;
    Ppmd7_Construct(&model_);
    if (!Ppmd7_Alloc(&model_, memory, coder_allocator())) throw ArchiveError(ARCHIVE_ERROR_LIMIT, "out of memory for PPMd");
    allocated_ = true;
    Ppmd7_Init(&model_, order);
    // The range decoder pulls its bytes one at a time through read_byte.
    model_.rc.dec.Stream = &byte_in_.vt;
  }
  ~PpmdCoder() override {
    if (allocated_) Ppmd7_Free(&model_, coder_allocator());
  }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    // The range decoder is started on the first read, so constructing the coder reads no input.
    if (!started_) {
      started_ = true;
      if (!Ppmd7z_RangeDec_Init(&model_.rc.dec) || overrun_) fail_data("PPMd data error");
    }
    std::size_t produced = 0;
    while (produced < size && left_ > 0) {
      const int symbol = Ppmd7z_DecodeSymbol(&model_);
      // overrun_ means the input ended or threw and the decoder was fed zeros, so its symbol
      // cannot be trusted.
      if (symbol < 0 || overrun_) fail_data("PPMd data error");
      out[produced++] = static_cast<std::uint8_t>(symbol);
      --left_;
    }
    // After the last byte, the range decoder must be in its finished state. This is checked only
    // on a call that produced bytes.
    if (left_ == 0 && produced > 0 && !Ppmd7z_RangeDec_IsFinishedOK(&model_.rc.dec)) fail_data("PPMd data error");
    return produced;
  }

 private:
  struct ByteIn {
    IByteIn vt;
    PpmdCoder* owner;
  };
  static Byte read_byte(IByteInPtr pointer) {
    PpmdCoder* self = reinterpret_cast<const ByteIn*>(pointer)->owner;
    // The C decoder cannot pass exceptions; remember the failure instead.
    try {
      if (!self->input_.fill()) {
        // A 0 byte keeps the C decoder going; overrun_ then turns the result into a PPMd data
        // error. The exception caught below is not kept, so any input failure surfaces as a data
        // error.
        self->overrun_ = true;
        return 0;
      }
    } catch (...) {
      self->overrun_ = true;
      return 0;
    }
    Byte value = *self->input_.data();
    self->input_.consume(1);
    return value;
  }

  InputBuffer input_;
  std::uint64_t left_;
  ByteIn byte_in_{};
  CPpmd7 model_{};
  bool allocated_ = false;
  bool started_ = false;
  bool overrun_ = false;
};

class AesCoder final : public ByteSource {
 public:
  AesCoder(std::unique_ptr<ByteSource> input, const CoderSpec& shape, PasswordCache& passwords)
      : input_(std::move(input)), left_(shape.unpack_size) {
    if (shape.props_size < 1) fail_unsupported("AES properties");
    const std::uint8_t* props = shape.props;
    // The low 6 bits are the key-derivation cycle power. Bits 7 and 6 add 1 to the salt and IV
    // sizes, and the nibbles of the second byte add more. For example, 0x53 0x0F gives 19 cycles,
    // no salt and a 16-byte IV, in 18 property bytes.
    const unsigned cycles = props[0] & 0x3F;
    std::size_t salt_size = 0, iv_size = 0;
    if ((props[0] & 0xC0) != 0) {
      if (shape.props_size < 2) fail_unsupported("AES properties");
      salt_size = ((props[0] >> 7) & 1) + (props[1] >> 4);
      iv_size = ((props[0] >> 6) & 1) + (props[1] & 0x0F);
      if (shape.props_size != 2 + salt_size + iv_size) fail_unsupported("AES properties");
    } else if (shape.props_size != 1) {
      fail_unsupported("AES properties");
    }
    // kRawKeyCyclesPower is accepted whatever the cap; any other power above kMaxKeyCyclesPower is
    // refused.
    if (cycles != kRawKeyCyclesPower && cycles > kMaxKeyCyclesPower)
      throw ArchiveError(ARCHIVE_ERROR_LIMIT, "AES key derivation too expensive");
    // The password is requested here through the cache, so a folder with no AES coder never asks
    // for one.
    const std::u16string* password = passwords.get();
    if (password == nullptr) throw ArchiveError(ARCHIVE_ERROR_CANNOT_OPEN, "a password is needed");
    const std::uint8_t* salt = props + 2;
    // An IV shorter than a block is padded with zeros.
    std::uint8_t iv[AES_BLOCK_SIZE] = {};
    std::memcpy(iv, props + 2 + salt_size, iv_size);
    const AesKey key = derive_aes_key(cycles, {salt, salt_size}, *password);
    // The IV sits in the first four words of state_ and the decryption key schedule from word 4
    // on; g_AesCbc_Decode reads both from there.
    AesCbc_Init(state_, iv);
    Aes_SetKey_Dec(state_ + 4, key.data(), static_cast<unsigned>(key.size()));
  }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    if (left_ == 0) return 0;
    // Decrypts more only when every decrypted byte has been handed out.
    if (position_ == decrypted_) refill();
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>({size, decrypted_ - position_, left_}));
    // No whole block came in, so the input ended early or mid-block.
    if (count == 0) fail_data("encrypted data is truncated");
    std::memcpy(out, buffer_ + position_, count);
    position_ += count;
    left_ -= count;
    return count;
  }

 private:
  // Moves the undecrypted tail to the front, reads until at least one whole block is present, and
  // decrypts all whole blocks in place. For example, 20 buffered bytes give one 16-byte block, and
  // 4 bytes wait for the next refill.
  void refill() {
    // Keep a partial block from the last read.
    std::memmove(buffer_, buffer_ + decrypted_, filled_ - decrypted_);
    filled_ -= decrypted_;
    position_ = decrypted_ = 0;
    while (filled_ < sizeof(buffer_)) {
      const std::size_t got = input_->read(buffer_ + filled_, sizeof(buffer_) - filled_);
      if (got == 0) break;
      filled_ += got;
      if (filled_ >= AES_BLOCK_SIZE) break;
    }
    const std::size_t blocks = filled_ / AES_BLOCK_SIZE;
    if (blocks > 0) g_AesCbc_Decode(state_, buffer_, blocks);
    decrypted_ = blocks * AES_BLOCK_SIZE;
  }

  std::unique_ptr<ByteSource> input_;
  std::uint64_t left_;
  // 16-byte alignment is kept for the SDK's AES routines, which work in 16-byte units.
  alignas(16) UInt32 state_[AES_NUM_IVMRK_WORDS];
  alignas(16) std::uint8_t buffer_[kFilterBufferSize];
  std::size_t filled_ = 0;
  std::size_t decrypted_ = 0;
  std::size_t position_ = 0;
};

// Branch converters, byte swaps and Delta: in-place filters that may need a few bytes of
// look-ahead, so a short tail waits for more input (or passes unchanged at the
// end of the stream).
class FilterCoder final : public ByteSource {
 public:
  // Checks the properties per method. Delta takes one byte; ARM64 and RISC-V take an optional
  // 4-byte start offset that must be 4- or 2-aligned; the other filters take none.
  FilterCoder(std::unique_ptr<ByteSource> input, const CoderSpec& shape)
      : input_(std::move(input)), method_(shape.method), left_(shape.unpack_size) {
    if (method_ == kMethodDelta) {
      if (shape.props_size != 1) fail_unsupported("Delta properties");
      // A byte of 0 to 255 gives a distance of 1 to 256.
      delta_distance_ = shape.props[0] + 1u;
      Delta_Init(delta_state_);
    } else if (method_ == kMethodArm64 || method_ == kMethodRiscv) {
      if (shape.props_size == 4) {
        pc_ = load_le32(shape.props);
        if (pc_ & (method_ == kMethodArm64 ? 3u : 1u)) fail_unsupported("branch filter properties");
      } else if (shape.props_size != 0) {
        fail_unsupported("branch filter properties");
      }
    } else if (shape.props_size != 0) {
      fail_unsupported("branch filter properties");
    }
  }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    if (left_ == 0) return 0;
    // A refill may convert nothing yet while more input can still arrive, so it loops.
    while (position_ == converted_) {
      if (!refill()) {
        // The source ended before unpack_size bytes were produced.
        if (left_ != 0) fail_data("filtered data is truncated");
        return 0;
      }
    }
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>({size, converted_ - position_, left_}));
    std::memcpy(out, buffer_ + position_, count);
    position_ += count;
    left_ -= count;
    return count;
  }

 private:
  // Returns false when no further bytes will come.
  bool refill() {
    // Bytes not yet converted move to the front and are tried again with the new input behind
    // them.
    std::memmove(buffer_, buffer_ + converted_, filled_ - converted_);
    filled_ -= converted_;
    position_ = converted_ = 0;
    bool more = false;
    // At most one input read per refill; the break makes this loop an if.
    while (!ended_ && filled_ < sizeof(buffer_)) {
      const std::size_t got = input_->read(buffer_ + filled_, sizeof(buffer_) - filled_);
      if (got == 0) {
        ended_ = true;
        break;
      }
      filled_ += got;
      more = true;
      break;
    }
    if (filled_ == 0) return false;
    converted_ = convert(buffer_, filled_);
    // At the end of the stream, an unconverted tail is passed on unchanged.
    if (ended_) converted_ = filled_;
    // False only when nothing new arrived and nothing could be converted, which read() takes as
    // the end.
    return more || converted_ > 0;
  }

  std::size_t convert(std::uint8_t* data, std::size_t size) {
    Byte* end = data;
    switch (method_) {
      case kMethodDelta:
        Delta_Decode(delta_state_, delta_distance_, data, size);
        return size;
      case kMethodBcj: end = z7_BranchConvSt_X86_Dec(data, size, pc_, &x86_state_); break;
      case kMethodPpc: end = Z7_BRANCH_CONV_DEC(PPC)(data, size, pc_); break;
      case kMethodIa64: end = Z7_BRANCH_CONV_DEC(IA64)(data, size, pc_); break;
      case kMethodArm: end = Z7_BRANCH_CONV_DEC(ARM)(data, size, pc_); break;
      case kMethodArmThumb: end = Z7_BRANCH_CONV_DEC(ARMT)(data, size, pc_); break;
      case kMethodSparc: end = Z7_BRANCH_CONV_DEC(SPARC)(data, size, pc_); break;
      case kMethodArm64: end = Z7_BRANCH_CONV_DEC(ARM64)(data, size, pc_); break;
      case kMethodRiscv: end = Z7_BRANCH_CONV_DEC(RISCV)(data, size, pc_); break;
      case kMethodSwap2: {
        // Only whole 2- or 4-byte units are swapped. A leftover byte waits for more input, or
        // passes unswapped at the end.
        const std::size_t whole = size & ~std::size_t{1};
        z7_SwapBytes2(reinterpret_cast<UInt16*>(data), whole / 2);
        return whole;
      }
      case kMethodSwap4: {
        const std::size_t whole = size & ~std::size_t{3};
        z7_SwapBytes4(reinterpret_cast<UInt32*>(data), whole / 4);
        return whole;
      }
      default: fail_unsupported("filter");
    }
    const std::size_t processed = static_cast<std::size_t>(end - data);
    // pc_ advances by the bytes processed, so branch targets stay relative to the stream position
    // across chunks.
    pc_ += static_cast<UInt32>(processed);
    return processed;
  }

  std::unique_ptr<ByteSource> input_;
  std::uint32_t method_;
  std::uint64_t left_;
  UInt32 pc_ = 0;
  UInt32 x86_state_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  Byte delta_state_[DELTA_STATE_SIZE] = {};
  unsigned delta_distance_ = 1;
  alignas(16) std::uint8_t buffer_[kFilterBufferSize];
  std::size_t filled_ = 0;
  std::size_t converted_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

// Merges BCJ2's four input streams into its single output. The SDK state machine writes straight
// into the caller's buffer and says which stream it needs whenever it stops short.
class Bcj2Coder final : public ByteSource {
 public:
  Bcj2Coder(std::vector<std::unique_ptr<ByteSource>> inputs, const CoderSpec& shape) : left_(shape.unpack_size) {
    for (std::size_t i = 0; i < BCJ2_NUM_STREAMS; ++i) {
      inputs_[i] = std::move(inputs[i]);
      buffers_[i].resize(kBcj2BufferSize);
    }
    Bcj2Dec_Init(&state_);
    // Every buffer starts empty (bufs == lims), so the first decode asks for input.
    for (std::size_t i = 0; i < BCJ2_NUM_STREAMS; ++i) state_.bufs[i] = state_.lims[i] = buffers_[i].data();
  }

  std::size_t read(std::uint8_t* out, std::size_t size) override {
    if (left_ == 0 || size == 0) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    state_.dest = out;
    state_.destLim = out + want;
    for (;;) {
      if (Bcj2Dec_Decode(&state_) != SZ_OK) fail_data("BCJ2 data error");
      if (state_.dest == state_.destLim) break;
      // state_.state names the stream to refill, and that stream's buffer must already be used up.
      const unsigned stream = state_.state;
      if (stream >= BCJ2_NUM_STREAMS || state_.bufs[stream] != state_.lims[stream]) fail_data("BCJ2 data error");
      const std::size_t got = refill(stream);
      if (got == 0) {
        // The main stream ending after some output returns what was made. The next call then
        // produces nothing and fails, so an output short of unpack_size is still an error.
        if (stream == BCJ2_STREAM_MAIN && state_.dest != out) break;
        fail_data("BCJ2 stream ends early");
      }
    }
    const std::size_t produced = static_cast<std::size_t>(state_.dest - out);
    left_ -= produced;
    return produced;
  }

 private:
  std::size_t refill(unsigned stream) {
    std::vector<std::uint8_t>& buffer = buffers_[stream];
    std::size_t filled = 0;
    // The call and jump streams hold 32-bit addresses and must arrive whole.
    const bool whole_words = BCJ2_IS_32BIT_STREAM(stream);
    while (filled < buffer.size()) {
      const std::size_t got = inputs_[stream]->read(buffer.data() + filled, buffer.size() - filled);
      if (got == 0) break;
      filled += got;
      if (!whole_words || filled % 4 == 0) break;
    }
    if (whole_words && filled % 4 != 0) fail_data("BCJ2 address stream is truncated");
    state_.bufs[stream] = buffer.data();
    state_.lims[stream] = buffer.data() + filled;
    return filled;
  }

  std::unique_ptr<ByteSource> inputs_[BCJ2_NUM_STREAMS];
  std::vector<std::uint8_t> buffers_[BCJ2_NUM_STREAMS];
  std::uint64_t left_;
  CBcj2Dec state_{};
};

// True for exactly the methods FilterCoder's convert() handles.
bool is_filter(std::uint32_t method) {
  switch (method) {
    case kMethodDelta: case kMethodBcj: case kMethodPpc: case kMethodIa64: case kMethodArm: case kMethodArmThumb:
    case kMethodSparc: case kMethodArm64: case kMethodRiscv: case kMethodSwap2: case kMethodSwap4:
      return true;
    default:
      return false;
  }
}

// Builds a folder's decoder chain by recursion from the main coder. Each in-stream becomes either
// the bonded coder's output or a PackSource over the file, and built_ records which coders have
// been made.
class FolderBuilder {
 public:
  FolderBuilder(const CSzAr& archive, std::uint32_t folder_index, RandomAccess& file, std::uint64_t pack_base,
                PasswordCache& passwords)
      : archive_(archive), folder_index_(folder_index), spec_(parse_folder(archive, folder_index)), file_(file),
        pack_base_(pack_base), passwords_(passwords), built_(spec_.coders.size(), false) {}

  // Call once: a second call finds the main coder already built and fails with "coder loop".
  std::unique_ptr<ByteSource> build() { return coder_output(spec_.main_coder); }
  std::uint64_t unpack_size() const { return spec_.coders[spec_.main_coder].unpack_size; }

 private:
  std::unique_ptr<ByteSource> in_stream(std::uint32_t index) {
    if (spec_.bond_out[index] != kNone) return coder_output(spec_.bond_out[index]);
    const std::uint32_t pack = spec_.pack_of[index];
    if (pack == kNone) fail_data("unconnected coder stream");
    // PackPositions is indexed from the folder's first pack stream, and entry pack + 1 gives the
    // end of pack stream pack. Offsets are relative to pack_base_.
    const UInt64* positions = archive_.PackPositions + archive_.FoStartPackStreamIndex[folder_index_];
    const std::uint64_t offset = positions[pack];
    const std::uint64_t size = positions[pack + 1] - offset;
    // Guards the addition to pack_base_ against wrapping.
    if (offset > UINT64_MAX - pack_base_) fail_data("pack offset");
    return std::make_unique<PackSource>(file_, pack_base_ + offset, size);
  }

  std::unique_ptr<ByteSource> coder_output(std::uint32_t index) {
    // Bonds were checked for reuse, but a loop must not recurse for ever.
    if (built_[index]) fail_data("coder loop");
    built_[index] = true;
    const CoderSpec& coder = spec_.coders[index];
    // BCJ2 reads its four in-streams in order, from first_in to first_in + 3.
    if (coder.method == kMethodBcj2) {
      if (coder.in_streams != BCJ2_NUM_STREAMS) fail_unsupported("BCJ2 layout");
      std::vector<std::unique_ptr<ByteSource>> inputs;
      for (std::uint32_t s = 0; s < BCJ2_NUM_STREAMS; ++s) inputs.push_back(in_stream(coder.first_in + s));
      return std::make_unique<Bcj2Coder>(std::move(inputs), coder);
    }
    if (coder.in_streams != 1) fail_unsupported("coder layout");
    std::unique_ptr<ByteSource> input = in_stream(coder.first_in);
    switch (coder.method) {
      case kMethodCopy: return std::make_unique<CopyCoder>(std::move(input), coder.unpack_size);
      case kMethodLzma: return std::make_unique<LzmaCoder>(std::move(input), coder);
      case kMethodLzma2:
        // Threads are used only for outputs of 16 MiB or more on machines with more than one
        // hardware thread.
        if (coder.unpack_size >= kThreadedLzma2MinimumSize && decoder_threads() > 1)
          return std::make_unique<ThreadedLzma2Coder>(std::move(input), coder, decoder_threads());
        return std::make_unique<Lzma2Coder>(std::move(input), coder);
      case kMethodPpmd: return std::make_unique<PpmdCoder>(std::move(input), coder);
      case kMethodAes: return std::make_unique<AesCoder>(std::move(input), coder, passwords_);
      case kMethodDeflate:
      case kMethodDeflate64:
      case kMethodBzip2: {
        // These decoders take no properties, so any property bytes are refused.
        if (coder.props_size != 0) fail_unsupported("coder properties");
        const StreamMethod method = coder.method == kMethodBzip2     ? StreamMethod::bzip2
                                    : coder.method == kMethodDeflate ? StreamMethod::deflate
                                                                     : StreamMethod::deflate64;
        return make_stream_coder(method, std::move(input), coder.unpack_size);
      }
      default:
        if (is_filter(coder.method)) return std::make_unique<FilterCoder>(std::move(input), coder);
        fail_unsupported("compression method");
    }
  }

  const CSzAr& archive_;
  std::uint32_t folder_index_;
  FolderSpec spec_;
  RandomAccess& file_;
  std::uint64_t pack_base_;
  PasswordCache& passwords_;
  std::vector<bool> built_;
};

// ---------- header decoding for the SDK ----------

thread_local PasswordCache* header_passwords = nullptr;

// Gives the SDK's look stream the RandomAccess interface for header decoding. It seeks on every
// call so that pack sources can interleave, and it returns a short count when the stream ends.
class LookStreamAccess final : public RandomAccess {
 public:
  explicit LookStreamAccess(ILookInStreamPtr stream) : stream_(stream) {}
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t size) override {
    if (LookInStream_SeekTo(stream_, offset) != SZ_OK) throw ArchiveError(ARCHIVE_ERROR_GENERAL, "seek failed");
    std::size_t total = 0;
    while (total < size) {
      std::size_t chunk = size - total;
      if (ILookInStream_Read(stream_, static_cast<std::uint8_t*>(out) + total, &chunk) != SZ_OK)
        throw ArchiveError(ARCHIVE_ERROR_GENERAL, "read failed");
      if (chunk == 0) break;
      total += chunk;
    }
    return total;
  }

 private:
  ILookInStreamPtr stream_;
};

// Maps this program's error codes back to SDK results for SzAr_DecodeFolder; every other code
// becomes SZ_ERROR_DATA.
SRes to_sdk_result(ArchiveErrorCode code) {
  switch (code) {
    case ARCHIVE_ERROR_UNSUPPORTED: return SZ_ERROR_UNSUPPORTED;
    case ARCHIVE_ERROR_LIMIT: return SZ_ERROR_MEM;
    case ARCHIVE_ERROR_GENERAL: return SZ_ERROR_READ;
    default: return SZ_ERROR_DATA;
  }
}

}  // namespace

// The supplier is called at most once, and a missing password is cached as well. The returned
// pointer lives as long as the cache.
const std::u16string* PasswordCache::get() {
  if (!asked_) {
    asked_ = true;
    if (supplier_) password_ = supplier_();
  }
  return password_ ? &*password_ : nullptr;
}

// Sets the password source that SzAr_DecodeFolder uses on this thread. The previous one is
// restored on destruction, so scopes nest.
HeaderPasswordScope::HeaderPasswordScope(PasswordCache& passwords) : previous_(header_passwords) {
  header_passwords = &passwords;
}
HeaderPasswordScope::~HeaderPasswordScope() { header_passwords = previous_; }

void initialize_codec_tables() {
  static std::once_flag once;
  // The CRC, AES, SHA-256 and byte-swap tables are built once per process before any coder uses
  // them.
  std::call_once(once, [] {
    CrcGenerateTable();
    AesGenTables();
    Sha256Prepare();
    z7_SwapBytesPrepare();
  });
}

// Header decoding gets its own, larger allocation limit.
const ISzAlloc* limited_allocator() { return &LimitedAllocator<kMaxHeaderAllocation>::vtable; }

std::unique_ptr<ByteSource> open_folder(const CSzAr& archive, std::uint32_t folder_index, RandomAccess& file,
                                        std::uint64_t pack_base, PasswordCache& passwords) {
  // Cheap after the first call because of call_once.
  initialize_codec_tables();
  FolderBuilder builder(archive, folder_index, file, pack_base, passwords);
  return builder.build();
}

// A coder list that fails to parse counts as not encrypted.
bool folder_is_encrypted(const CSzAr& archive, std::uint32_t folder_index) {
  try {
    FolderSpec shape = parse_folder(archive, folder_index);
    for (const CoderSpec& coder : shape.coders)
      if (coder.method == kMethodAes) return true;
  } catch (const ArchiveError&) {
  }
  return false;
}

}  // namespace zx::media

// The SDK's archive reader calls this for encoded (and encrypted) headers; the
// SDK's own version is deliberately not built.
extern "C" SRes SzAr_DecodeFolder(const CSzAr* p, UInt32 folderIndex, ILookInStreamPtr inStream, UInt64 startPos,
                                  Byte* outBuffer, size_t outSize, ISzAllocPtr) {
  using namespace zx::media;
  // Every error is turned into an SRes, so no C++ exception crosses into the C caller.
  try {
    // The buffer must hold exactly the folder's unpacked size.
    if (outSize != SzAr_GetFolderUnpackSize(p, folderIndex)) return SZ_ERROR_FAIL;
    LookStreamAccess file(inStream);
    PasswordCache no_password(nullptr);
    // Without a HeaderPasswordScope on this thread, an encrypted header throws "a password is
    // needed", which arrives as SZ_ERROR_DATA.
    PasswordCache& passwords = header_passwords ? *header_passwords : no_password;
    std::unique_ptr<ByteSource> source = open_folder(*p, folderIndex, file, startPos, passwords);
    std::size_t done = 0;
    while (done < outSize) {
      const std::size_t got = source->read(outBuffer + done, outSize - done);
      // The folder produced fewer bytes than its declared size.
      if (got == 0) return SZ_ERROR_DATA;
      done += got;
    }
    // The CRC is compared only when the header stores one for this folder.
    if (SzBitWithVals_Check(&p->FolderCRCs, folderIndex) && CrcCalc(outBuffer, outSize) != p->FolderCRCs.Vals[folderIndex])
      return SZ_ERROR_CRC;
    return SZ_OK;
  } catch (const ArchiveError& error) {
    return to_sdk_result(error.code());
  } catch (const std::bad_alloc&) {
    return SZ_ERROR_MEM;
  } catch (...) {
    return SZ_ERROR_FAIL;
  }
}
