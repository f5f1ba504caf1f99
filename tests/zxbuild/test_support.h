// Helpers shared by the zxbuild tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zx::zxbuild::testing {

// Reads the whole file in binary mode, so CRLF line ends arrive unchanged; a file that cannot be
// opened yields an empty string rather than an error.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates any missing parent folders first, so a test can write straight into a nested path under
// a fresh temporary folder.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The ZX_TEST_DATA environment variable overrides the default "tests/data", which is otherwise
// resolved against the current working folder.
inline std::filesystem::path test_data(const std::string& name) {
  const char* root = std::getenv("ZX_TEST_DATA");
  return std::filesystem::path(root ? root : "tests/data") / "zxbuild" / name;
}

// A fresh folder under the system temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zxbuild-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so on success the buffer holds
    // the created path; on failure path_ stays empty.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; an empty path_ removes nothing.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zx::zxbuild::testing
