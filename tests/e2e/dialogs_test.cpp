// Wizard pages under wine64 on the virtual display: a page compiled from its
// text form by the authoring tool is registered at start-up, shown by
// "Display Dialog", answered with the Return key (its default button is the
// Tag 1 Next button), and the navigation word reaches the script. The
// screenshot is kept in the work folder to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.h"

namespace zx::e2e {
namespace {

constexpr const char* kScript = R"(product-code {7B2C3D4E-1111-4A2B-8C3D-0123456789AB}
revision-code {7B2C3D4E-2222-4A2B-8C3D-0123456789AB}
title Dialogs Test
version 1.0.0

script
Set Variable | APPNAME | Acme
Set Variable | CODE | 1
Display Dialog | welcome | WIZARD | TRUE | | | FALSE
If | WIZARD | 0 | NEXT
  Set Variable | CODE | 50
End
Terminate with Exit Code | $CODE$
)";

constexpr const char* kPage = R"(object Welcome: TPoolTemplate
  BorderStyle = bsDialog
  Caption = 'Welcome to $APPNAME$'
  ClientHeight = 240
  ClientWidth = 420
  object Heading: TLabel
    Left = 16
    Top = 12
    Width = 380
    Height = 16
    Caption = 'Welcome to the $APPNAME$ setup'
    Font.Style = [fsBold]
  end
  object Body: TLabel
    Left = 16
    Top = 40
    Width = 380
    Height = 40
    Caption = 'This wizard installs $APPNAME$. Click Next to continue.'
  end
  object NameEdit: TEdit
    Left = 16
    Top = 96
    Width = 250
    Height = 21
    Hint = 'USERNAME'
    Tag = 3
  end
  object Bevel1: TBevel
    Left = 0
    Top = 192
    Width = 420
    Height = 2
    Shape = bsTopLine
  end
  object Next: TButton
    Left = 240
    Top = 204
    Width = 80
    Height = 25
    Caption = '&Next >'
    Tag = 1
  end
  object Cancel: TButton
    Left = 328
    Top = 204
    Width = 80
    Height = 25
    Caption = 'Cancel'
    Tag = 3
  end
end
)";

fs::path setup_exe(const fs::path& setup_dir) {
  for (const auto& entry : fs::directory_iterator(setup_dir))
    if (entry.path().extension() == ".exe") return entry.path();
  ADD_FAILURE() << "no .exe in " << setup_dir;
  return {};
}

TEST(Dialogs, PageIsShownAndItsNextButtonAnswers) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Project project("dialogs");
  project.write("setup.zxs", kScript);
  project.write("pages/welcome.txt", kPage);
  project.write("support/welcome.dfm.ovuf", "");
  fs::create_directories(project.dir() / "support");
  ASSERT_EQ(run_command(shell_quote(paths().zxbuild.string()) + " compile " +
                        shell_quote((project.dir() / "pages/welcome.txt").string()) + " -o " +
                        shell_quote((project.dir() / "support/welcome.dfm").string())),
            0);
  const fs::path setup = project.package();

  WinePrefix prefix("dialogs");
  const fs::path variables = paths().work_dir / "dialogs-variables.txt";
  const fs::path screenshot = paths().work_dir / "dialogs-welcome.png";
  setenv("ZX_TEST_VARIABLES_FILE", windows_path(variables).c_str(), 1);
  bool seen = false;
  const int code = prefix.run_answering_window(setup_exe(setup), {}, "Welcome to Acme - Zantorix Wizard", seen, screenshot);
  unsetenv("ZX_TEST_VARIABLES_FILE");
  EXPECT_TRUE(seen) << "the page did not come up";
  EXPECT_EQ(code, 50) << "the page did not answer NEXT";
  const auto values = read_variable_dump(variables);
  auto wizard = values.find("WIZARD");
  ASSERT_NE(wizard, values.end());
  EXPECT_EQ(wizard->second, "NEXT");
  EXPECT_TRUE(fs::exists(screenshot));
  std::cerr << "screenshot: " << screenshot.string() << "\n";
}

// A licence page: its Next button starts disabled, and the page's rule
// enables it once the licence memo was read to its end. The licence text fits
// without scrolling, so it counts as read when shown; Return then answers.
TEST(Dialogs, LicenceReadToItsEndEnablesNext) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Project project("licence");
  project.write("setup.zxs", kScript);
  std::string page = kPage;
  page.replace(page.find("  object NameEdit: TEdit"), 0,
               "  object Licence: TMemo\n    Left = 16\n    Top = 90\n    Width = 388\n    Height = 90\n"
               "    Tag = 2\n  end\n");
  page.replace(page.find("    Tag = 1\n"), 0, "    Enabled = False\n");
  project.write("support/welcome.dfm", page);
  project.write("support/welcome.dfm.ovuf", "0001Licence.MaxLength = 2147483647)  THEN  Next.Enabled := True;\r\n");
  project.write("support/license.txt", "You may use Acme.\r\nYou may not sell it.\r\n");
  const fs::path setup = project.package();
  WinePrefix prefix("licence");
  const fs::path screenshot = paths().work_dir / "dialogs-licence.png";
  bool seen = false;
  const int code = prefix.run_answering_window(setup_exe(setup), {}, "Welcome to Acme - Zantorix Wizard", seen, screenshot);
  EXPECT_TRUE(seen);
  EXPECT_EQ(code, 50) << "Next stayed disabled";
  std::cerr << "screenshot: " << screenshot.string() << "\n";
}

// A components page: the tree shows the component hierarchy with the first
// node selected, and the description text shows that component's text.
TEST(Dialogs, ComponentTreeShowsTheComponents) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Project project("components");
  project.write("setup.zxs", std::string(R"(product-code {7B2C3D4E-5555-4A2B-8C3D-0123456789AB}
revision-code {7B2C3D4E-6666-4A2B-8C3D-0123456789AB}
title Components Test
version 1.0.0

script
Set Variable | CODE | 1
Define Component | Program Files | TRUE | The program and the files it needs to run.
Define Component | Program Files\Spell Checker | TRUE | Checks spelling while you type.
Define Component | Help | FALSE | Manuals and samples.
Display Dialog | parts | WIZARD | TRUE | | | FALSE
If | WIZARD | 0 | NEXT
  Set Variable | CODE | 50
End
Terminate with Exit Code | $CODE$
)"));
  project.write("support/parts.dfm", R"(object Parts: TPoolTemplate
  Caption = 'Components'
  ClientHeight = 240
  ClientWidth = 420
  object Tree: TTreeView
    Left = 16
    Top = 16
    Width = 200
    Height = 160
    Tag = 1
    Hint = 'PICKED'
  end
  object Description: TStaticText
    Left = 232
    Top = 16
    Width = 172
    Height = 60
    Tag = 2
  end
  object Next: TButton
    Left = 328
    Top = 204
    Width = 80
    Height = 25
    Caption = '&Next >'
    Tag = 1
  end
end
)");
  project.write("support/parts.dfm.ovuf", "");
  const fs::path setup = project.package();
  WinePrefix prefix("components");
  const fs::path variables = paths().work_dir / "components-variables.txt";
  const fs::path screenshot = paths().work_dir / "dialogs-components.png";
  setenv("ZX_TEST_VARIABLES_FILE", windows_path(variables).c_str(), 1);
  bool seen = false;
  const int code = prefix.run_answering_window(setup_exe(setup), {}, "Components - Zantorix Wizard", seen, screenshot);
  unsetenv("ZX_TEST_VARIABLES_FILE");
  EXPECT_TRUE(seen);
  EXPECT_EQ(code, 50);
  const auto values = read_variable_dump(variables);
  ASSERT_TRUE(values.contains("PICKED"));
  EXPECT_EQ(values.at("PICKED"), "Program Files");
  std::cerr << "screenshot: " << screenshot.string() << "\n";
}

// A page shown without a modal loop: the script goes on at once with the
// page's window handle in WINDOWHANDLE, and "Hide Dialog" puts "0" back.
TEST(Dialogs, ModelessPageGivesItsWindowHandle) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Project project("modeless");
  project.write("setup.zxs", std::string(R"(product-code {7B2C3D4E-3333-4A2B-8C3D-0123456789AB}
revision-code {7B2C3D4E-4444-4A2B-8C3D-0123456789AB}
title Modeless Test
version 1.0.0

script
Set Variable | APPNAME | Acme
Set Variable | SHOWNHANDLE | none
Display Dialog | welcome | RESULT | FALSE | | | FALSE
Set Variable | SHOWNHANDLE | $WINDOWHANDLE$
Hide Dialog
)"));
  project.write("support/welcome.dfm", kPage);  // the text form loads as well
  project.write("support/welcome.dfm.ovuf", "");
  const fs::path setup = project.package();
  WinePrefix prefix("modeless");
  const fs::path variables = paths().work_dir / "modeless-variables.txt";
  EXPECT_EQ(prefix.run(setup_exe(setup), {}, {"ZX_TEST_VARIABLES_FILE=" + windows_path(variables)}), 0);
  const auto values = read_variable_dump(variables);
  ASSERT_TRUE(values.contains("RESULT"));
  EXPECT_EQ(values.at("RESULT"), "NOTMODAL");
  const std::string handle = values.at("SHOWNHANDLE");
  EXPECT_FALSE(handle.empty() || handle == "0" || handle == "none") << handle;
  EXPECT_EQ(handle.find_first_not_of("0123456789"), std::string::npos) << handle;
  EXPECT_EQ(values.at("WINDOWHANDLE"), "0");
}

}  // namespace
}  // namespace zx::e2e
