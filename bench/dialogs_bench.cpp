// Registration of many pages: 50, 100 and 200 dialog files of 30 controls
// each are read and registered as the start-up does (pages as data, no
// windows). Prints milliseconds in total and per page, so that growth with
// the number of pages can be seen. Run by hand in a Release build, natively
// or under wine64.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/dialog_file.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_text.h"

namespace {

using namespace zx::dialogs;

// A page of 30 controls of the common kinds.
std::string page_text(int number) {
  // Builds one page as dialog text: a form with a caption holding $APPNAME$ and 30 child controls
  // cycling through six kinds, each 8 pixels further right, with Tag cycling 0 to 2 and a hint and
  // caption per control.
  std::string text = "object Page" + std::to_string(number) + ": TPoolTemplate\n  Caption = 'Page $APPNAME$'\n";
  static const char* const kinds[] = {"TLabel", "TEdit", "TButton", "TRzCheckBox", "TListBox", "TMemo"};
  for (int i = 0; i < 30; ++i) {
    const char* kind = kinds[i % 6];
    text += std::string("  object C") + std::to_string(i) + ": " + kind + "\n    Left = " + std::to_string(8 * i) +
            "\n    Top = 16\n    Width = 120\n    Height = 21\n    Tag = " + std::to_string(i % 3) +
            "\n    Hint = 'VAR" + std::to_string(i) + "'\n    Caption = 'Control " + std::to_string(i) +
            " of $APPNAME$'\n";
    // Only kinds[4], the list box, at indexes 4, 10, 16 and so on, gets a three-item string list.
    if (i % 6 == 4) text += "    Items.Strings = (\n      'one'\n      'two'\n      'three')\n";
    text += "  end\n";
  }
  return text + "end\n";
}

// A window layer that makes no windows: every call does nothing or returns a fixed value,
// run_modal answers kResultNext and confirm_cancel declines, so the timing covers registration
// alone.
class NoWindows final : public WindowLayer {
 public:
  std::uintptr_t create_window(DialogForm&) override { return 1; }
  void refresh(DialogForm&) override {}
  void show_window(DialogForm&, int, int) override {}
  void hide_window(DialogForm&) override {}
  void destroy_window(DialogForm&) override {}
  void run_modal(DialogForm& form) override { form.result_code = kResultNext; }
  std::pair<int, int> position(DialogForm&) override { return {0, 0}; }
  bool confirm_cancel(DialogForm&, const std::string&) override { return false; }
  std::string browse_folder(DialogForm&) override { return {}; }
  std::pair<int, int> screen_size() override { return {1024, 768}; }
};

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / "zx-dialogs-bench";
  fs::create_directories(folder);
  constexpr int kMost = 200;
  for (int i = 0; i < kMost; ++i) {
    // Each page is parsed from text and written with write_dialog_file, so registration reads
    // files in that writer's format; a companion file with one fixed line is written next to each
    // page.
    std::ofstream(folder / ("page" + std::to_string(i) + ".dfm"), std::ios::binary)
        << write_dialog_file(parse_dialog_text(page_text(i)));
    std::ofstream(folder / ("page" + std::to_string(i) + ".dfm.ovuf"), std::ios::binary)
        << "0001C3.Checked = True)  THEN  C2.Enabled := True;\r\n";
  }
  HostServices services;
  services.folder_exists = [](const std::string& path) { return fs::is_directory(path); };
  // Returns nullopt when the file cannot be opened, otherwise its whole content as bytes.
  services.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // A fresh variable store, window layer and host for each count, so earlier registrations do not
  // carry over; each count registers the first count page files.
  for (int count : {50, 100, 200}) {
    zx::script::TVariableManager variables;
    NoWindows windows;
    DialogHost host(variables, windows, services);
    // Only the registration calls are timed, not the writing of the page files.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
      host.register_dialog(std::to_string(i), (folder / ("page" + std::to_string(i) + ".dfm")).string());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Per-page time is the total over count, e.g. 200 pages in 40 ms give 0.200 ms.
    std::printf("%3d pages of 30 controls: %8.2f ms, %6.3f ms per page\n", count, ms, ms / count);
  }
  fs::remove_all(folder);
  return 0;
}
