// Turns a compiled script back into the readable source form.
#pragma once

#include <string>
#include <string_view>

#include "script/compiled_script.h"

namespace zx::zxbuild {

// The compiled script inside a file: the data appended behind a Windows
// image, or the whole file when it is no image. Throws std::runtime_error for
// an image that carries nothing.
std::string compiled_text_of(std::string_view file_bytes);

// The source text of a loaded compiled script. Settings and identifiers that
// compiling would restore on its own are left out.
std::string dump_source(const script::CompiledScript& script);

struct DumpResult {
  std::string source;
  // Empty when compiling the source gives back the compiled text byte for
  // byte; otherwise why it does not (a script from another tool can hold
  // things the source form does not express).
  std::string difference;
};

DumpResult dump_compiled_text(std::string_view compiled_text);

}  // namespace zx::zxbuild
