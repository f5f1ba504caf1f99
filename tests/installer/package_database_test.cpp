// The package edits on a real package (made by wixl at build time), through
// Windows Installer: the properties, the new-instance codes and the
// platform land in the file.
#include <gtest/gtest.h>

#include <map>

#include "installer/package_edits.h"
#include "platform/msi_database.h"
#include "platform/platform.h"

namespace zx::installer {
namespace {

// Product code first and revision code second; the test below expects the first in the ProductCode
// row and the second in the summary revision property.
const InstanceCodes kCodes{"{22222222-3333-4444-5555-666666666666}", "{77777777-8888-9999-AAAA-BBBBBBBBBBBB}"};

// Each test edits its own copy of the fixture package, so no test sees another's edits.
class PackageDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = platform::temp_folder() + "edit-test.msi";
    // The copy must succeed, or every later read would fail for an unrelated reason.
    ASSERT_TRUE(platform::copy_file(ZX_PACKAGE_FIXTURE, package_, true));
  }
  // Deletes the copy after each test.
  void TearDown() override { platform::delete_file(package_); }

  // Runs a two-column query through a fresh database handle and maps column 1 to column 2; a
  // repeated key keeps its last row.
  std::map<std::string, std::string> rows(const std::string& sql) {
    platform::MsiDatabase database(package_);
    std::map<std::string, std::string> found;
    // A failed query fails the test but still returns whatever was found, so a later at() on a
    // missing key throws instead of comparing.
    EXPECT_TRUE(database.fetch_rows(sql, [&](const platform::MsiRow& row) { found[row.text(1)] = row.text(2); }));
    return found;
  }
  // "(none)" stands for a property the package lacks, so a missing value still compares as
  // readable text.
  std::string summary(unsigned property) {
    platform::MsiDatabase database(package_);
    return database.summary_text(property).value_or("(none)");
  }

  std::string package_;
};

// New-instance mode makes write_properties also write the product and revision codes and give
// every component a new id.
TEST_F(PackageDatabaseTest, PropertiesAndNewInstanceCodesWritten) {
  InstallerState state;
  state.new_instance.new_instance = true;
  state.add_property("A50802ADC", "TRUE");
  // An apostrophe cannot sit inside the quoted SQL value, so the edit stores it as a marker.
  state.add_property("NOTE", "It's");
  state.add_property("LINES", "first\r\nsecond");
  write_properties(*open_package(package_), state, kCodes);

  const auto properties = rows("SELECT `Property`, `Value` FROM `Property`");
  EXPECT_EQ(properties.at("A50802ADC"), "TRUE");
  // The apostrophe is written as "$QUOTE$".
  EXPECT_EQ(properties.at("NOTE"), "It$QUOTE$s");
  // The CR LF pair reaches the package unchanged.
  EXPECT_EQ(properties.at("LINES"), "first\r\nsecond");
  EXPECT_EQ(properties.at("ProductCode"), kCodes.product_code);
  // A row the edit never names keeps the fixture's value.
  EXPECT_EQ(properties.at("ProductName"), "Edit Test");
  EXPECT_EQ(summary(platform::kSummaryRevision), kCodes.revision_code);
  // In new-instance mode the state records which package got the codes.
  EXPECT_EQ(state.new_instance.package_path, package_);

  const auto components = rows("SELECT `Component`, `ComponentId` FROM `Component`");
  // The fixture holds two components.
  ASSERT_EQ(components.size(), 2u);
  // Both component ids must differ from the fixture's, and from each other.
  EXPECT_NE(components.at("First"), "{11111111-0000-4000-8000-000000000001}");
  EXPECT_NE(components.at("Second"), "{11111111-0000-4000-8000-000000000002}");
  EXPECT_NE(components.at("First"), components.at("Second"));
  // 38 characters is a braced GUID: 32 hex digits, 4 dashes and 2 braces.
  EXPECT_EQ(components.at("First").size(), 38u);
}

TEST_F(PackageDatabaseTest, PlatformModeSetsTemplateAndComponentBits) {
  // Reads the attribute number of every component, keyed by component name.
  const auto attributes = [&] { return rows("SELECT `Component`, `Attributes` FROM `Component`"); };
  // The fixture starts as a 32-bit package.
  ASSERT_EQ(summary(platform::kSummaryTemplate), "Intel;1033");

  // Already 32-bit: nothing changes.
  apply_platform(*open_package(package_), PlatformMode::win32);
  // Asking for the platform the template already names leaves the template and every attribute
  // alone.
  EXPECT_EQ(summary(platform::kSummaryTemplate), "Intel;1033");
  EXPECT_EQ(attributes(), (std::map<std::string, std::string>{{"First", "0"}, {"Second", "0"}}));

  {
    // The block closes the handle before the reads below, and both edits go through that one
    // handle.
    auto package = open_package(package_);
    apply_platform(*package, PlatformMode::x64);
    set_word_count(*package);
  }
  EXPECT_EQ(summary(platform::kSummaryTemplate), "x64;1033");
  // The x64 mode sets bit 256 on each component.
  EXPECT_EQ(attributes(), (std::map<std::string, std::string>{{"First", "256"}, {"Second", "256"}}));

  apply_platform(*open_package(package_), PlatformMode::win32);
  EXPECT_EQ(summary(platform::kSummaryTemplate), "Intel;1033");
  // Going back to 32 bits inverts bit 256, which clears it here because both components had it
  // set.
  EXPECT_EQ(attributes(), (std::map<std::string, std::string>{{"First", "0"}, {"Second", "0"}}));
}

}  // namespace
}  // namespace zx::installer
