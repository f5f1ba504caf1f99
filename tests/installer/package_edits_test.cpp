// The package edits against a recording database: the exact statements in
// order, the value escapes, the platform modes and the new-instance codes.
#include "installer/package_edits.h"
#include "platform/installer.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "platform/msi_database.h"

namespace zx::installer {
namespace {

using platform::kSummaryTemplate;

// Records every call as one line; text and number rows stand for the
// first column of the queried table.
class RecordingPackage : public PackageDatabase {
 public:
  // write_properties copies this path into state.new_instance.package_path in new-instance mode.
  const std::string& path() const override { return path_; }
  // Every statement is logged, and every one succeeds.
  bool execute(const std::string& sql) override {
    calls.push_back(sql);
    return true;
  }
  // Logs the query, then passes each preset text row through replace in order, as the ComponentId
  // column would be.
  void update_text_rows(const std::string& sql,
                        const std::function<std::string(const std::string&)>& replace) override {
    calls.push_back("rows: " + sql);
    for (std::string& row : text_rows) row = replace(row);
  }
  // The same as update_text_rows for integer rows, which stand for the Attributes column.
  void update_integer_rows(const std::string& sql, const std::function<int(int)>& replace) override {
    calls.push_back("rows: " + sql);
    for (int& row : integer_rows) row = replace(row);
  }
  // Reads only the map, so a test seeds a summary value by writing it there directly.
  std::optional<std::string> summary_text(unsigned property) override {
    auto found = summary.find(property);
    if (found == summary.end()) return std::nullopt;
    return found->second;
  }
  // Stores the value as well as logging it, so a later summary_text sees the write.
  void set_summary_text(unsigned property, const std::string& value) override {
    calls.push_back("summary " + std::to_string(property) + ": " + value);
    summary[property] = value;
  }
  // Only logged; no test reads an integer summary value back.
  void set_summary_integer(unsigned property, int value) override {
    calls.push_back("summary " + std::to_string(property) + ": " + std::to_string(value));
  }
  void commit() override { calls.push_back("commit"); }

  // Every call in order, one line each.
  std::vector<std::string> calls;
  std::map<unsigned, std::string> summary;
  std::vector<std::string> text_rows;
  std::vector<int> integer_rows;

 private:
  // The same fixed path for every instance, so a test can compare it with what the state recorded.
  std::string path_ = "C:\\Temp\\ovu1\\setup.msi";
};

// Builds the expected INSERT with the exact spacing and quoting the edits emit; the value is
// spliced in as given, so callers pass it already escaped.
std::string insert(const std::string& name, const std::string& value) {
  return "INSERT INTO `Property` ( `Property` , `Value` ) VALUES ( '" + name + "' , '" + value + "' )";
}
// Builds the expected UPDATE for one property; each pair is inserted and then updated.
std::string update(const std::string& name, const std::string& value) {
  return "UPDATE `Property` SET `Value`='" + value + "' WHERE `Property`='" + name + "'";
}

// Product code first, revision code second.
const InstanceCodes kCodes{"{11111111-2222-3333-4444-555555555555}", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"};

// Three pairs, one name twice: the list is written in order with no merging of repeated names.
TEST(WriteProperties, EachPairInsertedThenUpdatedWithItsValueMadeSafeAndTheListEnds) {
  InstallerState state;
  state.add_property("A50802ADC", "TRUE");
  // "$NEWLINE$" becomes CR LF and the apostrophe becomes "$QUOTE$", giving "It$QUOTE$s\r\ndone".
  state.add_property("P50802ADC_1", "It's$NEWLINE$done");
  state.add_property("A50802ADC", "FALSE");
  RecordingPackage package;

  write_properties(package, state, kCodes);

  // One commit ends the whole list, not one commit per pair.
  EXPECT_EQ(package.calls, (std::vector<std::string>{
                               insert("A50802ADC", "TRUE"), update("A50802ADC", "TRUE"),
                               insert("P50802ADC_1", "It$QUOTE$s\r\ndone"), update("P50802ADC_1", "It$QUOTE$s\r\ndone"),
                               insert("A50802ADC", "FALSE"), update("A50802ADC", "FALSE"), "commit"}));
  // The flag reads false after the write, which the test name calls the list ending.
  EXPECT_FALSE(state.database_properties);
  // Without new-instance mode no package path is recorded.
  EXPECT_TRUE(state.new_instance.package_path.empty());
  // The parameter list for the installer thread is not the package's.
  EXPECT_EQ(state.parameters.size(), 6u);
}

// An empty property list still commits once.
TEST(WriteProperties, WithoutAListOnlyCommits) {
  InstallerState state;
  RecordingPackage package;
  write_properties(package, state, kCodes);
  // The commit is the only call.
  EXPECT_EQ(package.calls, std::vector<std::string>{"commit"});
}

// Component ids change only once per state, and the codes go in just before the last pair.
TEST(WriteProperties, NewInstanceRenumbersComponentsOnceAndSetsTheCodesBeforeTheLastPair) {
  InstallerState state;
  state.new_instance.new_instance = true;
  state.add_property("A1", "TRUE");
  state.add_property("MSINTEMP", "C:\\Temp\\");
  RecordingPackage package;
  package.text_rows = {"{OLD-1}", "{OLD-2}"};
  // Counts how many ids the generator has made.
  int made = 0;
  // Gives predictable ids in place of new_guid: "{NEW-1}", "{NEW-2}" and so on.
  const auto guids = [&] { return "{NEW-" + std::to_string(++made) + "}"; };

  write_properties(package, state, kCodes, guids);

  // The component pass comes first; the revision code and the ProductCode update sit between the
  // first pair and the last pair.
  EXPECT_EQ(package.calls,
            (std::vector<std::string>{
                "rows: SELECT `ComponentId` FROM `Component`", insert("A1", "TRUE"), update("A1", "TRUE"),
                "summary 9: " + kCodes.revision_code,
                "UPDATE `Property` SET `Value`='" + kCodes.product_code + "' WHERE `Property`='ProductCode'",
                insert("MSINTEMP", "C:\\Temp\\"), update("MSINTEMP", "C:\\Temp\\"), "commit"}));
  // Each ComponentId row is replaced in order by a fresh id from the generator.
  EXPECT_EQ(package.text_rows, (std::vector<std::string>{"{NEW-1}", "{NEW-2}"}));
  // This flag is what makes the second write below skip the component pass.
  EXPECT_TRUE(state.new_instance.components_renumbered);
  // The recorded package path comes from path().
  EXPECT_EQ(state.new_instance.package_path, package.path());

  // The next Apply Changes on the same copy: the codes again, the
  // components not.
  state.add_property("MSINTEMP", "C:\\Temp\\");
  // A new database for the same state: the codes are written again, but the ids are not.
  RecordingPackage again;
  write_properties(again, state, kCodes, guids);
  // Only MSINTEMP is in the list now, so the codes come first; the pairs from the first write did
  // not carry over.
  EXPECT_EQ(again.calls.front(), "summary 9: " + kCodes.revision_code);
  // Still 2: the generator was not called again.
  EXPECT_EQ(made, 2);
}

// Each case gives the template, the mode, the template expected after, and the component
// attributes before and after.
TEST(ApplyPlatform, TemplateAndComponentBitsPerMode) {
  struct Case {
    const char* template_text;
    PlatformMode mode;
    const char* written;
    std::vector<int> attributes_before;
    std::vector<int> attributes_after;
  };
  // The first part of the template names the platform: "Intel;1033,1031" under ia64 becomes
  // "Intel64;1033,1031", and x64 ORs in 256, so {0, 256, 4} becomes {256, 256, 260}.
  const Case cases[] = {
      {"Intel;1033", PlatformMode::x64, "x64;1033", {0, 256, 4}, {256, 256, 260}},
      {"Intel;1033,1031", PlatformMode::ia64, "Intel64;1033,1031", {0, 2}, {256, 258}},
      // Back to 32 bits: the bit is inverted, not cleared.
      {"x64;1033", PlatformMode::win32, "Intel;1033", {256, 0}, {0, 256}},
      {"Intel;1033", PlatformMode::win32, "Intel;1033", {0, 256}, {0, 256}},
      {"Intel", PlatformMode::win32, "Intel", {0}, {0}},
      {"x64;0", PlatformMode::x64, "x64;0", {0}, {0}},
      {"Intel64;1033", PlatformMode::ia64, "Intel64;1033", {0}, {0}},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output.
    SCOPED_TRACE(c.template_text + std::string(" -> ") + c.written);
    RecordingPackage package;
    package.summary[kSummaryTemplate] = c.template_text;
    package.integer_rows = c.attributes_before;

    // The template and the attribute rows come from the map and the vector seeded above.
    apply_platform(package, c.mode);

    EXPECT_EQ(package.summary[kSummaryTemplate], c.written);
    // The attribute rows are compared in order.
    EXPECT_EQ(package.integer_rows, c.attributes_after);
    // The component pass runs only when the template's platform changes: "x64;0" under x64 keeps
    // attribute 0 without the bit, and no rows call is logged.
    const bool changed = c.attributes_before != c.attributes_after;
    // The template (logged as summary 7) is written and committed even when it does not change.
    std::vector<std::string> expected{"summary 7: " + std::string(c.written), "commit"};
    if (changed) expected.insert(expected.end(), {"rows: SELECT `Attributes` FROM `Component`", "commit"});
    EXPECT_EQ(package.calls, expected);
  }
}

// The word count is the integer 8, followed by its own commit.
TEST(SetWordCount, EightSaved) {
  RecordingPackage package;
  set_word_count(package);
  EXPECT_EQ(package.calls, (std::vector<std::string>{"summary 15: 8", "commit"}));
}

// These texts are not escaped: the apostrophe in the shortcut description goes through as it is.
TEST(Localize, ShortcutAndFileTypeTextsSentUnescapedInOrder) {
  RecordingPackage package;
  // The shortcut rows are matched by their Directory_ column.
  localize_shortcuts(package, {{"P1A2B_1", "Handbu~1|Handbuch des Programms", "Das Programm's Handbuch"}});
  localize_file_types(package, {{"Notes.Doc", "Notizen.Dok", "Notizen"}, {"Old.Type", "Neu.Typ", "Neu"}});
  // Each ProgId gets its description first and is renamed after, because the description UPDATE
  // finds the row by its old ProgId; the other order would match no row.
  EXPECT_EQ(package.calls,
            (std::vector<std::string>{
                "UPDATE `Shortcut` SET `Name`='Handbu~1|Handbuch des Programms' WHERE `Directory_`='P1A2B_1'",
                "UPDATE `Shortcut` SET `Description`='Das Programm's Handbuch' WHERE `Directory_`='P1A2B_1'",
                "commit",
                "UPDATE `ProgId` SET `Description`='Notizen' WHERE `ProgId`='Notes.Doc'",
                "UPDATE `ProgId` SET `ProgId`='Notizen.Dok' WHERE `ProgId`='Notes.Doc'",
                "UPDATE `ProgId` SET `Description`='Neu' WHERE `ProgId`='Old.Type'",
                "UPDATE `ProgId` SET `ProgId`='Neu.Typ' WHERE `ProgId`='Old.Type'",
                "commit"}));
}

// new_guid must be braced, upper-case and version 4, with the variant digit 8 to B.
TEST(NewGuid, BracedUpperCaseAndFresh) {
  const std::regex form(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
  const std::string first = platform::new_guid();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  // Two calls give different ids.
  EXPECT_NE(first, platform::new_guid());
}

// open_package returns an object even for a missing file, and every edit on it fails without
// throwing.
TEST(OpenPackage, AMissingPackageFailsEveryEditQuietly) {
  InstallerState state;
  state.add_property("A1", "TRUE");
  auto package = open_package("no such folder\\setup.msi");
  // A statement on the missing package reports failure.
  EXPECT_FALSE(package->execute("SELECT `Property` FROM `Property`"));
  // No summary can be read from it.
  EXPECT_FALSE(package->summary_text(kSummaryTemplate));
  write_properties(*package, state, kCodes);
  apply_platform(*package, PlatformMode::x64);
  // The flag stays false when the package could not be opened.
  EXPECT_FALSE(state.database_properties);
}

}  // namespace
}  // namespace zx::installer
