// What a run records for Windows Installer: the property lists handed to the
// package and to the installer thread, the per-statement change markers, the
// edits of localized shortcut and file-type texts, the platform mode and the
// new-instance state. One InstallerState lives for the whole process; the
// dispatcher clears it at the start of every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zx::interpreter {

// The package's target platform, as set by "Set 64 Bit Mode".
enum class PlatformMode { win32, ia64, x64 };

// Names and values written into the package's Property table before an
// installation, in order. Values keep their line breaks as "$NEWLINE$".
struct DatabaseProperties {
  std::vector<std::pair<std::string, std::string>> pairs;
};

// "Create Shortcut" / "Advertised Shortcut": the Shortcut row of the
// statement (its directory key "P<header>_1") gets a translated name and
// description.
struct ShortcutEdit {
  std::string directory_key;
  std::string file_name;  // short-and-long form: "<first six chars>~1|<name>"
  std::string description;
};

// "Advertised File Type": the ProgId row gets a translated id and description.
struct FileTypeEdit {
  std::string prog_id;             // as the package stores it
  std::string localized_prog_id;
  std::string localized_description;
};

struct NewInstanceState {
  bool new_instance = false;          // "Transform Instance" made new codes
  bool components_renumbered = false; // the package's components got new ids
  std::string package_path;           // the package changed for the new instance
};

struct InstallerState {
  // Lines read in pairs (name, value); a name may occur several times.
  std::vector<std::string> parameters;
  // Exists from the start of a run until an installation writes it into the
  // package; the next recorded pair starts a new one.
  std::optional<DatabaseProperties> database_properties;
  std::vector<ShortcutEdit> shortcut_edits;
  std::vector<FileTypeEdit> file_type_edits;
  PlatformMode platform = PlatformMode::win32;
  NewInstanceState new_instance;
  // The pin list of this run ("shortcut|letters|target" lines, see pins.h).
  std::vector<std::string> pins;

  // Adds (name, value) to the database property list (starting one when
  // none exists) and appends both lines to the parameter list. Line breaks
  // (CR LF) in value are stored as "$NEWLINE$".
  void add_property(const std::string& name, const std::string& value);
  // Start of a run.
  void clear();
};

// The process's one state.
InstallerState& installer_state();

}  // namespace zx::interpreter
