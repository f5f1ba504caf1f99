// The engine executable's entry point.
#include <windows.h>

#include "bootstrap/startup.h"
#include "platform/platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before anything else can load a library by name.
  zx::platform::use_safe_dll_search();
  // The script world is ANSI text; file names follow it.
  SetFileApisToANSI();
  // Critical errors (an empty floppy or CD drive) fail the call instead of
  // showing a system box in the middle of a silent run.
  SetErrorMode(SEM_FAILCRITICALERRORS);
  zx::platform::create_user_data_folder();
  int code = zx::bootstrap::run_engine(GetCommandLineA());
  ExitProcess(static_cast<UINT>(code));
}
