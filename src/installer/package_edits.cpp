/*
 * Implements the package edits over the PackageDatabase interface: WindowsInstallerPackage
 * forwards each call to a platform::MsiDatabase opened on the path, and the free functions build
 * SQL text or row replacements, call them one after another and commit. write_properties is the
 * only edit with recorded state: it sets components_renumbered so that a new instance's components
 * are renumbered once, and it clears the property list after writing it. apply_platform commits
 * the template before it touches the Component table, so the template change is saved even when
 * the row update does nothing.
 */
#include "installer/package_edits.h"

#include <cstdint>

#include "interpreter/variable_commands.h"
#include "platform/msi_database.h"
#include "script/variables.h"

namespace zx::installer {
namespace {

constexpr int kComponent64Bit = 256;  // msidbComponentAttributes64bit
constexpr int kWordCount = 8;

// A property value as the Property table takes it: real line breaks, and no
// quote that would end the SQL text (the package's actions turn $QUOTE$
// back).
std::string property_value(const std::string& value) {
  // The newlines are decoded before the quotes are replaced, so the quote replacement runs on the
  // decoded value.
  return interpreter::replace_text(script::decode_newlines(value), "'", "$QUOTE$", false, true);
}

std::string platform_name(PlatformMode mode) {
  switch (mode) {
    case PlatformMode::win32: return "Intel";
    case PlatformMode::ia64: return "Intel64";
    case PlatformMode::x64: return "x64";
  }
  // Reached only for a value outside the three enumerators, which then counts as Win32.
  return "Intel";
}

class WindowsInstallerPackage : public PackageDatabase {
 public:
  // The database is opened here, once; every later call goes to that one handle.
  explicit WindowsInstallerPackage(const std::string& path) : path_(path), database_(path) {}

  const std::string& path() const override { return path_; }
  bool execute(const std::string& sql) override { return database_.execute(sql); }
  void update_text_rows(const std::string& sql,
                        const std::function<std::string(const std::string&)>& replace) override {
    // replace runs once per fetched row, on field 1 only, and its result is written back to the
    // same row.
    database_.update_rows(sql, [&](platform::MsiRow& row) { row.set_text(1, replace(row.text(1))); });
  }
  void update_integer_rows(const std::string& sql, const std::function<int(int)>& replace) override {
    database_.update_rows(sql, [&](platform::MsiRow& row) { row.set_integer(1, replace(row.integer(1))); });
  }
  std::optional<std::string> summary_text(unsigned property) override { return database_.summary_text(property); }
  void set_summary_text(unsigned property, const std::string& value) override {
    database_.set_summary_text(property, value);
  }
  void set_summary_integer(unsigned property, int value) override { database_.set_summary_integer(property, value); }
  void commit() override { database_.commit(); }

 private:
  std::string path_;
  platform::MsiDatabase database_;
};

}  // namespace

// Always returns an object, opened or not; callers rely on the edits tolerating failed operations.
std::unique_ptr<PackageDatabase> open_package(const std::string& path) {
  return std::make_unique<WindowsInstallerPackage>(path);
}

void write_properties(PackageDatabase& package, InstallerState& state, const InstanceCodes& codes,
                      const std::function<std::string()>& new_guid) {
  NewInstanceState& instance = state.new_instance;
  // The flag is set before the update, so a later call for the same instance skips renumbering.
  // Each ComponentId is replaced by a fresh new_guid() result, and the old id is ignored.
  if (instance.new_instance && !instance.components_renumbered) {
    instance.components_renumbered = true;
    package.update_text_rows("SELECT `ComponentId` FROM `Component`", [&](const std::string&) { return new_guid(); });
  }
  // Without a property list the renumbering above still needs this commit to be saved.
  if (!state.database_properties) {
    package.commit();
    return;
  }
  const auto& pairs = state.database_properties->pairs;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::string& name = pairs[i].first;
    const std::string value = property_value(pairs[i].second);
    // The codes are written inside the loop, at the last pair, so an empty property list never
    // sets them or the instance's package path.
    if (i + 1 == pairs.size() && instance.new_instance) {
      package.set_summary_text(platform::kSummaryRevision, codes.revision_code);
      package.execute("UPDATE `Property` SET `Value`='" + codes.product_code + "' WHERE `Property`='ProductCode'");
      instance.package_path = package.path();
    }
    // The insert fails when the package has the property already; the
    // update then sets it.
    package.execute("INSERT INTO `Property` ( `Property` , `Value` ) VALUES ( '" + name + "' , '" + value + "' )");
    package.execute("UPDATE `Property` SET `Value`='" + value + "' WHERE `Property`='" + name + "'");
  }
  package.commit();
  // Ending the list makes a later call only commit, apart from a renumbering still due.
  state.database_properties.reset();
}

void apply_platform(PackageDatabase& package, PlatformMode mode) {
  // "Intel;1033": the platform, then the languages.
  const std::string template_text = package.summary_text(platform::kSummaryTemplate).value_or("");
  // Without a separator, substr(0, npos) takes the whole text: "x64" with mode win32 gives
  // platform "x64", changed true, written "Intel". With "Intel;1033" and mode x64, written becomes
  // "x64;1033".
  const std::size_t separator = template_text.find(';');
  const std::string platform = template_text.substr(0, separator);
  const std::string wanted = platform_name(mode);
  const bool changed = platform != wanted;
  std::string written = wanted;
  if (separator != std::string::npos) written += template_text.substr(separator);
  package.set_summary_text(platform::kSummaryTemplate, written);
  package.commit();
  // The template is written and committed even when the platform is unchanged; only the component
  // update depends on the change.
  if (!changed) return;
  package.update_integer_rows("SELECT `Attributes` FROM `Component`", [mode](int attributes) {
    // Worked numbers: attributes 260 under win32 gives 260 ^ 256 = 4; attributes 4 under x64 gives
    // 4 | 256 = 260.
    return mode == PlatformMode::win32 ? attributes ^ kComponent64Bit : attributes | kComponent64Bit;
  });
  package.commit();
}

void set_word_count(PackageDatabase& package) {
  package.set_summary_integer(platform::kSummaryWordCount, kWordCount);
  package.commit();
}

void localize_shortcuts(PackageDatabase& package, const std::vector<ShortcutEdit>& edits) {
  // Both updates match on Directory_, so every shortcut row in that directory gets this edit's
  // name and description; a later edit for the same directory overwrites an earlier one.
  for (const ShortcutEdit& edit : edits) {
    package.execute("UPDATE `Shortcut` SET `Name`='" + edit.file_name + "' WHERE `Directory_`='" +
                    edit.directory_key + "'");
    package.execute("UPDATE `Shortcut` SET `Description`='" + edit.description + "' WHERE `Directory_`='" +
                    edit.directory_key + "'");
  }
  package.commit();
}

void localize_file_types(PackageDatabase& package, const std::vector<FileTypeEdit>& edits) {
  // The description first, while the row still has its old ProgId.
  for (const FileTypeEdit& edit : edits) {
    package.execute("UPDATE `ProgId` SET `Description`='" + edit.localized_description + "' WHERE `ProgId`='" +
                    edit.prog_id + "'");
    package.execute("UPDATE `ProgId` SET `ProgId`='" + edit.localized_prog_id + "' WHERE `ProgId`='" +
                    edit.prog_id + "'");
  }
  package.commit();
}

}  // namespace zx::installer
