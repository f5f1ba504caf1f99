/* A program for the program-run tests under Wine. Arguments:
 *   exit N                 ends with exit code N
 *   sleep MS N             waits MS milliseconds, then ends with N
 *   window TITLE CLASS     shows a window; ends with 3 when it is closed
 *   print FILE             writes its command line and environment to FILE
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    PostQuitMessage(3);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

static int show_window(const char* title, const char* class_name) {
  WNDCLASSA window_class = {0};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleA(0);
  window_class.lpszClassName = class_name;
  RegisterClassA(&window_class);
  CreateWindowA(class_name, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, window_class.hInstance, 0);
  MSG message;
  while (GetMessageA(&message, 0, 0, 0) > 0) DispatchMessageA(&message);
  return (int)message.wParam;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "exit") == 0) return atoi(argv[2]);
  if (argc >= 4 && strcmp(argv[1], "sleep") == 0) {
    Sleep((DWORD)atoi(argv[2]));
    return atoi(argv[3]);
  }
  if (argc >= 4 && strcmp(argv[1], "window") == 0) return show_window(argv[2], argv[3]);
  if (argc >= 3 && strcmp(argv[1], "print") == 0) {
    FILE* out = fopen(argv[2], "wb");
    if (!out) return 2;
    fprintf(out, "%s\r\n", GetCommandLineA());
    char* block = GetEnvironmentStringsA();
    for (const char* entry = block; *entry; entry += strlen(entry) + 1) fprintf(out, "%s\r\n", entry);
    FreeEnvironmentStringsA(block);
    fclose(out);
    return 0;
  }
  return 1;
}
