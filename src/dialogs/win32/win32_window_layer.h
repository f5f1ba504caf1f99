// The window layer of the engine on Windows: one top-level window per page
// with a child window of the matching standard or common control per
// control, events handed to the dialog host, and the modal loop.
#pragma once

#include <memory>

#include "dialogs/dialog_host.h"

namespace zx::dialogs {

class Win32WindowLayer final : public WindowLayer {
 public:
  Win32WindowLayer();
  ~Win32WindowLayer() override;

  // The host that receives the events; set once the host exists.
  void set_host(DialogHost* host) { host_ = host; }

  std::uintptr_t create_window(DialogForm& form) override;
  void refresh(DialogForm& form) override;
  void show_window(DialogForm& form, int left, int top) override;
  void hide_window(DialogForm& form) override;
  void destroy_window(DialogForm& form) override;
  void run_modal(DialogForm& form) override;
  std::pair<int, int> position(DialogForm& form) override;
  bool confirm_cancel(DialogForm& form, const std::string& question) override;
  std::string browse_folder(DialogForm& form) override;
  std::pair<int, int> screen_size() override;

  DialogHost* host() const { return host_; }

 private:
  DialogHost* host_ = nullptr;
};

}  // namespace zx::dialogs
