// The machine-free pieces of an installation run: the recorded properties,
// the command line, the hand-off file, the log header and the result texts.
#include <gtest/gtest.h>

#include "installer/installer_run.h"
#include "interpreter/installer_state.h"

namespace zx::installer {
namespace {

using interpreter::InstallerState;

// add_property puts every pair into both the package's pair list and the flat parameters list,
// which holds name and value alternately. A CR LF inside a value comes out as $NEWLINE$ in both
// lists, since the hand-off text uses CR LF to end each line.
TEST(InstallerState, PairsGoToBothListsWithLineBreaksAsMarkers) {
  InstallerState state;
  state.add_property("A1F", "FALSE");
  state.add_property("P1F_1", "two\r\nlines");
  ASSERT_TRUE(state.database_properties);
  EXPECT_EQ(state.database_properties->pairs.back(), (std::pair<std::string, std::string>{"P1F_1", "two$NEWLINE$lines"}));
  EXPECT_EQ(state.parameters, (std::vector<std::string>{"A1F", "FALSE", "P1F_1", "two$NEWLINE$lines"}));
  // Once the package has taken the list, the next pair starts a new one.
  state.database_properties.reset();
  // After the reset, the next pair starts a fresh list holding only itself (size 1). The
  // parameters list keeps growing, 4 + 2 = 6, and the repeated name A1F is added again rather than
  // replacing the first one.
  state.add_property("A1F", "TRUE");
  EXPECT_EQ(state.database_properties->pairs.size(), 1u);
  EXPECT_EQ(state.parameters.size(), 6u);
}

// Base input for every command-line case: an all-users install with trailing backslashes on all
// folders. Each case changes only the fields it is about.
CommandLineInput plain_install() {
  CommandLineInput in;
  in.operation = Operation::install;
  in.all_users = true;
  in.target_folder = "C:\\Program Files\\Notes\\";
  in.data_folder = "C:\\Setup\\data\\";
  in.msi_folder = "C:\\Temp\\ovu1\\";
  in.media_path = "\\Setup\\";
  return in;
}

// The source part that ends every non-patch line. SOURCELIST joins the data folder and the msi
// folder with ';'. The trailing space matches the space the expected lines end with.
const std::string kSources =
    "SRCDIR=C:\\Setup\\data\\ SOURCELIST=C:\\Setup\\data\\;C:\\Temp\\ovu1\\ MEDIAPACKAGEPATH=\\Setup\\ REBOOT=R ";
// Expected for all-users install, reinstall and advertise lines. The location is quoted because it
// holds a space.
const std::string kArp =
    "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION=\"C:\\Program Files\\Notes\\\" ";

// Each case is compared as a whole string, so property order and the trailing space both count.
TEST(CommandLine, ByOperationAndState) {
  struct Case {
    const char* name;
    void (*change)(CommandLineInput&);
    std::string expected;
  };
  const Case cases[] = {
      {"first install", [](CommandLineInput&) {}, "ADDLOCAL=ALL ALLUSERS=1 " + kArp + kSources},
      {"installed: reinstall", [](CommandLineInput& in) { in.installed = true; },
       "REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS=1 " + kArp + kSources},
      {"installed after advertising",
       [](CommandLineInput& in) {
         // An installed product that was only advertised before is installed afresh with
         // ADDLOCAL=ALL and an empty ADVERTISE.
         in.installed = true;
         in.advertised_before = true;
       },
       "ADDLOCAL=ALL ADVERTISE=\"\" ALLUSERS=1 " + kArp + kSources},
      {"advertise", [](CommandLineInput& in) { in.operation = Operation::advertise; },
       "ADVERTISE=ALL ALLUSERS=1 " + kArp + kSources},
      {"uninstall, per user, switches",
       [](CommandLineInput& in) {
         // Per user gives ALLUSERS="". The expected line for this uninstall case holds REMOVE and
         // ALLUSERS twice, the switches between them, and no ARP part.
         in.operation = Operation::uninstall;
         in.all_users = false;
         in.disable_rollback = true;
         in.disable_restart_manager = true;
       },
       "REMOVE=ALL ALLUSERS=\"\" DISABLEROLLBACK=1 MSIRESTARTMANAGERCONTROL=Disable ALLUSERS=\"\" REMOVE=ALL " +
           kSources},
      {"data folder without a short form",
       [](CommandLineInput& in) {
         // With data_needs_quotes, SRCDIR, SOURCELIST and MEDIAPACKAGEPATH are each quoted as one
         // value. SOURCELIST's quotes span both folders, while the ARP part stays as it was.
         in.data_folder = "C:\\My Setup\\data\\";
         in.media_path = "\\My Setup\\";
         in.data_needs_quotes = true;
       },
       "ADDLOCAL=ALL ALLUSERS=1 " + kArp +
           "SRCDIR=\"C:\\My Setup\\data\\\" SOURCELIST=\"C:\\My Setup\\data\\;C:\\Temp\\ovu1\\\" "
           "MEDIAPACKAGEPATH=\"\\My Setup\\\" REBOOT=R "},
      {"patch",
       [](CommandLineInput& in) {
         // A patch takes source_folder for both SRCDIR and SRCDIREX. It drops the ARP part and the
         // data and msi folders.
         in.operation = Operation::patch;
         in.source_folder = "C:\\Cache\\";
       },
       "ADDLOCAL=ALL ALLUSERS=1 SRCDIR=C:\\Cache\\ SRCDIREX=C:\\Cache\\ "},
  };
  for (const Case& c : cases) {
    CommandLineInput in = plain_install();
    c.change(in);
    EXPECT_EQ(installer_command_line(in), c.expected) << c.name;
  }
}

// Records come in this order: SourceDir, MEDIAPACKAGEPATH, the parameters pair by pair with both
// A5 entries kept, then the variables. Each record is name, value and "$ex", with every line ended
// by CR LF. Allusers is left out because its name counts as an installer property regardless of
// case, and P5_1's value goes through expand_path.
TEST(Handoff, RecordsInOrderWithoutInstallerProperties) {
  const std::vector<std::string> parameters = {"A5", "FALSE", "A5", "TRUE", "P5_1", "$TARGETDIR$\\\\bin"};
  const std::vector<std::pair<std::string, std::string>> variables = {
      {"TARGETDIR", "C:\\App"}, {"Allusers", "TRUE"}, {"MYVAR", "x"}};
  HandoffInput in;
  in.data_folder = "C:\\Setup\\data\\";
  in.media_path = "\\Setup\\";
  in.parameters = &parameters;
  in.variables = &variables;
  // Every other value is returned unchanged, so only P5_1's value differs in the output.
  in.expand_path = [](const std::string& v) {
    return v == "$TARGETDIR$\\\\bin" ? std::string("C:\\App\\bin") : v;
  };
  EXPECT_EQ(handoff_text(in),
            "SourceDir\r\nC:\\Setup\\data\\\r\n$ex\r\nMEDIAPACKAGEPATH\r\n\\Setup\\\r\n$ex\r\n"
            "A5\r\nFALSE\r\n$ex\r\nA5\r\nTRUE\r\n$ex\r\nP5_1\r\nC:\\App\\bin\r\n$ex\r\n"
            "TARGETDIR\r\nC:\\App\r\n$ex\r\nMYVAR\r\nx\r\n$ex\r\n");
}

// The value D:\Gone\file fails path_exists and is replaced whole by the data folder. P1_3's value
// "text" also fails path_exists but stays as it is.
TEST(Handoff, UninstallPointsVanishedMediaPathsAtTheDataFolder) {
  const std::vector<std::string> parameters = {"P1_1", "D:\\Gone\\file", "P1_2", "C:\\Here", "P1_3", "text"};
  HandoffInput in;
  in.operation = Operation::uninstall;
  in.data_folder = "C:\\Cache\\";
  in.parameters = &parameters;
  in.expand_path = [](const std::string& v) { return v; };
  in.path_exists = [](const std::string& p) { return p == "C:\\Here"; };
  const std::string text = handoff_text(in);
  EXPECT_NE(text.find("P1_1\r\nC:\\Cache\\\r\n"), std::string::npos);
  EXPECT_NE(text.find("P1_2\r\nC:\\Here\r\n"), std::string::npos);
  EXPECT_NE(text.find("P1_3\r\ntext\r\n"), std::string::npos);

  // The same input rerun as a patch: SourceDir becomes source_folder and a SRCDIREX record follows
  // it. 44 is the length of those two records: 11 + 9 + 5 + 10 + 9.
  in.operation = Operation::patch;
  in.source_folder = "C:\\Src\\";
  EXPECT_EQ(handoff_text(in).substr(0, 44), "SourceDir\r\nC:\\Src\\\r\n$ex\r\nSRCDIREX\r\nC:\\Src\\\r\n");
}

// Installer property names are matched regardless of case: sourcedir matches SourceDir. targetdir
// and the KEZU_ names are not in the set.
TEST(InstallerPropertyNames, ComparedIgnoringCase) {
  EXPECT_FALSE(is_installer_property_name("targetdir"));
  EXPECT_TRUE(is_installer_property_name("SourceDir"));
  EXPECT_TRUE(is_installer_property_name("sourcedir"));
  EXPECT_TRUE(is_installer_property_name("MsiLogging"));
  EXPECT_FALSE(is_installer_property_name("KEZU_thFinished"));
}

// comma_text quotes items that hold a space or a quote and doubles each inner quote. "E=" stays
// bare, while an empty item is written as "".
TEST(LogHeader, CommaTextQuotesWhatNeedsIt) {
  EXPECT_EQ(comma_text({"A=1", "TITLE=My App", "Q=say \"hi\"", "E=", ""}),
            "A=1,\"TITLE=My App\",\"Q=say \"\"hi\"\"\",E=,\"\"");
  LogHeaderInput in;
  in.window_title = "Notes Setup";
  in.date_time = "12/12/2026 10:00:00 PM";
  in.package = "C:\\T\\setup.msi";
  const std::string header = apply_log_header(in);
  EXPECT_EQ(header.substr(0, header.find("\r\n")), "=== Notes Setup: Applying Changes @12/12/2026 10:00:00 PM ===");
  EXPECT_NE(header.find("*** MSI Database ***\r\nC:\\T\\setup.msi\r\n*** GUID ***"), std::string::npos);
  // The header ends with a blank line: its last four characters are two CR LF pairs.
  EXPECT_EQ(header.substr(header.size() - 4), "\r\n\r\n");
}

// trim_system_message drops the trailing CR LF and the final stop. without_single_final_stop drops
// the final stop only from the first text; the second, which also has a stop inside log.txt, keeps
// its end.
TEST(Results, ErrorTexts) {
  EXPECT_EQ(trim_system_message("Fatal error during installation.\r\n"), "Fatal error during installation");
  EXPECT_EQ(without_single_final_stop("General setup failure."), "General setup failure");
  EXPECT_EQ(without_single_final_stop("See C:\\log.txt for details."), "See C:\\log.txt for details.");
  EXPECT_EQ(result_word(InstallResult::reboot), "REBOOT");
  EXPECT_EQ(result_word(InstallResult::cancelled), "CANCEL");
}

}  // namespace
}  // namespace zx::installer
