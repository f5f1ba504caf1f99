// Plug-in libraries: one exported function "RunTimeExecute", called twice
// (length, then text) with the variables text of the whole store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zx::interpreter {

struct PluginCall {
  std::string library;         // full path of the library
  std::uintptr_t window = 0;   // owner for the plug-in's own windows
  std::string variables_text;  // the store, as the variables text
  std::string parameters;      // the statement's parameter text
};

// The plug-in's progress report: position and text; answers false once the
// user has cancelled.
using PluginProgress = std::function<bool(std::int32_t position, const std::string& text)>;

class Plugins {
 public:
  virtual ~Plugins() = default;
  // Loads the library, calls it and unloads it (on the calling thread).
  // Returns the plug-in's result text; the variables text as sent when the
  // library cannot be loaded, lacks the function, or its first call fails;
  // empty when its second call fails.
  virtual std::string call(const PluginCall& call, const PluginProgress& progress) = 0;
};

}  // namespace zx::interpreter
