// Edits of the working copy of the package before Windows Installer runs:
// the recorded properties go into its Property table, a new instance gets
// fresh component ids and product and package codes, the platform mode sets
// the template and the components' 64-bit bit, and an active language
// translates shortcut and file-type texts.
//
// Each edit runs its statements one by one on a PackageDatabase and commits
// at the end. A statement that fails (an insert of a property that exists,
// a table the package lacks) is ignored and the next one runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/installer_state.h"
#include "platform/installer.h"

namespace zx::installer {

// The recorded state lives with the interpreter, whose statements fill it.
using interpreter::FileTypeEdit;
using interpreter::InstallerState;
using interpreter::NewInstanceState;
using interpreter::PlatformMode;
using interpreter::ShortcutEdit;
using interpreter::installer_state;

// What the edits need of a package; the engine's implementation goes through
// Windows Installer (open_package), tests record the calls.
class PackageDatabase {
 public:
  virtual ~PackageDatabase() = default;
  // The package file.
  virtual const std::string& path() const = 0;
  // Runs one statement; false when it failed.
  virtual bool execute(const std::string& sql) = 0;
  // Runs a query and replaces the first field of every fetched row by
  // replace(its text), written back through the view's update mode.
  virtual void update_text_rows(const std::string& sql,
                                const std::function<std::string(const std::string&)>& replace) = 0;
  // The same for a numeric first field.
  virtual void update_integer_rows(const std::string& sql, const std::function<int(int)>& replace) = 0;
  // A text property of the summary information (platform::kSummary...).
  virtual std::optional<std::string> summary_text(unsigned property) = 0;
  // Sets a summary property and saves the summary.
  virtual void set_summary_text(unsigned property, const std::string& value) = 0;
  virtual void set_summary_integer(unsigned property, int value) = 0;
  virtual void commit() = 0;
};

// The package at path, opened in direct mode through Windows Installer. A
// package that cannot be opened still gives a database: every operation on
// it fails, as each edit tolerates.
std::unique_ptr<PackageDatabase> open_package(const std::string& path);

// The codes a new instance installs under ("Transform Instance").
struct InstanceCodes {
  std::string product_code;
  std::string revision_code;  // becomes the package code
};

// Writes the database property list into the Property table, in order, and
// ends the list. With the new-instance flag set, the components get new ids
// once, and the last pair also sets the package and product codes and makes
// the package the new instance's package. new_guid makes the component ids.
void write_properties(PackageDatabase& package, InstallerState& state, const InstanceCodes& codes,
                      const std::function<std::string()>& new_guid = platform::new_guid);

// Sets the template's platform for mode; when the platform changed, every
// component's 64-bit bit (256) is set (ia64, x64) or inverted (Win32).
void apply_platform(PackageDatabase& package, PlatformMode mode);

// Word count 8 in the summary information.
void set_word_count(PackageDatabase& package);

// Translated names and descriptions of the recorded shortcuts.
void localize_shortcuts(PackageDatabase& package, const std::vector<ShortcutEdit>& edits);

// Translated descriptions and ProgIds of the recorded file types.
void localize_file_types(PackageDatabase& package, const std::vector<FileTypeEdit>& edits);

}  // namespace zx::installer
