/* A server executable stand-in: notes its command line in the registry. */
#include <windows.h>

int main(void) {
  HKEY key;
  const char* line = GetCommandLineA();
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZxTest\\Server", 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
      ERROR_SUCCESS)
    return 1;
  RegSetValueExA(key, "CommandLine", 0, REG_SZ, (const BYTE*)line, (DWORD)lstrlenA(line) + 1);
  RegCloseKey(key);
  return 0;
}
