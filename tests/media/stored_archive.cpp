#include "stored_archive.h"

#include <cstdint>

namespace zx::media::testing {
namespace {

std::uint32_t crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The format's variable-length number.
void put_number(std::string& out, std::uint64_t value) {
  int extra = 0;
  while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
  if (extra == 8) {
    out += static_cast<char>(0xFF);
    put_le(out, value, 8);
    return;
  }
  const unsigned high_bits = static_cast<unsigned>(value >> (8 * extra));
  const unsigned mask = (0xFF00u >> extra) & 0xFF;
  out += static_cast<char>(mask | high_bits);
  put_le(out, value, extra);
}

}  // namespace

std::string make_stored_archive(const std::vector<StoredFile>& files) {
  std::string packed;
  for (const StoredFile& file : files) packed += file.data;

  std::string header;
  header += '\x01';  // header
  header += '\x04';  // main streams info
  header += '\x06';  // pack info
  put_number(header, 0);
  put_number(header, 1);
  header += '\x09';
  put_number(header, packed.size());
  header += '\x00';
  header += '\x07';  // unpack info
  header += '\x0B';
  put_number(header, 1);
  header += '\x00';
  put_number(header, 1);  // one coder
  header += '\x01';       // id size 1, simple coder
  header += '\x00';       // Copy
  header += '\x0C';
  put_number(header, packed.size());
  header += '\x00';
  header += '\x08';  // substreams
  header += '\x0D';
  put_number(header, files.size());
  header += '\x09';
  for (std::size_t i = 0; i + 1 < files.size(); ++i) put_number(header, files[i].data.size());
  header += '\x00';
  header += '\x00';  // end of streams info
  header += '\x05';  // files info
  put_number(header, files.size());
  std::string names;
  names += '\x00';  // not external
  for (const StoredFile& file : files) {
    for (char16_t c : file.name) put_le(names, c, 2);
    put_le(names, 0, 2);
  }
  header += '\x11';
  put_number(header, names.size());
  header += names;
  header += '\x00';
  header += '\x00';

  std::string start;
  put_le(start, packed.size(), 8);
  put_le(start, header.size(), 8);
  put_le(start, crc32(header), 4);
  std::string archive("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  put_le(archive, crc32(start), 4);
  archive += start;
  archive += packed;
  archive += header;
  return archive;
}

void fix_header_checksums(std::string& archive) {
  auto read_le = [&](std::size_t offset) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(archive[offset + i]);
    return value;
  };
  const std::uint64_t header_offset = 32 + read_le(12);
  const std::uint64_t header_size = read_le(20);
  std::string patched = archive.substr(0, 28);
  put_le(patched, crc32(archive.substr(header_offset, header_size)), 4);
  archive.replace(0, 32, patched);
  std::string start = archive.substr(12, 20);
  std::string crc;
  put_le(crc, crc32(start), 4);
  archive.replace(8, 4, crc);
}

}  // namespace zx::media::testing
