// Plug-in calls: the variables text both ways, the store replacement, the
// library lookup and the failures of a call, on the recording machine.
#include "commands/plugin_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_run.h"
#include "interpreter/variables_text.h"
#include "script/compiled_script.h"

namespace zx::commands {
namespace {

using interpreter::NamedValues;
using interpreter::read_variables_text;
using interpreter::write_variables_text;
using testing::CommandRun;
using testing::Statement;

// Items are joined by commas. An item is quoted when it holds a comma, quote, space, tab or line
// break, and inner quotes are doubled: say "hi" becomes "say ""hi""". Empty items stay bare, and
// an empty list gives an empty text.
TEST(VariablesText, Writing) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"A", "1", "B", ""}, "A,1,B,"},
      {{"A", "x,y", "B", "say \"hi\"", "C", "two words", "D", "line\r\nbreak"},
       "A,\"x,y\",B,\"say \"\"hi\"\"\",C,\"two words\",D,\"line\r\nbreak\""},
      {{"T", "\t", "E", "caf\xe9"}, "T,\"\t\",E,caf\xe9"},  // codes above 127 need no quotes
      {{}, ""},
  };
  for (const auto& [items, text] : cases) EXPECT_EQ(write_variables_text(items), text);
}

// Items split at commas outside quotes. Blanks and line breaks around unquoted items are dropped,
// quotes are undone, and consecutive items pair up as name and value. An empty item or "" is an
// empty value.
TEST(VariablesText, Reading) {
  const std::pair<const char*, NamedValues> cases[] = {
      {"A,1,B,", {{"A", "1"}, {"B", ""}}},
      {"  A , 1 ,\r\n B ,\"x,\"\"y\"\"\"", {{"A", "1"}, {"B", "x,\"y\""}}},
      {"A,,B,2", {{"A", ""}, {"B", "2"}}},
      {"", {}},
      {"A,\"\"", {{"A", ""}}},
  };
  for (const auto& [text, pairs] : cases) EXPECT_EQ(read_variables_text(text), pairs) << text;
  // Not a set of variables: an odd item count, a quote never closed.
  for (const char* bad : {"A", "A,1,B", "A,\"open", "A,\"x\"\""}) EXPECT_THROW(read_variables_text(bad), script::ScriptError) << bad;
}

// 255 pairs, each value holding one character code twice plus a quote and a comma, followed by a
// pair with an empty value. The round trip must give back every name and value in order.
TEST(VariablesText, RoundTripOfHostileValues) {
  std::vector<std::string> items;
  // Codes start at 1, so the NUL character never appears in a value.
  for (int c = 1; c < 256; ++c) {
    std::string name = "N";
    name += std::to_string(c);
    items.push_back(name);
    items.push_back(std::string("a") + static_cast<char>(c) + "\"," + static_cast<char>(c));
  }
  items.push_back("EMPTY");
  items.push_back("");
  const NamedValues pairs = read_variables_text(write_variables_text(items));
  // Half as many pairs as items means no item was split or merged on the way.
  ASSERT_EQ(pairs.size() * 2, items.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i].first, items[2 * i]);
    EXPECT_EQ(pairs[i].second, items[2 * i + 1]);
  }
}

// Without a block, the library is the support folder plus only the file name, so the "Zipper\"
// folder is dropped. With a block, it is the data folder, the block and the file as written. A
// missing trailing backslash is added, and ".." that climbs above its base throws.
TEST(PluginLibrary, Paths) {
  EXPECT_EQ(plugin_library_path("Zipper\\zip.dll", "", "D:\\data\\", "C:\\support"), "C:\\support\\zip.dll");
  EXPECT_EQ(plugin_library_path("Zipper\\zip.dll", "Block1", "D:\\data\\", "C:\\support\\"), "D:\\data\\Block1\\Zipper\\zip.dll");
  EXPECT_EQ(plugin_library_path("a\\..\\zip.dll", "Block1", "D:\\data", ""), "D:\\data\\Block1\\a\\..\\zip.dll");
  EXPECT_THROW(plugin_library_path("..\\..\\evil.dll", "Block1", "D:\\data\\", ""), script::ScriptError);
  // The whole relative path is checked even though only "evil.dll" would be used under the support
  // folder, so this still throws.
  EXPECT_THROW(plugin_library_path("a\\..\\..\\evil.dll", "", "", "C:\\support\\"), script::ScriptError);
}

// Quotes, a comma and spaces force this value to travel quoted, so its return unchanged proves
// both directions of the text format.
constexpr const char* kKept = "say \"two\", three";

// A run with one plug-in statement ("Zip Files") whose library is in the
// support folder.
struct PluginRun : CommandRun {
  // Places a library at the support path, so the lookup in run_plugin finds it unless a case
  // removes it.
  PluginRun() {
    machine.recorded_files().files["C:\\support\\zip.dll"] = "MZ";
  }
  // The caller's statements come first. KEEP and SUPPORTDIR are then set, the plug-in runs, and
  // AFTER is set only if the script went on past it.
  void run_plugin(std::vector<Statement> before = {}) {
    before.push_back({"Set Variable", {"KEEP", kKept}});
    before.push_back({"Set Variable", {"SUPPORTDIR", "C:\\support\\"}});
    // "$LEVEL$" is never defined. The parameters reach the plug-in unexpanded.
    before.push_back({"Zip Files", {"level=$LEVEL$", "Zipper\\zip.dll"}});
    before.push_back({"Set Variable", {"AFTER", "yes"}});
    run(before, {"Zip Files"});
  }
};

TEST(PluginCall, ResultReplacesTheStore) {
  PluginRun run;
  std::string seen, progress_text;
  // The responder stands in for the plug-in: it receives the call with the current variables as
  // text plus a progress callback, and returns the new variables text.
  run.machine.recorded_plugins().respond = [&](const interpreter::PluginCall& call, const interpreter::PluginProgress& progress) {
    seen = call.variables_text;
    // Progress returns true while no cancel is pending. It writes the text and percentage into
    // KEZU_thProgressText and KEZU_thProgress, readable at once as "Zipping@40".
    EXPECT_TRUE(progress(40, "Zipping"));
    progress_text = run.get("KEZU_thProgressText") + "@" + run.get("KEZU_thProgress");
    // Everything back except TARGETDIR, plus a new variable.
    auto pairs = read_variables_text(call.variables_text);
    std::vector<std::string> items;
    for (const auto& [name, value] : pairs)
      if (name != "TARGETDIR") items.insert(items.end(), {name, value});
    items.insert(items.end(), {"ZIPPED", "3 files"});
    // The returned text replaces the whole store. A variable missing from it is removed and a new
    // one is added.
    return write_variables_text(items);
  };
  // 4294967298 is 2^32 + 2, wider than 32 bits, so an intact value shows the handle was not
  // truncated.
  run.run_plugin({{"Set Variable", {"WINDOWHANDLE", "4294967298"}}});
  ASSERT_EQ(run.machine.recorded_plugins().calls.size(), 1u);
  const interpreter::PluginCall& call = run.machine.recorded_plugins().calls[0];
  EXPECT_EQ(call.library, "C:\\support\\zip.dll");
  // The handle is compared only where pointers are 64 bits wide.
  if constexpr (sizeof(std::uintptr_t) == 8) {
    EXPECT_EQ(call.window, 4294967298u);  // a 64-bit handle
  }
  EXPECT_EQ(call.parameters, "level=$LEVEL$");  // passed as written
  // KEEP was sent quoted with its inner quotes doubled.
  EXPECT_NE(seen.find("KEEP,\"say \"\"two\"\", three\""), std::string::npos);
  EXPECT_NE(seen.find("TARGETDIR,"), std::string::npos);
  // TARGETDIR was in the text sent but not in the reply, so replacing the store removed it.
  EXPECT_FALSE(run.variables.exists("TARGETDIR"));
  EXPECT_EQ(run.get("ZIPPED"), "3 files");
  EXPECT_EQ(run.get("KEEP"), kKept);
  EXPECT_EQ(progress_text, "Zipping@40");
  EXPECT_EQ(run.get("AFTER"), "yes");
}

// An empty reply leaves the store as it was. It stops the script only under ABORTONERROR. A reply
// that fails to parse is a runtime error even without ABORTONERROR. A missing library gives one
// plug-in box and no error, even under ABORTONERROR.
TEST(PluginCall, Failures) {
  struct Case {
    const char* name;
    std::string result;
    const char* abort_on_error;
    bool library_present;
    const char* error;  // part of the runtime error; empty for none
    std::size_t boxes;
  };
  const Case cases[] = {
      {"empty result, going on", "", "FALSE", true, "", 0},
      {"empty result under ABORTONERROR", "", "TRUE", true, "General setup failure", 0},
      {"result that does not parse", "A,\"unclosed", "FALSE", true, "never closed", 0},
      {"odd item count", "A,1,B", "FALSE", true, "name without a value", 0},
      {"library missing", "X,1", "TRUE", false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginRun run;
    // Clearing the recorded files removes zip.dll, so the lookup fails and the responder is never
    // called.
    if (!c.library_present) run.machine.recorded_files().files.clear();
    run.machine.recorded_plugins().respond = [&](const interpreter::PluginCall&, const interpreter::PluginProgress&) {
      return c.result;
    };
    run.run_plugin({{"Set Variable", {"ABORTONERROR", c.abort_on_error}}});
    // The store keeps every variable it had.
    EXPECT_EQ(run.get("KEEP"), kKept);
    // X could only come from the "X,1" reply, which no case applies.
    EXPECT_FALSE(run.variables.exists("X"));
    EXPECT_EQ(run.host.plugin_boxes.size(), c.boxes);
    // An expected error means exactly one runtime error, and the script stopped before AFTER.
    if (*c.error) {
      ASSERT_EQ(run.host.errors.size(), 1u);
      EXPECT_NE(run.host.errors[0].find(c.error), std::string::npos) << run.host.errors[0];
      EXPECT_FALSE(run.variables.exists("AFTER"));
    } else {
      EXPECT_TRUE(run.host.errors.empty());
      EXPECT_EQ(run.get("AFTER"), "yes");
    }
  }
}

TEST(PluginCall, CancelWhileThePluginRuns) {
  PluginRun run;
  // Cancel is requested before the first progress call. The loop spins until progress returns
  // false, then the plug-in still returns its input with one more pair appended.
  run.machine.recorded_plugins().respond = [&run](const interpreter::PluginCall& call,
                                                  const interpreter::PluginProgress& progress) {
    run.variables.set("KEZU_IsCancelled", "TRUE");  // the user presses Cancel
    while (progress(1, "$KEZU$")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return call.variables_text + ",STOPPED,yes";
  };
  run.run_plugin({{"Set Variable", {"ABORTONERROR", "FALSE"}}});
  // The cancel shows a single "Setup cancelled" box.
  EXPECT_EQ(run.host.cancelled_boxes, std::vector<std::string>{"Setup cancelled"});
  // The result the plug-in still delivered is applied, and the cancel stays
  // on record.
  EXPECT_EQ(run.get("STOPPED"), "yes");
  // The cancel sets ABORTEDONERROR to TRUE. With ABORTONERROR "FALSE" the script still continues
  // to AFTER.
  EXPECT_EQ(run.get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(run.get("AFTER"), "yes");
}

// An engine running from its cache finds a block's plug-in with the
// original sources: the data folder, else the folder of the registered
// uninstall program; a silent run cannot ask for them.
TEST(PluginCall, LibrariesOfBlocksInMaintenance) {
  struct Case {
    const char* name;
    const char* library;  // where the library is; empty for nowhere
    const char* abort_on_error;
    const char* called;   // the library called; empty for none
    bool error;
  };
  const Case cases[] = {
      {"in the data folder", "C:\\cache\\data\\Block1\\Zipper\\zip.dll", "TRUE",
       "C:\\cache\\data\\Block1\\Zipper\\zip.dll", false},
      {"with the registered sources", "D:\\media\\Block1\\Zipper\\zip.dll", "TRUE",
       "D:\\media\\Block1\\Zipper\\zip.dll", false},
      {"nowhere, going on", "", "FALSE", "", false},
      {"nowhere, under ABORTONERROR", "", "TRUE", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run;
    // Silent, so a missing library can never be asked for.
    run.host.seed.silent = true;
    // Runs from the installed cache and names the last web media block "Block1". The library is
    // then looked up under that block, as the expected paths show.
    run.prepare = [](script::CompiledScript& script) {
      script.settings.media_mode = script::kMediaModeInstalledCache;
      script.statements.web_media_blocks.back() = "Block1";
    };
    if (*c.library) run.machine.recorded_files().files[c.library] = "MZ";
    // With ALLUSERS TRUE and TITLE Sample, this HKLM uninstall entry names D:\media\setup.exe. Its
    // folder is the second place searched, as the second case shows.
    run.machine.registry().write_text(platform::RegistryRoot::local_machine,
                                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample",
                                      "UninstallString", "\"D:\\media\\setup.exe\" /uninstall");
    run.run({{"Set Variable", {"ABORTONERROR", c.abort_on_error}},
             {"Set Variable", {"ALLUSERS", "TRUE"}},
             {"Set Variable", {"TITLE", "Sample"}},
             {"Set Variable", {"DATADIR", "C:\\cache\\data\\"}},
             {"Zip Files", {"", "Zipper\\zip.dll"}}},
            {"Zip Files"});
    const auto& calls = run.machine.recorded_plugins().calls;
    if (*c.called) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].library, c.called);
    } else {
      EXPECT_TRUE(calls.empty());
    }
    if (c.error) {
      // Silent: the runtime error ends the run without its box.
      EXPECT_EQ(run.host.code, interpreter::kRuntimeErrorExitCode);
      EXPECT_EQ(run.host.plugin_boxes.size(), 0u);
    } else {
      EXPECT_EQ(run.host.code, 0);
      // A run that went on without finding the library records one plug-in box even though it is
      // silent.
      EXPECT_EQ(run.host.plugin_boxes.size(), *c.called ? 0u : 1u);
    }
  }
}

// The plug-in's reply overrides the value given on the command line, even in a silent run.
TEST(PluginCall, SilentRunsKeepPluginChangesOfCommandLineVariables) {
  PluginRun run;
  run.host.seed.silent = true;
  run.machine.recorded_plugins().respond = [](const interpreter::PluginCall&, const interpreter::PluginProgress&) {
    return std::string("TARGETDIR,D:\\plugin");
  };
  // The command-line variable is placed in the store before the script starts.
  run.variables.set_command_line_variables(std::vector<script::NamedValue>{{"TARGETDIR", "C:\\cmd"}});
  run.run_plugin();
  EXPECT_EQ(run.get("TARGETDIR"), "D:\\plugin");
}

}  // namespace
}  // namespace zx::commands
