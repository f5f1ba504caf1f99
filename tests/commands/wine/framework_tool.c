/* Stands in for a Framework tool: notes its command line and working folder
   under Software\ZxTest\Tools\<version folder>\<program> and exits with the
   code stored for its version folder (0 when none). */
#include <windows.h>

int main(void) {
  char program[MAX_PATH + 1] = "", folder[MAX_PATH + 1] = "", key[2 * MAX_PATH] = "Software\\ZxTest\\Tools\\";
  GetModuleFileNameA(NULL, program, MAX_PATH);
  char* name = strrchr(program, '\\');
  *name++ = '\0';
  const char* version = strrchr(program, '\\') + 1;
  lstrcatA(key, version);
  lstrcatA(key, "\\");
  lstrcatA(key, name);
  GetCurrentDirectoryA(MAX_PATH, folder);
  HKEY notes;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, NULL, 0, KEY_WRITE, NULL, &notes, NULL) == ERROR_SUCCESS) {
    const char* line = GetCommandLineA();
    RegSetValueExA(notes, "CommandLine", 0, REG_SZ, (const BYTE*)line, (DWORD)lstrlenA(line) + 1);
    RegSetValueExA(notes, "Folder", 0, REG_SZ, (const BYTE*)folder, (DWORD)lstrlenA(folder) + 1);
    RegCloseKey(notes);
  }
  DWORD code = 0, size = sizeof code;
  RegGetValueA(HKEY_CURRENT_USER, "Software\\ZxTest\\Tools", version, RRF_RT_REG_DWORD, NULL, &code, &size);
  return (int)code;
}
