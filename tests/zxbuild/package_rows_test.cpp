// The package rows of the recorded statements, from compiled scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "compiler.h"
#include "package_rows.h"
#include "source_script.h"
#include "test_support.h"

namespace zx::zxbuild::testing {
namespace {

namespace fs = std::filesystem;

// Holds the compiled script beside its rows, so a test can derive the per-statement headers from
// the same statements the rows were made from.
struct Built {
  script::CompiledScript script;
  PackageRows rows;
};

// Prepends a product code, a compiler variable KEY set to Software\Rows and the script line, so
// callers pass only statements and #KEY# reaches the rows as the literal key. Project, data and
// source folders all lie under the given temporary folder, and the text conversion returns its
// input unchanged.
Built build(const TempFolder& folder, const std::string& body) {
  const std::string text = "product-code {5C1A0000-1111-4D5E-8F90-123456789ABC}\n"
                           "compiler-variable KEY | Software\\Rows\nscript\n" + body;
  Built built;
  built.script = compile(parse_source(text, "rows.zxs")).script;
  RowInput input;
  input.script = &built.script;
  input.project_dir = folder.path() / "project";
  input.data_dir = folder.path() / "out" / "data";
  input.source_base = folder.path() / "scratch";
  input.to_utf8 = [](const std::string& t) { return t; };
  built.rows = package_rows(input);
  return built;
}

// True when part occurs anywhere in text, so single attributes can be found inside the whole row
// text.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PackageRows, RegistryValuesTakeRunTimeArgumentsFromTheirProperties) {
  TempFolder folder;
  // In the expectations, root 2 yields HKLM and root 1 yields HKCU, while type 1 yields string and
  // type 4 yields integer.
  const Built built = build(folder, "Write Registry | 2 | 1 | #KEY# | Folder | $APPDIR$\n"
                                    "Write Registry | 1 | 4 | $ROOTKEY$ | Count | 7\n"
                                    "Write Registry | 2 | 1 | #KEY# | Note | a [b]\n"
                                    "Write Registry | 4 | 1 | Config | X | y\n"
                                    "// Write Registry | 2 | 1 | #KEY# | Never | z\n");
  // One header per statement, in statement order; row identifiers are a letter prefix plus the
  // header, so headers[0] belongs to the first statement.
  const auto headers = script::command_headers_by_index(built.script.settings, built.script.statements.size());
  const std::string& d = built.rows.directories;
  // The compile-time #KEY# stays literal, while the run-time $APPDIR$ becomes a property
  // reference; properties are numbered from the key argument, so key is _1, name is _2 and value
  // is _3.
  EXPECT_TRUE(contains(d, "Root=\"HKLM\" Key=\"Software\\Rows\" Name=\"Folder\" Value=\"[P" + headers[0] + "_3]\" Type=\"string\""))
      << d;
  EXPECT_TRUE(contains(d, "Root=\"HKCU\" Key=\"[P" + headers[1] + "_1]\" Name=\"Count\" Value=\"7\" Type=\"integer\"")) << d;
  // Square brackets in a plain value are escaped as [\[] and [\]], so Windows Installer formatted
  // text shows them literally.
  EXPECT_TRUE(contains(d, "Value=\"a [\\[]b[\\]]\"")) << d;
  // Three components, each switched on by its statement's action property;
  // the HKCC value has no row, the commented-out statement none either.
  EXPECT_EQ(built.rows.components.size(), 3u);
  EXPECT_EQ(built.rows.warnings.size(), 1u);
  // The OR with REMOVE = "ALL" keeps the component's condition true during a full uninstall,
  // whatever the action property holds.
  EXPECT_TRUE(contains(built.rows.queries[0], "SET `Condition` = 'A" + headers[0] + " = \"TRUE\" OR REMOVE = \"ALL\"' WHERE `Component` = 'C" +
                                                  headers[0] + "'"))
      << built.rows.queries[0];
  EXPECT_TRUE(built.rows.custom_actions.empty());
}

TEST(PackageRows, InstalledFilesLieInTheDataFolderWithoutTheExcludedOnes) {
  TempFolder folder;
  // Source paths are read under project/files with the drive letter as a folder, so C:\Build\bin
  // maps to files/C/Build/bin; the empty folder holds only a .pdb file.
  for (const char* name : {"bin/app.exe", "bin/app.pdb", "bin/sub/part.dll", "bin/sub/part.map", "bin/empty/x.pdb"})
    write_file(folder.path() / "project" / "files" / "C" / "Build" / name, name);
  const Built built = build(folder, "Install Files | C:\\Build\\bin\\*.* | `TRUE|*.pdb;*.map` | $TARGETDIR$\n"
                                    "Install Files | missing\\*.txt | `FALSE|` | $TARGETDIR$\n");
  const auto headers = script::command_headers_by_index(built.script.settings, built.script.statements.size());
  // Installed files are copied into a folder named F plus the statement's header, inside the data
  // folder.
  const fs::path image = folder.path() / "out" / "data" / ("F" + headers[0]);
  EXPECT_TRUE(fs::exists(image / "app.exe"));
  EXPECT_TRUE(fs::exists(image / "sub" / "part.dll"));
  EXPECT_FALSE(fs::exists(image / "app.pdb"));
  // A folder left empty by the exclusions is neither copied nor given a Directory row.
  EXPECT_FALSE(fs::exists(image / "empty"));
  // Only app.exe and sub/part.dll remain after *.pdb and *.map are excluded.
  EXPECT_EQ(built.rows.files, 2u);
  const std::string& d = built.rows.directories;
  EXPECT_TRUE(contains(d, "Name=\"sub\"")) << d;
  EXPECT_FALSE(contains(d, "Name=\"empty\"")) << d;
  // The target folder comes from the first parameter property before costing;
  // the data folder is the source image; the media row covers both files.
  EXPECT_TRUE(contains(built.rows.custom_actions, "Property=\"D" + headers[0] + "\" Value=\"[P" + headers[0] + "_1]\""));
  EXPECT_TRUE(contains(built.rows.custom_actions, "Property=\"SourceDir\" Value=\"[SRCDIR]\""));
  EXPECT_NE(std::find(built.rows.queries.begin(), built.rows.queries.end(),
                      "INSERT INTO `Media` (`DiskId`, `LastSequence`) VALUES (1, 2)"),
            built.rows.queries.end());
  // The second statement's source matches no file, which gives one warning naming its pattern.
  ASSERT_EQ(built.rows.warnings.size(), 1u);
  EXPECT_TRUE(contains(built.rows.warnings[0], "missing\\*.txt")) << built.rows.warnings[0];
}

// Ends every line with a newline, so a single search covers all queries.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(PackageRows, ShortcutsLieInTheirFolderPropertyWithTheRecordedValues) {
  TempFolder folder;
  // The first shortcut has run-time folder, target, arguments and working folder; the second has a
  // literal target and an icon file other than its target; the third has a run-time name.
  const Built built = build(folder, "Create Shortcut | $APPDIR$\\app.exe | Uninstall My Product | $MENU$ | It's the app | "
                                    "`/x \"$APPDIR$\"` | $APPDIR$ | $APPDIR$\\app.exe | TRUE | `0|`\n"
                                    "Create Shortcut | C:\\Tools\\t.exe | Tool | C:\\Menu | | | | C:\\Other.ico | TRUE | `0|`\n"
                                    "Create Shortcut | C:\\t.exe | $NAME$ | C:\\Menu | | | | | TRUE | `0|`\n");
  const auto headers = script::command_headers_by_index(built.script.settings, built.script.statements.size());
  const std::string& h = headers[0];
  const std::string q = joined(built.rows.queries);
  // The directory key is the one the engine's translated names are matched by.
  EXPECT_TRUE(contains(built.rows.directories, "<Directory Id=\"P" + h + "_1\"")) << built.rows.directories;
  // The Name column pairs a short and a long name with |, and the apostrophe in the description is
  // doubled inside the SQL string.
  EXPECT_TRUE(contains(q, "(`Shortcut`, `Directory_`, `Name`, `Component_`, `Target`, `Description`, `Arguments`, `WkDir`) "
                          "VALUES ('K" + h + "', 'P" + h + "_1', 'Uninst~1|Uninstall My Product', 'C" + h + "', '[P" + h +
                              "_2]', 'It''s the app', '[P" + h + "_3]', 'P" + h + "_4')"))
      << q;
  // The working folder property also gets a directory row whose parent is TARGETDIR.
  EXPECT_TRUE(contains(q, "VALUES ('P" + h + "_4', 'TARGETDIR', 'W" + h + "')")) << q;
  // Without arguments and working folder those columns stay empty.
  EXPECT_TRUE(contains(q, "`Target`, `Description`) VALUES ('K" + headers[1] + "'")) << q;
  // The two standard actions are sequenced at 4500 and 3200.
  EXPECT_TRUE(contains(q, "'CreateShortcuts', 4500")) << q;
  EXPECT_TRUE(contains(q, "'RemoveShortcuts', 3200")) << q;
  // A foreign icon file and a run-time name are reported; the latter has no row.
  EXPECT_EQ(built.rows.components.size(), 2u);
  ASSERT_EQ(built.rows.warnings.size(), 2u);
  EXPECT_TRUE(contains(built.rows.warnings[0], "C:\\Other.ico")) << built.rows.warnings[0];
  EXPECT_TRUE(contains(built.rows.warnings[1], "$NAME$")) << built.rows.warnings[1];
}

TEST(PackageRows, FileTypesAreRegistryRowsOfTheirProperties) {
  TempFolder folder;
  // The first five arguments become properties _1 to _5; the extension and the |-separated verbs
  // follow, and the edit verb holds run-time text other than the program path.
  const Built built = build(folder, "Create File Type | Rows Doc | $APPDIR$\\app.exe | Rows document | $APPDIR$\\app.exe | 1 | "
                                    ".rdoc | `open=\"$APPDIR$\\app.exe\" \"%1\"|print=\"$APPDIR$\\app.exe\" /p [%1]|edit=$EDITOR$ \"%1\"`\n"
                                    "Create File Type | Bare | C:\\b.exe | Bare | | | bare | `open=C:\\b.exe %1`\n");
  const auto headers = script::command_headers_by_index(built.script.settings, built.script.statements.size());
  const std::string p = "[P" + headers[0] + "_";
  const std::string& d = built.rows.directories;
  // Builds the expected text of one HKCR string row.
  const auto row = [](const std::string& key, const std::string& value) {
    return "Root=\"HKCR\" Key=\"" + key + "\" Value=\"" + value + "\" Type=\"string\"";
  };
  for (const std::string& expected :
       {row(".rdoc", p + "1]") + " KeyPath=\"yes\"", row(p + "1]", p + "3]"), row(p + "1]\\DefaultIcon", p + "4]," + p + "5]"),
        row(p + "1]\\shell\\open\\command", "&quot;" + p + "2]&quot; &quot;%1&quot;"),
        row(p + "1]\\shell\\print\\command", "&quot;" + p + "2]&quot; /p [\\[]%1[\\]]"),
        row(".bare", "[P" + headers[1] + "_1]") + " KeyPath=\"yes\"",
        row("[P" + headers[1] + "_1]\\shell\\open\\command", "[P" + headers[1] + "_2] %1")})
    EXPECT_TRUE(contains(d, expected)) << expected << "\n" << d;
  // No icon, no icon row; a verb with other run-time text has no row.
  EXPECT_FALSE(contains(d, "[P" + headers[1] + "_1]\\DefaultIcon")) << d;
  EXPECT_FALSE(contains(d, "\\edit\\")) << d;
  ASSERT_EQ(built.rows.warnings.size(), 1u);
  EXPECT_TRUE(contains(built.rows.warnings[0], "verb edit")) << built.rows.warnings[0];
  // Each of the two statements still yields a component, despite the edit verb's warning.
  EXPECT_EQ(built.rows.components.size(), 2u);
}

}  // namespace
}  // namespace zx::zxbuild::testing
