// Deflate, Deflate64 and BZip2 folder coders: 7-Zip's own C++ decoders behind
// the pull-stream interface of the other coders. Memory stays bounded by the
// decoders' fixed state (a 64 KiB window for Deflate64, 900 KB blocks for
// BZip2) and their buffers.
#pragma once

#include <cstdint>
#include <memory>

#include "media/folder_decoder.h"

namespace zx::media {

enum class StreamMethod { deflate, deflate64, bzip2 };

// Decodes unpack_size bytes of the given method from input.
std::unique_ptr<ByteSource> make_stream_coder(StreamMethod method, std::unique_ptr<ByteSource> input,
                                              std::uint64_t unpack_size);

}  // namespace zx::media
