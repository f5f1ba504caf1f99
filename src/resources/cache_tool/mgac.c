/* The assembly cache tool the engine carries. It keeps its own list of
   cached assemblies under HKLM\SOFTWARE\Zantorix\AssemblyCache: one key per
   assembly name, one value per version holding the assembly's path.

     mgac /i path                 adds the assembly (name: the file's base
                                  name; version: its file version)
     mgac /u name[,Version=v]     removes that version, or every version

   Exit code 0 when done, 1 when the assembly is not in the list, 2 for a
   command line it does not understand. */
#include <windows.h>

static const char kCache[] = "SOFTWARE\\Zantorix\\AssemblyCache";

static int add(const char* path) {
  char name[MAX_PATH] = "", version[64] = "0.0.0.0", key[sizeof kCache + MAX_PATH];
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  lstrcpynA(name, base, sizeof name);
  char* dot = NULL;
  for (char* p = name; *p; ++p)
    if (*p == '.') dot = p;
  if (dot) *dot = '\0';
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0 && GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 1;
  if (size > 0) {
    void* info = HeapAlloc(GetProcessHeap(), 0, size);
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (info && GetFileVersionInfoA(path, 0, size, info) && VerQueryValueA(info, "\\", (void**)&fixed, &length) &&
        fixed)
      wsprintfA(version, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    if (info) HeapFree(GetProcessHeap(), 0, info);
  }
  wsprintfA(key, "%s\\%s", kCache, name);
  HKEY opened;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, KEY_WRITE, NULL, &opened, NULL) != ERROR_SUCCESS) return 1;
  const LONG written =
      RegSetValueExA(opened, version, 0, REG_SZ, (const BYTE*)path, (DWORD)lstrlenA(path) + 1);
  RegCloseKey(opened);
  return written == ERROR_SUCCESS ? 0 : 1;
}

static int remove_assembly(const char* reference) {
  char name[MAX_PATH] = "", key[sizeof kCache + MAX_PATH];
  const char* version = NULL;
  lstrcpynA(name, reference, sizeof name);
  for (char* p = name; *p; ++p) {
    if (*p == ',') {
      *p = '\0';
      for (const char* v = p + 1; *v; ++v)
        if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, v, 8, "Version=", 8) == CSTR_EQUAL) {
          version = v + 8;
          break;
        }
      break;
    }
  }
  char version_text[64] = "";
  if (version) {
    lstrcpynA(version_text, version, sizeof version_text);
    for (char* p = version_text; *p; ++p)
      if (*p == ',' || *p == ' ') *p = '\0';
  }
  wsprintfA(key, "%s\\%s", kCache, name);
  if (!version) return RegDeleteTreeA(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS && RegDeleteKeyA(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS ? 0 : 1;
  HKEY opened;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WRITE, &opened) != ERROR_SUCCESS) return 1;
  const LONG removed = RegDeleteValueA(opened, version_text);
  DWORD values = 0;
  RegQueryInfoKeyA(opened, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL);
  RegCloseKey(opened);
  if (values == 0) RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
  return removed == ERROR_SUCCESS ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (lstrcmpiA(argv[1], "/i") == 0) return add(argv[2]);
  if (lstrcmpiA(argv[1], "/u") == 0) return remove_assembly(argv[2]);
  return 2;
}
