#include "script/pe_image.h"

#include <algorithm>

namespace zx::script {

namespace {

// Offsets of the image headers that the rule reads.
constexpr std::uint64_t kNewHeaderOffsetField = 60;     // e_lfanew in the DOS header
constexpr std::uint64_t kSectionCountField = 6;         // from the "PE" signature
constexpr std::uint64_t kOptionalHeaderSizeField = 20;  // from the "PE" signature
// Signature (4) + file header (20): the optional header follows.
constexpr std::uint64_t kOptionalHeaderStart = 24;
constexpr std::uint64_t kSectionEntrySize = 40;
constexpr std::uint64_t kRawSizeField = 16;
constexpr std::uint64_t kRawPointerField = 20;

std::uint16_t read_u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t read_u32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

}  // namespace

// The section table is found through SizeOfOptionalHeader rather than a fixed
// 224-byte optional header: that size holds only for 32-bit images, and the
// 64-bit engine must find its appended data too. All arithmetic is done in
// 64 bits, so no header value can wrap an offset.
std::optional<std::uint64_t> stub_size(const std::uint8_t* headers, std::size_t available) {
  if (headers == nullptr) return std::nullopt;
  const std::uint64_t size = available;
  if (size < kNewHeaderOffsetField + 4 || headers[0] != 'M' || headers[1] != 'Z') return std::nullopt;

  const std::uint64_t pe = read_u32(headers + kNewHeaderOffsetField);
  if (pe + kOptionalHeaderStart > size) return std::nullopt;
  if (headers[pe] != 'P' || headers[pe + 1] != 'E' || headers[pe + 2] != 0 || headers[pe + 3] != 0) {
    return std::nullopt;
  }
  const std::uint64_t section_count = read_u16(headers + pe + kSectionCountField);
  const std::uint64_t optional_header_size = read_u16(headers + pe + kOptionalHeaderSizeField);
  // Without sections the end of the image cannot be told; claiming 0 would
  // turn the whole file into "appended data".
  if (section_count == 0) return std::nullopt;

  const std::uint64_t table = pe + kOptionalHeaderStart + optional_header_size;
  if (table + section_count * kSectionEntrySize > size) return std::nullopt;

  std::uint64_t end = 0;
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const std::uint8_t* entry = headers + table + i * kSectionEntrySize;
    const std::uint64_t raw_end =
        static_cast<std::uint64_t>(read_u32(entry + kRawPointerField)) + read_u32(entry + kRawSizeField);
    end = std::max(end, raw_end);
  }
  return end;
}

}  // namespace zx::script
