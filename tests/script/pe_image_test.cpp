/*
 * Tests stub_size, which parses the DOS and PE headers of an image in memory and returns the
 * largest PointerToRawData + SizeOfRawData over the section table, or nullopt. make_headers writes
 * only the header fields that parse needs, so the tests can vary section values, cut the buffer at
 * every length, or spoil single fields. Truncation, bad signatures, offsets past the buffer,
 * implausible counts and an empty section table must all yield nullopt, never a read past the end.
 */
#include "script/pe_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace zx::script {
namespace {

// Value written to e_lfanew, where the "PE\0\0" signature starts.
constexpr std::size_t kPeOffset = 0x80;

// PE fields are little-endian, so the low byte goes first.
void put16(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value) {
  image[at] = static_cast<std::uint8_t>(value);
  image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Raw file offset and raw size of one section-table entry.
struct Section {
  std::uint32_t pointer;
  std::uint32_t size;
};

// Headers of an image up to the end of its section table, as a linker writes
// them: PE32 has a 224-byte optional header, PE32+ a 240-byte one.
std::vector<std::uint8_t> make_headers(bool pe32_plus, const std::vector<Section>& sections) {
  const std::uint16_t optional_size = pe32_plus ? 240 : 224;
  // Section table offset is the PE offset + 4 signature bytes + 20 file header bytes + the
  // optional header. For PE32 that is 0x80 + 24 + 224 = 376.
  const std::size_t table = kPeOffset + 24 + optional_size;
  // Each section-table entry is 40 bytes.
  std::vector<std::uint8_t> image(table + 40 * sections.size(), 0);
  image[0] = 'M';
  image[1] = 'Z';
  // Offset 60 holds e_lfanew.
  put32(image, 60, kPeOffset);
  std::memcpy(image.data() + kPeOffset, "PE\0\0", 4);
  // Machine, NumberOfSections and SizeOfOptionalHeader in the file header, then the optional
  // header's magic, 0x10b or 0x20b.
  put16(image, kPeOffset + 4, pe32_plus ? 0x8664 : 0x14c);
  put16(image, kPeOffset + 6, static_cast<std::uint16_t>(sections.size()));
  put16(image, kPeOffset + 20, optional_size);
  put16(image, kPeOffset + 24, pe32_plus ? 0x20b : 0x10b);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::size_t entry = table + 40 * i;
    std::memcpy(image.data() + entry, ".sect", 5);
    // SizeOfRawData is at entry + 16 and PointerToRawData at entry + 20.
    put32(image, entry + 16, sections[i].size);
    put32(image, entry + 20, sections[i].pointer);
  }
  return image;
}

std::optional<std::uint64_t> stub_of(const std::vector<std::uint8_t>& image) {
  return stub_size(image.data(), image.size());
}

TEST(StubSize, LargestRawEndOverTheSectionTable) {
  const std::vector<Section> sections = {{0x400, 0x200}, {0x600, 0x1000}, {0, 0}, {0x1600, 0x10}};
  // Ends are 0x600, 0x1600, 0 and 0x1610, so the maximum is 0x1610 for either header type.
  EXPECT_EQ(stub_of(make_headers(false, sections)), 0x1610u);
  EXPECT_EQ(stub_of(make_headers(true, sections)), 0x1610u);
  // Values near the 32-bit limit add up without wrapping.
  EXPECT_EQ(stub_of(make_headers(true, {{0xFFFFFFFF, 0xFFFFFFFF}})), 0x1FFFFFFFEull);
}

TEST(StubSize, TruncatedHeadersAtEveryLength) {
  for (bool pe32_plus : {false, true}) {
    const auto image = make_headers(pe32_plus, {{0x400, 0x200}, {0x600, 0x200}});
    // Every strict prefix lacks part of the last section entry, so each must fail; only the full
    // buffer gives 0x600 + 0x200.
    for (std::size_t length = 0; length < image.size(); ++length) {
      EXPECT_EQ(stub_size(image.data(), length), std::nullopt) << length;
    }
    EXPECT_EQ(stub_size(image.data(), image.size()), 0x800u);
  }
}

TEST(StubSize, MalformedHeaders) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<std::uint8_t>&);
  };
  const Case cases[] = {
      {"no MZ", [](auto& image) { image[0] = 'X'; }},
      {"no PE signature", [](auto& image) { image[kPeOffset + 2] = 'X'; }},
      {"e_lfanew past the end", [](auto& image) { put32(image, 60, static_cast<std::uint32_t>(image.size())); }},
      {"e_lfanew near 2^32", [](auto& image) { put32(image, 60, 0xFFFFFFF0u); }},
      {"e_lfanew all ones", [](auto& image) { put32(image, 60, 0xFFFFFFFFu); }},
      {"huge section count", [](auto& image) { put16(image, kPeOffset + 6, 0xFFFF); }},
      {"huge optional header", [](auto& image) { put16(image, kPeOffset + 20, 0xFFFF); }},
      {"zero sections", [](auto& image) { put16(image, kPeOffset + 6, 0); }},
  };
  for (const Case& c : cases) {
    auto image = make_headers(false, {{0x400, 0x200}});
    c.spoil(image);
    EXPECT_EQ(stub_of(image), std::nullopt) << c.what;
  }
  EXPECT_EQ(stub_size(nullptr, 1000), std::nullopt);
}

}  // namespace
}  // namespace zx::script
