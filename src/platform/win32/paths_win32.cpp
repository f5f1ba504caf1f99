// Win32 implementation of the path services.
#include <windows.h>

#include <atomic>

#include "platform/paths.h"

namespace zx::platform {
namespace {

// The classic path buffer of the ANSI calls; longer results count as failures.
constexpr DWORD kPathBuffer = MAX_PATH;

std::atomic<bool> suspension_wanted{false};

// Set while a guard of this thread holds the redirection off, so inner guards
// neither switch again nor switch back too early.
thread_local bool redirection_off = false;

using DisableRedirection = BOOL(WINAPI*)(PVOID*);
using RevertRedirection = BOOL(WINAPI*)(PVOID);

// Looked up at run time: the functions exist only on 64-bit capable systems.
template <typename Function>
Function kernel32_function(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

}  // namespace

std::string create_temporary_file(const std::string& folder, std::string_view prefix) {
  char buffer[kPathBuffer + 1] = {};
  const std::string prefix_text(prefix);
  if (GetTempFileNameA(folder.c_str(), prefix_text.c_str(), 0, buffer) == 0) return {};
  return buffer;
}

std::string short_path_form(const std::string& path) {
  char buffer[kPathBuffer + 1] = {};
  const DWORD length = GetShortPathNameA(path.c_str(), buffer, kPathBuffer);
  if (length == 0 || length >= kPathBuffer) return {};
  return std::string(buffer, length);
}

std::string long_path_form(const std::string& path) {
  if (path.empty()) return path;
  DWORD length = GetLongPathNameA(path.c_str(), nullptr, 0);
  if (length == 0) return path;
  std::string result(length, '\0');
  length = GetLongPathNameA(path.c_str(), result.data(), static_cast<DWORD>(result.size()));
  if (length == 0 || length >= result.size()) return path;
  result.resize(length);
  return result;
}

std::string to_upper_case(std::string_view text) {
  std::string result(text);
  if (!result.empty()) CharUpperBuffA(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

std::string to_lower_case(std::string_view text) {
  std::string result(text);
  if (!result.empty()) CharLowerBuffA(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

void set_redirection_suspension_wanted(bool wanted) { suspension_wanted = wanted; }
bool redirection_suspension_wanted() { return suspension_wanted; }

RedirectionSuspension::RedirectionSuspension() {
  if (!suspension_wanted || redirection_off) return;
  static const auto disable = kernel32_function<DisableRedirection>("Wow64DisableWow64FsRedirection");
  // Fails on a 64-bit process or a 32-bit system: nothing to suspend there.
  if (disable && disable(&previous_state_)) {
    switched_ = true;
    redirection_off = true;
  }
}

RedirectionSuspension::~RedirectionSuspension() {
  if (!switched_) return;
  static const auto revert = kernel32_function<RevertRedirection>("Wow64RevertWow64FsRedirection");
  if (revert) revert(previous_state_);
  redirection_off = false;
}

}  // namespace zx::platform
