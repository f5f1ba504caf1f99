// The engine's side of the installer's message boxes.
#include "installer/message_handler.h"
#include "platform/platform.h"

namespace zx::installer {

namespace {

class EngineMessageUi final : public MessageUi {
 public:
  int message_box(std::uintptr_t owner, const std::string& text, const std::string& caption, std::uint32_t style,
                  bool extended) override {
    return platform::message_box_styled(owner, text, caption, style, extended);
  }
  // The taskbar's attention state belongs to the progress display, which
  // does not show it yet.
  void attention_on(Attention) override {}
  void attention_off() override {}
};

}  // namespace

MessageUi& engine_message_ui() {
  static EngineMessageUi ui;
  return ui;
}

}  // namespace zx::installer
