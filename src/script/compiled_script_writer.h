// Writes a statement table and its script settings as the 25-field text that
// the engine loads from behind its image.
#pragma once

#include <stdexcept>
#include <string>

#include "script/compiled_script.h"

namespace zx::script {

// Raised for content that the line-based text cannot carry: line breaks inside
// a value, a list element that would read back as a list terminator, a lone
// "$" in a single-line field, or per-statement lists of unequal length.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The compiled text: CR LF line ends, one "$" line after each list field and
// a final empty line. Argument lines that are exactly "$" are written as the
// placeholder "$DOLLAR$", which the loader turns back into "$". All argument
// lists of the store are written, in order, as one field; the loader reads
// them back as a single list.
std::string write_compiled_script(const CompiledScript& script);

}  // namespace zx::script
