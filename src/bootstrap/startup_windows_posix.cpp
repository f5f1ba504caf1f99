// Systems without the Win32 windows: nothing to show, and the language
// dialog takes its preselection as in a silent run.
#include "bootstrap/startup_layout.h"
#include "bootstrap/startup_windows.h"

namespace zx::bootstrap {

void show_startup_windows(const std::string&) {}
void set_startup_progress_range(int) {}
void advance_startup_progress() {}
void close_startup_windows() {}
std::uintptr_t startup_message_owner() { return 0; }

std::optional<std::string> select_language(const std::vector<std::string>& translation_files,
                                           std::string_view script_default_language, bool) {
  std::vector<std::string> items;
  for (const auto& file : translation_files) items.push_back(language_of_translation_file(file));
  auto selected = preselected_language(items, script_default_language, user_default_language_name());
  if (!selected) return std::string(script_default_language);
  return items[*selected];
}

}  // namespace zx::bootstrap
