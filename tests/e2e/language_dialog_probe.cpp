// Shows the engine's language dialog outside a setup run, for the end-to-end
// windows test: language_dialog_probe [/s] DEFAULT FILE... prints the chosen
// language, or "<cancelled>".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bootstrap/startup_windows.h"

int main(int argc, char** argv) {
  int next = 1;
  bool silent = next < argc && std::strcmp(argv[next], "/s") == 0;
  if (silent) ++next;
  if (next >= argc) return 2;
  std::string default_language = argv[next++];
  std::vector<std::string> files(argv + next, argv + argc);
  auto chosen = zx::bootstrap::select_language(files, default_language, silent);
  std::printf("%s\n", chosen ? chosen->c_str() : "<cancelled>");
  return 0;
}
