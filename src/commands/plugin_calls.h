// Plug-in calls: a statement whose kind is on the compiled script's plug-in
// name list runs the plug-in library's "RunTimeExecute" on a worker thread
// with the whole store as the variables text, and the store becomes what the
// plug-in returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "interpreter/dispatcher.h"

namespace zx::commands {

// What a plug-in call needs from the host besides the dispatcher's hooks.
// A host without it gets the missing-library box as a plain message box.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // The box for a plug-in library that is not there: error icon, owned by
  // the current dialog window, captioned with the window title. Shown in
  // silent runs too.
  virtual void show_plugin_missing(std::string_view text) = 0;
};

// The program entry's missing-library box for hosts that are no PluginHost:
// owner window, text. Empty: a plain message box captioned with TITLE.
using PluginMissingBox = std::function<void(std::uintptr_t owner, std::string_view text)>;
void set_plugin_missing_box(PluginMissingBox box);

inline constexpr std::string_view kPluginMissingText =
    "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
    "installed.\r\rAction skipped";

void register_plugin_calls(interpreter::HandlerTable& handlers);

// The library of a plug-in statement: argument 2 is the library's path
// relative to its folder. With a web media block, below media_folder +
// block; otherwise its file name part in the support folder. Throws
// script::ScriptError for a relative path whose ".." parts would leave the
// folder.
std::string plugin_library_path(std::string_view relative, std::string_view block, std::string_view media_folder,
                                std::string_view support_folder);

}  // namespace zx::commands
