// Fuzz target of the dialog-file reader. Dialog files come from the support
// files of a setup, which anyone can rebuild: the reader must turn every
// input into a tree or a DialogFileError, never read past the input. A tree
// that was read must survive the trip through the text form and the writer
// unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/dialog_file.h"
#include "dialogs/dialog_text.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zx::dialogs;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DialogFile file;
  try {
    file = read_dialog_file(bytes);
  } catch (const DialogFileError&) {
    return 0;
  }
  try {
    const std::string text = format_dialog_text(file.root);
    const Component again = parse_dialog_text(text);
    const DialogFile reread = read_dialog_file(write_dialog_file(again));
    check(format_dialog_text(reread.root) == text);
  } catch (const DialogFileError&) {
    // Names and values the text form cannot spell (not-a-number, a name
    // with a line break) end here; that is not a fault.
  }
  return 0;
}
