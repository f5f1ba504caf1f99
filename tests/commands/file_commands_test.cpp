// The file, folder, INI and text-file statements on the recording machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command_run.h"
#include "commands/file_tasks.h"
#include "interpreter/machine/system_machine.h"

namespace zx::interpreter::testing {
namespace {

using Strings = std::vector<std::string>;

// C:\T holds a.txt, b.log and the folder S with b.txt and the empty folder E.
void tree(RecordingFiles& files) {
  // The folders and files are keyed by full backslash path. E holds no files, so it only shows up
  // when folders are listed.
  files.folders = {"C:\\T", "C:\\T\\S", "C:\\T\\S\\E"};
  files.files = {{"C:\\T\\a.txt", "a"}, {"C:\\T\\b.log", "b"}, {"C:\\T\\S\\b.txt", "b"}};
}

TEST(FindAllFiles, EnumeratesSubfoldersBeforeTheirFolderAndTopFilesLast) {
  struct Case {
    std::string pattern, recurse, folders, expected;
  };
  // Results are joined with '|'. A recursive search lists a subfolder's contents (E, then b.txt)
  // before the subfolder itself, and the top folder's own matches last. Folders are listed
  // whatever the mask, and a folders argument of "-1" lists them just as TRUE does.
  const std::vector<Case> cases = {
      {"C:\\T\\*.txt", "TRUE", "TRUE", "C:\\T\\S\\E|C:\\T\\S\\b.txt|C:\\T\\S|C:\\T\\a.txt"},
      {"C:\\T\\*.txt", "TRUE", "FALSE", "C:\\T\\S\\b.txt|C:\\T\\a.txt"},
      {"C:\\T\\*.*", "FALSE", "-1", "C:\\T\\S|C:\\T\\a.txt|C:\\T\\b.log"},
      {"$ROOT$\\*.LOG", "false", "false", "C:\\T\\b.log"},  // path form, case ignored
      {"C:\\T\\", "TRUE", "FALSE", ""},                      // empty mask: no file
      {"*.txt", "TRUE", "TRUE", ""},                         // no folder: nothing searched
      {"C:\\Missing\\*.*", "TRUE", "TRUE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " " + c.recurse + " " + c.folders);
    CommandRun run;
    tree(run.machine.recorded_files());
    // ROOT ends in a backslash, so the fourth case expands to C:\T\\*.LOG. The expected result
    // shows the doubled separator collapsed and the mask compared without case.
    run.run({{"Set Variable", {"ROOT", "C:\\T\\"}},
             {"Find All Files", {c.pattern, c.recurse, c.folders, "$FOUND$"}}});
    EXPECT_EQ(run.get("FOUND"), c.expected);
    EXPECT_TRUE(run.host.errors.empty());
    // Searching only reads, so the change log stays empty.
    EXPECT_TRUE(run.machine.log.changes().empty());
  }
}

TEST(FindAllFiles, NeitherEntersLinksNorStopsOnUnlistableFolders) {
  CommandRun run;
  RecordingFiles& files = run.machine.recorded_files();
  tree(files);
  // L links back to C:\T: entering it would never end.
  files.folders.insert("C:\\T\\L");
  files.links.insert("C:\\T\\L");
  files.files["C:\\T\\L\\a.txt"] = "a";
  // S cannot be listed, so it is still reported as a folder, its b.txt is missing, and the search
  // goes on.
  files.unlistable.insert("C:\\T\\S");
  run.run({{"Find All Files", {"C:\\T\\*.txt", "TRUE", "TRUE", "FOUND"}}});
  // L is reported but not entered, so L\a.txt is absent.
  EXPECT_EQ(run.get("FOUND"), "C:\\T\\L|C:\\T\\S|C:\\T\\a.txt");
}

TEST(FindAllFiles, JoinsWithQuotesWhereAnItemNeedsThem) {
  using commands::join_found_files;
  EXPECT_EQ(join_found_files({}), "");
  EXPECT_EQ(join_found_files({""}), "\"\"");
  EXPECT_EQ(join_found_files({"C:\\a.txt", "C:\\b.txt"}), "C:\\a.txt|C:\\b.txt");
  // An item is quoted when it is empty or holds a space, quote, '|' or tab, and inner quotes are
  // doubled.
  EXPECT_EQ(join_found_files({"C:\\Program Files\\x.txt", "C:\\say \"hi\".txt", "C:\\a|b", "C:\\tab\there"}),
            "\"C:\\Program Files\\x.txt\"|\"C:\\say \"\"hi\"\".txt\"|\"C:\\a|b\"|\"C:\\tab\there\"");
}

#ifndef _WIN32
// On the real file system: a link back up the tree is listed, not entered,
// so the search ends; the recursive delete removes the link, not its target.
TEST(SystemFiles, LinkCyclesEndAndTheirTargetsStay) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "zx-commands-links";
  fs::remove_all(root);
  fs::create_directories(root / "tree" / "sub");
  fs::create_directories(root / "outside");
  std::ofstream(root / "tree" / "sub" / "a.txt") << "a";
  std::ofstream(root / "outside" / "keep.txt") << "k";
  // loop points from sub back up to tree and forms a cycle, while away points outside the tree.
  fs::create_directory_symlink(root / "tree", root / "tree" / "sub" / "loop");
  fs::create_directory_symlink(root / "outside", root / "tree" / "away");
  std::string folder = (root / "tree").string();
  // The command functions take backslash paths, so the POSIX path is converted first.
  std::replace(folder.begin(), folder.end(), '/', '\\');
  Files& files = system_machine().files();

  const std::vector<std::string> found = commands::enumerate_files(files, folder + "\\*.*", true, true);
  EXPECT_EQ(found.size(), 4u);  // away, sub\a.txt, sub\loop, sub
  // The recursive delete removes the links themselves, so tree ends empty but present, and
  // keep.txt behind away survives.
  commands::delete_files_recursive(files, folder + "\\*.*");
  EXPECT_TRUE(fs::exists(root / "tree"));
  EXPECT_TRUE(fs::is_empty(root / "tree"));
  EXPECT_TRUE(fs::exists(root / "outside" / "keep.txt"));
  fs::remove_all(root);
}
#endif

TEST(FileMasks, MatchAsTheFileSystemDoes) {
  using commands::mask_matches;
  EXPECT_TRUE(mask_matches("*.*", "README"));
  EXPECT_TRUE(mask_matches("*.TXT", "a.txt"));
  EXPECT_TRUE(mask_matches("a?c*", "abcdef"));
  // As on Windows, "*.*" also matches a name with no dot.
  EXPECT_TRUE(mask_matches("set*.*", "setup"));
  // The mask has to cover the whole name, so a trailing ".bak" fails.
  EXPECT_FALSE(mask_matches("*.txt", "a.txt.bak"));
  // An empty mask matches nothing.
  EXPECT_FALSE(mask_matches("", "a"));
}

TEST(DeleteFilesRecursive, EmptiesTheTreeInPassesAndKeepsTheTopFolder) {
  CommandRun run;
  RecordingFiles& files = run.machine.recorded_files();
  tree(files);
  files.folders.insert("C:\\T\\S\\E\\F");  // two levels of empty folders
  // The read-only flag must not stop the delete; it is cleared along with the file.
  files.read_only.insert("C:\\T\\a.txt");
  // Behind the link lies another tree: only the link itself may go.
  files.folders.insert("C:\\T\\L");
  files.links.insert("C:\\T\\L");
  files.files["C:\\T\\L\\keep.txt"] = "k";
  run.run({{"Delete Files Recursive", {"C:\\T\\*.*"}}});
  // Only the top folder remains. F has to go before E, so the empty nesting needs more than one
  // pass.
  EXPECT_EQ(files.folders, (std::set<std::string>{"C:\\T"}));
  EXPECT_EQ(files.files.size(), 1u);
  EXPECT_TRUE(files.files.contains("C:\\T\\L\\keep.txt"));
  EXPECT_TRUE(files.read_only.empty());
  // No logged operation may reach into the tree behind the link.
  for (const std::string& line : run.machine.log.all())
    EXPECT_EQ(line.find("C:\\T\\L\\"), std::string::npos) << line;
  EXPECT_TRUE(run.host.errors.empty());
}

TEST(DeleteFilesRecursive, RefusesPatternsThatReachADriveOrTheSystem) {
  // Each pattern has no folder, names a drive, share or device root, a system or program folder
  // (case ignored), climbs with "..", or expands to an empty folder. None may log any operation.
  for (const std::string pattern :
       {"*.*", "C:\\*.*", "\\*.*", "c:\\windows\\*.*", "C:\\Program Files\\*.*", "C:\\T\\..\\*.*",
        "\\\\server\\share\\*.*", "\\\\?\\C:\\*.*", "$EMPTY$\\*"}) {
    SCOPED_TRACE(pattern);
    CommandRun run;
    RecordingFiles& files = run.machine.recorded_files();
    tree(files);
    // C: and c:\windows exist, so a refusal cannot come from a missing folder.
    files.folders.insert("C:");
    files.folders.insert("c:\\windows");
    run.run({{"Set Variable", {"EMPTY", ""}}, {"Delete Files Recursive", {pattern}}});
    EXPECT_TRUE(run.machine.log.all().empty());
    EXPECT_EQ(files.files.size(), 3u);
  }
}

TEST(GetIniFileSettings, LooksUpSectionAndKey) {
  struct Case {
    std::string section, key, expected;
  };
  // Section and key compare without case, and the key is trimmed. A quoted value keeps its inner
  // spaces, and a later section holds its own Path.
  const std::vector<Case> cases = {
      {"App", "Path", "C:\\App"},   {"app", " PATH ", "C:\\App"}, {"App", "Quoted", " spaced "},
      {"App", "Missing", ""},       {"Other", "Path", "second"},  {"None", "Path", ""},
      {"App", "", ""},              {"", "Path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    CommandRun run;
    run.machine.recorded_files().files["C:\\a.ini"] =
        "; settings\r\n[App]\r\nPath = C:\\App\r\nQuoted=\" spaced \"\n[Other]\rPath=second";
    // The doubled backslash in the path still reaches C:\a.ini.
    run.run({{"Get INI File Settings", {"VALUE", "C:\\\\a.ini", c.section, c.key}}});
    EXPECT_EQ(run.get("VALUE"), c.expected);
    // Without a section or key the file is not read.
    EXPECT_EQ(run.machine.log.all().empty(), c.section.empty() || c.key.empty());
  }
}

TEST(GetIniFileSettings, CutsAValueAtTheBuffer) {
  CommandRun run;
  // The 30000-character value is longer than the buffer, so the result is cut to kIniValueBuffer -
  // 1 characters.
  run.machine.recorded_files().files["C:\\a.ini"] = "[S]\nK=" + std::string(30000, 'x') + "\n";
  run.run({{"Get INI File Settings", {"VALUE", "C:\\a.ini", "S", "K"}}});
  EXPECT_EQ(run.get("VALUE").size(), kIniValueBuffer - 1);
}

// "Read from Text File" of file into LINE and END, each result copied to
// L<n> and E<n> (n from first).
std::vector<Statement> reads(const std::string& file, int count, int first = 1) {
  // Each read is copied at once, because the next read overwrites LINE and END.
  std::vector<Statement> statements;
  for (int n = first; n < first + count; ++n) {
    statements.push_back({"Read from Text File", {file, "LINE", "END"}});
    statements.push_back({"Set Variable", {"L" + std::to_string(n), "$LINE$"}});
    statements.push_back({"Set Variable", {"E" + std::to_string(n), "$END$"}});
  }
  return statements;
}

// The copies as "line/end," items; line breaks shown as "$NEWLINE$".
std::string seen(const CommandRun& run, int count) {
  std::string text;
  for (int n = 1; n <= count; ++n)
    text += run.get("L" + std::to_string(n)) + "/" + run.get("E" + std::to_string(n)) + ",";
  // CRLF inside a read-all result is shown as $NEWLINE$, so expected strings stay on one line.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "$NEWLINE$");
  return text;
}

TEST(ReadFromTextFile, ReadsLineByLineAndStartsAgainAfterTheEnd) {
  struct Case {
    std::string name, content, file;
    int reads;
    std::string seen;
  };
  // After the last line END is TRUE, and the next read starts from the first line again. A lone CR
  // ends a line. A "#READALL\" prefix returns the whole file without its final line end on every
  // read. An empty or missing file leaves LINE as it was and reports the end.
  const std::vector<Case> cases = {
      {"three lines", "one\r\ntwo\nthree\r\n", "C:\\t.txt", 4, "one/FALSE,two/FALSE,three/TRUE,one/FALSE,"},
      {"no final line end", "x\ry", "C:\\t.txt", 2, "x/FALSE,y/TRUE,"},
      {"read all", "x\r\ny\r\n", "#READALL\\C:\\t.txt", 2, "x$NEWLINE$y/TRUE,x$NEWLINE$y/TRUE,"},
      {"empty file keeps the line", "", "C:\\t.txt", 1, "old/TRUE,"},
      {"missing file keeps the line", "", "C:\\missing.txt", 2, "old/TRUE,old/TRUE,"},
      {"empty lines count", "\r\n\r\nz", "C:\\t.txt", 3, "/FALSE,/FALSE,z/TRUE,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRun run;
    run.machine.recorded_files().files["C:\\t.txt"] = c.content;
    // LINE starts as "old", so the empty and missing cases can show it is left unchanged.
    std::vector<Statement> statements = {{"Set Variable", {"LINE", "old"}}};
    for (Statement& s : reads(c.file, c.reads)) statements.push_back(std::move(s));
    run.run(statements);
    EXPECT_EQ(seen(run, c.reads), c.seen);
  }
}

TEST(ReadFromTextFile, KeepsNulBytesInsideALine) {
  CommandRun run;
  // The explicit length 6 keeps the embedded NUL in the literal, and the line read must keep it
  // too.
  run.machine.recorded_files().files["C:\\t.txt"] = std::string("a\0b\r\nc", 6);
  run.run({{"Read from Text File", {"C:\\t.txt", "LINE"}}});
  EXPECT_EQ(run.get("LINE"), std::string("a\0b", 3));
}

TEST(WriteToTextFile, InsertsOrAppendsAndSavesWithCrLf) {
  CommandRun run;
  RecordingFiles& files = run.machine.recorded_files();
  files.files["C:\\log.txt"] = "first\nsecond";
  files.read_only.insert("C:\\log.txt");
  // The first write uses a doubled backslash and the second takes TRUE from TOP; both reach the
  // same read-only file.
  run.run({{"Set Variable", {"TOP", "TRUE"}},
           {"Write to Text File", {"C:\\\\log.txt", "last", "FALSE"}},
           {"Write to Text File", {"C:\\log.txt", "zero", "$TOP$"}},
           {"Write to Text File", {"C:\\new.txt", "only", "TRUE"}}});
  // "zero" goes on top (TRUE) and "last" at the end (FALSE). The old LF becomes CRLF, and the
  // read-only flag is cleared.
  EXPECT_EQ(files.files["C:\\log.txt"], "zero\r\nfirst\r\nsecond\r\nlast\r\n");
  EXPECT_EQ(files.files["C:\\new.txt"], "only\r\n");
  EXPECT_TRUE(files.read_only.empty());
}

TEST(WriteToTextFile, LeavesAFileItCannotReadAsItIs) {
  CommandRun run;
  RecordingFiles& files = run.machine.recorded_files();
  files.files["C:\\locked.txt"] = "precious\r\n";
  // Reading this file fails, and the write then leaves it as it was instead of writing only the
  // new line.
  files.failing.insert("C:\\locked.txt");
  run.run({{"Write to Text File", {"C:\\locked.txt", "line", "FALSE"}}});
  EXPECT_EQ(files.files["C:\\locked.txt"], "precious\r\n");
  EXPECT_TRUE(run.machine.log.changes().empty());
}

TEST(WriteToTextFile, ClosesTheFileBeingRead) {
  CommandRun run;
  run.machine.recorded_files().files["C:\\t.txt"] = "one\r\ntwo\r\n";
  std::vector<Statement> statements = reads("C:\\t.txt", 1);
  // C:\T.txt differs from the file being read only in case, and the write still closes it.
  statements.push_back({"Write to Text File", {"C:\\T.txt", "three", "FALSE"}});
  // These reads land in L2/E2 and L3/E3.
  for (Statement& s : reads("C:\\t.txt", 2, 2)) statements.push_back(std::move(s));
  run.run(statements);
  // After the write the read reports the end once, then starts again.
  EXPECT_EQ(seen(run, 3), "one/FALSE,one/TRUE,one/FALSE,");
}

TEST(InstallerAppliedFiles, RecordPathFormsOfTheirArguments) {
  CommandRun run;
  // Headers by statement index: the Set Variable gets none, and both Delete Files share 0000000B.
  run.headers = {"", "EB620ACE", "0000000A", "0000000B", "0000000B"};
  run.run({{"Set Variable", {"TARGETDIR", "C:\\App\\"}},
           {"Create Folder", {"$TARGETDIR$\\Data"}},
           {"Copy/Move Local Files", {"\\\\server\\\\share\\a.txt", "x", "$TARGETDIR$\\b"}},
           {"Delete Files", {"$TARGETDIR$\\*.tmp", "", "TRUE", ""}},
           {"Delete Files", {"$TARGETDIR$\\*.tmp", "", "TRUE", ""}}});
  EXPECT_TRUE(run.host.errors.empty());
  // Each command records A<header>=TRUE, then P<header>_<n> for its n-th path argument with
  // variables expanded. The doubled backslash after the UNC prefix is collapsed and Copy/Move's
  // "x" is not recorded. The shared header is recorded twice.
  const Strings expected = {"AEB620ACE=TRUE", "PEB620ACE_1=C:\\App\\Data", "A0000000A=TRUE",
                            "P0000000A_1=\\\\server\\share\\a.txt", "P0000000A_2=C:\\App\\b", "A0000000B=TRUE",
                            "P0000000B_1=C:\\App\\*.tmp", "A0000000B=TRUE", "P0000000B_1=C:\\App\\*.tmp"};
  const Strings parameters = run.parameters();
  ASSERT_GE(parameters.size(), expected.size());
  // Only the last entries are compared, leaving out whatever the run recorded before these
  // commands.
  EXPECT_EQ(Strings(parameters.end() - static_cast<std::ptrdiff_t>(expected.size()), parameters.end()), expected);
  // These commands are recorded for the installer, not carried out on the machine.
  EXPECT_TRUE(run.machine.log.all().empty());
}

TEST(InstallerAppliedFiles, WithoutACommandHeaderEndTheRun) {
  CommandRun run;
  // With no headers set, Create Folder reports one error and the run stops before AFTER is set.
  run.run({{"Create Folder", {"C:\\x"}}, {"Set Variable", {"AFTER", "yes"}}});
  ASSERT_EQ(run.host.errors.size(), 1u);
  EXPECT_NE(run.host.errors.front().find("Unable to obtain command headers. Please rebuild your project."),
            std::string::npos);
  EXPECT_FALSE(run.variables.exists("AFTER"));
}

}  // namespace
}  // namespace zx::interpreter::testing
