#include "interpreter/machine/system_parts.h"
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#define ZX_PLUGIN_CALL WINAPI
#else
#include <dlfcn.h>
#define ZX_PLUGIN_CALL
#endif

#include <limits>
#include <memory>
#include <new>

namespace zx::interpreter {

namespace {

// The exported function. Under 32-bit Windows every argument is 32 bits
// wide; under 64-bit Windows the handle and the addresses are 64 bits wide
// and position and result stay 32 bits (see docs/plugin_interface.md).
using ProgressCallback = std::int32_t(ZX_PLUGIN_CALL*)(std::int32_t position, const char* text);
using RunTimeExecute = std::int32_t(ZX_PLUGIN_CALL*)(void* window, const char* variables, const char* parameters,
                                                     ProgressCallback progress, std::int32_t* reserved,
                                                     char* buffer);

// The progress function of the call running on this thread.
thread_local const PluginProgress* current_progress = nullptr;

std::int32_t ZX_PLUGIN_CALL report_progress(std::int32_t position, const char* text) {
  const PluginProgress* progress = current_progress;
  if (!progress || !*progress) return 1;
  return (*progress)(position, text ? text : "") ? 1 : 0;
}

#ifdef _WIN32
struct Library {
  explicit Library(const std::string& path) : module(LoadLibraryA(path.c_str())) {}
  ~Library() {
    if (module) FreeLibrary(module);
  }
  RunTimeExecute function() const {
    return module ? reinterpret_cast<RunTimeExecute>(reinterpret_cast<void*>(GetProcAddress(module, "RunTimeExecute")))
                  : nullptr;
  }
  HMODULE module;
};
#else
struct Library {
  explicit Library(const std::string& path) : module(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (module) dlclose(module);
  }
  RunTimeExecute function() const {
    return module ? reinterpret_cast<RunTimeExecute>(dlsym(module, "RunTimeExecute")) : nullptr;
  }
  void* module;
};
#endif

struct ProgressScope {
  explicit ProgressScope(const PluginProgress& progress) { current_progress = &progress; }
  ~ProgressScope() { current_progress = nullptr; }
};

}  // namespace

std::string SystemPlugins::call(const PluginCall& call, const PluginProgress& progress) {
  const platform::RedirectionSuspension suspended;  // on the worker's own thread
  const Library library(call.library);
  const RunTimeExecute execute = library.function();
  if (!execute) return call.variables_text;
  ProgressScope scope(progress);
  // The plug-in may write through this address; the engine never reads it.
  std::int32_t reserved = 0;
  void* window = reinterpret_cast<void*>(call.window);
  const std::int32_t length =
      execute(window, call.variables_text.c_str(), call.parameters.c_str(), report_progress, &reserved, nullptr);
  // -1 is the plug-in's failure; any other negative length cannot be a
  // buffer size and counts the same.
  if (length < 0) return call.variables_text;
  // One byte more for the terminating zero, which the engine writes itself
  // after the call: a plug-in that fills the whole buffer without one must
  // not make the engine read past it.
  const std::size_t size = static_cast<std::size_t>(length) + 1;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]());
  if (!buffer) return {};
  execute(window, call.variables_text.c_str(), call.parameters.c_str(), report_progress, &reserved, buffer.get());
  buffer[size - 1] = '\0';
  return std::string(buffer.get());
}

}  // namespace zx::interpreter
