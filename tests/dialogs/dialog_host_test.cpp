// The dialog host over a fake window layer: preparation of the control
// kinds, events and their variables, rules, and the two statements run by
// the dispatcher.
#include <gtest/gtest.h>

#include <stdexcept>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "dialogs/dialog_file.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_rules.h"
#include "dialogs/dialog_statements.h"
#include "dialogs/dialog_text.h"
#include "fake_host.h"

namespace {

namespace fs = std::filesystem;
using namespace zx::dialogs;
using zx::script::TVariableManager;

// On the buttons, Tags 1 to 5 are the Next, Back, Cancel, Browse and OptionB actions the tests
// below rely on. Tag 2 also marks the folder edit and the licence memo. A Hint names the variable
// a control reads and writes.
constexpr const char* kPage = R"(object Page: TPoolTemplate
  Caption = 'Setup of $APPNAME$'
  Width = 400
  Height = 300
  object Folder: TEdit
    Tag = 2
    Hint = 'CHOSEN'
  end
  object Title: TEdit
    Text = '$TITLE$'
  end
  object Bound: TEdit
    Hint = '$PATH$'
  end
  object Picks: TListBox
    Hint = 'PICK'
    MultiSelect = True
    Items.Strings = (
      'A'
      '$EMPTY$'
      'B')
  end
  object Ticks: TCheckListBox
    Hint = 'TICKS'
    Items.Strings = (
      'A'
      'B'
      'C')
  end
  object Licence: TMemo
    Tag = 2
  end
  object Agree: TRzCheckBox
    Caption = 'I agree'
    Enabled = False
    Hint = 'AGREED'
  end
  object Next: TButton
    Tag = 1
  end
  object Back: TButton
    Tag = 2
  end
  object Cancel: TButton
    Tag = 3
  end
  object OptionB: TButton
    Tag = 5
  end
  object Browse: TButton
    Tag = 4
  end
end
)";

// One rule line has a four-digit prefix, a condition ending in ")  THEN  ", and one assignment
// closed by ";". Scrolling the licence to its end sets MaxLength to this value, which enables
// Agree.
constexpr const char* kRules = "0001Licence.MaxLength = 2147483647)  THEN  Agree.Enabled := True;\r\n";

// Plays the windows: records what it is asked, and lets a test act as the
// user inside a modal loop.
class FakeWindows : public WindowLayer {
 public:
  // Handles count up from 1000, one for each window made. Setting no_desktop makes creation throw,
  // as on a machine with no desktop.
  std::uintptr_t create_window(DialogForm&) override {
    if (no_desktop) throw std::runtime_error("no desktop to make windows on");
    return next_window++;
  }
  bool no_desktop = false;
  void refresh(DialogForm&) override { ++refreshes; }
  // Records which windows are visible and every place a page is shown, so tests can read the last
  // placement.
  void show_window(DialogForm& form, int left, int top) override {
    visible.insert(form.window);
    placements.emplace_back(left, top);
  }
  void hide_window(DialogForm& form) override { visible.erase(form.window); }
  void destroy_window(DialogForm&) override {}
  // The test acts as the user through this hook. If no button ended the page, it finishes as
  // though Next had been pressed.
  void run_modal(DialogForm& form) override {
    ++modal_runs;
    if (user) user(form);
    if (form.result_code == kResultRunning) form.result_code = kResultNext;
  }
  // Once moved_to is set, the window reports the dragged position; before that, it reports the
  // last place the page was shown.
  std::pair<int, int> position(DialogForm&) override {
    if (moved_to) return *moved_to;
    return placements.empty() ? std::pair{0, 0} : placements.back();
  }
  // Records each question asked and returns answer_yes, so a Cancel click is confirmed unless a
  // test changes that.
  bool confirm_cancel(DialogForm&, const std::string& question) override {
    questions.push_back(question);
    return answer_yes;
  }
  // Returns browsed as the chosen folder; the browse test treats an empty value as a cancelled
  // browse.
  std::string browse_folder(DialogForm&) override { return browsed; }
  std::pair<int, int> screen_size() override { return {1024, 768}; }

  std::uintptr_t next_window = 1000;
  int refreshes = 0;
  int modal_runs = 0;
  std::set<std::uintptr_t> visible;
  std::vector<std::pair<int, int>> placements;
  std::vector<std::string> questions;
  bool answer_yes = true;
  std::string browsed;
  std::function<void(DialogForm&)> user;
  std::optional<std::pair<int, int>> moved_to;  // where the user dragged the page
  // Set by StatementTest::run, so the fake user can report clicks to the host that is running the
  // statements.
  DialogHost* host = nullptr;  // the host the window layer reports to
};

// Same shape as services.read_file: nullopt for any file that cannot be opened, such as the
// missing page in the load-error test.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A support directory with the page, its rules and a licence text.
class HostTest : public ::testing::Test {
 protected:
  // The folder name carries the process id and the test name, so every test and every parallel run
  // gets its own support files. The rules sit beside the page under the page's name with ".ovuf"
  // added.
  void SetUp() override {
    support = fs::temp_directory_path() /
              ("zx-dialog-host-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(support);
    // The page is stored in binary form, converted from kPage's text.
    write("page.dfm", write_dialog_file(parse_dialog_text(kPage)));
    write("page.dfm.ovuf", kRules);
    write("license.txt", "Terms\r\nMore terms");
    support_dir = support.string() + "/";
    services.read_file = read_file;
    // Folder existence is answered from existing, which each test fills as it needs.
    services.folder_exists = [this](const std::string& path) { return existing.contains(path); };
  }
  void TearDown() override { fs::remove_all(support); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(support / name, std::ios::binary) << bytes;
  }

  // Registers page.dfm under the id "4". Registration already loads the page, as the load-error
  // test shows by catching errors thrown by register_dialog.
  std::unique_ptr<DialogHost> make_host() {
    auto host = std::make_unique<DialogHost>(variables, windows, services);
    host->set_support_directory(support_dir);
    host->register_dialog("4", support_dir + "page.dfm");
    return host;
  }

  // Event methods take a control's index in form.controls, which the pointer difference gives.
  static int index_of(DialogForm& form, const char* name) {
    return static_cast<int>(form.find(name) - form.controls.data());
  }

  fs::path support;
  std::string support_dir;
  std::set<std::string> existing;
  TVariableManager variables;
  FakeWindows windows;
  HostServices services;
};

// One form is reused for all cases. Each case resets Checked, Enabled and Caption and then runs
// its single rule.
TEST(DialogRules, ParsedAndEvaluatedInFileOrder) {
  DialogForm form = make_dialog_form(read_dialog_file(write_dialog_file(parse_dialog_text(R"(object F: TPoolTemplate
  object CheckBox1: TRzCheckBox
  end
  object Button2: TButton
  end
  object Edit1: TEdit
    Text = 'x'
  end
end
)"))),
                                     "f.dfm");
  struct Case {
    const char* rule;
    const char* checked;
    const char* property;  // Button2's property after the rules ran
    const char* expected;
  } cases[] = {
      {"0000CheckBox1.Checked = True)  THEN  Button2.Enabled := False;", "True", "Enabled", "False"},
      {"0000CheckBox1.Checked = True)  THEN  Button2.Enabled := False;", "False", "Enabled", "True"},
      {"0000CheckBox1.Checked <> True)  THEN  Button2.Enabled := False;", "False", "Enabled", "False"},
      {"0000checkbox1.checked = True)  THEN  Button2.Caption := Edit1.Text;", "True", "Caption", "x"},
      {"0000CheckBox1.Checked = True)  THEN  Button2.Caption := 1.5;", "True", "Caption", ""},
      {"0000CheckBox1.Checked = true)  THEN  Button2.Enabled := False;", "True", "Enabled", "True"},
      {"0000CheckBox1.Checked = True THEN Button2.Enabled := False;", "True", "Enabled", "True"},
      {"0000CheckBox1.Checked = True)  THEN  Button2.Enabled := False", "True", "Enabled", "True"},
      {"0000Missing.Checked = )  THEN  Button2.Enabled := False;", "True", "Enabled", "False"},
  };
  // Lower-case control and property names still match, but "true" does not equal "True". A number
  // assigned to Caption leaves it empty. A rule without the exact ")  THEN  " spacing, or without
  // its closing ";", changes nothing. An unknown control compared with an empty right side counts
  // as equal, so that action runs.
  for (const Case& c : cases) {
    form.find("CheckBox1")->set("Checked", c.checked);
    form.find("Button2")->set("Enabled", "True");
    form.find("Button2")->set("Caption", "unchanged");
    form.rules = {c.rule};
    evaluate_rules(form);
    EXPECT_EQ(form.find("Button2")->get(c.property), c.expected) << c.rule << " with Checked " << c.checked;
  }
}

// Sizes below 1048576 show in bytes with thousands commas. From there they switch to KB (1048576 /
// 1024 gives 1,024 KB), and at 1073741824 to MB.
TEST(DialogHostText, SizeTextsAndBackslashes) {
  EXPECT_EQ(size_text(1048575), "1,048,575 bytes");
  EXPECT_EQ(size_text(1048576), "1,024 KB");
  EXPECT_EQ(size_text(1073741824), "1,024 MB");
  EXPECT_EQ(size_text(-1), "-1 bytes");
  EXPECT_EQ(size_text(0), "0 bytes");
  // Doubled backslashes collapse to one, except the leading pair of a share name.
  EXPECT_EQ(collapse_backslashes("C:\\\\Program Files\\\\Acme"), "C:\\Program Files\\Acme");
  EXPECT_EQ(collapse_backslashes("\\\\server\\\\share"), "\\\\server\\share");
}

// The deepest existing folder of TARGETDIR is C:\Program Files, so its tail Acme\App is added to
// the browsed folder. Browsing C:\Program Files\Acme gives the target itself, not Acme twice. Once
// the whole target exists, no tail is left, only the trailing backslash.
TEST_F(HostTest, BrowsedFolderKeepsTheTailOfTheTarget) {
  auto host = make_host();
  variables.set("TARGETDIR", "C:\\Program Files\\Acme\\App");
  existing = {"C:\\Program Files", "C:\\"};
  EXPECT_EQ(host->target_folder_text("D:\\Tools"), "D:\\Tools\\Acme\\App");
  EXPECT_EQ(host->target_folder_text("C:\\Program Files\\Acme"), "C:\\Program Files\\Acme\\App");
  EXPECT_EQ(host->target_folder_text(""), "");
  existing.insert("C:\\Program Files\\Acme\\App");
  EXPECT_EQ(host->target_folder_text("D:\\Tools"), "D:\\Tools\\");

  // A browse button writes every Tag 2 edit and its variable.
  existing = {"C:\\Program Files", "C:\\"};
  // Preparation runs with only the two ancestors existing, as in the first checks.
  host->prepare("4");
  DialogForm& form = *host->find("4");
  windows.browsed = "D:\\Tools";
  // Browse has Tag 4. Folder is the Tag 2 edit, and CHOSEN is its Hint variable.
  host->clicked(form, index_of(form, "Browse"));
  EXPECT_EQ(form.find("Folder")->text(), "D:\\Tools\\Acme\\App");
  EXPECT_EQ(variables.get("CHOSEN"), "D:\\Tools\\Acme\\App");
  // A cancelled browse leaves everything as it was.
  windows.browsed.clear();
  host->clicked(form, index_of(form, "Browse"));
  EXPECT_EQ(variables.get("CHOSEN"), "D:\\Tools\\Acme\\App");
}

// Folder (Tag 2) shows TARGETDIR with its doubled backslash collapsed. Title's design Text is not
// expanded, while Bound takes its text from the variable its Hint names. '$EMPTY$' expands to
// nothing, so its item is dropped. TICKS lists A and C, so the first and third boxes are ticked.
TEST_F(HostTest, PreparationFillsControlsFromVariablesAndDesignTexts) {
  auto host = make_host();
  variables.set("APPNAME", "Acme");
  variables.set("TARGETDIR", "C:\\Apps\\\\Acme");
  variables.set("PATH", "C:\\\\One\\\\Two");
  variables.set("EMPTY", "");
  variables.set("TICKS", "A$NEWLINE$C");
  variables.set("TITLE", "Big");
  host->prepare("4");
  DialogForm& form = *host->find("4");
  EXPECT_EQ(form.form().text(), "Setup of Acme - Zantorix Wizard");
  EXPECT_EQ(form.find("Folder")->text(), "C:\\Apps\\Acme");
  EXPECT_EQ(form.find("Title")->text(), "$TITLE$");
  EXPECT_EQ(form.find("Bound")->text(), "C:\\One\\Two");
  EXPECT_EQ(form.find("Picks")->items, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(form.find("Ticks")->checked, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(variables.get("TICKS"), "A$NEWLINE$C$NEWLINE$");  // first value from the initial check event
  // The Tag 2 memo reads license.txt from the support folder and becomes read-only.
  EXPECT_EQ(form.find("Licence")->text(), "Terms\r\nMore terms");
  EXPECT_EQ(form.find("Licence")->get("ReadOnly"), "True");
  // Agree stays disabled, since its rule waits for MaxLength, which only scrolling sets.
  EXPECT_EQ(form.find("Agree")->get("Enabled"), "False");

  // Shown again: design texts restored first, so current values show, and
  // the suffix is not added twice; KEZULOGO "TRUE" removes it.
  variables.set("APPNAME", "Other");
  host->prepare("4");
  EXPECT_EQ(form.form().text(), "Setup of Other - Zantorix Wizard");
  variables.set("KEZULOGO", "TRUE");
  host->prepare("4");
  EXPECT_EQ(form.form().text(), "Setup of Other");
}

TEST_F(HostTest, EventsWriteVariablesAndRunTheRules) {
  auto host = make_host();
  variables.set("EMPTY", "");
  host->prepare("4");
  DialogForm& form = *host->find("4");
  Control& picks = *form.find("Picks");
  picks.selected = {true, true};
  // Each selected item is written followed by $NEWLINE$, so two picks give two separators.
  host->selection_changed(form, index_of(form, "Picks"));
  EXPECT_EQ(variables.get("PICK"), "A$NEWLINE$B$NEWLINE$");

  // A ticked check box writes "TRUE" to the variable its Hint names.
  host->checked_changed(form, index_of(form, "Agree"), true);
  EXPECT_EQ(variables.get("AGREED"), "TRUE");

  // The licence is read to its end: the rule enables the agreement.
  host->scrolled_to_end(form, index_of(form, "Licence"));
  EXPECT_EQ(form.find("Licence")->get("MaxLength"), "2147483647");
  EXPECT_EQ(form.find("Agree")->get("Enabled"), "True");

  // Released pages ignore their events.
  host->release("4");
  host->checked_changed(form, index_of(form, "Agree"), false);
  EXPECT_EQ(variables.get("AGREED"), "TRUE");
}

TEST_F(HostTest, PagesOfOneSizeStayWhereTheUserLeftThem) {
  auto host = make_host();
  std::string wider = kPage;
  wider.replace(wider.find("Width = 400"), 11, "Width = 500");
  // The wider copy of the page is registered under "5" with an empty rules file.
  write("wide.dfm", write_dialog_file(parse_dialog_text(wider)));
  write("wide.dfm.ovuf", "");
  host->register_dialog("5", support_dir + "wide.dfm");

  // The first show is centred: (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234.
  host->show("4", true);
  EXPECT_EQ(windows.placements.back(), (std::pair{312, 234}));  // centred on 1024 x 768
  // The position is read back when a modal run ends. moved_to is set only after the first run, so
  // the second show still uses 312,234. Only the third show, after the second run reported 50,60,
  // lands there.
  windows.moved_to = std::pair{50, 60};
  host->show("4", true);
  EXPECT_EQ(windows.placements.back(), (std::pair{312, 234}));
  host->show("4", true);
  EXPECT_EQ(windows.placements.back(), (std::pair{50, 60}));
  // The wider page is centred again: (1024 - 500) / 2 = 262.
  host->show("5", true);
  EXPECT_EQ(windows.placements.back(), (std::pair{262, 234}));  // another size: centred again
  // A modal page is no longer current: hiding hides nothing.
  host->hide_current();
  EXPECT_EQ(windows.visible.size(), 1u);
}

TEST_F(HostTest, ComponentListAndStatusTextsFollowTheComponentTable) {
  zx::interpreter::ComponentTable table;
  // Docs starts ticked and Tools does not. Docs\Extra sits under Docs by its path.
  table.define("Docs", "Manuals$NEWLINE$and samples", true);
  table.define("Tools", "Tools", false);
  table.define("Docs\\Extra", "Extra", true);
  table.set_size("Docs", 1048576);
  table.set_size("Tools", 2048);
  services.components = &table;
  // On this page, List and Tree have Tag 1, and the three texts have Tags 2 to 4 for description,
  // size and needed space.
  write("parts.dfm", write_dialog_file(parse_dialog_text(R"(object Parts: TPoolTemplate
  object List: TCheckListBox
    Tag = 1
  end
  object Description: TStaticText
    Tag = 2
  end
  object Size: TStaticText
    Tag = 3
  end
  object Needed: TStaticText
    Tag = 4
  end
  object Tree: TTreeView
    Tag = 1
    Hint = 'NODE'
  end
end
)")));
  write("parts.dfm.ovuf", "");
  // This host is built directly after services.components is set, and the page is registered by
  // its full path.
  DialogHost host(variables, windows, services);
  host.register_dialog("7", support_dir + "parts.dfm");
  host.prepare("7");
  DialogForm& form = *host.find("7");
  Control& list = *form.find("List");
  // Only top-level entries reach the check list, ticked as defined.
  EXPECT_EQ(list.items, (std::vector<std::string>{"Docs", "Tools"}));
  EXPECT_EQ(list.checked, (std::vector<bool>{true, false}));

  // Ticking Tools and selecting it: the table follows, the texts show it.
  list.checked = {true, true};
  list.set("ItemIndex", "1");
  // item_checked reads both the ticks and ItemIndex. The ticks go to the table, and the index
  // picks the component whose texts are shown.
  host.item_checked(form, index_of(form, "List"));
  EXPECT_TRUE(table.get_state("Tools"));
  EXPECT_EQ(form.selected_component, "Tools");
  EXPECT_EQ(form.find("Description")->text(), "Tools");
  EXPECT_EQ(form.find("Size")->text(), "2,048 bytes");
  // Needed shows the table's required space, formatted with the same size_text.
  EXPECT_EQ(form.find("Needed")->text(), size_text(table.required_space()));
  list.set("ItemIndex", "0");
  host.item_checked(form, index_of(form, "List"));
  // $NEWLINE$ in a description expands to CR LF.
  EXPECT_EQ(form.find("Description")->text(), "Manuals\r\nand samples");
  EXPECT_EQ(form.find("Size")->text(), "1,024 KB");

  // The component tree: nested nodes, the selection gives the path.
  Control& tree = *form.find("Tree");
  EXPECT_EQ(tree.items, (std::vector<std::string>{"Docs", "Tools", "Extra"}));
  // item_parents gives each node's parent index, with -1 for roots; Extra hangs under Docs at
  // index 0.
  EXPECT_EQ(tree.item_parents, (std::vector<int>{-1, -1, 0}));
  EXPECT_EQ(variables.get("NODE"), "Docs");  // the first node, reported after preparation
  // Selecting node 2 joins its parent's name and its own with a backslash to form the path. NODE
  // receives only the node's own name.
  host.tree_selection_changed(form, index_of(form, "Tree"), 2);
  EXPECT_EQ(form.selected_component, "Docs\\Extra");
  EXPECT_EQ(variables.get("NODE"), "Extra");
  EXPECT_EQ(form.find("Description")->text(), "Extra");
}

// text.dfm is kept in the text form. It loads under "9" even though its root is a TForm rather
// than a TPoolTemplate.
TEST_F(HostTest, BrokenPagesAreLoadErrors) {
  DialogHost host(variables, windows, services);
  write("odd.dfm", write_dialog_file(parse_dialog_text("object F: TPoolTemplate\n  object W: TWebBrowser\n  end\nend\n")));
  write("odd.dfm.ovuf", "");
  write("norules.dfm", write_dialog_file(parse_dialog_text("object F: TPoolTemplate\nend\n")));
  // The first 100 bytes of the binary page, cut in mid-stream.
  write("cut.dfm", write_dialog_file(parse_dialog_text(kPage)).substr(0, 100));
  write("cut.dfm.ovuf", "");
  // Pages kept in the text form load too, whatever class their root names.
  write("text.dfm", "object text: TForm\n  object Next: TButton\n    Tag = 1\n  end\nend\n");
  write("text.dfm.ovuf", "");
  host.register_dialog("9", support_dir + "text.dfm");
  ASSERT_NE(host.find("9"), nullptr);
  EXPECT_EQ(host.find("9")->find("Next")->tag(), 1);
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"odd.dfm", "unknown control class \"TWebBrowser\""},
      {"norules.dfm", "norules.dfm.ovuf"},
      {"missing.dfm", "missing.dfm"},
      {"cut.dfm", "beyond the end"},
  };
  // Every case registers under "1" and must throw a message that names the cause or the file.
  for (const auto& c : cases) {
    try {
      host.register_dialog("1", support_dir + c.file);
      ADD_FAILURE() << c.file;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  // Failed registrations add nothing, so only "9" is held.
  EXPECT_EQ(host.size(), 1u);
}

// ---- the statements, run by the dispatcher ---------------------------------

using zx::interpreter::testing::Statement;

class StatementTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The user presses the buttons named in clicks, Next when none is left.
    windows.user = [this](DialogForm& form) {
      // Each modal run takes the next queued name, and an empty queue means Next.
      const std::string name = clicks.empty() ? "Next" : clicks.front();
      if (!clicks.empty()) clicks.pop_front();
      windows.host->clicked(form, index_of(form, name.c_str()));
    };
  }
  std::deque<std::string> clicks;

  // Runs the statements after setting SUPPORTDIR; returns the variables.
  void run(std::vector<Statement> statements) {
    // SUPPORTDIR is set first so that Display Dialog finds page.dfm in the support folder.
    statements.insert(statements.begin(), Statement{"Set Variable", {"SUPPORTDIR", support_dir}});
    auto script = zx::interpreter::testing::compile(statements);
    zx::interpreter::HandlerTable handlers;
    zx::interpreter::register_dialogs(handlers);
    // The run adds a Set Variable handler that writes the expanded second argument into the
    // variable named by the first.
    zx::interpreter::FamilyRegistration(handlers, zx::interpreter::Family::variables)
        .add(zx::interpreter::Kind::SetVariable, [](zx::interpreter::StatementContext& context) {
          context.write_result(context.argument(1), context.variables().expand(context.argument(2)));
        });
    // The host and the statements exist only for this run, and windows.host points at the host
    // while it lasts.
    DialogHost host(variables, windows, services);
    host.set_support_directory(support_dir);
    windows.host = &host;
    DialogStatements pages(host);
    zx::interpreter::testing::TestSession session;
    session.session.dialog_pages = &pages;
    // A ProcessExit ends the script early. It becomes a test failure listing the fake host's
    // traces instead of leaving the test.
    try {
      zx::interpreter::run_dispatcher(script, variables, fake, handlers, session.session,
                                      zx::interpreter::testing::kDatabase);
    } catch (const zx::interpreter::ProcessExit& exit) {
      std::string traces;
      for (const std::string& line : fake.traces) traces += line + "\n";
      FAIL() << "process exit " << exit.code << "\n" << traces;
    }
    // Any error recorded by the fake host fails the run; the streamed front() is evaluated only
    // when the assertion fails.
    ASSERT_TRUE(fake.errors.empty()) << fake.errors.front();
  }

  zx::interpreter::testing::FakeHost fake;
};

TEST_F(StatementTest, NavigationWordsAndWindowHandle) {
  // The fake user presses OptionB (Tag 5), then Cancel (Tag 3) and
  // confirms; the host acts on the buttons' tags.
  clicks = {"OptionB", "Cancel"};
  // R3 is the only page given $SKIP$, which is set to TRUE, and it never runs. R4 passes FALSE as
  // its modal flag.
  run({
      {"Display Dialog", {"page", "R1", "TRUE", "", "TRUE", "FALSE"}},
      {"Display Dialog", {"page", "R2", "TRUE", "", "TRUE", "FALSE"}},
      {"Set Variable", {"SKIP", "TRUE"}},
      {"Display Dialog", {"page", "R3", "TRUE", "$SKIP$", "TRUE", "TRUE"}},
      {"Display Dialog", {"page", "R4", "FALSE", "", "TRUE", "FALSE"}},
      {"Set Variable", {"HANDLE", "$WINDOWHANDLE$"}},
      {"Hide Dialog", {}},
  });
  // A result is the pressed button's name in upper case; a non-modal page gives NOTMODAL.
  EXPECT_EQ(variables.get("R1"), "OPTIONB");
  EXPECT_EQ(variables.get("R2"), "CANCEL");
  EXPECT_FALSE(variables.exists("R3"));  // skipped
  EXPECT_EQ(variables.get("R4"), "NOTMODAL");
  // Only R1 and R2 ran modally: R3 was skipped and R4 is not modal.
  EXPECT_EQ(windows.modal_runs, 2);
  EXPECT_EQ(windows.questions, std::vector<std::string>{"Are you sure you want to cancel?"});
  EXPECT_EQ(variables.get("KEZU_IsCancelled"), "FALSE");  // reset by the next page shown
  EXPECT_EQ(variables.get("WINDOWHANDLE"), "0");
  // Windows are numbered from 1000, and with R3 skipped, R4's page is the third one made.
  EXPECT_EQ(variables.get("HANDLE"), "1002");  // the third page's window
  EXPECT_TRUE(windows.visible.empty());
}

TEST_F(StatementTest, WizardLoopMovesWithNextAndBack) {
  // Next moves from the first page to the second and Back returns. Two more Nexts pass both pages
  // and end the loop, making four modal runs.
  clicks = {"Next", "Back", "Next", "Next"};
  run({
      {"Wizard Loop", {}},
      {"Display Dialog", {"page", "WIZARD", "FALSE", "", "TRUE", "FALSE"}},  // modal inside a loop anyway
      {"Display Dialog", {"page", "WIZARD", "TRUE", "", "TRUE", "FALSE"}},
      {"End", {}},
  });
  EXPECT_EQ(windows.modal_runs, 4);
  EXPECT_EQ(variables.get("WIZARD"), "NEXT");
}

// With SILENT set, a modal page returns NEXT without a modal run or any placement, yet a window is
// still made.
TEST_F(StatementTest, SilentRunsShowNothing) {
  run({
      {"Set Variable", {"SILENT", "TRUE"}},
      {"Display Dialog", {"page", "R1", "TRUE", "", "TRUE", "FALSE"}},
      {"Display Dialog", {"page", "R2", "FALSE", "", "TRUE", "FALSE"}},
  });
  EXPECT_EQ(variables.get("R1"), "NEXT");
  EXPECT_EQ(variables.get("R2"), "NOTMODAL");
  EXPECT_EQ(variables.get("WINDOWHANDLE"), "1000");  // the hidden window a plug-in may own
  EXPECT_EQ(windows.modal_runs, 0);
  EXPECT_TRUE(windows.placements.empty());
}

// A silent run on a machine where no window can be made (no desktop) goes on:
// the non-modal page just has no window.
TEST_F(StatementTest, SilentRunsWithoutADesktopGoOn) {
  // create_window throws here. The run must go on without recording an error, and the page still
  // reports NOTMODAL.
  windows.no_desktop = true;
  run({
      {"Set Variable", {"SILENT", "TRUE"}},
      {"Display Dialog", {"page", "R2", "FALSE", "", "TRUE", "FALSE"}},
      {"Set Variable", {"AFTER", "reached"}},
  });
  EXPECT_EQ(variables.get("R2"), "NOTMODAL");
  EXPECT_EQ(variables.get("AFTER"), "reached");
}

}  // namespace
