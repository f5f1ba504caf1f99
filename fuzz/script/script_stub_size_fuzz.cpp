// stub_size on arbitrary bytes: never reads past the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly size bytes, so that the address sanitizer sees any read
  // beyond them.
  const std::vector<std::uint8_t> bytes(data, data + size);
  (void)zx::script::stub_size(bytes.data(), bytes.size());
  return 0;
}
