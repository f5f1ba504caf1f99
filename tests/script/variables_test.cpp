/*
 * Exercises the variable store end to end: names that ignore case yet keep their first spelling
 * and their creation order, and resolved VariableName handles that follow one store and report
 * writes made outside the lock. It also covers the silent-run rule that keeps command-line values.
 * Expansion of $NAME$ references is checked case by case and against reference_expand under
 * substitution and byte limits. Path cleanup, newline encoding, truth values and #NAME# compiler
 * variables are checked beside it. The seeding functions run in the order of a run and the
 * resulting listing order is verified, and a worker thread writes while the main thread expands.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "script/variable_seed.h"
#include "script/variables.h"
#include "variables_reference.h"

namespace zx::script {
namespace {

// assign and set reach the same entry whatever the case, and the listing keeps the spelling of the
// first write. list_all replaces the vector's contents, so the stale line is gone, and it returns
// the line count: two per variable, name then value.
TEST(VariableStore, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  TVariableManager store;
  store.assign("Foo", "1", "Set Variable Action");
  store.set("FOO", "2");
  store.assign("foo", "3", "Set Variable Action");
  EXPECT_EQ(store.get("fOO"), "3");
  EXPECT_TRUE(store.exists("FOO"));
  std::vector<std::string> lines{"stale"};
  EXPECT_EQ(store.list_all(lines), 2u);
  EXPECT_EQ(lines, (std::vector<std::string>{"Foo", "3"}));

  // Only A to Z fold; other bytes must match exactly, in hash and comparison.
  store.set("\xC9T\xC9", "upper");
  // This name differs from the stored one in bytes outside A to Z, so it must miss; the next
  // lookup differs only in the ASCII letter T and must hit.
  EXPECT_FALSE(store.exists("\xE9t\xE9"));
  EXPECT_EQ(store.get("\xC9t\xC9"), "upper");

  // The empty name is never a variable.
  store.set("", "x");
  // Both writers drop the empty name, so the store still counts two entries below: Foo and the
  // name set above.
  store.assign("", "x", "Set Variable Action");
  EXPECT_FALSE(store.exists(""));
  EXPECT_EQ(store.get(""), "");
  EXPECT_EQ(store.get("missing"), "");
  // get gives a missing name as the empty string, while find returns no value at all, which tells
  // it apart from a stored empty value.
  EXPECT_FALSE(store.find("missing"));
  EXPECT_EQ(store.size(), 2u);
}

TEST(VariableStore, ManyVariablesStayReachableInCreationOrderUntilCleared) {
  TVariableManager store;
  constexpr int kCount = 5000;  // grows the index several times
  for (int i = 0; i < kCount; ++i) store.set("Var" + std::to_string(i), std::to_string(i * 7));
  // Every 97th name is read back in upper case after all the growth, so entries must stay
  // reachable through each enlargement of the index.
  for (int i = 0; i < kCount; i += 97) EXPECT_EQ(store.get("VAR" + std::to_string(i)), std::to_string(i * 7));
  std::vector<std::string> lines;
  ASSERT_EQ(store.list_all(lines), 2u * kCount);
  // Names sit at even positions of the listing, so the name of entry i is at 2 * i only if
  // creation order is kept.
  for (int i = 0; i < kCount; i += 97) EXPECT_EQ(lines[2 * i], "Var" + std::to_string(i));

  // After clear the store must accept a name again and find it in any case.
  store.clear();
  EXPECT_EQ(store.size(), 0u);
  EXPECT_FALSE(store.exists("Var1"));
  store.set("Var1", "again");
  EXPECT_EQ(store.get("var1"), "again");
}

// A VariableName remembers where it found its variable; that place belongs to
// one store and lasts only until the store is emptied.
TEST(VariableStore, ResolvedNamesFollowTheirStoreAndReportOutsideWrites) {
  TVariableManager store;
  TVariableManager other;
  const VariableName title("TITLE");
  store.set("Title", "first");
  other.set("X", "other x");
  other.set("TITLE", "other title");
  {
    // take_changes inside the locked view clears pending changes, so watched_changed starts out
    // false below.
    auto locked = store.lock();
    EXPECT_EQ(locked.get(title), "first");
    locked.take_changes();
  }
  // The same handle used on another store must find that store's TITLE rather than reuse the place
  // it remembered in store.
  EXPECT_EQ(other.lock().get(title), "other title");

  EXPECT_FALSE(store.watched_changed());
  store.set("TITLE", "first");  // the same value again is no change
  store.set("UNWATCHED", "1");  // a new variable may be one a name missed
  EXPECT_TRUE(store.watched_changed());
  store.lock().take_changes();
  store.lock().set(title, "own write");
  EXPECT_FALSE(store.watched_changed()) << "the holder of the lock knows its own writes";
  // An assign made outside the lock counts as a change the holder has not seen.
  store.assign("title", "outside", "Set Variable Action");
  EXPECT_TRUE(store.watched_changed());
  EXPECT_EQ(store.lock().get(title), "outside");

  // After clear, FIRST may take the place TITLE held; the handle must not read it, and it must
  // find TITLE again once TITLE is recreated.
  store.clear();
  store.set("FIRST", "in title's old place");
  EXPECT_EQ(store.lock().get(title), "");
  store.set("TITLE", "after clear");
  EXPECT_EQ(store.lock().get(title), "after clear");
}

TEST(VariableStore, SilentRunKeepsCommandLineValues) {
  struct Case {
    bool silent;
    std::string_view name;
    std::string_view origin;
    std::string_view expected;
  };
  // In a silent run only TARGETDIR, which came from the command line, is held. Any case of the
  // name and any origin other than kOriginInjectOverrideCommandLine leaves its value, Bootstrap
  // included. A run that is not silent, or a name not on the command line, takes the new value.
  const Case cases[] = {
      {true, "TARGETDIR", "Set Variable Action", "C:\\Cmd\\"},
      {true, "targetdir", "Display Dialog Action", "C:\\Cmd\\"},
      {true, "TARGETDIR", "Bootstrap", "C:\\Cmd\\"},
      {true, "TARGETDIR", kOriginInjectOverrideCommandLine, "changed"},
      {false, "TARGETDIR", "Set Variable Action", "changed"},
      {true, "OTHER", "Set Variable Action", "changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + std::string(c.origin) + (c.silent ? " silent" : ""));
    TVariableManager store;
    // OTHER2 is on the command line but OTHER is not, so a similar name gives no protection.
    const NamedValue command_line[] = {{"TARGETDIR", "C:\\Cmd\\"}, {"OTHER2", "x"}};
    store.set_command_line_variables(command_line);
    store.set_silent(c.silent);
    // The override injection writes the command-line value first and is itself let through.
    store.assign("TARGETDIR", "C:\\Cmd\\", kOriginInjectOverrideCommandLine);
    store.assign("OTHER", "C:\\Cmd\\", "Set Variable Action");
    store.assign(c.name, "changed", c.origin);
    EXPECT_EQ(store.get(c.name), c.expected);
  }

  // A statement's result variable is created empty first and then written:
  // a command-line name missing from the store stays empty in a silent run.
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "create_and_assign silent" : "create_and_assign");
    TVariableManager store;
    const NamedValue command_line[] = {{"TARGETDIR", "C:\\Cmd\\"}, {"MISSING", "x"}};
    store.set_command_line_variables(command_line);
    store.set_silent(silent);
    store.assign("TARGETDIR", "C:\\Cmd\\", kOriginInjectOverrideCommandLine);
    // In a silent run targetdir keeps its command-line value. missing is created with this
    // spelling and listed empty, Fresh is written normally, and the empty name is dropped.
    store.create_and_assign("targetdir", "changed", "Parse String Action");
    store.create_and_assign("missing", "changed", "Parse String Action");
    store.create_and_assign("Fresh", "changed", "Parse String Action");
    store.create_and_assign("", "changed", "Parse String Action");
    std::vector<std::string> lines;
    store.list_all(lines);
    const std::vector<std::string> expected =
        silent ? std::vector<std::string>{"TARGETDIR", "C:\\Cmd\\", "missing", "", "Fresh", "changed"}
               : std::vector<std::string>{"TARGETDIR", "changed", "missing", "changed", "Fresh", "changed"};
    EXPECT_EQ(lines, expected);
  }

  // Worker threads write with set(), which knows no protection.
  TVariableManager store;
  const NamedValue command_line[] = {{"PROGRESS", "1"}};
  store.set_command_line_variables(command_line);
  store.set_silent(true);
  store.assign("PROGRESS", "1", kOriginInjectOverrideCommandLine);
  // set writes past the silent-run protection that assign applied above.
  store.set("PROGRESS", "50");
  EXPECT_EQ(store.get("PROGRESS"), "50");
}

// The values test rescanning: B holds a reference to A, and Dollar, Open and Cut hold fragments
// that form a reference only with the text around where they are inserted.
class Expansion : public ::testing::Test {
 protected:
  void SetUp() override {
    store.set("A", "x");
    store.set("B", "$A$y");
    store.set("C", "y z");
    store.set("Q", "say \"hi\"");
    store.set("NEWLINE", "\r\n");
    store.set("Empty", "");
    store.set("Dollar", "$");
    store.set("Open", "$A");
    store.set("Cut", "A$");
  }
  TVariableManager store;
};

TEST_F(Expansion, ReplacesReferencesAndRescansInsertedValues) {
  struct Case {
    std::string_view text;
    std::string_view plain;
    std::string_view quoted;
  };
  // In 5$ and $A$ the first $ pairs with the one before A, giving the missing name " and ".
  // Scanning resumes at that second $, which then opens $A$. In $Z$A$ the missing Z hands its
  // closing $ to A the same way. $B$ inserts $A$y and rescans it, so quoted mode wraps both
  // insertions.
  const Case cases[] = {
      {"$A$", "x", "\"x\""},
      {"$B$", "xy", "\"\"x\"y\""},
      {"$a$-$c$", "x-y z", "\"x\"-\"y z\""},
      {"5$ and $A$", "5$ and x", "5$ and \"x\""},
      {"$$A$", "$x", "$\"x\""},
      {"cost: 5$", "cost: 5$", "cost: 5$"},
      {"no references", "no references", "no references"},
      {"", "", ""},
      {"$A$ = $C$", "x = y z", "\"x\" = \"y z\""},
      {"$Z$", "$Z$", "$Z$"},
      {"$Z$A$", "$Zx", "$Z\"x\""},
      {"$NEWLINE$", "\r\n", "\"\r\n\""},
      {"$Q$", "say \"hi\"", "\"say \"hi\"\""},
      {"[$Empty$]", "[]", "[\"\"]"},
      {"$$", "$$", "$$"},
      // Inserted text joins the text behind it: "$" + "A$" forms a reference.
      {"$Dollar$A$", "x", "\"$\"A$"},
      {"$Open$$", "x", "\"$A\"$"},
      {"$$Cut$", "$A$", "$\"A$\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    // Each text is checked in both modes; quoted mode wraps every inserted value in double quotes,
    // nested insertions included.
    EXPECT_EQ(store.expand(c.text), c.plain);
    EXPECT_EQ(store.expand_quoted(c.text), c.quoted);
  }
}

TEST_F(Expansion, PathsValuesOfReferencesAndNewlines) {
  store.set("Server", "\\\\server\\");
  // Doubled backslashes collapse to one except for a leading pair. A run of three keeps two, since
  // one pair collapses and the odd one stays. A value ending in a backslash joined to text
  // starting with one collapses the same way after expansion.
  const std::pair<std::string_view, std::string_view> paths[] = {
      {"\\\\server\\\\share", "\\\\server\\share"},
      {"$Server$\\share", "\\\\server\\share"},
      {"C:\\dir\\\\file", "C:\\dir\\file"},
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},
      {"\\\\", "\\\\"},
      {"\\", "\\"},
  };
  for (const auto& [text, expected] : paths) EXPECT_EQ(store.expand_path(text), expected) << text;

  using M = TVariableManager::Missing;
  // A reference may be given with or without its dollars; the name b is found ignoring case.
  EXPECT_EQ(store.value_of_reference("$B$"), "xy");
  EXPECT_EQ(store.value_of_reference("b"), "xy");
  // M::marker makes a missing name return the marker text instead of the empty string, here for
  // $Z$ and for the empty name in $$.
  EXPECT_EQ(store.value_of_reference("$Z$", M::marker), "$KEZUNX$");
  EXPECT_EQ(store.value_of_reference("$Z$"), "");
  EXPECT_EQ(store.value_of_reference("$A$$"), "");  // three "$": the whole text is the name
  EXPECT_EQ(store.value_of_reference("$$", M::marker), "$KEZUNX$");

  // Only the CR LF pair is encoded, and lone CR or LF bytes pass unchanged both ways. In CR CR LF
  // the pair after the lone CR is still found.
  const std::pair<std::string_view, std::string_view> newlines[] = {
      {"a\r\nb", "a$NEWLINE$b"},
      {"\r\n\r\n", "$NEWLINE$$NEWLINE$"},
      {"lone\r and \n", "lone\r and \n"},
      {"\r\r\n", "\r$NEWLINE$"},
  };
  for (const auto& [decoded, encoded] : newlines) {
    EXPECT_EQ(encode_newlines(decoded), encoded);
    EXPECT_EQ(decode_newlines(encoded), decoded);
  }
  // Decoding matches NEWLINE ignoring case and leaves an unclosed reference as it is.
  EXPECT_EQ(decode_newlines("x$newLine$y$NEWLINE"), "x\r\ny$NEWLINE");
  // The fixture's NEWLINE variable must expand to the same text decoding gives.
  EXPECT_EQ(store.expand("$NEWLINE$"), decode_newlines("$NEWLINE$"));
}

TEST_F(Expansion, SelfReferencesStopAtTheLimitsWithTheTextAsItStands) {
  ExpansionLimits limits;
  limits.max_substitutions = 10;
  limits.max_inserted_bytes = 1000;
  store.set_limits(limits);

  // With ten substitutions allowed, Self is replaced ten times by its own reference, and the text
  // ends as it began.
  store.set("Self", "$Self$");
  EXPECT_EQ(store.expand("<$Self$>"), "<$Self$>");
  // Each substitution adds one x before a fresh reference, so ten substitutions leave ten x and
  // the eleventh reference stands.
  store.set("Grow", "x$GROW$");
  EXPECT_EQ(store.expand("$Grow$"), std::string(10, 'x') + "$GROW$");
  // Quoted expansion wraps each of the ten alternating insertions in quotes, so five p and ten
  // closing quotes surround the last unreplaced $Ping$.
  store.set("Ping", "$Pong$");
  store.set("Pong", "p$Ping$");
  EXPECT_EQ(store.expand_quoted("$Ping$"), "\"\"p\"\"p\"\"p\"\"p\"\"p$Ping$" + std::string(10, '"'));
  // Doubling values run into the byte limit before the count.
  store.set("Twice", "$Twice$$Twice$ 123456789");
  // The bound adds the seven bytes of the original text to the inserted-byte limit, and the result
  // must match the literal model exactly.
  const std::string doubled = store.expand("$Twice$");
  EXPECT_LE(doubled.size(), 1000u + 7);
  EXPECT_EQ(doubled, testing::reference_expand(store, "$Twice$", false, limits));

  // With the default limits a cycle still ends quickly.
  store.set_limits(ExpansionLimits{});
  // The default limits must cut off both the self reference and the doubling value within five
  // seconds.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(store.expand("$Self$"), "$Self$");
  const std::string big = store.expand("$Twice$");
  EXPECT_LE(big.size(), ExpansionLimits{}.max_inserted_bytes + 7);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Random texts over a tiny alphabet hit every way a name can run across the
// end of an inserted value; the literal model says what the result must be.
TEST(ExpansionModel, MatchesTheLiteralAlgorithmOnRandomTexts) {
  // A fixed seed makes every failing round reproducible. Four of the ten alphabet characters are
  // $, so references are dense.
  std::mt19937 random(20240611);
  const std::string alphabet = "$$$$abAB\"x";
  auto random_text = [&](std::size_t max_size) {
    std::string text(random() % (max_size + 1), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  ExpansionLimits limits;
  limits.max_substitutions = 40;
  limits.max_inserted_bytes = 400;
  for (int round = 0; round < 3000; ++round) {
    TVariableManager store;
    store.set_limits(limits);
    // The names include the empty one, which the store drops, a double quote, and the overlapping
    // a, b, ab and ba. Each is set in about two rounds out of three with a value of up to six
    // characters.
    for (const char* name : {"a", "b", "ab", "", "x", "\"", "ba"}) {
      if (random() % 3 != 0) store.set(name, random_text(6));
    }
    const std::string text = random_text(24);
    SCOPED_TRACE(text);
    // Both modes must equal the model exactly, limits included.
    ASSERT_EQ(store.expand(text), testing::reference_expand(store, text, false, limits));
    ASSERT_EQ(store.expand_quoted(text), testing::reference_expand(store, text, true, limits));
  }
}

TEST(TruthValues, OnlyTrueAndMinusOneAreTrue) {
  // Only TRUE in any case and exactly -1 count. Nothing is trimmed or parsed as a number, so 1,
  // padded text and -1.0 are false.
  for (std::string_view text : {"TRUE", "true", "True", "-1"}) EXPECT_TRUE(truth(text)) << text;
  for (std::string_view text : {"1", "yes", "", "FALSE", "TRUE ", " -1", "-1.0", "TRUEX"}) {
    EXPECT_FALSE(truth(text)) << text;
  }
  EXPECT_EQ(truth_text(true), "TRUE");
  EXPECT_EQ(truth_text(false), "FALSE");
}

TEST(CompilerVariables, ResolveNestedReferencesInTableOrder) {
  struct Case {
    std::vector<NamedValue> table;
    std::string_view text;
    std::string_view expected;
    std::vector<std::string> notices;
  };
  // Names match ignoring case. When X precedes Y, the entry for Y sees the #Y# that X inserted in
  // the same pass; in the other order a second pass is needed. In these cases a notice carries the
  // text left by a pass that replaced something and still holds a #. In #X#X# the trailing X#
  // stays plain because its # was consumed.
  const Case cases[] = {
      {{{"Y", "b"}, {"X", "a#Y#"}}, "#X#", "ab", {"a#Y#"}},
      {{{"X", "a#Y#"}, {"Y", "b"}}, "#X#", "ab", {}},
      {{{"LocMode", "1"}}, "#LOCMODE#-#locmode#-#Other#", "1-1-#Other#", {"1-1-#Other#"}},
      {{{"X", "v"}}, "#X#X#", "vX#", {"vX#"}},
      {{{"", "empty"}}, "a##b", "a##b", {}},
      {{{"X", "v"}}, "no compiler variables", "no compiler variables", {}},
      {{}, "#X#", "#X#", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::vector<std::string> notices;
    const std::string result = expand_compiler_variables(
        c.text, c.table, [&](std::string_view text) { notices.emplace_back(text); });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(notices, c.notices);
  }
}

TEST(CompilerVariables, CyclesStopAfterTheLastAllowedPass) {
  ExpansionLimits limits;
  // With three passes allowed, the self-growing value stops with its reference unresolved and
  // gives one notice per pass.
  limits.max_compiler_passes = 3;
  limits.max_inserted_bytes = 1u << 20;
  int notices = 0;
  const std::vector<NamedValue> growing = {{"X", "#X#+"}};
  EXPECT_EQ(expand_compiler_variables("#X#", growing, [&](std::string_view) { ++notices; }, limits),
            "#X#++++");
  EXPECT_EQ(notices, 3);

  // Each pass doubles the text: the byte limit ends it within the pass.
  limits.max_compiler_passes = 1000;
  limits.max_inserted_bytes = 100;
  const std::vector<NamedValue> doubling = {{"X", "#X##X#"}};
  // The result need only stay under 300 bytes, not under the 100-byte limit itself.
  const std::string result = expand_compiler_variables("#X#", doubling, {}, limits);
  EXPECT_LT(result.size(), 300u);

  TVariableManager store;
  // The store's compiler table is matched ignoring case as well.
  store.set_compiler_variables({{"SINGLEINSTANCE", "TRUE"}});
  EXPECT_EQ(store.expand_compiler("#SingleInstance#"), "TRUE");
}

TEST(PredefinedVariables, SeedInTheOrderOfARun) {
  RunSeed seed;
  seed.tick_count = 123456;
  seed.product_title = "Product";
  seed.title = "Product Setup";
  seed.executable_path = "C:\\Media\\setup.exe";
  seed.executable_folder = "C:\\Media\\";
  seed.silent = true;
  seed.language = "German";
  seed.command_line_variables = {{"targetdir", "C:\\Cmd\\"}, {"A", "1"}, {"a", "2"}};

  TVariableManager store;
  // seed_start_of_run must begin from an empty store, so the leftover variable disappears.
  store.set("Leftover", "from validation");
  seed_start_of_run(store, seed);
  EXPECT_FALSE(store.exists("Leftover"));
  EXPECT_EQ(store.get("KEZU_LastActiveTick"), "123456");
  EXPECT_EQ(store.get("STARTMENU"), "Product");
  EXPECT_EQ(store.get("ALLUSERS"), "FALSE");

  store.assign("OVERRIDECACHE", "C:\\Cache\\", "Failed Cache Override");  // as the bootstrap may
  seed_initialization(store, seed);
  // seed_initialization keeps a value written before it runs rather than overwriting it, and the
  // variable keeps its earlier place in the listing, as checked below.
  EXPECT_EQ(store.get("OVERRIDECACHE"), "C:\\Cache\\");
  EXPECT_EQ(store.get("EXEDIR"), "C:\\Media\\");
  EXPECT_EQ(store.get("ROOTDIR"), "C:\\Media\\");
  EXPECT_EQ(store.get("SILENT"), "TRUE");
  EXPECT_EQ(store.get("TITLE"), "Product Setup");
  EXPECT_EQ(store.expand("a$NEWLINE$b"), "a\r\nb");
  // LANGUAGE is created here but gets its value only from seed_language.
  EXPECT_TRUE(store.exists("LANGUAGE"));

  seed_language(store, seed);
  inject_command_line(store, seed);
  EXPECT_EQ(store.get("LANGUAGE"), "German");
  // The command-line names A and a write one entry. The later value 2 wins, and the listing keeps
  // the first spelling A.
  EXPECT_EQ(store.get("A"), "2");

  // The list as created: hand-shake, pre-initialization, the table, LANGUAGE.
  std::vector<std::string> lines;
  store.list_all(lines);
  std::vector<std::string_view> expected_order;
  for (auto group : {handshake_variables(), pre_initialization_variables()}) {
    for (const PredefinedVariable& variable : group) expected_order.push_back(variable.name);
  }
  // OVERRIDECACHE follows the pre-initialization group because it existed before
  // seed_initialization, so its entry in the table is skipped below.
  expected_order.push_back("OVERRIDECACHE");
  for (const PredefinedVariable& variable : initialization_variables()) {
    if (variable.name != "OVERRIDECACHE") expected_order.push_back(variable.name);
  }
  expected_order.push_back("LANGUAGE");
  expected_order.push_back("A");
  ASSERT_EQ(lines.size(), 2 * expected_order.size());
  for (std::size_t i = 0; i < expected_order.size(); ++i) EXPECT_EQ(lines[2 * i], expected_order[i]);

  // The silent run now protects the command-line names against the script.
  store.assign("TargetDir", "C:\\Script\\", "Set Variable Action");
  EXPECT_EQ(store.get("TARGETDIR"), "C:\\Cmd\\");
}

// Workers publish progress while the main thread expands; the lock must keep
// every read whole.
TEST(VariableStore, WorkersMayWriteWhileTheMainThreadExpands) {
  // Values alternate between one and seven digits, so a read torn by a concurrent write would
  // match no allowed text. New Worker names keep the store growing during the reads, and [0]
  // covers reads made before the worker's first write.
  TVariableManager store;
  store.set("KEZU_thProgress", "0");
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; !done; ++i) {
      store.set("KEZU_thProgress", std::to_string(i % 2 ? 1000000 : 7));
      store.set("Worker" + std::to_string(i % 300), "v");
    }
  });
  for (int i = 0; i < 20000; ++i) {
    const std::string text = store.expand("[$KEZU_thProgress$]");
    ASSERT_TRUE(text == "[7]" || text == "[1000000]" || text == "[0]") << text;
  }
  done = true;
  worker.join();
}

}  // namespace
}  // namespace zx::script
