/*
 * Answers the interpreter's questions about the machine: Windows version, memory, screen, group
 * membership, account and computer names, virtual machines, file version resources, system
 * folders, drives, disk space and the environment. On Windows the queries call the system
 * directly. Functions that older systems lack are looked up at run time through system_function,
 * so a missing export gives a neutral answer instead of a failed load. The two virtual machine
 * probes run assembly under a vectored exception handler that a thread-local pointer arms only for
 * the probe in progress. A POSIX build answers from sysconf, statvfs, getenv, gethostname and
 * environ, and gives empty or false answers to the Windows-only questions.
 */
#include "interpreter/machine/system_parts.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#else
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include <memory>

#ifndef _WIN32
extern "C" char** environ;
#endif

namespace zx::interpreter {

#ifdef _WIN32

namespace {

// Returns the named export as a typed function pointer, or null when the module cannot be found or
// loaded or lacks the export. A module loaded here stays loaded. The cast through void* converts
// the generic procedure address.
template <typename Function>
Function system_function(const char* library, const char* name) {
  HMODULE module = GetModuleHandleA(library);
  if (!module) module = LoadLibraryA(library);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Passing -1 makes the count include the terminator, so an n of 1 or less means empty text or
// failure, and the final resize drops the terminator. For example, L"Service Pack 3" gives n = 15
// and a 14-character string.
std::string narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

// The thread's impersonation token, else the process token.
HANDLE query_token() {
  // Only an impersonating thread has its own token, opened with the process's rights because of
  // TRUE. Otherwise the process token is used. The caller owns the returned handle.
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
  return nullptr;
}

struct TokenCloser {
  void operator()(void* handle) const {
    if (handle) CloseHandle(handle);
  }
};
using Token = std::unique_ptr<void, TokenCloser>;

// The first call has no buffer and only reports the size needed. A size of 0, or a failed second
// call, gives an empty buffer. The bytes hold the class's structure for the caller to cast.
std::vector<unsigned char> token_information(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  DWORD size = 0;
  GetTokenInformation(token, what, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, what, buffer.data(), size, &size)) return {};
  return buffer;
}

// Account and domain of the process token's user.
std::pair<std::string, std::string> token_account() {
  // Always reads the process token, unlike in_group, which prefers an impersonation token. A name
  // longer than the 256-byte buffers makes the lookup fail, and any failure gives two empty
  // strings.
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  Token token(raw);
  const auto user = token_information(raw, TokenUser);
  if (user.empty()) return {};
  char name[256] = {};
  char domain[256] = {};
  DWORD name_size = sizeof name;
  DWORD domain_size = sizeof domain;
  SID_NAME_USE use{};
  if (!LookupAccountSidA(nullptr, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid, name, &name_size, domain,
                         &domain_size, &use))
    return {};
  return {name, domain};
}

// ---- the hypervisor probes ------------------------------------------------------
//
// The probes execute instructions that fault on a machine without the
// hypervisor. mingw has no structured exception syntax, so a vectored handler
// catches the fault: only while this thread runs a probe and only at the
// probe's own instruction, it sets the registers the probe reads afterwards
// and resumes behind the faulting instruction.

#if defined(__x86_64__) || defined(__i386__)

#if defined(__x86_64__)
#define ZX_PROBE_SYMBOL(name) #name
#define ZX_PROBE_PUSH "pushq %rbx\n"
#define ZX_PROBE_POP "popq %rbx\n"
#else
// 32-bit C names carry a leading underscore, so the labels need one too for the extern "C"
// declarations below to bind to them.
#define ZX_PROBE_SYMBOL(name) "_" #name
#define ZX_PROBE_PUSH "pushl %ebx\n"
#define ZX_PROBE_POP "popl %ebx\n"
#endif

// unsigned zx_vmware_probe(): EBX after the back-door call (the magic when the
// VMware back door answered). unsigned zx_virtual_pc_probe(): EBX after the
// guest instruction (0 inside Virtual PC).
asm(".text\n"
    ".globl " ZX_PROBE_SYMBOL(zx_vmware_probe) "\n"
    ZX_PROBE_SYMBOL(zx_vmware_probe) ":\n"
    ZX_PROBE_PUSH
    "movl $0x564D5868, %eax\n"
    "xorl %ebx, %ebx\n"
    "movl $10, %ecx\n"
    "movl $0x5658, %edx\n"
    ".globl " ZX_PROBE_SYMBOL(zx_vmware_probe_fault) "\n"
    ZX_PROBE_SYMBOL(zx_vmware_probe_fault) ":\n"
    "inl %dx, %eax\n"
    ".globl " ZX_PROBE_SYMBOL(zx_vmware_probe_resume) "\n"
    ZX_PROBE_SYMBOL(zx_vmware_probe_resume) ":\n"
    "movl %ebx, %eax\n"
    ZX_PROBE_POP
    "ret\n"
    ".globl " ZX_PROBE_SYMBOL(zx_virtual_pc_probe) "\n"
    ZX_PROBE_SYMBOL(zx_virtual_pc_probe) ":\n"
    ZX_PROBE_PUSH
    "xorl %ebx, %ebx\n"
    "movl $1, %eax\n"
    ".globl " ZX_PROBE_SYMBOL(zx_virtual_pc_probe_fault) "\n"
    ZX_PROBE_SYMBOL(zx_virtual_pc_probe_fault) ":\n"
    ".byte 0x0F, 0x3F, 0x07, 0x0B\n"
    ".globl " ZX_PROBE_SYMBOL(zx_virtual_pc_probe_resume) "\n"
    ZX_PROBE_SYMBOL(zx_virtual_pc_probe_resume) ":\n"
    "movl %ebx, %eax\n"
    ZX_PROBE_POP
    "ret\n");

extern "C" unsigned zx_vmware_probe();
extern "C" void zx_vmware_probe_fault();
extern "C" void zx_vmware_probe_resume();
extern "C" unsigned zx_virtual_pc_probe();
extern "C" void zx_virtual_pc_probe_fault();
extern "C" void zx_virtual_pc_probe_resume();

// fault is the address of the instruction that may fault, and resume is where execution continues.
// ebx_after_fault is what the probe returns when the fault was caught or no handler could be
// added; each probe picks a value that reads as not inside.
struct Probe {
  void (*fault)();
  void (*resume)();
  DWORD ebx_after_fault;
};

// Thread-local so that a probe on one thread never lets the handler redirect a fault raised on
// another.
thread_local const Probe* active_probe = nullptr;

// Anything but the armed probe's own fault is passed on with CONTINUE_SEARCH, so other handlers
// and normal exception handling still see it. On 64-bit the whole RBX is written.
LONG CALLBACK probe_fault_handler(EXCEPTION_POINTERS* exception) {
  const Probe* probe = active_probe;
  if (!probe) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* context = exception->ContextRecord;
#if defined(__x86_64__)
  auto& ip = context->Rip;
  auto& bx = context->Rbx;
#else
  auto& ip = context->Eip;
  auto& bx = context->Ebx;
#endif
  // Only the exact faulting address counts; a fault anywhere else, even during a probe, is left
  // alone.
  if (ip != reinterpret_cast<std::uintptr_t>(probe->fault)) return EXCEPTION_CONTINUE_SEARCH;
  ip = reinterpret_cast<std::uintptr_t>(probe->resume);
  bx = probe->ebx_after_fault;
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Adds the handler first in the chain, arms it, runs the body, and disarms it before removing it,
// so the pointer is set only while the handler is registered. If the handler cannot be added, the
// body never runs and the fallback is returned.
unsigned run_probe(const Probe& probe, unsigned (*body)()) {
  PVOID handler = AddVectoredExceptionHandler(1, probe_fault_handler);
  if (!handler) return probe.ebx_after_fault;
  active_probe = &probe;
  const unsigned ebx = body();
  active_probe = nullptr;
  RemoveVectoredExceptionHandler(handler);
  return ebx;
}

// Must equal the value zx_vmware_probe loads into EAX.
constexpr unsigned kVmwareMagic = 0x564D5868;

bool vmware_probe() {
  static const Probe probe{zx_vmware_probe_fault, zx_vmware_probe_resume, 0};
  return run_probe(probe, zx_vmware_probe) == kVmwareMagic;
}

bool virtual_pc_probe() {
  // The fallback is nonzero, so a caught fault gives false; only an EBX of 0 after the guest
  // instruction gives true.
  static const Probe probe{zx_virtual_pc_probe_fault, zx_virtual_pc_probe_resume, 0xFFFFFFFFu};
  return run_probe(probe, zx_virtual_pc_probe) == 0;
}

#else
bool vmware_probe() { return false; }
bool virtual_pc_probe() { return false; }
#endif

// The version resource of path; empty without one.
std::vector<unsigned char> version_resource(const std::string& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  return data;
}

// On success, query returns the length without the terminator. A value above MAX_PATH is the size
// a too-small buffer would need, and 0 is failure; both give an empty string.
std::string folder_text(UINT(WINAPI* query)(char*, UINT)) {
  char buffer[MAX_PATH + 1] = {};
  const UINT n = query(buffer, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return {};
  return std::string(buffer, n);
}

}  // namespace

// Any failure leaves the default OsVersion; RtlGetVersion reports success as 0. server is set for
// every product type other than workstation. service_pack holds text such as "Service Pack 1", or
// is empty when none is installed.
OsVersion SystemSystemInfo::os_version() {
  // GetVersionEx lies to programs without a manifest; RtlGetVersion does not.
  using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  OsVersion version;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const auto get = system_function<RtlGetVersion>("ntdll.dll", "RtlGetVersion");
  if (!get || get(&info) != 0) return version;
  version.nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber;
  version.service_pack = narrow(info.szCSDVersion);
  version.server = info.wProductType != VER_NT_WORKSTATION;
  return version;
}

std::uint64_t SystemSystemInfo::physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

// Width and height come from the primary screen. If no screen context is available, the result
// still carries them, with the other fields at their defaults. Colour depth is bits per plane
// times planes, for example 32 × 1 = 32; pixels_per_inch is the horizontal value.
std::optional<DisplayInfo> SystemSystemInfo::display() {
  DisplayInfo display;
  display.width = GetSystemMetrics(SM_CXSCREEN);
  display.height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  if (!screen) return display;
  display.bits_per_pixel = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  display.pixels_per_inch = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return display;
}

// Builds the built-in group's SID, S-1-5-32 followed by the group's RID (544 for administrators).
// It looks for that SID among the groups of the impersonation token, else the process token. A
// failure to read the token or build the SID gives false.
bool SystemSystemInfo::in_group(BuiltinGroup group) {
  DWORD rid = DOMAIN_ALIAS_RID_ADMINS;
  switch (group) {
    case BuiltinGroup::administrators: rid = DOMAIN_ALIAS_RID_ADMINS; break;
    case BuiltinGroup::power_users: rid = DOMAIN_ALIAS_RID_POWER_USERS; break;
    case BuiltinGroup::users: rid = DOMAIN_ALIAS_RID_USERS; break;
    case BuiltinGroup::guests: rid = DOMAIN_ALIAS_RID_GUESTS; break;
  }
  Token token(query_token());
  if (!token) return false;
  const auto groups = token_information(token.get(), TokenGroups);
  if (groups.empty()) return false;
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID wanted = nullptr;
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &wanted))
    return false;
  // The attributes are not looked at: a group the token holds only for
  // denial (an administrator's filtered token) counts as well.
  const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
  bool found = false;
  for (DWORD i = 0; i < list->GroupCount && !found; ++i) found = EqualSid(list->Groups[i].Sid, wanted) != FALSE;
  FreeSid(wanted);
  return found;
}

std::string SystemSystemInfo::user_name() { return token_account().first; }

std::string SystemSystemInfo::computer_name() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

std::string SystemSystemInfo::user_domain() { return token_account().second; }

bool SystemSystemInfo::wow64() {
  using IsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto query = system_function<IsWow64Process>("kernel32.dll", "IsWow64Process");
  BOOL wow64 = FALSE;
  return query && query(GetCurrentProcess(), &wow64) && wow64;
}

bool SystemSystemInfo::tablet_pc() { return GetSystemMetrics(SM_TABLETPC) != 0; }
bool SystemSystemInfo::media_center() { return GetSystemMetrics(SM_MEDIACENTER) != 0; }

// GetNativeSystemInfo reports the machine's real architecture even to a WOW64 process, as a
// PROCESSOR_ARCHITECTURE_ value such as 9 for AMD64. Systems without it give nullopt.
ProcessorArchitecture SystemSystemInfo::native_architecture() {
  using GetNativeSystemInfo = void(WINAPI*)(SYSTEM_INFO*);
  const auto query = system_function<GetNativeSystemInfo>("kernel32.dll", "GetNativeSystemInfo");
  if (!query) return std::nullopt;
  SYSTEM_INFO info{};
  query(&info);
  return info.wProcessorArchitecture;
}

bool SystemSystemInfo::elevated() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  Token token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(raw, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
}

bool SystemSystemInfo::inside_vmware() { return vmware_probe(); }
bool SystemSystemInfo::inside_virtual_pc() { return virtual_pc_probe(); }

// Splits the fixed file info's two 32-bit words into four 16-bit parts: MS 0x00060001 and LS
// 0x1DB10000 give 6.1.7601.0. A file without a version resource or a usable fixed block gives the
// default value.
FileVersion SystemSystemInfo::file_version(const std::string& path) {
  auto data = version_resource(path);
  if (data.empty()) return {};
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  char root[] = "\\";
  if (!VerQueryValueA(data.data(), root, reinterpret_cast<void**>(&fixed), &size) || !fixed || size < sizeof *fixed)
    return {};
  return {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
          LOWORD(fixed->dwFileVersionLS)};
}

// Takes the language word of the first translation entry. Fewer than 4 bytes means there is no
// complete language and code-page pair, and gives nullopt.
std::optional<std::uint16_t> SystemSystemInfo::file_language(const std::string& path) {
  auto data = version_resource(path);
  if (data.empty()) return std::nullopt;
  WORD* translation = nullptr;
  UINT size = 0;
  char name[] = "\\VarFileInfo\\Translation";
  if (!VerQueryValueA(data.data(), name, reinterpret_cast<void**>(&translation), &size) || !translation || size < 4)
    return std::nullopt;
  return translation[0];
}

std::string SystemSystemInfo::language_name(std::uint16_t language) {
  char name[256] = {};
  const DWORD n = VerLanguageNameA(language, name, sizeof name);
  return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
}

std::string SystemSystemInfo::special_folder(int csidl) {
  char path[MAX_PATH + 1] = {};
  if (!SHGetSpecialFolderPathA(GetDesktopWindow(), path, csidl, FALSE)) return {};
  return path;
}

std::string SystemSystemInfo::system_folder() { return folder_text(GetSystemDirectoryA); }
std::string SystemSystemInfo::windows_folder() { return folder_text(GetWindowsDirectoryA); }

std::string SystemSystemInfo::wow64_system_folder() {
  using GetSystemWow64Directory = UINT(WINAPI*)(char*, UINT);
  const auto query = system_function<GetSystemWow64Directory>("kernel32.dll", "GetSystemWow64DirectoryA");
  return query ? folder_text(query) : std::string();
}

std::vector<char> SystemSystemInfo::cdrom_drives() {
  std::vector<char> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (GetDriveTypeA(root) == DRIVE_CDROM) drives.push_back(letter);
  }
  return drives;
}

std::optional<std::uint64_t> SystemSystemInfo::disk_space(const std::string& path, bool free) {
  ULARGE_INTEGER available{}, total{}, total_free{};
  if (!GetDiskFreeSpaceExA(path.c_str(), &available, &total, &total_free)) return std::nullopt;
  return free ? available.QuadPart : total.QuadPart;
}

std::string SystemSystemInfo::expand_environment(const std::string& text) {
  // Big enough for any environment value the system allows.
  constexpr DWORD kExpansionBuffer = 0x41000;
  std::string buffer(kExpansionBuffer, '\0');
  const DWORD n = ExpandEnvironmentStringsA(text.c_str(), buffer.data(), kExpansionBuffer);
  // The return value counts the terminator, hence n - 1. A return of 0 is failure and a larger
  // value means the buffer was too small; both return the text unexpanded.
  if (n == 0 || n > kExpansionBuffer) return text;
  buffer.resize(n - 1);
  return buffer;
}

std::vector<std::string> SystemSystemInfo::environment() {
  std::vector<std::string> entries;
  char* block = GetEnvironmentStringsA();
  if (!block) return entries;
  // The block is a run of terminated "NAME=value" strings closed by an empty one, which stops the
  // loop. The block is freed only after every entry is copied.
  for (const char* entry = block; *entry; entry += std::char_traits<char>::length(entry) + 1) entries.emplace_back(entry);
  FreeEnvironmentStringsA(block);
  return entries;
}

#else  // POSIX: what a native build can tell about its machine.

OsVersion SystemSystemInfo::os_version() { return {}; }

// Total memory is pages times page size, for example 4194304 × 4096 = 16 GiB; an unreadable value
// gives 0.
std::uint64_t SystemSystemInfo::physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  return pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
}

std::optional<DisplayInfo> SystemSystemInfo::display() { return std::nullopt; }
bool SystemSystemInfo::in_group(BuiltinGroup group) { return group == BuiltinGroup::administrators && geteuid() == 0; }

std::string SystemSystemInfo::user_name() {
  const char* user = std::getenv("USER");
  return user ? user : "";
}

// Passing one byte less than the buffer keeps its last zero, so the name stays terminated even
// when truncated.
std::string SystemSystemInfo::computer_name() {
  char name[256] = {};
  return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::string SystemSystemInfo::user_domain() { return {}; }
bool SystemSystemInfo::wow64() { return false; }
bool SystemSystemInfo::tablet_pc() { return false; }
bool SystemSystemInfo::media_center() { return false; }
ProcessorArchitecture SystemSystemInfo::native_architecture() { return std::nullopt; }
bool SystemSystemInfo::elevated() { return geteuid() == 0; }
bool SystemSystemInfo::inside_vmware() { return false; }
bool SystemSystemInfo::inside_virtual_pc() { return false; }
FileVersion SystemSystemInfo::file_version(const std::string&) { return {}; }
std::optional<std::uint16_t> SystemSystemInfo::file_language(const std::string&) { return std::nullopt; }
std::string SystemSystemInfo::language_name(std::uint16_t) { return {}; }
std::string SystemSystemInfo::special_folder(int) { return {}; }
std::string SystemSystemInfo::system_folder() { return {}; }
std::string SystemSystemInfo::windows_folder() { return {}; }
std::string SystemSystemInfo::wow64_system_folder() { return {}; }
std::vector<char> SystemSystemInfo::cdrom_drives() { return {}; }

std::optional<std::uint64_t> SystemSystemInfo::disk_space(const std::string& path, bool free) {
  struct statvfs volume{};
  if (statvfs(path.c_str(), &volume) != 0) return std::nullopt;
  // free counts the blocks available to unprivileged users, otherwise all blocks, each times the
  // fragment size: 1000 × 4096 gives 4096000.
  return static_cast<std::uint64_t>(free ? volume.f_bavail : volume.f_blocks) * volume.f_frsize;
}

// With HOME=/home/a, "%HOME%/x" becomes "/home/a/x". An unset or empty name keeps its opening %
// and the search restarts right after it, so "%X%HOME%" with X unset becomes "%X/home/a". A % with
// no partner ends the loop, and the rest is copied unchanged.
std::string SystemSystemInfo::expand_environment(const std::string& text) {
  // %NAME% references of set variables; anything else as written.
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('%', at);
    const std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    out += text.substr(at, open - at);
    if (value) {
      out += value;
      at = close + 1;
    } else {
      out += '%';
      at = open + 1;
    }
  }
  return out + text.substr(at);
}

std::vector<std::string> SystemSystemInfo::environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

#endif

}  // namespace zx::interpreter
