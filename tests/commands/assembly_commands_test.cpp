// The .NET assembly statements against a recording machine: the recorded
// installation, and the Framework tools' command lines with the fallback to
// the 1.1 tools.
#include <gtest/gtest.h>

#include "commands/assembly_commands.h"
#include "family_run.h"

namespace zx::commands {
namespace {

using testing::FamilyRun;
using testing::Statement;

// Every test here builds its run with only the assembly statements registered.
FamilyRun assembly_run() { return FamilyRun(register_assembly_commands); }

// The 2.0 Framework folder is tried first, and the 1.1 folder is used for the fallback runs.
const std::string kNet20 = "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\";
const std::string kNet11 = "C:\\Windows\\Microsoft.NET\\Framework\\v1.1.4322\\";

TEST(InstallAssembly, RecordsThePathFormOfItsThirdArgument) {
  FamilyRun run = assembly_run();
  // Header IA7 with value 1 gives the recorded pair AIA7=TRUE and the path parameter PIA7_1.
  run.command_headers = {{"IA7", "1"}};
  // APP ends in a backslash, yet the recorded path has a single one before "bin".
  run.run({{"Set Variable", {"APP", "C:\\My App\\"}},
           {"Install Assembly", {"compiled", "compiled", "$APP$\\bin\\Lib.dll"}}});
  EXPECT_TRUE(run.host.errors.empty());
  EXPECT_EQ(run.recorded_parameters,
            (std::vector<std::string>{"AIA7", "TRUE", "PIA7_1", "C:\\My App\\bin\\Lib.dll"}));
  // Installing records parameters only and makes no machine change.
  EXPECT_TRUE(run.machine.log.changes().empty());
}

TEST(FrameworkTools, CommandLinesAndTheFallbackTo11) {
  struct Case {
    Statement statement;
    int exit_code_20;
    std::vector<std::string> runs;
  } cases[] = {
      {{"Generate Native Images", {"$APP$\\Lib.dll"}}, 0,
       {"tools.run " + kNet20 + "ngen.exe [install \"C:\\My App\\Lib.dll\"] in 'C:\\My App\\'"}},
      {{"Generate Native Images", {"$APP$\\Lib.dll|FALSE"}}, 1,
       {"tools.run " + kNet20 + "ngen.exe [uninstall \"C:\\My App\\Lib.dll\"] in 'C:\\My App\\'",
        "tools.run " + kNet11 + "ngen.exe [/delete \"C:\\My App\\Lib.dll\"] in 'C:\\My App\\'"}},
      {{"Generate Native Images", {"C:\\a\\Lib.dll|TRUE"}}, -1,
       {"tools.run " + kNet20 + "ngen.exe [install \"C:\\a\\Lib.dll\"] in 'C:\\a\\'",
        "tools.run " + kNet11 + "ngen.exe [ \"C:\\a\\Lib.dll\"] in 'C:\\a\\'"}},
      {{"Run .NET Installer Class", {"$APP$\\Svc.exe", "FALSE"}}, 3,
       {"tools.run " + kNet20 + "installutil.exe [/u \"C:\\My App\\Svc.exe\"] in 'C:\\My App\\'",
        "tools.run " + kNet11 + "installutil.exe [/u \"C:\\My App\\Svc.exe\"] in 'C:\\My App\\'"}},
      {{"Run .NET Installer Class", {"$APP$\\Svc.exe", "TRUE"}}, 0,
       {"tools.run " + kNet20 + "installutil.exe [ \"C:\\My App\\Svc.exe\"] in 'C:\\My App\\'"}},
      {{"Register Assembly", {"$APP$\\Com.dll"}}, 0,
       {"tools.run " + kNet20 + "regasm.exe [/tlb \"C:\\My App\\Com.dll\" /silent] in 'C:\\My App\\'"}},
      {{"Register Assembly", {"$APP$\\Com.dll|FALSE|TRUE"}}, 2,
       {"tools.run " + kNet20 + "regasm.exe [/tlb /unregister /codebase \"C:\\My App\\Com.dll\" /silent] in 'C:\\My App\\'",
        "tools.run " + kNet11 + "regasm.exe [/tlb /unregister /codebase \"C:\\My App\\Com.dll\" /silent] in 'C:\\My App\\'"}},
  };
  for (const Case& c : cases) {
    FamilyRun run = assembly_run();
    auto& tools = run.machine.recorded_assembly_tools();
    for (const char* tool : {"ngen.exe", "installutil.exe", "regasm.exe"}) {
      // -1 marks the 2.0 tools as missing instead of giving an exit code. The 2.0 attempt is still
      // logged, and a missing tool or a non-zero exit reruns the 1.1 tool with the 1.1 arguments.
      if (c.exit_code_20 == -1) tools.missing.insert(kNet20 + tool);
      else tools.exit_codes[kNet20 + tool] = c.exit_code_20;
    }
    // APP has no trailing backslash here, and the paths and working folders come out the same.
    run.run({{"Set Variable", {"APP", "C:\\My App"}}, c.statement});
    // Each run runs in the assembly's own folder, with a trailing backslash.
    EXPECT_EQ(run.machine.log.changes(), c.runs) << c.statement.kind << " " << c.statement.arguments[0];
    EXPECT_TRUE(run.host.errors.empty());
  }
}

TEST(FrameworkTools, StrongNamesAreLookedUpInTheAssemblyCache) {
  const std::string strong = "MyLib, Version=1.2.0.0, Culture=neutral, PublicKeyToken=T";
  const auto candidates = assembly_cache_candidates("C:\\Windows\\", strong);
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0], "C:\\Windows\\assembly\\GAC_MSIL\\MyLib\\1.2.0.0__T\\MyLib.dll");
  EXPECT_EQ(candidates[3], "C:\\Windows\\assembly\\GAC\\MyLib\\1.2.0.0__T\\MyLib.dll");

  FamilyRun found = assembly_run();
  // Only the second candidate exists, so regasm gets that file and runs in its folder.
  found.machine.recorded_files().files[candidates[1]] = "";
  found.run({{"Register Assembly", {strong}}});
  EXPECT_EQ(found.machine.log.changes(),
            std::vector<std::string>{"tools.run " + kNet20 + "regasm.exe [/tlb \"" + candidates[1] +
                                     "\" /silent] in 'C:\\Windows\\assembly\\GAC_32\\MyLib\\1.2.0.0__T\\'"});

  // Not in the cache: the strong name goes to the tool as it is.
  FamilyRun missing = assembly_run();
  missing.run({{"Register Assembly", {strong}}});
  EXPECT_EQ(missing.machine.log.changes(),
            std::vector<std::string>{"tools.run " + kNet20 + "regasm.exe [/tlb \"" + strong + "\" /silent] in ''"});
}

TEST(RemoveAssemblies, CarriedToolFirstThenThe11ToolAndNothingForUnpairedLists) {
  using Assemblies = interpreter::AssemblyTools::DatabaseAssemblies;
  // The carried tool lives in the support folder of the database the removal is registered with.
  const std::string tool = "C:\\support dir\\mgac.exe";
  struct Case {
    Assemblies assemblies;
    int carried_exit;
    std::vector<std::string> runs;
  } cases[] = {
      {{{"LibA", "LibB"}, {"1.0.0.0", "2.1.0.0"}}, 0,
       {"tools.run " + tool + " [/u LibA,Version=1.0.0.0] in 'C:\\support dir\\'",
        "tools.run " + tool + " [/u LibB,Version=2.1.0.0] in 'C:\\support dir\\'"}},
      // Only the last run's code counts.
      {{{"LibA", "LibB"}, {"1.0.0.0", "2.1.0.0"}}, -1,
       {"tools.run " + tool + " [/u LibA,Version=1.0.0.0] in 'C:\\support dir\\'",
        "tools.run " + tool + " [/u LibB,Version=2.1.0.0] in 'C:\\support dir\\'",
        "tools.run " + kNet11 + "gacutil.exe [/u LibA,Version=1.0.0.0] in '" + kNet11 + "'",
        "tools.run " + kNet11 + "gacutil.exe [/u LibB,Version=2.1.0.0] in '" + kNet11 + "'"}},
      {{{"LibA", "LibB"}, {}}, 0, {}},
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    FamilyRun run(
        [](interpreter::HandlerTable& handlers) { register_assembly_removal(handlers, "C:\\support dir\\setup.msi"); });
    auto& tools = run.machine.recorded_assembly_tools();
    tools.databases["C:\\support dir\\setup.msi"] = c.assemblies;
    tools.exit_codes[tool] = c.carried_exit;
    // SUPPORTDIR has no trailing backslash, yet the tool is written to "C:\support dir\".
    run.run({{"Set Variable", {"SUPPORTDIR", "C:\\support dir"}}, {"Remove Assemblies", {}}});
    // The carried tool is written first in every case, even when unpaired or empty lists run
    // nothing.
    std::vector<std::string> expected{"tools.write_cache_tool C:\\support dir\\"};
    expected.insert(expected.end(), c.runs.begin(), c.runs.end());
    EXPECT_EQ(run.machine.log.changes(), expected) << c.assemblies.names.size() << "/" << c.assemblies.versions.size();
    EXPECT_TRUE(run.host.errors.empty());
  }
}

}  // namespace
}  // namespace zx::commands
