// Shares and access lists against a recording machine, and the names,
// folders and entries the system side is given.
#include <gtest/gtest.h>

#include "commands/share_commands.h"
#include "family_run.h"

namespace zx::commands {
namespace {

using interpreter::AccessLevel;
using interpreter::SecurityObject;
using testing::FamilyRun;

// Each test builds a fresh run with only the share command family registered.
FamilyRun share_run() { return FamilyRun(register_share_commands); }

TEST(Shares, FolderAndComputerComeFromTheFirstBar) {
  struct Case {
    const char* folder;
    const char* line;
  } cases[] = {
      {"c:\\data|", "security.create_share Data=C:\\DATA on '' (Team files)"},
      {"c:\\data\\", "security.create_share Data=C:\\DATA on '' (Team files)"},
      {"x:|\\\\SERVER", "security.create_share Data=X:\\ on '\\\\SERVER' (Team files)"},
      {"$DIR$|BOX|more", "security.create_share Data=D:\\APPS\\WEB on 'BOX|more' (Team files)"},
  };
  for (const Case& c : cases) {
    FamilyRun run = share_run();
    run.run({{"Set Variable", {"DIR", "d:\\apps\\web\\"}}, {"Create Share", {c.folder, "Data", "Team files"}}});
    EXPECT_EQ(run.machine.log.changes(), std::vector<std::string>{c.line}) << c.folder;
  }

  FamilyRun removal = share_run();
  // A failing share name shows a delete still logs its attempt, and the host variable expands
  // inside the part after the bar.
  removal.machine.recorded_security().failing.insert("Data");
  removal.run({{"Set Variable", {"HOST", "\\\\srv"}}, {"Delete Share", {"Data|$HOST$"}}});
  EXPECT_EQ(removal.machine.log.changes(), std::vector<std::string>{"security.delete_share Data on '\\\\srv'"});
  EXPECT_TRUE(removal.host.errors.empty());  // share failures are silent
}

// Arguments of "Set Access Control" from 1 to 16.
std::vector<std::string> access(const std::string& object, const std::string& accounts, const std::string& account,
                                const std::string& levels, const std::string& mode, const std::string& kinds) {
  // Each '1' becomes TRUE and any other character FALSE, so every bit string must have the length
  // noted beside it or later arguments shift position.
  std::vector<std::string> arguments{object};
  auto flags = [&](const std::string& bits) {
    for (char bit : bits) arguments.push_back(bit == '1' ? "TRUE" : "FALSE");
  };
  flags(accounts);                  // 2..5
  arguments.push_back(account);     // 6
  flags(levels);                    // 7, 8
  flags(mode);                      // 9..11
  flags(kinds);                     // 12..16
  return arguments;
}

TEST(SetAccessControl, GrantsEachChosenAccountReadThenFullOnTheLastChosenKind) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {access("HKLM\\SOFTWARE\\MyApp", "1000", "", "11", "100", "00100"),
       {"security.grant key MACHINE\\SOFTWARE\\MyApp everyone read",
        "security.grant key MACHINE\\SOFTWARE\\MyApp everyone full"}},
      {access("C:\\App", "0111", "Operators", "10", "111", "10000"),
       {"security.grant file C:\\App current_user read", "security.grant file C:\\App authenticated_users read",
        "security.grant file C:\\App named:Operators read"}},
      {access("Spooler", "0001", "S-1-5-32-544", "01", "100", "01010"),
       {"security.grant service Spooler named:S-1-5-32-544 full"}},
      {access("C:\\App", "1000", "", "00", "100", "10000"), {}},
      {access("C:\\App", "1000", "", "11", "011", "10000"), {"security.deny_all file C:\\App"}},
      {access("Laser", "1000", "", "11", "001", "00001"), {"security.allow_all printer Laser"}},
      {access("C:\\App", "1000", "", "11", "000", "00000"), {}},
  };
  for (const Case& c : cases) {
    FamilyRun run = share_run();
    run.run({{"Set Access Control", c.arguments}});
    EXPECT_EQ(run.machine.log.changes(), c.lines) << c.arguments[0];
    EXPECT_TRUE(run.host.errors.empty()) << c.arguments[0];
  }
}

// nobody is unknown, so its read grant fails after everyone's two grants are already logged. The
// command stops with one error, and the run ends before AFTER is set.
TEST(SetAccessControl, AFailureEndsTheCommandKeepingEarlierChanges) {
  FamilyRun run = share_run();
  run.machine.recorded_security().unknown_accounts.insert("nobody");
  run.run({{"Set Access Control", access("C:\\App", "1001", "nobody", "11", "100", "10000")},
           {"Set Variable", {"AFTER", "reached"}}});
  EXPECT_EQ(run.machine.log.changes(),
            (std::vector<std::string>{"security.grant file C:\\App everyone read",
                                      "security.grant file C:\\App everyone full",
                                      "security.grant file C:\\App named:nobody read"}));
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors[0].find("Unable to change the access control list of 'C:\\App'"), std::string::npos);
  EXPECT_FALSE(run.variables.exists("AFTER"));
}

TEST(SecurityNames, RegistryRootsSharesAndSids) {
  // Long or short root names in any case map to the same root, user counts as the current user, a
  // bare HKCC still maps, and an unknown root is only upper-cased.
  const std::pair<const char*, const char*> keys[] = {
      {"HKLM\\SOFTWARE\\MyApp", "MACHINE\\SOFTWARE\\MyApp"},
      {"HKEY_LOCAL_MACHINE\\Software", "MACHINE\\Software"},
      {"hkey_current_user\\x", "CURRENT_USER\\x"},
      {"user\\x", "CURRENT_USER\\x"},
      {"HKCR\\.txt", "CLASSES_ROOT\\.txt"},
      {"HKEY_CLASSES_ROOT\\.txt", "CLASSES_ROOT\\.txt"},
      {"hku\\.DEFAULT", "USERS\\.DEFAULT"},
      {"HKCC", "CONFIG"},
      {"other\\Key", "OTHER\\Key"},
  };
  for (const auto& [given, expected] : keys)
    EXPECT_EQ(interpreter::security_object_name(SecurityObject::registry_key, given), expected) << given;
  // Only registry keys are renamed; a file keeps its text even when it looks like a key.
  EXPECT_EQ(interpreter::security_object_name(SecurityObject::file, "hklm\\x"), "hklm\\x");

  // The prefix is case-insensitive, the part after S- must be 1, and at least one digit must
  // follow the next dash.
  for (const char* sid : {"S-1-1-0", "s-1-5-32-544"}) EXPECT_TRUE(interpreter::is_sid_text(sid)) << sid;
  for (const char* name : {"S-1-", "S-1-x", "Sam", "S-2-5-11", ""}) EXPECT_FALSE(interpreter::is_sid_text(name)) << name;

  // Folders are upper-cased. A bare drive gains a backslash, while any other trailing backslash is
  // dropped.
  EXPECT_EQ(interpreter::share_folder("c:"), "C:\\");
  EXPECT_EQ(interpreter::share_folder("c:\\"), "C:\\");
  EXPECT_EQ(interpreter::share_folder("c:\\a b\\"), "C:\\A B");
}

TEST(SecurityNames, AccessEntriesPerKindAndLevel) {
  using interpreter::access_entries;
  const auto read = access_entries(SecurityObject::registry_key, AccessLevel::read);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].mask, 0x1200A9u);
  EXPECT_EQ(read[0].inheritance, 0x3);
  const auto full = access_entries(SecurityObject::share, AccessLevel::full);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].mask, 0x1F01FFu);
  const auto print = access_entries(SecurityObject::printer, AccessLevel::read);
  ASSERT_EQ(print.size(), 1u);
  EXPECT_EQ(print[0].mask, 0x20008u);
  const auto administer = access_entries(SecurityObject::printer, AccessLevel::full);
  // Most kind and level pairs give one entry, but a printer at full gives two, the second with its
  // own inheritance value.
  ASSERT_EQ(administer.size(), 2u);
  EXPECT_EQ(administer[0].mask, 0xF000Cu);
  EXPECT_EQ(administer[1].mask, 0xF0010u);
  EXPECT_EQ(administer[1].inheritance, 0x9);
}

}  // namespace
}  // namespace zx::commands
