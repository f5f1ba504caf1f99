// The web server statements on the system machine: our administration layer
// keeps its sites in the machine's registry.
#include <gtest/gtest.h>
#include <windows.h>

#include "commands/iis_commands.h"
#include "family_run.h"
#include "interpreter/machine/system_machine.h"

namespace zx::commands {
namespace {

TEST(IisLayer, SitesAndFoldersLandInTheMachineRegistry) {
  // The tree is cleared first, so the statements and the key lookup below can address the new site
  // as number 1.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, interpreter::RegistryIis::kRoot);
  testing::FamilyRun run(register_iis_commands);
  run.real_machine = &interpreter::system_machine();
  run.run({{"Create IIS Site", {"Shop", "new", "", "", "8080", "443", "60", "TRUE", "TRUE", "FALSE", "FALSE", "TRUE",
                                "TRUE", "0", "1"}},
           {"Create Virtual Folder", {"store", "C:\\web\\store", "FALSE", "TRUE", "FALSE", "FALSE", "TRUE", "FALSE",
                                      "0|", "1", "TRUE", "index.htm", "", "TRUE", "FALSE", "FALSE", "", "1"}},
           {"Get IIS Site List", {"LIST"}},
           {"Get IIS Property", {"FALSE", "", "1", "store", "Path", "PATH"}}});
  EXPECT_TRUE(run.host.errors.empty());
  // Only one site exists after the clear, so the list is exactly its name.
  EXPECT_EQ(run.variables.get("LIST"), "Shop");
  EXPECT_EQ(run.variables.get("PATH"), "C:\\web\\store");
  char value[256] = "";
  DWORD size = sizeof value;
  const std::string key = interpreter::iis_site_key(1);
  ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), "MaxConnections", RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_SUCCESS);
  // The site's MaxConnections value must be stored in its registry key as the string "-1".
  EXPECT_STREQ(value, "-1");
  // Leaves the machine registry without the test's site tree.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, interpreter::RegistryIis::kRoot);
}

}  // namespace
}  // namespace zx::commands
