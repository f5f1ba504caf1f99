// Where appended data starts behind a PE image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zx::script {

// The stub size of an image: the largest PointerToRawData + SizeOfRawData over
// its section table. headers points at the start of the image (a file or a
// loaded module, whose headers are identical) and available is how many bytes
// may be read there. nullopt when the headers are malformed or truncated;
// callers treat that as "nothing appended".
std::optional<std::uint64_t> stub_size(const std::uint8_t* headers, std::size_t available);

}  // namespace zx::script
