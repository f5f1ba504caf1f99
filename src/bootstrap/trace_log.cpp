/*
 * Writes trace lines to the log file: the first write of the process empties the file, every later
 * write appends, and an empty path writes nothing.
 */
#include "bootstrap/trace_log.h"

#include "platform/platform.h"

namespace zx::bootstrap {

void TraceLog::write(std::string_view line) {
  if (path_.empty()) return;
  if (first_write_) {
    platform::write_file(path_, {});
    first_write_ = false;
  }
  std::string text(line);
  text += "\r\n";
  platform::append_file(path_, platform::ansi_to_utf16le(text));
}

TraceLog& trace_log() {
  static TraceLog log;
  return log;
}

}  // namespace zx::bootstrap
