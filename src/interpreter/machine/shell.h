// The shell as the engine's pins see it: a shortcut pinned to or unpinned
// from the Start menu and the taskbar. The back end decides how far the shell
// lets it go; a request it cannot carry out is dropped quietly, since a pin
// is a convenience and never fails a setup.
#pragma once

#include <string>
#include <vector>

namespace zx::interpreter {

// One request: the shortcut file, its target, the pin letters ("X" the
// Start menu, "7" the taskbar) and whether to pin or to unpin.
struct PinRequest {
  std::string shortcut;
  std::string target;
  std::string letters;
  bool pin = true;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void pin(const PinRequest& request) = 0;
};

}  // namespace zx::interpreter
