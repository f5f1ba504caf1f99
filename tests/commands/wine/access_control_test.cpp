// Access lists and shares on the real system: what "Set Access Control"
// writes is read back from the object's security information.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/share_commands.h"
#include "family_run.h"
#include "interpreter/machine/system_machine.h"

namespace zx::commands {
namespace {

using interpreter::AccessLevel;
using interpreter::Account;
using interpreter::AccountKind;
using interpreter::SecurityObject;

// One explicit allow entry as read back: its SID in string form (empty when conversion gave no
// text), its access mask, and its header flags, which the test checks for inheritance bits.
struct Entry {
  std::string sid;
  DWORD mask;
  BYTE flags;
};

// has_list is false both when the object has a null access list and when reading failed;
// explicit_entries keeps the allow entries in list order.
struct ReadBack {
  bool has_list = false;
  std::vector<Entry> explicit_entries;
};

// The object's access list: whether it has one, and its explicit allow
// entries.
ReadBack read_back(const std::string& system_name, SE_OBJECT_TYPE type) {
  ReadBack result;
  ACL* list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::string name = system_name;
  // GetNamedSecurityInfoA takes a non-const name, hence the copy. On failure a non-fatal test
  // failure is recorded and an empty ReadBack is returned.
  if (GetNamedSecurityInfoA(name.data(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot read " << system_name;
    return result;
  }
  result.has_list = list != nullptr;
  // Entries of other types and every inherited entry are skipped, so only what a statement wrote
  // directly to this object is compared.
  for (WORD i = 0; list && i < list->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(list, i, &ace);
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERITED_ACE)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char* text = nullptr;
    ConvertSidToStringSidA(&allowed->SidStart, &text);
    result.explicit_entries.push_back({text ? text : "", allowed->Mask, header->AceFlags});
    LocalFree(text);
  }
  // list points into descriptor, so the descriptor is freed only after the loop is done with the
  // entries.
  LocalFree(descriptor);
  return result;
}

// Every mask for sid, in list order. Duplicates stay, so comparing with a one-element vector also
// checks that exactly one entry exists.
std::vector<DWORD> masks_of(const ReadBack& list, const std::string& sid) {
  std::vector<DWORD> masks;
  for (const Entry& entry : list.explicit_entries)
    if (entry.sid == sid) masks.push_back(entry.mask);
  return masks;
}

// Whether the file system under path stores an access list written to it
// (Wine on a file system without extended attributes derives the list from
// the file mode instead): a list with one entry for Authenticated Users
// is written to a probe folder and read back.
bool keeps_access_lists(const std::string& path) {
  // The probe sits beside path, e.g. "...zx acl folder probe", so the tested folder's own list is
  // untouched. The setup calls' results are not checked; any failure simply shows as false.
  const std::string probe = path + " probe";
  CreateDirectoryA(probe.c_str(), nullptr);
  BYTE buffer[256];
  ACL* list = reinterpret_cast<ACL*>(buffer);
  InitializeAcl(list, sizeof buffer, ACL_REVISION);
  PSID sid = nullptr;
  ConvertStringSidToSidA("S-1-5-11", &sid);
  AddAccessAllowedAce(list, ACL_REVISION, GENERIC_ALL, sid);
  std::string name = probe;
  SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
  LocalFree(sid);
  // Finding the written Authenticated Users entry again means the file system stored the list
  // rather than deriving one.
  const bool kept = !masks_of(read_back(probe, SE_FILE_OBJECT), "S-1-5-11").empty();
  RemoveDirectoryA(probe.c_str());
  return kept;
}

// Builds the statement's arguments: object, one TRUE or FALSE per character of accounts (only '1'
// is TRUE), the account text, then the same for levels, mode and kinds. For example statement(o,
// "1010", "10", "100", "10000") gives 16 arguments: o, TRUE, FALSE, TRUE, FALSE, "", TRUE, FALSE,
// TRUE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE.
std::vector<std::string> statement(const std::string& object, const char* accounts, const char* levels,
                                   const char* mode, const char* kinds, const std::string& account = "") {
  std::vector<std::string> arguments{object};
  auto flags = [&](const char* bits) {
    for (; *bits; ++bits) arguments.push_back(*bits == '1' ? "TRUE" : "FALSE");
  };
  flags(accounts);
  arguments.push_back(account);
  flags(levels);
  flags(mode);
  flags(kinds);
  return arguments;
}

class AccessControl : public ::testing::Test {
 protected:
  // Each call uses a fresh FamilyRun on the system machine and replaces errors, so errors
  // describes only the latest statement.
  void run(const std::vector<std::string>& arguments) {
    testing::FamilyRun run(register_share_commands);
    run.real_machine = &interpreter::system_machine();
    run.run({{"Set Access Control", arguments}});
    errors = run.host.errors;
  }
  std::vector<std::string> errors;
};

TEST_F(AccessControl, FolderAndRegistryKeyEndWithTheLastLevelOnly) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + "zx acl folder";
  CreateDirectoryA(folder.c_str(), nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZxTest\\Acl", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // object is the name the statement receives. system_name is the form GetNamedSecurityInfoA
  // expects for that type, so the registry case uses "CURRENT_USER" rather than "HKCU".
  struct Case {
    std::string object;
    const char* kinds;
    std::string system_name;
    SE_OBJECT_TYPE type;
  } cases[] = {
      {folder, "10000", folder, SE_FILE_OBJECT},
      {"HKCU\\Software\\ZxTest\\Acl", "00100", "CURRENT_USER\\Software\\ZxTest\\Acl", SE_REGISTRY_KEY},
  };
  for (const Case& c : cases) {
    // The folder case is skipped on a file system that does not store lists, since every read-back
    // below would fail there.
    if (c.type == SE_FILE_OBJECT && !keeps_access_lists(folder)) {
      std::printf("note: this file system keeps no access lists; only the registry key is checked\n");
      continue;
    }
    // Everyone and Authenticated Users both get the mask of the first level.
    run(statement(c.object, "1010", "10", "100", c.kinds));
    EXPECT_TRUE(errors.empty()) << c.object;
    ReadBack list = read_back(c.system_name, c.type);
    EXPECT_EQ(masks_of(list, "S-1-1-0"), std::vector<DWORD>{0x1200A9}) << c.object;
    EXPECT_EQ(masks_of(list, "S-1-5-11"), std::vector<DWORD>{0x1200A9}) << c.object;

    // Read and full for Everyone: one entry, full control, inherited down.
    run(statement(c.object, "1000", "11", "100", c.kinds));
    list = read_back(c.system_name, c.type);
    // Only the Everyone entry changes. The Authenticated Users entry from the first run stays with
    // its earlier mask, so this mode leaves other accounts' entries in place.
    EXPECT_EQ(masks_of(list, "S-1-1-0"), std::vector<DWORD>{0x1F01FF}) << c.object;
    EXPECT_EQ(masks_of(list, "S-1-5-11"), std::vector<DWORD>{0x1200A9}) << c.object;
    // The flags are checked only if an Everyone entry exists; its absence is already reported by
    // the mask check above.
    for (const Entry& entry : list.explicit_entries) {
      if (entry.sid == "S-1-1-0") {
        EXPECT_EQ(entry.flags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
      }
    }

    // A SID named as account text.
    run(statement(c.object, "0001", "10", "100", c.kinds, "S-1-5-32-545"));
    EXPECT_EQ(masks_of(read_back(c.system_name, c.type), "S-1-5-32-545"), std::vector<DWORD>{0x1200A9}) << c.object;

    // An account that does not resolve: runtime error, list unchanged.
    const ReadBack before = read_back(c.system_name, c.type);
    run(statement(c.object, "0001", "11", "100", c.kinds, "no such account zx"));
    ASSERT_EQ(errors.size(), 1u) << c.object;
    // Only the entry count is compared, as evidence that the failed statement wrote nothing.
    EXPECT_EQ(read_back(c.system_name, c.type).explicit_entries.size(), before.explicit_entries.size());

    // Nobody, then everybody.
    run(statement(c.object, "0000", "00", "010", c.kinds));
    list = read_back(c.system_name, c.type);
    EXPECT_TRUE(list.has_list) << c.object;
    EXPECT_TRUE(list.explicit_entries.empty()) << c.object;
    run(statement(c.object, "0000", "00", "001", c.kinds));
    EXPECT_FALSE(read_back(c.system_name, c.type).has_list) << c.object;
  }
  // Removes the key made above together with the whole ZxTest tree.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ZxTest");
}

TEST(Shares, CreateAndDeleteAgreeWithTheSystem) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + "zx shared";
  CreateDirectoryA(folder.c_str(), nullptr);
  interpreter::Security& security = interpreter::system_machine().security();
  // created is false when the system cannot publish shares. The deletes below still run, so both
  // outcomes are checked.
  const bool created = security.create_share("", "ZXSHARE", interpreter::share_folder(folder), "test share");
  // Deleting succeeds exactly when there was a share to delete.
  EXPECT_EQ(security.delete_share("", "ZXSHARE"), created);
  // A second delete finds no share and must return false, whether or not creation worked.
  EXPECT_FALSE(security.delete_share("", "ZXSHARE"));
  // The skip comes last, so the delete expectations are checked before the case is marked skipped.
  if (!created) GTEST_SKIP() << "this system cannot publish shares";
}

}  // namespace
}  // namespace zx::commands
