// "Register Library" against a recording machine: the method chosen by the
// extension, the direction, the path form of the file and the result.
#include <gtest/gtest.h>

#include "commands/library_commands.h"
#include "family_run.h"

namespace zx::commands {
namespace {

using testing::FamilyRun;

// Each case builds a fresh run with only the library commands registered, so the machine log, the
// failing set and the variables start empty every time.
FamilyRun library_run() { return FamilyRun(register_library_commands); }

// The method is chosen by the file name's own extension, ignoring case: ".tlb" gives tlb and
// ".exe" gives exe. Anything else gives dll, including ".ocx", no extension under a dotted folder,
// and ".tlb.dll". "FALSE" and "" unregister, while "TRUE", "true" and "-1" register.
TEST(RegisterLibrary, MethodFollowsTheExtensionAndResultFollowsTheMachine) {
  struct Case {
    const char* file;
    const char* install;
    bool fails;
    const char* line;
    const char* result;
  } cases[] = {
      {"C:\\lib\\types.TLB", "TRUE", false, "libraries.register tlb C:\\lib\\types.TLB", "TRUE"},
      {"C:\\lib\\types.tlb", "FALSE", false, "libraries.unregister tlb C:\\lib\\types.tlb", "TRUE"},
      {"C:\\bin\\server.Exe", "-1", false, "libraries.register exe C:\\bin\\server.Exe", "TRUE"},
      {"C:\\bin\\control.ocx", "true", true, "libraries.register dll C:\\bin\\control.ocx", "FALSE"},
      {"C:\\bin.d\\noextension", "", false, "libraries.unregister dll C:\\bin.d\\noextension", "TRUE"},
      {"C:\\a b\\x.tlb.dll", "TRUE", true, "libraries.register dll C:\\a b\\x.tlb.dll", "FALSE"},
  };
  for (const Case& c : cases) {
    FamilyRun run = library_run();
    // A file in the failing set makes the recorded machine report failure, but the change line is
    // still logged.
    if (c.fails) run.machine.recorded_libraries().failing.insert(c.file);
    run.run({{"Register Library", {c.file, c.install, "Registered"}}});
    // Exactly one change per statement, whether the machine succeeds or fails.
    EXPECT_EQ(run.machine.log.changes(), std::vector<std::string>{c.line}) << c.file;
    // The result name "Registered" is stored under "REGISTERED". It holds "TRUE" unless the file
    // was marked failing.
    EXPECT_EQ(run.variables.get("REGISTERED"), c.result) << c.file;
    // A failed registration shows only in the result, never as a runtime error.
    EXPECT_TRUE(run.host.errors.empty()) << c.file;
  }
}

TEST(RegisterLibrary, FileIsExpandedInPathFormAndAnEmptyResultWritesNothing) {
  FamilyRun run = library_run();
  // APP ends in a backslash and the file adds "\com", so the expanded text holds a doubled
  // backslash. The logged path shows the path form collapses it to one.
  run.run({{"Set Variable", {"APP", "C:\\Program Files\\App\\"}},
           {"Set Variable", {"DONE", "untouched"}},
           {"Register Library", {"$APP$\\com\\srv.dll", "TRUE", ""}}});
  EXPECT_EQ(run.machine.log.changes(),
            std::vector<std::string>{"libraries.register dll C:\\Program Files\\App\\com\\srv.dll"});
  // An empty result name writes no variable, so DONE keeps its earlier value.
  EXPECT_EQ(run.variables.get("DONE"), "untouched");
  EXPECT_TRUE(run.host.errors.empty());
}

TEST(RegisterLibrary, ServerCommandLineQuotesThePath) {
  // The path is quoted so a space in it stays in one argument. true appends /regserver and false
  // appends /unregserver.
  EXPECT_EQ(interpreter::server_registration_command("C:\\Program Files\\A\\srv.exe", true),
            "\"C:\\Program Files\\A\\srv.exe\" /regserver");
  EXPECT_EQ(interpreter::server_registration_command("C:\\srv.exe", false), "\"C:\\srv.exe\" /unregserver");
}

}  // namespace
}  // namespace zx::commands
