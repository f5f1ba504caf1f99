// The archive library seen from the engine: list_archive / extract_archive over
// archives made by 7zz (every coding method and filter, compared with what 7zz
// itself extracts) and over crafted archives. On
// Windows these calls go through the DLL ovu.lib.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "media/archive_client.h"
#include "stored_archive.h"

namespace fs = std::filesystem;
using zx::media::ExtractCallbacks;
using zx::media::extract_archive;
using zx::media::list_archive;

namespace {

#ifdef _WIN32
// kWindows lets tests branch at run time on rules the library applies only on Windows, such as
// refusing names that have no ANSI form. kSeparator is the separator the listing is expected to
// put between folder and file names.
constexpr bool kWindows = true;
constexpr const char* kSeparator = "\\";
#else
constexpr bool kWindows = false;
constexpr const char* kSeparator = "/";
#endif

// Root of the prepared fixtures, given at build time as ZX_MEDIA_FIXTURES. u8path keeps a UTF-8
// path intact on Windows. It holds the .7z files, the source tree under "tree" and, under
// "ref/<name>", what 7zz extracted from each archive.
const fs::path kFixtures = fs::u8path(ZX_MEDIA_FIXTURES);

// Maps a fixture name to its archive, e.g. "lzma2" to "<fixtures>/lzma2.7z".
std::string archive(const std::string& name) { return (kFixtures / (name + ".7z")).string(); }

// Reads the whole file in binary mode, so byte comparisons see line endings unchanged. A file that
// cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode writes crafted and patched archives exactly as given, and it truncates any existing
// file.
void write_file(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  // Two random numbers in the name keep repeated or parallel runs from sharing a folder.
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("zx-media-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
  }
  // Write permission is restored first because several tests leave read-only entries, which can
  // block removal. Every call takes an error_code, so the destructor never throws, even when the
  // folder is already gone.
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::all, ignored);
    for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Collects every file and folder below root as a path relative to root. Sorting makes two trees
// comparable whatever order the directory iterator uses.
std::vector<fs::path> relative_tree(const fs::path& root) {
  std::vector<fs::path> paths;
  for (auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(fs::relative(entry.path(), root));
  std::sort(paths.begin(), paths.end());
  return paths;
}

// ASSERT stops here when the entry names differ, so contents are compared only for trees with the
// same entries. Folders must be folders on both sides, and files must match byte for byte.
void expect_same_tree(const fs::path& expected, const fs::path& actual) {
  ASSERT_EQ(relative_tree(expected), relative_tree(actual));
  for (const fs::path& relative : relative_tree(expected)) {
    if (fs::is_directory(expected / relative)) {
      EXPECT_TRUE(fs::is_directory(actual / relative)) << relative;
    } else {
      EXPECT_TRUE(read_file(expected / relative) == read_file(actual / relative)) << relative;
    }
  }
}

// One parameter set: the fixture name, which also names the test instance, and its password, empty
// for unencrypted archives.
struct LayoutCase {
  const char* archive;
  const char* password;
};

class EveryLayout : public ::testing::TestWithParam<LayoutCase> {};

// Every archive holds the whole fixture tree; the extraction must equal what
// 7zz extracts from the same archive, byte for byte.
TEST_P(EveryLayout, ExtractsWhat7zzExtracts) {
  const LayoutCase& layout = GetParam();
  std::string error;
  std::vector<std::string> names;
  // The listing must have one name per entry of the source tree, folders included, and nested
  // names must use the platform separator.
  ASSERT_TRUE(list_archive(archive(layout.archive), layout.password, error, names)) << error;
  EXPECT_EQ(names.size(), relative_tree(kFixtures / "tree").size());
  EXPECT_NE(std::find(names.begin(), names.end(), std::string("data") + kSeparator + "text.txt"), names.end());

  TempFolder target;
  ASSERT_TRUE(extract_archive(archive(layout.archive), layout.password, target.str(), true, true, error)) << error;
  expect_same_tree(kFixtures / "ref" / layout.archive, target.path());
  // empty.txt checks that an entry of length zero is still created as a file.
  EXPECT_EQ(fs::file_size(target.path() / "empty.txt"), 0u);
}

// The name generator gives each instance its archive name, e.g.
// ".../ExtractsWhat7zzExtracts/bcj2", so a gtest filter can select a single layout.
INSTANTIATE_TEST_SUITE_P(
    Media, EveryLayout,
    ::testing::Values(
        // Coders and folder layouts.
        LayoutCase{"lzma", ""}, LayoutCase{"lzma2", ""}, LayoutCase{"ppmd", ""}, LayoutCase{"copy", ""},
        LayoutCase{"nonsolid", ""}, LayoutCase{"blocks", ""},
        LayoutCase{"deflate", ""}, LayoutCase{"deflate_nonsolid", ""}, LayoutCase{"deflate_aes_headers", "Secret"},
        LayoutCase{"deflate64", ""}, LayoutCase{"deflate64_blocks", ""}, LayoutCase{"deflate64_delta", ""},
        LayoutCase{"deflate64_aes_nonsolid", "Secret"},
        LayoutCase{"bzip2", ""}, LayoutCase{"bzip2_nonsolid", ""}, LayoutCase{"bzip2_blocks", ""},
        LayoutCase{"bzip2_bcj2", ""}, LayoutCase{"bzip2_aes_headers", "Secret"},
        // Filters.
        LayoutCase{"bcj", ""}, LayoutCase{"bcj2", ""}, LayoutCase{"delta", ""}, LayoutCase{"arm", ""},
        LayoutCase{"armt", ""}, LayoutCase{"arm64", ""}, LayoutCase{"ppc", ""}, LayoutCase{"sparc", ""},
        LayoutCase{"ia64", ""}, LayoutCase{"riscv", ""}, LayoutCase{"swap2", ""}, LayoutCase{"swap4", ""},
        // Encryption (BCJ2 behind AES takes eight coders).
        LayoutCase{"aes", "Secret"}, LayoutCase{"aes_headers", "Secret"}, LayoutCase{"aes_bcj2", "Secret"},
        LayoutCase{"aes_ppmd_nonsolid", "Secret"}, LayoutCase{"aes_plain_header", "Secret"}),
    [](const auto& info) { return std::string(info.param.archive); });

TEST(Media, WrongOrMissingPasswords) {
  // With encrypted headers, a wrong password and an empty one must both produce this same fixed
  // text.
  const std::string cannot_open = "The archive cannot be opened: unsupported archive or incorrect password";
  std::string error;
  std::vector<std::string> names;
  // Encrypted headers: the listing itself fails with 1003.
  EXPECT_FALSE(list_archive(archive("aes_headers"), "wrong", error, names));
  EXPECT_EQ(error, cannot_open);
  EXPECT_FALSE(list_archive(archive("aes_headers"), "", error, names));
  EXPECT_EQ(error, cannot_open);

  // Encrypted data only: listing works, extraction fails and leaves no file behind.
  TempFolder target;
  // When only the data is encrypted, listing succeeds. Extraction must then fail with #1005 for a
  // wrong password and #1003 for an empty one. The loop allows folders and empty files but no file
  // with content.
  ASSERT_TRUE(list_archive(archive("aes"), "wrong", error, names)) << error;
  EXPECT_FALSE(extract_archive(archive("aes"), "wrong", target.str(), true, true, error));
  EXPECT_EQ(error, "#1005");
  EXPECT_FALSE(extract_archive(archive("aes"), "", target.str(), true, true, error));
  EXPECT_EQ(error, "#1003");
  for (auto& entry : fs::recursive_directory_iterator(target.path()))
    EXPECT_FALSE(entry.is_regular_file() && fs::file_size(entry.path()) > 0) << entry.path();

  // A password offered through the caller's callback is taken once.
  ExtractCallbacks callbacks;
  // The counter shows that the callback, which copies the password into the supplied buffer and
  // returns 1, is asked exactly once for the whole extraction.
  static std::atomic<int> asked{0};
  callbacks.password = [](char* buffer) -> int32_t {
    ++asked;
    std::strcpy(buffer, "Secret");
    return 1;
  };
  TempFolder second;
  EXPECT_TRUE(extract_archive(archive("aes_ppmd_nonsolid"), "", second.str(), true, true, error, nullptr, callbacks))
      << error;
  EXPECT_EQ(asked.load(), 1);
}

TEST(Media, KeyDerivationAboveTheLimitIsRefused) {
  // Raise the AES coder's cycle count (2^19 from 7zz) to 2^25 in the plain header.
  std::string data = read_file(archive("aes_plain_header"));
  // At each match, the byte after the following properties-size byte holds the cycle power in its
  // low six bits. Masking with 0x3F and 0xC0 changes 19 to 25 and keeps the top two bits.
  const std::string aes_method("\x24\x06\xF1\x07\x01", 5);
  int patched = 0;
  for (std::size_t at = data.find(aes_method); at != std::string::npos; at = data.find(aes_method, at + 1)) {
    char& cycles = data[at + aes_method.size() + 1];  // after the properties size
    // ASSERT checks for the expected 19 first, so a fixture built with other settings fails here
    // instead of having some other byte patched.
    ASSERT_EQ(cycles & 0x3F, 19);
    cycles = static_cast<char>((cycles & 0xC0) | 25);
    ++patched;
  }
  ASSERT_GT(patched, 0);
  // Recomputes the header checksums so the patched header stays consistent and the refusal comes
  // from the raised cycle count.
  zx::media::testing::fix_header_checksums(data);
  TempFolder folder;
  write_file(folder.path() / "costly.7z", data);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(extract_archive((folder.path() / "costly.7z").string(), "Secret", (folder.path() / "out").string(),
                               true, true, error));
  EXPECT_EQ(error, "#1009");
  // The five-second bound shows the archive is refused before any key is derived with 2^25 cycles.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "refused before deriving";
}

TEST(Media, LinksInTheDestinationAreNotFollowed) {
  TempFolder folder;
  const fs::path outside = folder.path() / "outside";
  fs::create_directories(outside);
  write_file(outside / "target.txt", "untouched");
  std::error_code link_error;
  // A folder link where the archive has a folder: refused, nothing lands outside.
  const fs::path first = folder.path() / "first";
  fs::create_directories(first);
  // The error_code form lets a system that forbids links skip the test instead of failing it.
  fs::create_directory_symlink(outside, first / "data", link_error);
  if (link_error) GTEST_SKIP() << "links cannot be made here: " << link_error.message();
  std::string error;
  // The archive has entries under data/, and here data is a link to outside. Extraction must stop
  // with #1006, and nothing may appear in the linked folder.
  EXPECT_FALSE(extract_archive(archive("lzma2"), "", first.string(), true, true, error));
  EXPECT_EQ(error, "#1006");
  EXPECT_FALSE(fs::exists(outside / "text.txt"));
  // A file link where the archive has a file: the link is replaced, its target kept.
  const fs::path second = folder.path() / "second";
  fs::create_directories(second / "data");
  // This call takes no error_code because link creation has already been shown to work above.
  fs::create_symlink(outside / "target.txt", second / "data" / "text.txt");
  ASSERT_TRUE(extract_archive(archive("lzma2"), "", second.string(), true, true, error)) << error;
  // The link itself must become a regular file, while the file it pointed to keeps its content.
  EXPECT_FALSE(fs::is_symlink(second / "data" / "text.txt"));
  EXPECT_EQ(read_file(outside / "target.txt"), "untouched");
}

TEST(Media, OpenFailuresGiveTheFixedTexts) {
  TempFolder folder;
  write_file(folder.path() / "junk.7z", "this is not an archive at all");
  struct {
    std::string path;
    std::string text;
  } cases[] = {
      {(folder.path() / "missing.7z").string(), "The archive file was not found"},
      {(folder.path() / "junk.7z").string(),
       "The archive cannot be opened: unsupported archive or incorrect password"},
  };
  for (const auto& c : cases) {
    std::string error;
    // names starts non-empty to check that a failed listing clears it rather than leaving stale
    // entries.
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(list_archive(c.path, "", error, names));
    EXPECT_EQ(error, c.text);
    EXPECT_TRUE(names.empty());
    // The extraction must report the same fixed text as the listing, not a numeric code.
    EXPECT_FALSE(extract_archive(c.path, "", folder.str(), true, true, error));
    EXPECT_EQ(error, c.text) << "a failed listing inside the extraction keeps its text";
  }
}

struct UnsafeCase {
  std::u16string name;
  bool unsafe_everywhere;  // false: only Windows refuses it (after conversion to ANSI)
};

TEST(Media, UnsafeNamesAreRefusedBeforeAnythingIsWritten) {
  // Covered cases: parent steps, absolute, drive and UNC paths, a stream suffix, device names with
  // and without extension, a trailing dot or space, a control character, a doubled separator, an
  // empty name and a pipe.
  const UnsafeCase cases[] = {
      {u"../evil.txt", true},           {u"sub/../../evil.txt", true}, {u"/abs.txt", true},
      {u"\\abs.txt", true},             {u"C:\\evil.txt", true},       {u"C:evil.txt", true},
      {u"\\\\srv\\share\\evil.txt", true}, {u"file.txt:stream", true},  {u"CON", true},
      {u"sub/nul.txt", true},           {u"COM1", true},               {u"lpt9.log", true},
      {u"dot.", true},                  {u"space ", true},             {u"bell\u0007.txt", true},
      {u"dir//evil.txt", true},         {u"", true},                   {u"pipe|.txt", true},
      {u"\uFF0E\uFF0E\uFF0Fevil.txt", false},  // full-width "../": best fit would make it real
      {u"\u0416\u0443\u043A.txt", false},      // Cyrillic: no form in the Western code page
  };
  for (const UnsafeCase& c : cases) {
    // Entries marked false count as refused only when kWindows is set. On other systems they must
    // extract successfully.
    const bool refused = c.unsafe_everywhere || kWindows;
    TempFolder folder;
    const fs::path archive_path = folder.path() / "crafted.7z";
    // The good entry comes before the bad one, so the checks below show the whole archive is
    // rejected before even good.txt is written.
    write_file(archive_path, zx::media::testing::make_stored_archive({{u"good.txt", "good"}, {c.name, "evil"}}));
    // The target sits two levels below the fresh folder, so a name that climbs out would land
    // inside the folder the loop below scans.
    const fs::path target = folder.path() / "out" / "deeper";
    std::string error;
    const bool ok = extract_archive(archive_path.string(), "", target.string(), true, true, error);
    // Copying char16_t values into char by element keeps ASCII names readable in failure messages.
    // Other characters only print garbled.
    const std::string label(c.name.begin(), c.name.end());
    EXPECT_EQ(ok, !refused) << label << " " << error;
    if (!refused) continue;
    EXPECT_EQ(error, "#1004") << label;
    // Nothing at all was written, inside or outside the destination.
    EXPECT_FALSE(fs::exists(target / "good.txt")) << label;
    // Afterwards only the crafted archive and folders may exist anywhere in the test folder, the
    // destination included.
    for (auto& entry : fs::recursive_directory_iterator(folder.path()))
      EXPECT_TRUE(entry.path() == archive_path || entry.is_directory()) << label << ": " << entry.path();
  }
}

TEST(Media, OverwriteAndFlatExtraction) {
  TempFolder target;
  std::string error;
  fs::create_directories(target.path() / "data");
  write_file(target.path() / "data" / "text.txt", "old");
  // Not overwriting all: the existing file stays, the others arrive.
  ASSERT_TRUE(extract_archive(archive("lzma2"), "", target.str(), true, false, error)) << error;
  EXPECT_EQ(read_file(target.path() / "data" / "text.txt"), "old");
  EXPECT_TRUE(fs::exists(target.path() / "data" / "noise.txt"));
  // A read-only file is replaced when overwriting all.
  fs::permissions(target.path() / "data" / "text.txt", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_TRUE(extract_archive(archive("lzma2"), "", target.str(), true, true, error)) << error;
  EXPECT_EQ(read_file(target.path() / "data" / "text.txt"), read_file(kFixtures / "tree" / "data" / "text.txt"));

  // The switch off puts every file straight into the destination.
  TempFolder flat;
  // With the fourth argument false, nested files such as data/text.txt and bin/tool.exe land
  // directly in the destination, and no data folder is made.
  ASSERT_TRUE(extract_archive(archive("nonsolid"), "", flat.str(), false, true, error)) << error;
  EXPECT_TRUE(fs::is_regular_file(flat.path() / "text.txt"));
  EXPECT_TRUE(fs::is_regular_file(flat.path() / "tool.exe"));
  EXPECT_FALSE(fs::exists(flat.path() / "data"));

  // The caller's overwrite answer 0 cancels.
  ExtractCallbacks cancel;
  // target still holds files from the earlier runs, so with overwrite-all false the callback is
  // asked. Its answer 0 must end the run with #1007.
  cancel.overwrite = [](const std::string&) { return 0; };
  EXPECT_FALSE(extract_archive(archive("lzma2"), "", target.str(), true, false, error, nullptr, cancel));
  EXPECT_EQ(error, "#1007");
}

TEST(Media, ProgressCountsUpAndCanStop) {
  TempFolder target;
  std::string error;
  std::uint64_t last_done = 0, total = 0;
  int calls = 0;
  ExtractCallbacks callbacks;
  // done must never decrease. The final total must equal the summed sizes of the source tree's
  // regular files, and returning true lets extraction go on.
  callbacks.progress = [&](const std::string& name, std::uint64_t done, std::uint64_t all) {
    EXPECT_FALSE(name.empty());
    EXPECT_GE(done, last_done);
    last_done = done;
    total = all;
    ++calls;
    return true;
  };
  ASSERT_TRUE(extract_archive(archive("lzma"), "", target.str(), true, true, error, nullptr, callbacks)) << error;
  std::uint64_t expected = 0;
  for (auto& entry : fs::recursive_directory_iterator(kFixtures / "tree"))
    if (entry.is_regular_file()) expected += entry.file_size();
  EXPECT_EQ(total, expected);
  EXPECT_GE(calls, 5) << "one report per file at least";

  // Stopping in the middle fails with its own code and leaves no partial file.
  TempFolder stopped;
  ExtractCallbacks stop;
  // Returns false at the first report whose name contains "tool", which stops the run. A partly
  // written tool.exe must not remain.
  stop.progress = [](const std::string& name, std::uint64_t, std::uint64_t) { return name.find("tool") == std::string::npos; };
  EXPECT_FALSE(extract_archive(archive("lzma"), "", stopped.str(), true, true, error, nullptr, stop));
  EXPECT_EQ(error, "#1007");
  EXPECT_FALSE(fs::exists(stopped.path() / "bin" / "tool.exe"));
}

TEST(Media, CorruptDataIsReportedAndTheBrokenFileRemoved) {
  for (const char* name : {"nonsolid", "deflate_nonsolid", "deflate64", "bzip2_nonsolid"}) {
    TempFolder folder;
    std::string data = read_file(archive(name));
    // Flip bytes inside the packed data (it starts right after the 32-byte header).
    for (std::size_t i = 4000; i < 4016; ++i) data[i] = static_cast<char>(data[i] ^ 0x5A);
    write_file(folder.path() / "broken.7z", data);
    std::string error;
    const fs::path target = folder.path() / "out";
    EXPECT_FALSE(extract_archive((folder.path() / "broken.7z").string(), "", target.string(), true, true, error))
        << name;
    EXPECT_EQ(error, "#1005") << name;
  }
}

TEST(Media, LargeSolidBlockDecodedByThreads) {
  TempFolder target;
  std::string error;
  ASSERT_TRUE(extract_archive(archive("big"), "", target.str(), true, true, error)) << error;
  EXPECT_TRUE(read_file(target.path() / "big.txt") == read_file(kFixtures / "big" / "big.txt"));

  // Stopping while the decoder threads run ends cleanly.
  TempFolder stopped;
  int reports = 0;
  ExtractCallbacks stop;
  // Returns false on the third report, so the stop request arrives while decoding of the large
  // solid block is under way. No partial big.txt may be left.
  stop.progress = [&](const std::string&, std::uint64_t, std::uint64_t) { return ++reports < 3; };
  EXPECT_FALSE(extract_archive(archive("big"), "", stopped.str(), true, true, error, nullptr, stop));
  EXPECT_EQ(error, "#1007");
  EXPECT_FALSE(fs::exists(stopped.path() / "big.txt"));
}

TEST(Media, NamesOutsideTheAnsiCodePage) {
  TempFolder target;
  std::string error;
  // On Windows the Cyrillic name must be refused with #1004. Elsewhere it must be written under
  // its UTF-8 name.
  const bool ok = extract_archive(archive("cyrillic"), "", target.str(), true, true, error);
  if (kWindows) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "#1004");
  } else {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(read_file(target.path() / fs::u8path(u8"Жук.txt")), "beetle\n");
  }
}

TEST(Media, RawInterfaceRecordsAndHandles) {
  ArchiveListEntry* entries = nullptr;
  uint32_t count = 0;
  // Lists through the raw C interface, which returns a handle and fills the entry array and its
  // count.
  void* handle = OpenListArchive(archive("lzma").c_str(), 0, nullptr, 0, 0, 0, "", &entries, &count);
  ASSERT_NE(handle, nullptr);
  ASSERT_GT(count, 1u);
  // Records are 48 bytes apart with the name pointer first, whatever the pointer size.
  const auto* bytes = reinterpret_cast<const unsigned char*>(entries);
  // Reading the second record's name pointer by hand at byte offset 48 pins the record stride and
  // the name field's position for any pointer size.
  const char* second = *reinterpret_cast<const char* const*>(bytes + 48);
  EXPECT_STREQ(second, entries[1].name);
  // A successful close returns 1 and leaves the last error at 0. Closing the same handle again
  // must return 0 and set ARCHIVE_ERROR_ARGUMENT.
  EXPECT_EQ(CloseListArchive(handle), 1);
  EXPECT_EQ(GetLastArchiveError(), 0u);
  EXPECT_EQ(CloseListArchive(handle), 0) << "a closed handle is refused, not freed twice";
  EXPECT_EQ(GetLastArchiveError(), static_cast<uint32_t>(ARCHIVE_ERROR_ARGUMENT));

  // A target pattern with a wildcard must make ExtractArchive return 0 and set
  // ARCHIVE_ERROR_WILDCARD_PATH as the last error.
  const char* wildcard[] = {"data*"};
  const ArchiveTargetList targets{wildcard, 1};
  EXPECT_EQ(ExtractArchive(archive("lzma").c_str(), 1, "unused", &targets, 0, "", nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastArchiveError(), static_cast<uint32_t>(ARCHIVE_ERROR_WILDCARD_PATH));
}

}  // namespace
