// What statements ask about the machine itself: the Windows version, memory,
// screen, account, special folders, file versions, disk space and the
// environment. Every query is total: a failure gives false, an empty text, 0
// or nothing, never an exception, because the commands built on it report
// through their result variables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zx::interpreter {

// The version the platform's extended version query reports.
struct OsVersion {
  bool nt = true;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  std::string service_pack;  // "Service Pack 1"; empty for none
  bool server = false;       // product type other than workstation
};

// major.minor.release.build of a version resource; 0.0.0.0 for none.
using FileVersion = std::array<std::uint16_t, 4>;

struct DisplayInfo {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int pixels_per_inch = -1;  // horizontal logical pixels per inch
};

// The built-in groups a script can ask about.
enum class BuiltinGroup { administrators, power_users, users, guests };

// The machine's processor architecture as the native system information
// gives it (0 x86, 6 IA64, 9 AMD64); nothing where that query is missing.
using ProcessorArchitecture = std::optional<int>;

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  virtual OsVersion os_version() = 0;
  // Total physical memory in bytes.
  virtual std::uint64_t physical_memory() = 0;
  // The primary display; nothing without a screen.
  virtual std::optional<DisplayInfo> display() = 0;
  // Membership of the process (or impersonating thread) token in group; the
  // group's attributes are not looked at (a deny-only group counts).
  virtual bool in_group(BuiltinGroup group) = 0;
  virtual std::string user_name() = 0;
  virtual std::string computer_name() = 0;
  virtual std::string user_domain() = 0;
  // A 32-bit process on 64-bit Windows.
  virtual bool wow64() = 0;
  virtual bool tablet_pc() = 0;
  virtual bool media_center() = 0;
  virtual ProcessorArchitecture native_architecture() = 0;
  virtual bool elevated() = 0;
  // Hypervisor probes; a probe that faults answers false.
  virtual bool inside_vmware() = 0;
  virtual bool inside_virtual_pc() = 0;

  // The fixed file version of path; 0.0.0.0 without version resource.
  virtual FileVersion file_version(const std::string& path) = 0;
  // The language id of the first translation of path's version resource.
  virtual std::optional<std::uint16_t> file_language(const std::string& path) = 0;
  // The platform's name of a language id; empty when unknown.
  virtual std::string language_name(std::uint16_t language) = 0;

  // The shell folder with this CSIDL, without trailing backslash; empty when
  // the lookup fails.
  virtual std::string special_folder(int csidl) = 0;
  // Folders without trailing backslash; empty when unknown.
  virtual std::string system_folder() = 0;
  virtual std::string windows_folder() = 0;
  // The 32-bit system folder of 64-bit Windows; empty on other systems.
  virtual std::string wow64_system_folder() = 0;
  // Drive letters ('A' to 'Z') whose type is CD-ROM, in order.
  virtual std::vector<char> cdrom_drives() = 0;

  // Bytes available to the caller (free) or the volume's total size of the
  // volume holding path; nothing when the query fails.
  virtual std::optional<std::uint64_t> disk_space(const std::string& path, bool free) = 0;

  // text with %NAME% references of the process environment expanded; an
  // unknown name stays as written.
  virtual std::string expand_environment(const std::string& text) = 0;
  // The process environment, NAME=value entries in order.
  virtual std::vector<std::string> environment() = 0;
};

}  // namespace zx::interpreter
