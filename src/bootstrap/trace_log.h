// The trace log: one line per start-up, run and shut-down phase, so that a
// log shows how far a failed run came.
#pragma once

#include <string>
#include <string_view>

namespace zx::bootstrap {

class TraceLog {
 public:
  // An empty path switches the log off.
  void set_path(std::string path) { path_ = std::move(path); }
  const std::string& path() const { return path_; }

  // Appends line + CRLF as UTF-16LE without a byte-order mark. The file is
  // opened, appended to and closed for every line so the log survives a crash;
  // the first write of the process empties it. Raises the platform's error
  // when the file cannot be written.
  void write(std::string_view line);

 private:
  std::string path_;
  bool first_write_ = true;
};

// The process-wide trace log.
TraceLog& trace_log();
inline void trace(std::string_view line) { trace_log().write(line); }

}  // namespace zx::bootstrap
