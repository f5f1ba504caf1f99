/*
 * Hashes with SHA-1 and converts GUIDs between 16 bytes and braced text, then combines the two
 * into version 5 name-based GUIDs. name_guid hashes the namespace bytes followed by the name,
 * keeps the first 16 digest bytes and overwrites the version and variant bits. parse_braced_guid
 * and format_braced_guid use the same byte order and dash positions, so a parsed GUID formats back
 * to the same text apart from letter case. No state is shared between calls.
 */
#include "name_guid.h"

#include <cstring>
#include <vector>

namespace zx::zxbuild {

namespace {

// Callers pass only 1, 5 and 30.
std::uint32_t rotate_left(std::uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

// Returns -1 for any non-hex character, and the parser treats that as rejecting the whole text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Sha1Digest sha1(std::string_view data) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::vector<std::uint8_t> message(data.begin(), data.end());
  const std::uint64_t bit_length = static_cast<std::uint64_t>(data.size()) * 8;
  // Padding: for an empty input the single 64-byte block is 0x80, then 55 zero bytes, then an
  // 8-byte bit length of 0. For 3 bytes, the length bytes end in 24.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int shift = 56; shift >= 0; shift -= 8) message.push_back(static_cast<std::uint8_t>(bit_length >> shift));

  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* p = &message[block + static_cast<std::size_t>(i) * 4];
      // Each 32-bit word is read big-endian from four message bytes.
      w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 80; ++i) w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = rotate_left(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotate_left(b, 30);
      b = a;
      a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }

  Sha1Digest digest{};
  for (int i = 0; i < 5; ++i) {
    // Each state word is written most significant byte first, giving 20 bytes.
    for (int j = 0; j < 4; ++j) digest[static_cast<std::size_t>(i * 4 + j)] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
  }
  return digest;
}

std::optional<GuidBytes> parse_braced_guid(std::string_view text) {
  // Positions of the dashes inside the 38-character braced form.
  constexpr std::size_t kBracedLength = 38;
  if (text.size() != kBracedLength || text.front() != '{' || text.back() != '}') return std::nullopt;
  GuidBytes guid{};
  std::size_t byte = 0;
  // Positions run from 1 to 36, skipping both braces. Dashes must sit at 9, 14, 19 and 24, giving
  // the 8-4-4-4-12 groups.
  for (std::size_t i = 1; i + 1 < text.size();) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int high = hex_value(text[i]);
    const int low = hex_value(text[i + 1]);
    if (high < 0 || low < 0 || byte >= guid.size()) return std::nullopt;
    // Bytes are stored in the order they appear in the text, so "{00112233-..." gives 0x00 then
    // 0x11.
    guid[byte++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  if (byte != guid.size()) return std::nullopt;
  return guid;
}

std::string format_braced_guid(const GuidBytes& guid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "{";
  for (std::size_t i = 0; i < guid.size(); ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, the same grouping that parse_braced_guid expects.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[guid[i] >> 4];
    text += kDigits[guid[i] & 0x0F];
  }
  text += '}';
  return text;
}

GuidBytes name_guid(const GuidBytes& name_space, std::string_view name) {
  // The raw namespace bytes come first and the name follows with no separator.
  std::string input(reinterpret_cast<const char*>(name_space.data()), name_space.size());
  input.append(name);
  const Sha1Digest digest = sha1(input);
  GuidBytes guid{};
  std::memcpy(guid.data(), digest.data(), guid.size());
  // Keeps the low nibble and sets the high nibble to 5.
  guid[6] = static_cast<std::uint8_t>((guid[6] & 0x0F) | 0x50);  // version 5
  // Keeps the low six bits and sets the top two bits to binary 10.
  guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return guid;
}

}  // namespace zx::zxbuild
