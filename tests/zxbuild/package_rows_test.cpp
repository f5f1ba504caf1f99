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

struct Built {
  script::CompiledScript script;
  PackageRows rows;
};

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

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PackageRows, RegistryValuesTakeRunTimeArgumentsFromTheirProperties) {
  TempFolder folder;
  const Built built = build(folder, "Write Registry | 2 | 1 | #KEY# | Folder | $APPDIR$\n"
                                    "Write Registry | 1 | 4 | $ROOTKEY$ | Count | 7\n"
                                    "Write Registry | 2 | 1 | #KEY# | Note | a [b]\n"
                                    "Write Registry | 4 | 1 | Config | X | y\n"
                                    "// Write Registry | 2 | 1 | #KEY# | Never | z\n");
  const auto headers = script::command_headers_by_index(built.script.settings, built.script.statements.size());
  const std::string& d = built.rows.directories;
  EXPECT_TRUE(contains(d, "Root=\"HKLM\" Key=\"Software\\Rows\" Name=\"Folder\" Value=\"[P" + headers[0] + "_3]\" Type=\"string\""))
      << d;
  EXPECT_TRUE(contains(d, "Root=\"HKCU\" Key=\"[P" + headers[1] + "_1]\" Name=\"Count\" Value=\"7\" Type=\"integer\"")) << d;
  EXPECT_TRUE(contains(d, "Value=\"a [\\[]b[\\]]\"")) << d;
  // Three components, each switched on by its statement's action property;
  // the HKCC value has no row, the commented-out statement none either.
  EXPECT_EQ(built.rows.components.size(), 3u);
  EXPECT_EQ(built.rows.warnings.size(), 1u);
  EXPECT_TRUE(contains(built.rows.queries[0], "SET `Condition` = 'A" + headers[0] + " = \"TRUE\" OR REMOVE = \"ALL\"' WHERE `Component` = 'C" +
                                                  headers[0] + "'"))
      << built.rows.queries[0];
  EXPECT_TRUE(built.rows.custom_actions.empty());
}

TEST(PackageRows, InstalledFilesLieInTheDataFolderWithoutTheExcludedOnes) {
  TempFolder folder;
  for (const char* name : {"bin/app.exe", "bin/app.pdb", "bin/sub/part.dll", "bin/sub/part.map", "bin/empty/x.pdb"})
    write_file(folder.path() / "project" / "files" / "C" / "Build" / name, name);
  const Built built = build(folder, "Install Files | C:\\Build\\bin\\*.* | `TRUE|*.pdb;*.map` | $TARGETDIR$\n"
                                    "Install Files | missing\\*.txt | `FALSE|` | $TARGETDIR$\n");
  const auto headers = script::command_headers_by_index(built.script.settings, built.script.statements.size());
  const fs::path image = folder.path() / "out" / "data" / ("F" + headers[0]);
  EXPECT_TRUE(fs::exists(image / "app.exe"));
  EXPECT_TRUE(fs::exists(image / "sub" / "part.dll"));
  EXPECT_FALSE(fs::exists(image / "app.pdb"));
  EXPECT_FALSE(fs::exists(image / "empty"));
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
  ASSERT_EQ(built.rows.warnings.size(), 1u);
  EXPECT_TRUE(contains(built.rows.warnings[0], "missing\\*.txt")) << built.rows.warnings[0];
}

}  // namespace
}  // namespace zx::zxbuild::testing
