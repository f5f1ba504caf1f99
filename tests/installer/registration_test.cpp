// Product registration and the source-list repair, against the registry the
// build has: the in-memory stand-in natively, a fresh Wine prefix's registry
// under Wine.
#include "installer/product_registration.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/registry.h"

namespace zx::installer {
namespace {

using platform::RegistryRoot;

// Registry path of the per-product uninstall entries; a title or product code is appended.
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Registry path of the identity cache; a product code is appended, and the default value holds the
// cache folder.
constexpr const char* kIdentCache = "SOFTWARE\\Brundavel\\Zantorix\\Ident.Cache\\";

// Each case gives a version text and the major and minor numbers expected from it.
TEST(VersionMajorMinor, FirstTwoNumbersAndZeroForMissingParts) {
  struct Case {
    const char* version;
    unsigned major;
    unsigned minor;
  };
  // A part that is not a number reads as 0 without stopping the parse: "2.x.5" gives (2, 0) and
  // "beta.4" gives (0, 4); "1.10" keeps 10.
  const Case cases[] = {{"3.2.1", 3, 2}, {"7", 7, 0}, {"", 0, 0},  {"1.10", 1, 10},
                        {"2.x.5", 2, 0}, {"beta.4", 0, 4}, {"4.", 4, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(version_major_minor(c.version), std::make_pair(c.major, c.minor)) << c.version;
}

// Builds a full registration whose cache root is unique to the title, so the cases do not share
// folders or keys.
ProductRegistration product(const std::string& title, const std::string& code) {
  ProductRegistration p;
  // Sits under the temp folder and ends with a backslash.
  p.engine_cache_root = platform::temp_folder() + "zx-registration-" + title + "\\";
  p.executable_name = "setup.exe";
  p.base_name = "notes";
  p.title = title;
  p.publisher = "Brundavel";
  p.contact = "Support";
  p.help_link = "http://help.example/";
  p.update_url = "http://update.example/";
  p.comments = "Notes for all";
  p.version = "3.2.1";
  p.install_location = "C:\\Program Files\\Notes\\";
  p.product_code = code;
  p.revision_code = "{99999999-8888-7777-6666-555555555555}";
  p.windows_9x = false;
  p.windows_2000_or_later = true;
  return p;
}

// A per-user install writes only under the current user.
TEST(RegisterProduct, UninstallEntryCacheRegistrationAndIdentityForTheUser) {
  const std::string code = "{0A1B2C3D-1111-2222-3333-444455556666}";
  const ProductRegistration p = product("Reg Notes User", code);
  // The cache folder must exist for instance.dat to be written; the next test leaves it out.
  platform::create_folders(p.cache_folder());
  register_product(p);

  const RegistryRoot user = RegistryRoot::current_user;
  const std::string key = std::string(kUninstall) + "Reg Notes User";
  const std::string engine = p.cache_folder() + "setup.exe";
  // The text values expected under the title's uninstall key.
  const std::pair<const char*, std::string> texts[] = {
      {"DisplayIcon", engine},
      {"DisplayName", "Reg Notes User"},
      {"UninstallString", "\"" + engine + "\" REMOVE=TRUE MODIFY=FALSE"},
      {"ModifyPath", engine},
      {"Publisher", "Brundavel"},
      {"Contact", "Support"},
      {"HelpLink", "http://help.example/"},
      {"URLUpdateInfo", "http://update.example/"},
      {"Comments", "Notes for all"},
      {"DisplayVersion", "3.2.1"},
      {"InstallLocation", "C:\\Program Files\\Notes\\"},
  };
  // Each value name is checked on its own, so a failure names it.
  for (const auto& [name, value] : texts) EXPECT_EQ(platform::read_registry_text(user, key, name), value) << name;
  // "3.2.1" is stored as the numbers 3 and 2.
  EXPECT_EQ(platform::read_registry_dword(user, key, "VersionMajor"), 3u);
  EXPECT_EQ(platform::read_registry_dword(user, key, "VersionMinor"), 2u);
  // A second entry is keyed by the product code; its UninstallString is base_name plus ".exe" in
  // the cache folder.
  EXPECT_EQ(platform::read_registry_text(user, std::string(kUninstall) + code, "UninstallString"),
            p.cache_folder() + "notes.exe");
  // The default value ("") of the identity key holds the cache folder.
  EXPECT_EQ(platform::read_registry_text(user, std::string(kIdentCache) + code, ""), p.cache_folder());
  // Nothing is written for the machine.
  EXPECT_FALSE(platform::registry_key_exists(RegistryRoot::local_machine, key));
  // Product code, revision code and title, each on its own CR LF line.
  EXPECT_EQ(platform::read_file(p.cache_folder() + "instance.dat"),
            code + "\r\n{99999999-8888-7777-6666-555555555555}\r\nReg Notes User\r\n");
  // The folder is emptied before it is removed.
  platform::empty_folder(p.engine_cache_root);
  platform::remove_folder(p.engine_cache_root);
}

// all_users, or Windows 9x on its own, moves every entry to the local machine.
TEST(RegisterProduct, AllUsersOrWindows9xWriteForTheMachine) {
  struct Case {
    std::string title;
    std::string code;
    bool windows_9x;
    std::string version;
    unsigned major;
    unsigned minor;
  };
  // The version "7" gives minor 0; "1.5" gives 1 and 5.
  const Case cases[] = {{"Reg Notes Machine", "{0A1B2C3D-1111-2222-3333-000000000001}", false, "7", 7, 0},
                        {"Reg Notes 9x", "{0A1B2C3D-1111-2222-3333-000000000009}", true, "1.5", 1, 5}};
  for (const Case& c : cases) {
    ProductRegistration p = product(c.title, c.code);
    // The 9x case has all_users false, so only the 9x flag sends it to the machine.
    p.all_users = !c.windows_9x;
    p.windows_9x = c.windows_9x;
    p.windows_2000_or_later = !c.windows_9x;
    p.version = c.version;
    // No cache folder is made here.
    register_product(p);  // no cache folder: the identity file is skipped

    const std::string key = std::string(kUninstall) + c.title;
    EXPECT_EQ(platform::read_registry_text(RegistryRoot::local_machine, key, "DisplayName"), c.title);
    EXPECT_EQ(platform::read_registry_dword(RegistryRoot::local_machine, key, "VersionMajor"), c.major);
    EXPECT_EQ(platform::read_registry_dword(RegistryRoot::local_machine, key, "VersionMinor"), c.minor);
    // No copy goes under the current user.
    EXPECT_FALSE(platform::registry_key_exists(RegistryRoot::current_user, key));
    // The product-code entry only from Windows 2000 on.
    EXPECT_EQ(platform::registry_key_exists(RegistryRoot::local_machine, std::string(kUninstall) + c.code),
              !c.windows_9x);
  }
}

// Removal clears both roots, and it takes whole key trees.
TEST(UnregisterProduct, BothRootsLoseTheTitleAndCacheEntries) {
  const std::string code = "{0A1B2C3D-1111-2222-3333-0000000000AA}";
  const std::string title = "Reg Notes Removed";
  for (RegistryRoot root : {RegistryRoot::local_machine, RegistryRoot::current_user}) {
    // The same entries are seeded in both roots.
    platform::write_registry_text(root, std::string(kUninstall) + title, "DisplayName", title);
    // A subkey under the title, so removal must take the whole tree and not only the values.
    platform::write_registry_text(root, std::string(kUninstall) + title + "\\Extra", "x", "y");
    platform::write_registry_text(root, std::string(kIdentCache) + code, "", "C:\\cache\\");
  }
  // A neighbouring product that must survive.
  platform::write_registry_text(RegistryRoot::current_user, std::string(kUninstall) + "Reg Notes Kept", "DisplayName",
                                "kept");

  // Only the title and the product code are given.
  unregister_product(title, code);

  for (RegistryRoot root : {RegistryRoot::local_machine, RegistryRoot::current_user}) {
    // The title key and its subkey are gone from both roots.
    EXPECT_FALSE(platform::registry_key_exists(root, std::string(kUninstall) + title));
    EXPECT_FALSE(platform::registry_key_exists(root, std::string(kIdentCache) + code));
  }
  // Other products under the uninstall key stay.
  EXPECT_TRUE(platform::read_registry_text(RegistryRoot::current_user, std::string(kUninstall) + "Reg Notes Kept",
                                           "DisplayName"));
  // Nothing there: nothing fails.
  unregister_product(title, code);
}

// Points the per-user source list at the new package folder and keeps the old numbered sources.
TEST(RepairSourceList, LastSourceMediaPackageAndTwoNewNetSources) {
  // {12345678-ABCD-EF01-2345-6789ABCDEF01} as Windows Installer keys it.
  const std::string code = "{12345678-ABCD-EF01-2345-6789ABCDEF01}";
  // The per-user source list, keyed by the product code.
  const std::string list = "SOFTWARE\\Microsoft\\Installer\\Products\\87654321DCBA10FE32547698BADCFE10\\SourceList\\";
  const RegistryRoot user = RegistryRoot::current_user;
  // The "n;1;" beginning is kept and only the path after it is replaced.
  platform::write_registry_expandable_text(user, list, "LastUsedSource", "n;1;C:\\Old\\");
  platform::write_registry_text(user, list + "Media\\", "MediaPackage", "\\Old\\");
  // Two numbered net sources already exist, so the new ones must start at 3.
  platform::write_registry_expandable_text(user, list + "Net\\", "1", "C:\\Old\\");
  platform::write_registry_expandable_text(user, list + "Net\\", "2", "D:\\Older\\");

  // Arguments: the product code, the package folder, the data folder and the media package path.
  repair_source_list(code, "C:\\Temp\\ovu1\\", "C:\\Setup\\data\\", "\\Setup\\");

  // The beginning before the path is kept as it was.
  EXPECT_EQ(platform::read_registry_text(user, list, "LastUsedSource"), "n;1;C:\\Temp\\ovu1\\");
  EXPECT_EQ(platform::read_registry_text(user, list + "Media\\", "MediaPackage"), "\\Setup\\");
  // Existing net sources are not overwritten.
  EXPECT_EQ(platform::read_registry_text(user, list + "Net\\", "1"), "C:\\Old\\");
  // The two new sources are numbered after the highest existing one: 2 gives 3 and 4.
  EXPECT_EQ(platform::read_registry_text(user, list + "Net\\", "3"), "C:\\Temp\\ovu1\\");
  EXPECT_EQ(platform::read_registry_text(user, list + "Net\\", "4"), "C:\\Setup\\data\\");
  // The per-machine list does not exist and is not made.
  EXPECT_FALSE(platform::registry_key_exists(RegistryRoot::classes_root,
                                             "Installer\\Products\\87654321DCBA10FE32547698BADCFE10"));
}

// With windows_nt false the list is looked for under the classes root.
TEST(RepairSourceList, AListWithoutMediaPackageOrNumberedSources) {
  const std::string code = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";
  // The classes-root form of the source-list key.
  const std::string list = "Installer\\Products\\10FEDCBA54329876BADCFE1032547698\\SourceList\\";
  const RegistryRoot classes = RegistryRoot::classes_root;
  // No "n;1;" beginning, so the whole value is replaced.
  platform::write_registry_text(classes, list, "LastUsedSource", "C:\\Old\\");
  // The Media key exists but has no MediaPackage value.
  platform::write_registry_text(classes, list + "Media\\", "DiskPrompt", "Disk");
  // A non-numbered name is not counted, so numbering starts at 1.
  platform::write_registry_text(classes, list + "Net\\", "Other", "x");

  // windows_nt is false, so the classes root is used.
  repair_source_list(code, "C:\\msi\\", "C:\\data\\", "\\", /*windows_nt=*/false);

  // The whole value is now the package folder.
  EXPECT_EQ(platform::read_registry_text(classes, list, "LastUsedSource"), "C:\\msi\\");
  // A MediaPackage value is only replaced, never added.
  EXPECT_FALSE(platform::read_registry_text(classes, list + "Media\\", "MediaPackage"));
  // With no numbered source, the package folder takes 1 and the data folder takes 2.
  EXPECT_EQ(platform::read_registry_text(classes, list + "Net\\", "1"), "C:\\msi\\");
  EXPECT_EQ(platform::read_registry_text(classes, list + "Net\\", "2"), "C:\\data\\");
}

}  // namespace
}  // namespace zx::installer
