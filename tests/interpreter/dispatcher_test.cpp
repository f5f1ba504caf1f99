/*
 * Exercises the interpreter's statement dispatcher, both through its lookup tables and through
 * full runs against a fake host. The kind table, text numbering, handler registration and
 * condition operators are checked directly. The DispatcherRun fixture and the later
 * DispatcherSettings tests compile statements, then run them through run_with_test_session with a
 * FakeHost, a variable store and test handlers. Each test reads the outcome from the host's
 * traces, error boxes, counters and files, or from the variables the run left behind. FakeHost
 * subclasses override single hooks to watch language loading, cache overrides, settings refresh
 * and a cancelled language choice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>

#include "fake_host.h"
#include "interpreter/condition.h"
#include "interpreter/statement_kinds.h"
#include "script/engine_messages.h"

namespace zx::interpreter::testing {
namespace {

// Rows must never fall from one entry to the next, and names must be unique, so that find_kind,
// which searches by name, returns each entry's own kind.
TEST(KindTable, NamesAreUniqueAndFoundInOrder) {
  std::set<std::string_view> names;
  int previous_row = 0;
  for (const KindInfo& info : kKindTable) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    // Equal rows are allowed between neighbours, so only a decrease fails here.
    EXPECT_GE(info.row, previous_row) << info.name;
    previous_row = info.row;
    EXPECT_EQ(find_kind(info.name), info.kind) << info.name;
  }
  // Rows 1 to 100, every one present, plus the kinds without a branch.
  std::set<int> rows;
  for (const KindInfo& info : kKindTable) rows.insert(info.row);
  EXPECT_EQ(rows.size(), 101u);
  EXPECT_EQ(kind_info(Kind::ElseIf).row, kBlockRulesRow);
  EXPECT_FALSE(find_kind("set variable"));  // kinds compare exactly
  // A trailing space is not trimmed before the lookup either.
  EXPECT_FALSE(find_kind("Set Variable "));
}

// text_number gives an argument's rank among the kind's translated arguments, counted from 1, and
// 0 for an argument that is not translated. For example, argument 3 of If is the second translated
// one, so it gets 2. Argument 1 of Set Variable gets 0, because argument 2 already ranks 1.
TEST(KindTable, TextNumbersAreRanksAmongTheTranslatedArguments) {
  struct Case {
    Kind kind;
    int argument;
    int text;
  };
  const Case cases[] = {
      {Kind::SetVariable, 2, 1},     {Kind::SetVariable, 1, 0},    {Kind::If, 1, 1},
      {Kind::If, 3, 2},              {Kind::ElseIf, 3, 2},         {Kind::CreateShortcut, 2, 1},
      {Kind::CreateShortcut, 4, 2},  {Kind::DefineComponent, 3, 2}, {Kind::MessageBox, 2, 2},
      {Kind::InstallService, 10, 5}, {Kind::Mathematics, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text_number(c.kind, c.argument), c.text) << kind_name(c.kind) << " argument " << c.argument;
}

// add refuses four cases with std::logic_error: a second handler for a kind, a kind outside the
// given family (WriteRegistry under files), a kind the dispatcher handles itself (If) and an empty
// Handler. set_plugin accepts only one plugin handler.
TEST(HandlerRegistration, RefusesSecondHandlersForeignFamiliesAndTheDispatchersOwnKinds) {
  HandlerTable table;
  const Handler nothing = [](StatementContext&) {};
  table.add(Family::variables, Kind::SetVariable, nothing);
  EXPECT_TRUE(table.handles(Kind::SetVariable));
  EXPECT_THROW(table.add(Family::variables, Kind::SetVariable, nothing), std::logic_error);
  EXPECT_THROW(table.add(Family::files, Kind::WriteRegistry, nothing), std::logic_error);
  EXPECT_THROW(table.add(Family::control, Kind::If, nothing), std::logic_error);
  EXPECT_THROW(table.add(Family::registry, Kind::ReadRegistry, Handler()), std::logic_error);
  table.set_plugin(nothing);
  EXPECT_THROW(table.set_plugin(nothing), std::logic_error);
}

// A statement whose kind has no handler is traced once a run; one that would
// change the machine ends the run with a runtime error instead of passing for
// done, and the exit code says so.
TEST(HandlerRegistration, KindsWithoutHandlersAreTracedAndChangesAreErrors) {
  FakeHost host;
  script::TVariableManager variables;
  std::deque<std::string> answers;
  HandlerTable handlers = test_handlers(answers);
  // The repeated Get Environment shows that the trace comes once a run, not once per statement.
  // The fourth field of Delete Registry is the line that the error text reports.
  script::CompiledScript script = compile({{"Get Environment", {"PATH", "P"}},
                                           {"Get Environment", {"PATH", "P"}},
                                           {"Set Variable", {"BEFORE", "1"}},
                                           {"Delete Registry", {"1", "Software\\X", "", "TRUE"}, false, 4},
                                           {"Set Variable", {"AFTER", "1"}}});
  run_with_test_session(script, variables, host, handlers, kDatabase);
  const auto traced = [&](std::string_view kind) {
    // Trace lines carry four spaces of indent, so the match must be exact.
    return std::count(host.traces.begin(), host.traces.end(), "    <NotImplemented>" + std::string(kind) + "</NotImplemented>");
  };
  EXPECT_EQ(traced("Get Environment"), 1);
  EXPECT_EQ(traced("Delete Registry"), 1);
  EXPECT_EQ(variables.get("BEFORE"), "1");
  // AFTER is missing, which shows the run stopped at Delete Registry rather than moving past it.
  EXPECT_FALSE(variables.exists("AFTER"));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find(not_implemented_text("Delete Registry")), std::string::npos) << host.errors[0];
  EXPECT_EQ(host.code, kRuntimeErrorExitCode);
}

TEST(Condition, OperatorTable) {
  script::TVariableManager store;
  store.set("V", "");
  store.set("REF", "$OTHER$");
  store.set("OTHER", "Hello World");
  struct Case {
    std::string value;
    std::string variable;
    std::string op;
    std::string compared;
    std::string negate;
    bool expected;
  };
  // In these cases "0" is equality, numeric when both sides are numbers and case-sensitive text
  // otherwise. "1" is case-sensitive containment, except that numbers compare for equality. "2" is
  // greater-than, "3" is case-insensitive containment, "4" is case-insensitive equality, "5" tests
  // that the variable exists and "6" is a version greater-than. Any other operator yields false.
  // The negate field flips the result for TRUE in either case and for -1, but not for FALSE or
  // empty.
  const Case cases[] = {
      {"10", "V", "2", "9", "FALSE", true},          // both numbers: numeric
      {"10a", "V", "2", "9", "FALSE", false},        // text: "10a" sorts before "9"
      {"b", "V", "2", "abc", "", true},
      {"ab", "V", "2", "abc", "", false},            // shorter first on a common prefix
      {"\xE9", "V", "2", "z", "", true},             // bytes compare unsigned
      {"12", "V", "1", "1", "", false},              // numbers: equality, not containment
      {"x12", "V", "1", "1", "", true},
      {"007", "V", "0", "7", "", true},              // numeric equality
      {"-5", "V", "4", "-5", "", true},
      {"abc", "V", "0", "ABC", "", false},
      {"abc", "V", "4", "ABC", "", true},
      {"Hello", "V", "1", "ell", "", true},
      {"Hello", "V", "1", "ELL", "", false},
      {"Hello", "V", "3", "ELL", "", true},
      {"x", "$V$", "0", "x", "", true},              // $NAME$ form
      {"", "$REF$", "4", "hello world", "", true},   // the value is expanded
      {"", "OTHER", "3", "$V$", "", true},           // the comparison value is expanded
      {"", "V", "5", "", "", true},
      {"", "$V$", "5", "", "", true},
      {"", "NOPE", "5", "", "", false},
      {"", "NOPE", "5", "", "TRUE", true},
      {"1.2.3.4", "V", "6", "1.2.3.3", "", true},
      {"1.2.3.4", "V", "6", "1.2.3.4", "", false},   // equal is not greater
      {"1.10", "V", "6", "1.9.9.9", "", true},
      {"2", "V", "6", "1.99", "", true},
      {"1.2.3.x", "V", "6", "1.2.3", "", false},     // a bad fourth part counts 0
      {"1.2.3.4.5", "V", "6", "1.2.3.4", "", false}, // "4.5" is no number: 0
      {"a", "V", "7", "a", "FALSE", false},          // unknown operator
      {"a", "V", "7", "a", "TRUE", true},            // ... negated
      {"a", "V", "", "a", "-1", true},
      {"a", "V", "0", "a", "true", false},
  };
  for (const Case& c : cases) {
    // Each case overwrites V, so no case sees the value of the one before; REF and OTHER stay
    // fixed.
    store.set("V", c.value);
    EXPECT_EQ(evaluate_condition(store, {c.variable, c.op, c.compared, c.negate}), c.expected)
        << "'" << c.value << "' " << c.op << " '" << c.compared << "' negate " << c.negate;
  }
  // Only an optional single sign followed by digits within the int32 range parses. For example,
  // 2147483648 overflows and gives nullopt, as do leading or trailing spaces.
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::optional<std::int32_t>>>{
           {"0", 0}, {"-7", -7}, {"+7", 7}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
           {"+-7", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}, {" 7", std::nullopt}, {"7 ", std::nullopt}})
    EXPECT_EQ(parse_int32(text), expected) << "'" << text << "'";

  // A bad second part raises ScriptError against both comparison values here, whereas a bad fourth
  // part counted as 0 in the table above.
  store.set("V", "1.x.3");
  EXPECT_THROW(evaluate_condition(store, {"V", "6", "1", ""}), script::ScriptError);
  EXPECT_THROW(evaluate_condition(store, {"V", "6", "1.2", ""}), script::ScriptError);
}

TEST(RuntimeErrorText, NamesFileWithoutFolderAndExtensionAndNextLine) {
  script::restore_builtin_messages();
  EXPECT_EQ(runtime_error_text("C:\\work\\My Setup.v2.zxp*41", "Boom"),
            "Runtime error in setup script:\r\rSource File: My Setup.v2\rLine Number: 42\r\rBoom");
  EXPECT_EQ(runtime_error_text("", "x"), "Runtime error in setup script:\r\rSource File: \rLine Number: 1\r\rx");
}

class DispatcherRun : public ::testing::Test {
 protected:
  // Every run uses the same source path, so error boxes name the file "setup". The plugins list
  // names the statement kinds that are sent to the plugin handler.
  void run(const std::vector<Statement>& statements, std::vector<std::string> plugins = {}) {
    script = compile(statements, "C:\\src\\setup.zxp", std::move(plugins));
    run_with_test_session(script, variables, host, handlers, kDatabase);
  }

  // The host, variables and handlers live across run calls within one test; tests reset the host
  // by assigning a fresh FakeHost.
  FakeHost host;
  script::TVariableManager variables;
  std::deque<std::string> answers;
  HandlerTable handlers = test_handlers(answers);
  script::CompiledScript script;
};

// Even with no statements, every phase opens and closes in this order, clean-up runs once and the
// seeded variables are present.
TEST_F(DispatcherRun, EmptyScriptRunsTheWholeFrameAndSeeds) {
  run({});
  const std::vector<std::string> expected = {
      "    <Variables>", "    </Variables>", "    <CompileScript>", "    </CompileScript>", "    <BootStrap>",
      "    </BootStrap>", "    <kezu>",      "    </kezu>",         "    <ExitScript>",    "    </ExitScript>"};
  EXPECT_EQ(host.traces, expected);
  EXPECT_EQ(host.clean_ups, 1);
  EXPECT_EQ(variables.get("ABORTONERROR"), "TRUE");
  EXPECT_EQ(variables.get("DATE"), "11.12.2026");
  EXPECT_EQ(variables.get("TITLE"), "Sample");
}

TEST_F(DispatcherRun, EarlyStops) {
  // Validation failure: exit 314 at once, nothing after the check.
  EXPECT_THROW(
      {
        try {
          // UNDECLARED was never set, so validation fails. The catch checks the exit code and
          // rethrows, so that EXPECT_THROW still sees the ProcessExit.
          run({{"If", {"UNDECLARED", "0", "", ""}}, {"End", {}}});
        } catch (const ProcessExit& exit) {
          EXPECT_EQ(exit.code, kValidationFailedExitCode);
          throw;
        }
      },
      ProcessExit);
  // The opening CompileScript tag has no closing tag, which shows the exit happened inside that
  // phase.
  EXPECT_EQ(host.traces.back(), "    <CompileScript>");

  // No database and no patch beside it: plain return before "<kezu>".
  host = FakeHost();
  host.files.clear();
  run({{"Set Variable", {"X", "1"}}});
  EXPECT_EQ(host.traces.back(), "    </BootStrap>");
  // X is absent because no statement ran.
  EXPECT_FALSE(variables.exists("X"));

  // ... a patch is enough.
  host = FakeHost();
  host.files = {"C:\\support\\setup.msp"};
  run({{"Set Variable", {"X", "1"}}});
  EXPECT_EQ(variables.get("X"), "1");
}

TEST_F(DispatcherRun, SingleInstanceMarker) {
  const std::string marker = "C:\\temp\\{AAAAAAAA-0000-0000-0000-000000000000}.ovu";
  auto single = [&] {
    // After variables.clear() X is undefined, and the test expects the reference to be left as
    // written, giving "$X$+".
    script = compile({{"Set Variable", {"X", "$X$+"}}});
    // SINGLEINSTANCE makes the run hold the marker file for its whole length.
    script.settings.compiler_variables = {{"SINGLEINSTANCE", "TRUE"}};
    variables.clear();
    run_with_test_session(script, variables, host, handlers, kDatabase);
  };
  // The check runs inside the message pump, so it proves the marker exists while statements are
  // executing.
  host.on_process_messages = [&] { EXPECT_TRUE(host.files.contains(marker)); };
  single();
  EXPECT_EQ(variables.get("X"), "$X$+");
  EXPECT_FALSE(host.files.contains(marker)) << "deleted at the end of the run";

  // A marker that is already present makes the run execute nothing and leave that marker in place.
  host.files.insert(marker);  // another instance runs
  single();
  EXPECT_FALSE(variables.exists("X"));
  EXPECT_TRUE(host.files.contains(marker)) << "the other instance's marker stays";
}

TEST_F(DispatcherRun, MessagesArePumpedEvery314Statements) {
  int executed = 0;
  std::vector<int> pumps;
  host.on_process_messages = [&] { pumps.push_back(executed); };
  handlers.set_plugin([&](StatementContext&) { ++executed; });
  run(std::vector<Statement>(700, Statement{"Count", {}}), {"Count"});
  EXPECT_EQ(executed, 700);
  // The pump runs before statements 1, 315 and 629; executed counts the statements already done,
  // giving 0, 314 and 628 for 700 statements.
  EXPECT_EQ(pumps, (std::vector<int>{0, 314, 628}));
}

// The cache links cost registry and shell-folder look-ups on Windows: a long
// stretch of plain statements must not repeat them, while everything that may
// change their inputs must.
TEST_F(DispatcherRun, CacheLinksAreRecomputedOnlyWhenTheirInputsMayHaveChanged) {
  handlers.add(Family::files, Kind::CreateFolder, [](StatementContext&) {});
  handlers.set_plugin([](StatementContext&) {});
  std::vector<Statement> plain;
  for (int i = 0; i < 1000; ++i) plain.push_back({"Set Variable", {"S", std::to_string(i)}});
  run(plain);
  const int baseline = host.cache_link_recomputes;
  // Across 1000 Set Variable statements the recomputes stay at a small fixed count instead of
  // growing with the statements.
  EXPECT_LE(baseline, 3);

  // The triggers are a file handler, a plugin statement, and three settings that feed the cache
  // links.
  const Statement triggers[] = {{"Create Folder", {"C:\\x"}},
                                {"Count", {}},
                                {"Set Variable", {"ALLUSERS", "TRUE"}},
                                {"Set Variable", {"OVERRIDECACHE", "C:\\\\cache\\\\"}},
                                {"Set Variable", {"UNINSTALLLINK", "C:\\elsewhere.exe"}}};
  for (const Statement& trigger : triggers) {
    // A fresh host and a fresh variable store keep counts and settings from the previous trigger
    // out of this run.
    host = FakeHost();
    std::vector<Statement> statements = plain;
    statements.insert(statements.begin() + 500, trigger);
    script = compile(statements, "C:\\src\\setup.zxp", {"Count"});
    script::TVariableManager fresh;
    run_with_test_session(script, fresh, host, handlers, kDatabase);
    EXPECT_GE(host.cache_link_recomputes, baseline + 1) << trigger.kind << " " << trigger.arguments[0];
    // Each trigger may cost at most two extra recomputes, so a recompute that lingered after the
    // trigger would fail here.
    EXPECT_LE(host.cache_link_recomputes, baseline + 2) << trigger.kind;
  }
}

TEST_F(DispatcherRun, PluginNameWinsOverBuiltInKind) {
  std::vector<std::string> called;
  // argument(1) is the first argument, "a", so arguments count from 1.
  handlers.set_plugin([&](StatementContext& context) { called.push_back(context.kind() + ":" + context.argument(1)); });
  run({{"Terminate Install", {"a"}}, {"Set Variable", {"X", "1"}}}, {"Terminate Install"});
  EXPECT_EQ(called, std::vector<std::string>{"Terminate Install:a"});
  // Terminate Install is listed as a plugin, so the plugin handles it and the built-in, which
  // would end the script, never runs.
  EXPECT_EQ(variables.get("X"), "1") << "the built-in did not end the script";
}

TEST_F(DispatcherRun, RuntimeErrorShowsBoxCleansUpAndSkipsEndTraces) {
  FamilyRegistration(handlers, Family::messages).add(Kind::MessageBox, [](StatementContext&) { throw script::ScriptError("bad icon"); });
  std::vector<Statement> statements = {{"Set Variable", {"X", "1"}, false, 3}, {"MessageBox", {}, false, 7},
                                       {"Set Variable", {"Y", "1"}, false, 8}};
  run(statements);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0], "Runtime error in setup script:\r\rSource File: setup\rLine Number: 8\r\rbad icon");
  EXPECT_FALSE(variables.exists("Y"));
  EXPECT_EQ(host.clean_ups, 1);
  // The last trace is the opening kezu tag with no closing tag and no ExitScript, so the end
  // traces were skipped.
  EXPECT_EQ(host.traces.back(), "    <kezu>");

  // Silent: no box, same clean-up.
  host = FakeHost();
  // A silent seed suppresses the box, but clean-up still runs exactly once.
  host.seed.silent = true;
  run(statements);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(host.clean_ups, 1);
}

TEST_F(DispatcherRun, RemovedMediumMakesTheDispatcherCloseTheProcess) {
  host.medium_gone = true;
  try {
    run({{"Terminate with Exit Code", {"7"}}});
    FAIL() << "the process should have ended";
  } catch (const ProcessExit& exit) {
    // The exit code comes from the statement's argument, "7".
    EXPECT_EQ(exit.code, 7);
  }
  // Takes the last ten traces and compares all but the first of them.
  const std::vector<std::string> tail(host.traces.end() - 10, host.traces.end());
  const std::vector<std::string> expected = {
      "    </ExitScript>", "  </RunScript>", "  <Free>", "  </Free>", "  <CachedSupportDir>", "  </CachedSupportDir>",
      "  <RemovableMediaPrematureEject>", "  </RemovableMediaPrematureEject>", "</Zantorix>"};
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()), expected);
  // The dispatcher left the compiled script with no statements.
  EXPECT_EQ(script.statements.size(), 0u);
}

TEST_F(DispatcherRun, ProgressEchoOnlyOnChange) {
  host.modeless = true;
  run({{"Set Variable", {"PROGRESS", "40"}}, {"Comment", {}}, {"Set Variable", {"PROGRESSTEXT", "Copying"}}, {"Comment", {}}});
  // Statement 1 sees the seeded 0/"": no change. Statements 2 and 4 see changes.
  EXPECT_EQ(host.single_messages, 2);
  // The mirror variables hold the last values seen for PROGRESS and PROGRESSTEXT.
  EXPECT_EQ(variables.get("KEZU_thProgress"), "40");
  EXPECT_EQ(variables.get("KEZU_thProgressText"), "Copying");
}

TEST_F(DispatcherRun, AbortMirrorsTheCancelState) {
  run({{"Set Variable", {"KEZU_IsCancelled", "-1"}}, {"Set Variable", {"SEEN", "$ABORT$"}},
       {"Set Variable", {"KEZU_IsCancelled", "no"}}, {"Set Variable", {"SEEN2", "$ABORT$"}}});
  // "-1" in KEZU_IsCancelled reads as cancelled and "no" does not, and ABORT follows before the
  // next statement.
  EXPECT_EQ(variables.get("SEEN"), "TRUE");
  EXPECT_EQ(variables.get("SEEN2"), "FALSE");
}

TEST_F(DispatcherRun, DisplayDialogAnswersNextUntilPagesCanBeShown) {
  // A fresh table holds only the message and dialog families, so Frobnicate has no handler and
  // must not stop the run.
  handlers = HandlerTable();
  register_messages(handlers);
  register_dialogs(handlers);
  run({{"Set Variable", {"LOG", ""}},
       {"Display Dialog", {"Welcome", "Choice"}},
       {"Wizard Loop", {}},
       {"Display Dialog", {"A", ""}},
       {"Display Dialog", {"B", "WIZARD"}},
       {"End", {}},
       {"Frobnicate", {"unknown kinds do nothing"}}});
  // Each Display Dialog answers NEXT into the variable named by its second argument, here CHOICE
  // and WIZARD.
  EXPECT_EQ(variables.get("CHOICE"), "NEXT");
  EXPECT_EQ(variables.get("WIZARD"), "NEXT");
  EXPECT_EQ(host.traces.back(), "    </ExitScript>");
}

// A host whose language and cache hooks answer from fields.
class SettingsHost : public FakeHost {
 public:
  // Records every load; "Klingon" throws, standing in for a language whose tables cannot be
  // loaded.
  void load_language(const std::string& language) override {
    loads.push_back(language);
    if (language == "Klingon") throw std::runtime_error("no tables");
  }
  // Only text number 2 equal to "Hello" is translated, which lets the test show that the If
  // comparison value passes through localize.
  std::string localize(const std::string&, int k, std::string text) override {
    // The comparison value is the statement's second translated text.
    return k == 2 && text == "Hello" ? "Hallo" : text;
  }
  std::string override_cache(const std::string& folder) override {
    overrides.push_back(folder);
    // "bad" returns an empty folder, making the override fail; any other folder comes back with a
    // trailing backslash.
    return folder == "bad" ? "" : folder + "\\";
  }
  std::vector<std::string> loads;
  std::vector<std::string> overrides;
};

TEST(DispatcherSettings, LanguageAndCacheOverrideAreAppliedOnce) {
  SettingsHost host;
  script::TVariableManager variables;
  std::deque<std::string> answers;
  HandlerTable handlers = test_handlers(answers);
  script::CompiledScript script = compile({
      {"Set Variable", {"GREETING", "Hallo"}},
      {"Set Variable", {"LANGUAGE", "German"}},
      {"If", {"GREETING", "0", "Hello", ""}},  // localized: "Hallo" = "Hallo"
      {"Set Variable", {"LOCALIZED", "yes"}},
      {"End", {}},
      {"Set Variable", {"OVERRIDECACHE", "D:\\cache"}},
      {"Set Variable", {"AFTER_OVERRIDE", "$OVERRIDECACHE$"}},
      {"Comment", {}},
      {"Set Variable", {"LANGUAGE", "Klingon"}},
      {"Set Variable", {"AFTER_KLINGON", "[$LANGUAGE$]"}},
      {"Set Variable", {"OVERRIDECACHE", "bad"}},
      {"Set Variable", {"AFTER_BAD", "[$OVERRIDECACHE$]"}},
  });
  run_with_test_session(script, variables, host, handlers, kDatabase);
  EXPECT_EQ(variables.get("LOCALIZED"), "yes");
  // Each LANGUAGE assignment loads once, not once per later statement.
  EXPECT_EQ(host.loads, (std::vector<std::string>{"German", "Klingon"}));
  // The variable is replaced by the folder the host returned.
  EXPECT_EQ(variables.get("AFTER_OVERRIDE"), "D:\\cache\\");
  // A failed load leaves LANGUAGE empty, and a failed override below does the same to
  // OVERRIDECACHE.
  EXPECT_EQ(variables.get("AFTER_KLINGON"), "[]");
  EXPECT_EQ(host.overrides, (std::vector<std::string>{"D:\\cache", "bad"}));
  EXPECT_EQ(variables.get("AFTER_BAD"), "[]");
}

// The settings and the clock are mirrored before every statement, whoever
// changed the variables: a statement, the host, or a moving clock.
TEST(DispatcherSettings, MirroredVariablesFollowEveryChange) {
  class RecordingHost : public FakeHost {
   public:
    LocalTime now() override { return {"11.12.2026", time}; }
    void refresh_settings(const EngineSettings& settings) override {
      titles.push_back(settings.title + (settings.silent ? " silent" : ""));
    }
    void recompute_cache_links() override {
      // The third recompute changes TITLE from the host side, showing that changes made outside
      // statements are mirrored as well.
      if (++recomputes == 3) store->set("TITLE", "From host");
    }
    std::string time = "15:04:05";
    std::vector<std::string> titles;
    int recomputes = 0;
    script::TVariableManager* store = nullptr;
  } host;
  script::TVariableManager variables;
  host.store = &variables;
  std::deque<std::string> answers;
  HandlerTable handlers = test_handlers(answers);
  // Each Tick advances the clock by one second.
  handlers.set_plugin([&](StatementContext&) { host.time = "15:04:06"; });
  script::CompiledScript script = compile({
      {"Set Variable", {"TIME", "overwritten"}},
      {"Set Variable", {"SEEN1", "$TIME$"}},
      {"Tick", {}},
      {"Set Variable", {"SEEN2", "$TIME$"}},
      {"Set Variable", {"TITLE", "Changed"}},
      {"Set Variable", {"SILENT", "TRUE"}},
      {"Set Variable", {"KEZU_IsCancelled", "TRUE"}},
      {"Set Variable", {"SEEN_ABORT", "$ABORT$"}},
  }, "C:\\src\\setup.zxp", {"Tick"});
  run_with_test_session(script, variables, host, handlers, kDatabase);
  // The script overwrote TIME, but the clock value was mirrored back before the next statement
  // read it.
  EXPECT_EQ(variables.get("SEEN1"), "15:04:05");
  EXPECT_EQ(variables.get("SEEN2"), "15:04:06");
  EXPECT_EQ(variables.get("SEEN_ABORT"), "TRUE");
  // There are eight entries for eight statements. The host's "From host" appears before the
  // script's "Changed", and SILENT TRUE adds " silent".
  const std::vector<std::string> titles = {"Sample",    "Sample",  "Sample",         "From host",
                                           "From host", "Changed", "Changed silent", "Changed silent"};
  EXPECT_EQ(host.titles, titles);
}

// A cancelled language dialog ends the run before its first statement; the
// end of the script still runs.
TEST(DispatcherSettings, CancelledLanguageChoiceRunsNoStatement) {
  class CancellingHost : public FakeHost {
   public:
    std::string choose_language() override { return "German"; }
    // A language is returned, yet the choice counts as cancelled, so that answer must not start
    // the statements.
    bool language_choice_cancelled() override { return true; }
  } host;
  script::TVariableManager variables;
  std::deque<std::string> answers;
  HandlerTable handlers = test_handlers(answers);
  script::CompiledScript script = compile({{"Set Variable", {"RAN", "yes"}}});
  run_with_test_session(script, variables, host, handlers, kDatabase);
  EXPECT_FALSE(variables.exists("RAN"));
  EXPECT_EQ(host.traces.back(), "    </ExitScript>");
}

}  // namespace
}  // namespace zx::interpreter::testing
