/*
 * Builds the one dialog host of the engine process and the page statements over it, with the
 * window layer chosen by platform: Win32 windows on Windows, otherwise a layer that draws nothing
 * and ends each running modal page as Next. The layer, the host and the pages are function-local
 * statics, so the first call fixes the variable store, and later calls with another store still
 * get the first host. On Windows the host is handed to the layer after it is built, so that window
 * events can reach it.
 */
#include "dialogs/engine_pages.h"

#include "dialogs/dialog_statements.h"
#include "platform/platform.h"

#ifdef _WIN32
#include "dialogs/win32/win32_window_layer.h"
#endif

namespace zx::dialogs {

namespace {

#ifndef _WIN32
// Pages without windows: nothing is drawn, and a modal page goes on as if
// Next had been pressed.
class WindowlessLayer final : public WindowLayer {
 public:
  // Handles count up from 1, so each page gets a distinct nonzero value.
  std::uintptr_t create_window(DialogForm&) override { return next_handle_++; }
  void refresh(DialogForm&) override {}
  void show_window(DialogForm&, int, int) override {}
  void hide_window(DialogForm&) override {}
  void destroy_window(DialogForm&) override {}
  void run_modal(DialogForm& form) override {
    // Only a page still running is answered; a result that is already set stays as it is.
    if (form.result_code == kResultRunning) form.result_code = kResultNext;
  }
  std::pair<int, int> position(DialogForm&) override { return {0, 0}; }
  bool confirm_cancel(DialogForm&, const std::string&) override { return false; }
  std::string browse_folder(DialogForm&) override { return {}; }
  std::pair<int, int> screen_size() override { return {1024, 768}; }

 private:
  std::uintptr_t next_handle_ = 1;
};
#endif

WindowLayer& engine_window_layer() {
#ifdef _WIN32
  static Win32WindowLayer layer;
#else
  static WindowlessLayer layer;
#endif
  return layer;
}

HostServices engine_services() {
  HostServices services;
  services.folder_exists = [](const std::string& path) { return platform::folder_exists(path); };
  // A missing file and a read that throws SystemError both give no value, so callers see a single
  // failure case.
  services.read_file = [](const std::string& path) -> std::optional<std::string> {
    if (!platform::file_exists(path)) return std::nullopt;
    try {
      return platform::read_file(path);
    } catch (const platform::SystemError&) {
      return std::nullopt;
    }
  };
  services.components = &interpreter::component_table();
  return services;
}

}  // namespace

DialogHost& engine_dialog_host(script::TVariableManager& variables) {
  static DialogHost host(variables, engine_window_layer(), engine_services());
#ifdef _WIN32
  // This runs on every call, after the static host exists, so the layer always points at this one
  // host.
  static_cast<Win32WindowLayer&>(engine_window_layer()).set_host(&host);
#endif
  return host;
}

interpreter::DialogPages& engine_dialog_pages(script::TVariableManager& variables) {
  static DialogStatements pages(engine_dialog_host(variables));
  return pages;
}

}  // namespace zx::dialogs
