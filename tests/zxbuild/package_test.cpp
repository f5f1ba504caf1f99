/*
 * Drives package_project end to end. A fixture writes a fake engine folder and a small project,
 * and each test runs the packager on a variant of the options. The outputs are checked by reading
 * files back and by running the external 7zz and msiinfo tools through run. The engine image is a
 * minimal PE file whose stub size is exactly its length, so anything appended to it can be told
 * apart from the stub. The last tests check translation files and the mapping of script versions
 * to installer versions without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

#include "compiler.h"
#include "dumper.h"
#include "packager.h"
#include "source_script.h"
#include "translations.h"
#include "script/compiled_script.h"
#include "script/compiled_script_writer.h"
#include "script/pe_image.h"
#include "test_support.h"

namespace zx::zxbuild {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

constexpr const char* kProductCode = "{6F1C0E52-8D3A-4B7E-9C21-5A0F3B6D7E10}";

// The smallest image the stub-size rule accepts: headers in the first 512
// bytes, one section of 512 raw bytes behind them.
std::string fake_engine_image() {
  // 1024 bytes: headers in the first 512 and the section's raw data in the second 512, so the stub
  // size 512 + 512 equals the whole image.
  std::string image(1024, '\0');
  // Writes value little-endian at offset at, the byte order of PE fields.
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  image[0] = 'M';
  image[1] = 'Z';
  const std::size_t pe = 64;
  // Offset 60 holds the offset of the PE signature, here 64.
  put32(60, pe);
  image.replace(pe, 4, std::string("PE\0\0", 4));
  image[pe + 6] = 1;                                 // one section
  image[pe + 20] = static_cast<char>(224);           // optional header size
  // The section table follows the 4-byte signature, the 20-byte file header and the 224-byte
  // optional header: 64 + 24 + 224 = 312.
  const std::size_t section = pe + 24 + 224;
  image.replace(section, 5, ".text");
  put32(section + 16, 512);                          // SizeOfRawData
  put32(section + 20, 512);                          // PointerToRawData
  // Fills the section's raw bytes, offsets 512 to 1023.
  for (std::size_t i = 512; i < image.size(); ++i) image[i] = static_cast<char>(0x90);
  return image;
}

// Runs a shell command and returns all it wrote to standard output; pclose closes the pipe when
// run returns, and a failed popen gives an empty string.
std::string run(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  char buffer[4096];
  std::size_t got;
  while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, got);
  return output;
}

class Package : public ::testing::Test {
 protected:
  // Writes the engine folder and a project with one dialog statement plus its support, language
  // and data files; the title's & and < must reach the package unchanged, and setup-name demo sets
  // the output base name.
  void SetUp() override {
    project_ = folder_.path() / "project";
    engine_ = folder_.path() / "engine";
    write_file(engine_ / "zxengine.exe", fake_engine_image());
    write_file(engine_ / "ovu.lib", "archive library");
    write_file(project_ / "setup.zxs", std::string("product-code ") + kProductCode +
                                           "\ntitle Demo & <Co>\nversion 1.4.2 beta\npublisher Brundavel\n"
                                           "setup-name demo\nscript\n"
                                           "Display Dialog | welcome | WIZARD | TRUE | | TRUE | FALSE\n");
    write_file(project_ / "support" / "welcome.dfm", "dialog");
    write_file(project_ / "support" / "welcome.dfm.ovuf", "");
    write_file(project_ / "support" / "lang" / "translations.English", "texts");
    write_file(project_ / "setup.bmp", "BM picture");
    write_file(project_ / "data" / "payload" / "app.txt", "payload");
  }

  // Points the options at the fixture's folders with out as the output; as the first test shows,
  // the remaining defaults write resources and an x64 package.
  PackageOptions options() const {
    PackageOptions options;
    options.project_dir = project_;
    options.out_dir = folder_.path() / "out";
    options.engine_dir = engine_;
    return options;
  }

  TempFolder folder_;
  fs::path project_;
  fs::path engine_;
};

TEST_F(Package, WritesTheSetupFolder) {
  const PackageResult result = package_project(options());
  const fs::path out = folder_.path() / "out";
  EXPECT_EQ(result.base_name, "demo");
  // Besides the executable, resources and package, the library, the picture and the data folder
  // appear in the output.
  for (const char* name : {"demo.exe", "ovu.lib", "demo.res", "demo.msi", "setup.bmp", "data/payload/app.txt"}) {
    EXPECT_TRUE(fs::exists(out / name)) << name;
  }
  EXPECT_FALSE(fs::exists(out / "demo.msp"));
  EXPECT_EQ(read_file(out / "ovu.lib"), "archive library");

  // The executable is the stub followed by the compiled script; the engine's
  // rule finds the script again.
  const std::string exe = read_file(out / "demo.exe");
  const std::string stub = fake_engine_image();
  ASSERT_GT(exe.size(), stub.size());
  EXPECT_EQ(exe.substr(0, stub.size()), stub);
  // stub_size reads the PE headers of the combined file and must end exactly at the fake image's
  // 1024 bytes.
  const auto stub_size = script::stub_size(reinterpret_cast<const std::uint8_t*>(exe.data()), exe.size());
  ASSERT_EQ(stub_size, stub.size());
  const script::CompiledScript loaded = script::load_compiled_script(exe.substr(*stub_size));
  EXPECT_EQ(loaded.settings.product_code, kProductCode);
  EXPECT_EQ(loaded.statements.kinds, std::vector<std::string>{"Display Dialog"});
  // The compiled text carried in the executable also dumps back to source holding the statement.
  EXPECT_NE(dump_compiled_text(compiled_text_of(exe)).source.find("Display Dialog | welcome"), std::string::npos);

  // The resource archive holds the support files, relative to the folder.
  const std::string listing = run("7zz l -slt " + (out / "demo.res").string());
  for (const char* entry : {"Path = welcome.dfm\n", "Path = welcome.dfm.ovuf\n", "Path = lang/translations.English\n"}) {
    EXPECT_NE(listing.find(entry), std::string::npos) << entry << listing;
  }

  // The installer package opens and carries the product's identity.
  const std::string properties = run("msiinfo export " + (out / "demo.msi").string() + " Property");
  EXPECT_NE(properties.find(std::string("ProductCode\t") + kProductCode), std::string::npos) << properties;
  EXPECT_NE(properties.find("ProductName\tDemo & <Co>"), std::string::npos) << properties;
  EXPECT_NE(properties.find("ProductVersion\t1.4.2"), std::string::npos) << properties;
  EXPECT_NE(properties.find("Manufacturer\tBrundavel"), std::string::npos) << properties;
  const std::string summary = run("msiinfo suminfo " + (out / "demo.msi").string());
  // 1033 is the English (US) language id, and x64 is the platform when no arch is given.
  EXPECT_NE(summary.find("Template: x64;1033"), std::string::npos) << summary;
}

TEST_F(Package, OptionsLeaveOutOrRenameFiles) {
  package_project(options());  // a full run first: its files must not linger
  PackageOptions patch = options();
  patch.write_resources = false;
  patch.package_as_patch = true;
  patch.arch = "win32";
  // Without resources and as a patch, neither demo.res nor demo.msi may remain, and win32 gives
  // the Intel template in the .msp.
  package_project(patch);
  const fs::path out = folder_.path() / "out";
  EXPECT_FALSE(fs::exists(out / "demo.res"));
  EXPECT_FALSE(fs::exists(out / "demo.msi"));
  EXPECT_NE(run("msiinfo suminfo " + (out / "demo.msp").string()).find("Template: Intel;1033"), std::string::npos);

  PackageOptions bare = options();
  bare.write_package = false;
  fs::remove_all(project_ / "support");
  // With no package written, the .msp left by the patch run is removed too.
  package_project(bare);
  EXPECT_FALSE(fs::exists(out / "demo.msp"));
  EXPECT_FALSE(fs::exists(out / "demo.msi"));
  EXPECT_TRUE(fs::exists(out / "demo.res"));  // an empty archive without support files
}

TEST_F(Package, DropsDataAlreadyAppendedToTheStub) {
  // Bytes past the stub size of the engine image count as an earlier appended script.
  write_file(engine_ / "zxengine.exe", fake_engine_image() + "OLD SCRIPT");
  const PackageResult result = package_project(options());
  // The dropped data is reported as one warning.
  ASSERT_EQ(result.warnings.size(), 1u);
  const std::string exe = read_file(folder_.path() / "out" / "demo.exe");
  EXPECT_EQ(exe.find("OLD SCRIPT"), std::string::npos);
}

TEST_F(Package, Refusals) {
  // Each refusal throws: an output folder equal to the project folder, an unknown arch, and an
  // engine that is not a PE image.
  PackageOptions same = options();
  same.out_dir = project_;
  EXPECT_THROW(package_project(same), std::runtime_error);
  PackageOptions arch = options();
  arch.arch = "arm";
  EXPECT_THROW(package_project(arch), std::runtime_error);
  write_file(engine_ / "zxengine.exe", "not an image");
  EXPECT_THROW(package_project(options()), std::runtime_error);
}

// A message language file rides behind the archive library's image (in
// place of whatever the library carried there); its short blocks and unknown
// language names are reported.
TEST_F(Package, AppendsTheMessageLanguageFileToTheArchiveLibrary) {
  write_file(engine_ / "ovu.lib", fake_engine_image() + "OLD MESSAGES");
  std::string messages;
  // 115 text lines, then Klingon and short, all with CRLF endings.
  for (int n = 0; n < 115; ++n) messages += "text\r\n";
  messages += "Klingon\r\nshort\r\n";
  write_file(project_ / "messages.lng", messages);
  const PackageResult result = package_project(options());
  // The output is the library's image up to its stub size, followed by the message file byte for
  // byte.
  EXPECT_EQ(read_file(folder_.path() / "out" / "ovu.lib"), fake_engine_image() + messages);
  // The language-name warning comes before the short-block warning.
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_NE(result.warnings[0].find("\"Klingon\" is no language"), std::string::npos) << result.warnings[0];
  EXPECT_NE(result.warnings[1].find("has 1 of 115 lines"), std::string::npos) << result.warnings[1];
}

// Translation files that the engine would ignore or misread are reported
// against the script they travel with.
TEST(TranslationChecks, ReportWhatTheEngineWouldIgnore) {
  const std::string id = "{11111111-2222-4333-8444-555555555555}";
  const std::string stale = "{11111111-2222-4333-8444-666666666666}";
  const CompileResult compiled = compile(parse_source(std::string("product-code ") + kProductCode +
                                                          "\ntitle Notes\nscript\n@id=" + id +
                                                          " Set Variable | A | text\n",
                                                      "setup.zxs"));
  // Each call writes its files into a fresh temporary support folder, so cases share no files.
  auto warnings_for = [&](const std::map<std::string, std::string>& files) {
    TempFolder support;
    for (const auto& [name, text] : files) write_file(support.path() / name, text);
    return check_translation_files(support.path(), compiled.script);
  };
  auto mentions = [](const std::vector<std::string>& warnings, const std::string& part) {
    for (const std::string& warning : warnings)
      if (warning.find(part) != std::string::npos) return true;
    return false;
  };
  // The matrix lists the statement's id, a line A and an id that belongs to no statement of the
  // compiled script.
  const std::string matrix = id + "\r\nA\r\n" + stale + "\r\n";
  const std::string texts = "\r\ntext\r\n\r\n";

  EXPECT_TRUE(warnings_for({{"welcome.dfm", "dialog"}}).empty());
  // With a matrix named after the title Notes, plus Original, Map and a known language, nothing is
  // reported.
  EXPECT_TRUE(warnings_for({{"Notes.mtx", id + "\r\nA\r\n"},
                            {"translations.Original", texts},
                            {"translations.Map", texts},
                            {"translations.German", texts},
                            {"shared.translations.German", "messages"}})
                  .empty());
  EXPECT_TRUE(mentions(warnings_for({{"translations.German", texts}}), "no matrix \"Notes.mtx\""));

  // Five problems at once: the stale id, the missing Map file, a German file of the wrong length
  // and two unknown language names.
  const auto warnings = warnings_for({{"Notes.mtx", matrix},
                                      {"translations.Original", texts},
                                      {"translations.German", "\r\nTexte\r\n"},
                                      {"translations.Klingon", texts},
                                      {"shared.translations.Elvish", "messages"}});
  EXPECT_TRUE(mentions(warnings, "Notes.mtx:3: " + stale + " is no statement")) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(mentions(warnings, "no \"translations.Map\""));
  EXPECT_TRUE(mentions(warnings, "translations.German has 2 lines, the matrix 3"));
  EXPECT_TRUE(mentions(warnings, "\"Klingon\" is no language"));
  EXPECT_TRUE(mentions(warnings, "\"Elvish\" is no language"));
  EXPECT_EQ(warnings.size(), 5u) << ::testing::PrintToString(warnings);
}

TEST(InstallerVersion, FromScriptVersions) {
  // Up to three leading numeric fields are kept; a fourth field and any text after a blank are
  // dropped.
  EXPECT_EQ(installer_version("1.4.2"), "1.4.2");
  EXPECT_EQ(installer_version("1.4.2.7"), "1.4.2");
  EXPECT_EQ(installer_version("2.0 beta"), "2.0");
  EXPECT_EQ(installer_version("3"), "3");
  // A version must start with a number; a first field above 255 or a third above 65535 is refused,
  // as in the Windows Installer ProductVersion.
  EXPECT_THROW(installer_version("beta"), std::runtime_error);
  EXPECT_THROW(installer_version(""), std::runtime_error);
  EXPECT_THROW(installer_version("256.1"), std::runtime_error);
  EXPECT_THROW(installer_version("1.2.65536"), std::runtime_error);
}

}  // namespace
}  // namespace zx::zxbuild
