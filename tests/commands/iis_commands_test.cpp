// The web server statements against our administration layer over a
// recording registry: sites with the next free number, folders, properties,
// control, deletion and the bad inputs.
#include <gtest/gtest.h>

#include "commands/iis_commands.h"
#include "family_run.h"

namespace zx::commands {
namespace {

using testing::FamilyRun;
using testing::Statement;

// Each run registers only the IIS family of statements.
FamilyRun iis_run() { return FamilyRun(register_iis_commands); }

// Every site gets the same binding and option arguments; only the description and number vary.
Statement site(const std::string& description, const std::string& number) {
  return {"Create IIS Site", {description, number, "10.0.0.1", "www.example.test", "80", "443", "120", "TRUE", "FALSE",
                              "TRUE", "FALSE", "FALSE", "TRUE", "500", "1"}};
}

Statement folder(const std::string& name, const std::string& execute, const std::string& site_number) {
  // The folder path holds $NAME$, and the last argument picks the site by number.
  return {"Create Virtual Folder",
          {name, "C:\\web\\$NAME$", "FALSE", "TRUE", "FALSE", "TRUE", "TRUE", "FALSE", "2|AppPool One", execute, "TRUE",
           "index.htm,default.aspx", "", "TRUE", "FALSE", "FALSE", ".log=text/plain,\"x,y\"", site_number}};
}

TEST(Iis, SitesFoldersPropertiesAndDeletion) {
  FamilyRun run = iis_run();
  // "new" takes site 1, "7" is used as given and "next" takes the next free number, 2. So the list
  // is ordered Main, Extra, Shop. The two nameless folders both target site 1's root, yet only one
  // ASP.NET registration is expected below.
  run.run({{"Get IIS Site List", {"EMPTY"}},
           {"Set Variable", {"NAME", "shop"}},
           site("Main", "new"),
           site("Shop", "7"),
           site("Extra", "next"),
           {"Get IIS Site List", {"$LIST$"}},
           {"Get IIS Site Index", {"Shop", "SHOPNUMBER"}},
           {"Get IIS Site Index", {"Nowhere", "NONE"}},
           folder("", "2|2", "1"),
           folder("", "2|2", "1"),
           folder("$NAME$", "1", "7"),
           {"Get IIS Property", {"TRUE", "", "1", "", "ServerBindings", "BINDINGS"}},
           {"Get IIS Property", {"FALSE", "", "1", "", "AccessExecute", "EXECUTE"}},
           {"Set IIS Property", {"FALSE", "", "7", "shop", "DefaultDoc", "home.htm"}},
           {"Get IIS Property", {"FALSE", "", "7", "shop", "DefaultDoc", "DOC"}},
           {"Get IIS Property", {"FALSE", "", "7", "shop", "AccessExecute", "SHOPEXECUTE"}},
           {"Get IIS Property", {"FALSE", "", "7", "shop", "MimeMap", "MIME"}},
           {"Get IIS Property", {"TRUE", "", "9", "", "ServerComment", "MISSING"}},
           {"Delete Virtual Folder", {"7", "shop"}},
           {"Get IIS Property", {"FALSE", "", "7", "shop", "Path", "GONE"}},
           {"Delete IIS Site", {"2"}},
           {"Get IIS Site List", {"AFTER"}},
           {"IIS Anonymous User", {"ANON"}}});
  // errors[0] is only printed when the assertion fails, that is, when an error exists.
  ASSERT_TRUE(run.host.errors.empty()) << run.host.errors[0];
  EXPECT_EQ(run.variables.get("EMPTY"), "");
  EXPECT_EQ(run.variables.get("LIST"), "Main$NEWLINE$Extra$NEWLINE$Shop");  // sites 1, 2 and 7
  EXPECT_EQ(run.variables.get("SHOPNUMBER"), "7");
  // An unknown description gives 0.
  EXPECT_EQ(run.variables.get("NONE"), "0");
  EXPECT_EQ(run.variables.get("BINDINGS"), "10.0.0.1:80:www.example.test");
  EXPECT_EQ(run.variables.get("EXECUTE"), "TRUE");
  EXPECT_EQ(run.variables.get("DOC"), "home.htm");
  EXPECT_EQ(run.variables.get("SHOPEXECUTE"), "FALSE");
  // The quoted item "x,y" has no '=', so it becomes an extension with an empty type, read back as
  // "x,y=".
  EXPECT_EQ(run.variables.get("MIME"), ".log=text/plain,x,y=");
  // A property of an unknown site, or of a deleted folder, reads as !ERROR! and raises no error.
  EXPECT_EQ(run.variables.get("MISSING"), "!ERROR!");
  EXPECT_EQ(run.variables.get("GONE"), "!ERROR!");
  // Deleting site 2 (Extra) leaves Main and Shop.
  EXPECT_EQ(run.variables.get("AFTER"), "Main$NEWLINE$Shop");
  EXPECT_EQ(run.variables.get("ANON"), "IUSR");

  // ASP.NET 2.0 is registered for the root once, when it was created.
  int registrations = 0;
  for (const std::string& line : run.machine.log.changes()) {
    // rfind at position 0 keeps only lines that begin with "tools.run".
    if (line.rfind("tools.run", 0) != 0) continue;
    ++registrations;
    EXPECT_EQ(line,
              "tools.run C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\aspnet_regiis.exe [-s \"w3svc/1/Root\"] "
              "in 'C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\'");
  }
  EXPECT_EQ(registrations, 1);
}

TEST(Iis, ControlStartsFirstForPauseAndContinueAndSkipsUnknownSites) {
  // Each action maps to the ServerState read back afterwards: 0 gives 2, 1 gives 4, 2 gives 6 and
  // 3 gives 2.
  const std::pair<const char*, const char*> cases[] = {{"0", "2"}, {"1", "4"}, {"2", "6"}, {"3", "2"}};
  for (const auto& [action, state] : cases) {
    FamilyRun run = iis_run();
    run.run({site("Main", "1"), {"Control IIS Site", {"1", action}}, {"Control IIS Site", {"4", action}},
             {"Get IIS Property", {"TRUE", "", "1", "", "ServerState", "STATE"}}});
    EXPECT_EQ(run.variables.get("STATE"), state) << action;
    int writes = 0;
    for (const std::string& line : run.machine.log.changes())
      writes += line.find("[ServerState]") != std::string::npos;
    // Site 4 is unknown and writes nothing. Actions "2" and "3" compare above "1" and write twice
    // on site 1, start and then the action, one more than actions 0 and 1.
    EXPECT_EQ(writes, std::string(action) > "1" ? 3 : 2) << action;  // the first is the new site's own
  }
}

TEST(Iis, SiteNumbersThatAreNoIntegersAreRuntimeErrors) {
  // Each statement passes a site number that is not an integer: a word, an empty string, trailing
  // letters, "x" or "site".
  for (const Statement& statement : std::vector<Statement>{{"Delete IIS Site", {"one"}},
                                                           {"Delete Virtual Folder", {"", "web"}},
                                                           {"Control IIS Site", {"1x", "0"}},
                                                           {"Get IIS Property", {"TRUE", "", "x", "", "P", "R"}},
                                                           folder("web", "0", "site")}) {
    FamilyRun run = iis_run();
    run.run({site("Main", "1"), statement});
    // Exactly one runtime error is reported, for the bad statement, while the site before it runs
    // cleanly.
    ASSERT_EQ(run.host.errors.size(), 1u) << statement.kind;
    EXPECT_NE(run.host.errors[0].find("is not a valid integer value"), std::string::npos) << run.host.errors[0];
  }
}

TEST(Iis, MimeMapLists) {
  using Map = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_mime_map(""), Map{});
  EXPECT_EQ(parse_mime_map(".a=x/y,.b"), (Map{{".a", "x/y"}, {".b", ""}}));
  // Items split on commas outside quotes and empty items are dropped. Doubled quotes inside quotes
  // become one, and an item without '=' gets an empty type.
  EXPECT_EQ(parse_mime_map("\".c=t,u\",,\".d=\"\"q\"\"\""), (Map{{".c", "t,u"}, {".d", "\"q\""}}));
}

}  // namespace
}  // namespace zx::commands
