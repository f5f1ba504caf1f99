// The start-up and shut-down sequence of a packaged setup, run under wine64 as
// a user or a deployment tool would run it.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <map>

#include "harness.h"

namespace zx::e2e {
namespace {

// A small script whose statements exercise the start-up: a dialog to register
// and enough control flow to validate.
const char* const kScript = R"(product-code {2B0C3D4E-1111-4A2B-8C3D-0123456789AB}
revision-code {2B0C3D4E-2222-4A2B-8C3D-0123456789AB}
title Startup Test
version 1.0.0

script
Set Variable | GREETING | hello
If | GREETING | 0 | hello
Set Variable | SEEN | TRUE
End
Wizard Loop
Display Dialog | welcome | RESULT | TRUE | | | FALSE
End
)";

void write_dialog(Project& project, const std::string& name) {
  project.write("support/" + name + ".dfm", "object " + name + ": TForm\nend\n");
  project.write("support/" + name + ".dfm.ovuf", "");
}

Project startup_project(const std::string& name, const std::string& script = kScript) {
  Project project(name);
  project.write("setup.zxs", script);
  write_dialog(project, "welcome");
  project.write("support/readme.txt", "support file\r\n");
  return project;
}

fs::path setup_exe(const fs::path& setup_dir) {
  for (const auto& entry : fs::directory_iterator(setup_dir))
    if (entry.path().extension() == ".exe") return entry.path();
  ADD_FAILURE() << "no .exe in " << setup_dir;
  return {};
}

std::vector<fs::path> support_directories(const WinePrefix& prefix) {
  std::vector<fs::path> found;
  if (!fs::exists(prefix.temp_folder())) return found;
  for (const auto& entry : fs::directory_iterator(prefix.temp_folder()))
    if (entry.is_directory() && entry.path().filename().string().rfind("ovu", 0) == 0) found.push_back(entry.path());
  return found;
}

// Lower case: the engine lower-cases option values, and Wine creates files
// with the name as given.
fs::path log_path(const std::string& name) { return paths().work_dir / (name + ".log"); }

std::vector<std::string> prefix_of(const std::vector<std::string>& tags, std::size_t n) {
  return {tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(std::min(n, tags.size()))};
}

// Tags written up to and including the opening tag of the failing phase.
std::vector<std::string> tags_until(const std::string& opening) {
  auto all = complete_run_tags();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == opening) return prefix_of(all, i + 1);
  ADD_FAILURE() << "no tag " << opening;
  return {};
}

TEST(Startup, CompleteRunWritesEveryTagAndRemovesItsSupportDirectory) {
  auto setup = startup_project("complete").package();
  WinePrefix prefix("complete");
  auto log = log_path("complete");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), 0);
  EXPECT_EQ(read_trace_log(log), complete_run_tags());
  EXPECT_TRUE(support_directories(prefix).empty());
}

TEST(Startup, NothingAppendedEndsWith13AndTheStubSizeTag) {
  fs::path dir = paths().work_dir / "bare-setup";
  fs::create_directories(dir);
  fs::copy_file(paths().engine_dir / "zxengine.exe", dir / "setup.exe", fs::copy_options::overwrite_existing);
  fs::copy_file(paths().engine_dir / "ovu.lib", dir / "ovu.lib", fs::copy_options::overwrite_existing);
  WinePrefix prefix("bare");
  auto log = log_path("bare");
  EXPECT_EQ(prefix.run(dir / "setup.exe", {"/S", "/L=" + windows_path(log)}), 13);
  EXPECT_EQ(read_trace_log(log), tags_until("    <StubSize>"));
  EXPECT_TRUE(support_directories(prefix).empty());
}

// Stops of the preparation: each ends with its code, leaves the support
// directory it made, and writes no closing tags.
TEST(Startup, PreparationStopsKeepTheSupportDirectory) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    void (*damage)(const fs::path& setup);
    int code;
    const char* failing_tag;
  } cases[] = {
      {"nores", {"--no-res"}, nullptr, 14, "    <ExtractArchive>"},
      {"badres", {}, [](const fs::path& setup) {
         for (const auto& e : fs::directory_iterator(setup))
           if (e.path().extension() == ".res") std::ofstream(e.path(), std::ios::binary) << "7z? not really";
       }, 15, "    <ExtractArchive>"},
      {"nomsi", {"--no-msi"}, nullptr, 16, "    <ExtractResource>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setup = startup_project(c.name).package(c.options);
    if (c.damage) c.damage(setup);
    WinePrefix prefix(c.name);
    auto log = log_path(c.name);
    EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), c.code);
    EXPECT_EQ(read_trace_log(log), tags_until(c.failing_tag));
    EXPECT_EQ(support_directories(prefix).size(), 1u);
  }
}

TEST(Startup, PatchWithoutDatabaseGoesOnAndIsCopied) {
  auto setup = startup_project("msponly").package({"--msp"});
  ASSERT_FALSE(fs::exists(setup / "setup.msi")) << "the package step should leave only the patch";
  WinePrefix prefix("msponly");
  auto log = log_path("msponly");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), 0);
  EXPECT_EQ(read_trace_log(log), complete_run_tags());
}

TEST(Startup, NextFreeSupportDirectoryNumberIsUsed) {
  auto setup = startup_project("numbering").package({"--no-res"});
  WinePrefix prefix("numbering");
  for (int n = 1; n <= 3; ++n) fs::create_directories(prefix.temp_folder() / ("ovu" + std::to_string(n)));
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s"}), 14);
  EXPECT_TRUE(fs::is_directory(prefix.temp_folder() / "ovu4"));
  EXPECT_FALSE(fs::exists(prefix.temp_folder() / "ovu5"));
}

// Setups that start at the same moment share the temporary folder: nothing
// of the start-up may go through a file of a fixed name there. Folders named
// like such files stand in for another setup's file in use.
TEST(Startup, FixedNamesInTheTemporaryFolderDoNotStopTheStartUp) {
  Project project = startup_project("shared-temp");
  std::string messages;
  for (int n = 0; n < 115; ++n) messages += "text " + std::to_string(n + 1) + "\r\n";
  project.write("messages.lng", "English\r\n" + messages);
  auto setup = project.package();
  WinePrefix prefix("shared-temp");
  for (const char* name : {"ovu.tmp", "lang.loc"}) fs::create_directories(prefix.temp_folder() / name / "busy");
  auto log = log_path("shared-temp");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), 0);
  EXPECT_EQ(read_trace_log(log), complete_run_tags());
}

TEST(Startup, SecondRunEmptiesTheTraceLogFirst) {
  auto setup = startup_project("twice").package({"--no-msi"});
  WinePrefix prefix("twice");
  auto log = log_path("twice");
  std::ofstream(log, std::ios::binary) << std::string("o\0l\0d\0\r\0\n\0", 10);
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), 16);
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), 16);
  EXPECT_EQ(read_trace_log(log), tags_until("    <ExtractResource>"));
}

TEST(Startup, ValidationFailureEndsWith314AndShowsNothing) {
  std::string script = kScript;
  script += "If | UNDECLARED | 0 | x\nEnd\n";
  auto setup = startup_project("invalid", script).package({"--no-validate"});
  WinePrefix prefix("invalid");
  auto log = log_path("invalid");
  // 314 reaches Linux folded to 8 bits.
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), 314 & 0xFF);
  EXPECT_EQ(read_trace_log(log), tags_until("    <CompileScript>"));
}

TEST(Startup, MissingDialogFileIsARuntimeErrorThatStillCleansUp) {
  Project project("nodialog");
  project.write("setup.zxs", kScript);  // its dialog "welcome" is not shipped
  auto setup = project.package();
  WinePrefix prefix("nodialog");
  auto log = log_path("nodialog");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)}), 11);
  auto expected = tags_until("    <Dialogs>");
  for (const char* tag : {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Zantorix>"}) expected.push_back(tag);
  EXPECT_EQ(read_trace_log(log), expected);
  EXPECT_TRUE(support_directories(prefix).empty());
}

TEST(Startup, TheDemoSetupRunsSilentlyToTheEnd) {
  fs::path out = paths().work_dir / "demo-setup";
  std::error_code ec;
  fs::remove_all(out, ec);
  std::string text;
  ASSERT_EQ(run_command(shell_quote(paths().zxbuild.string()) + " package " +
                            shell_quote((paths().source_dir / "samples/demo").string()) + " -o " +
                            shell_quote(out.string()) + " --arch win64 --engine-dir " +
                            shell_quote(paths().engine_dir.string()),
                        &text),
            0)
      << text;
  WinePrefix prefix("demo");
  auto log = log_path("demo");
  // The demo runs its whole script, installing its package on the way.
  EXPECT_EQ(prefix.run(setup_exe(out), {"/s", "/l=" + windows_path(log)}), 0);
  // Windows Installer writes its own log into the trace log, as 8-bit text,
  // and Wine's writes it over the first lines of the file; from the script
  // run on the tags are all there, with the installation's header among them.
  const std::vector<std::string> lines = read_trace_log(log);
  std::vector<std::string> tags;
  bool header = false;
  for (const std::string& line : lines) {
    if (line.rfind("=== Brundavel Notes", 0) == 0 && line.find(": Applying Changes @") != std::string::npos)
      header = true;
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line[start] == '<' && line.back() == '>') tags.push_back(line);
  }
  EXPECT_TRUE(header);
  const std::vector<std::string> all = complete_run_tags();
  const auto from = std::find(all.begin(), all.end(), "    <kezu>");
  ASSERT_NE(from, all.end());
  const std::vector<std::string> tail(from, all.end());
  ASSERT_GE(tags.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(tags.end() - static_cast<std::ptrdiff_t>(tail.size()), tags.end()), tail);
}

// A script of a few hundred statements (arithmetic, strings, conditions, a
// counted loop through labels) runs silently to exit code 0 with the whole
// tag sequence, and its variables hold what the statements computed.
std::string long_script(int blocks) {
  std::string text = "product-code {2B0C3D4E-3333-4A2B-8C3D-0123456789AB}\n"
                     "revision-code {2B0C3D4E-4444-4A2B-8C3D-0123456789AB}\n"
                     "title Long Script\nversion 1.0.0\n\nscript\n"
                     "Set Variable | SUM | 0\nSet Variable | TEXT |\nSet Variable | EVEN | 0\n";
  for (int i = 1; i <= blocks; ++i) {
    std::string n = std::to_string(i);
    text += "Comment | block " + n + "\n";
    text += "Set Variable | ITEM" + n + " | item-" + n + "\n";
    text += "Mathematics | $SUM$ | " + n + " | 0 | SUM\n";
    text += "Mathematics | " + n + " | 2 | 4 | REST\n";
    text += "If | REST | 0 | 0\n";
    text += "  Mathematics | $EVEN$ | 1 | 0 | EVEN\n";
    text += "Else\n";
    text += "  Replace String | ITEM" + n + " | item | odd | FALSE | TRUE\n";
    text += "End\n";
  }
  // 25 rounds through a label loop.
  text += "Set Variable | ROUND | 0\nLabel | AGAIN\nMathematics | $ROUND$ | 1 | 0 | ROUND\n"
          "Set Variable | TEXT | $TEXT$x\nIf | ROUND | 2 | 24 | TRUE\n  GoTo Label | AGAIN\nEnd\n"
          "Convert Case | TEXT | TRUE\n";
  return text;
}

TEST(Startup, ScriptOfSeveralHundredStatementsRunsToExitCodeZero) {
  const int blocks = 40;  // 9 statements each, plus the loop
  auto setup = startup_project("long", long_script(blocks)).package();
  WinePrefix prefix("long");
  auto log = log_path("long");
  fs::path variables = paths().work_dir / "long-variables.txt";
  fs::remove(variables);
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s", "/l=" + windows_path(log)},
                       {"ZX_TEST_VARIABLES_FILE=" + windows_path(variables)}),
            0);
  EXPECT_EQ(read_trace_log(log), complete_run_tags());
  auto values = read_variable_dump(variables);
  EXPECT_EQ(values["SUM"], std::to_string(blocks * (blocks + 1) / 2));
  EXPECT_EQ(values["EVEN"], std::to_string(blocks / 2));
  EXPECT_EQ(values["ITEM7"], "odd-7");
  EXPECT_EQ(values["ITEM8"], "item-8");
  EXPECT_EQ(values["TEXT"], std::string(25, 'X'));
}

// A silent run that stops on a runtime error shows nothing, so its exit code
// must tell: here the last statement reads an argument the compiled script
// does not carry.
TEST(Startup, SilentRuntimeErrorDoesNotReportSuccess) {
  const std::string script = std::string(kScript) + "Parse String | a=b | = | FIRST | SECOND | 0\n";
  auto setup = startup_project("runtime-error", script).package();
  WinePrefix prefix("runtime-error");
  EXPECT_EQ(prefix.run(setup_exe(setup), {"/s"}), 1603 & 0xFF);
  EXPECT_TRUE(support_directories(prefix).empty());
}

// The update switches suppress the start-up windows but not the start-up
// error messages; a silent run shows neither.
TEST(Startup, UpdateModeStillShowsStartupErrors) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  auto setup = startup_project("update").package({"--no-res"});
  WinePrefix prefix("update");
  bool seen = false;
  EXPECT_EQ(prefix.run_answering_window(setup_exe(setup), {"/update"}, "Zantorix Wizard", seen,
                                        paths().work_dir / "update-message.png"),
            14);
  EXPECT_TRUE(seen) << "the \"Setup resource not found\" box did not appear";
}

}  // namespace
}  // namespace zx::e2e
