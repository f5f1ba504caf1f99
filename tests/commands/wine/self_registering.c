/* A COM server stand-in whose self-registration entry points only note in
   the registry that they ran, and from which folder. */
#include <windows.h>

static void note(const char* name, const char* value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZxTest\\SelfRegistering", 0, NULL, 0, KEY_WRITE, NULL, &key,
                      NULL) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)lstrlenA(value) + 1);
  RegCloseKey(key);
}

__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
  char folder[MAX_PATH + 1] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  note("State", "registered");
  note("Folder", folder);
  return S_OK;
}

__declspec(dllexport) HRESULT __stdcall DllUnregisterServer(void) {
  note("State", "unregistered");
  /* A failing removal, so the test sees that the result follows the code. */
  return E_FAIL;
}
