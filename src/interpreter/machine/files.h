// The file system as statements see it. Paths are 8-bit ANSI texts as in the
// script world; a failure is reported as false, nothing or an empty text,
// never thrown: commands report through their result variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx::interpreter {

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  bool folder = false;
  // A symbolic link or junction: listed, never entered.
  bool link = false;
};

// The size of the buffer an INI value is read into; the value and its
// terminating zero must fit.
inline constexpr std::size_t kIniValueBuffer = 26000;

class Files {
 public:
  virtual ~Files() = default;

  virtual bool file_exists(const std::string& path) = 0;
  virtual bool folder_exists(const std::string& path) = 0;
  virtual std::optional<std::uint64_t> file_size(const std::string& path) = 0;
  // The whole file; nothing when it cannot be read.
  virtual std::optional<std::string> read_file(const std::string& path) = 0;

  // Creates or replaces the file.
  virtual bool write_file(const std::string& path, std::string_view data) = 0;
  // Creates the folder with every missing parent; true when it exists afterwards.
  virtual bool create_folders(const std::string& path) = 0;
  virtual bool copy_file(const std::string& from, const std::string& to, bool replace) = 0;
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  virtual bool delete_file(const std::string& path) = 0;
  // Removes an empty folder.
  virtual bool remove_folder(const std::string& path) = 0;
  // A new empty file in folder named prefix + up to four hex digits + ".TMP";
  // its path, or empty when none could be made.
  virtual std::string create_temporary_file(const std::string& folder, std::string_view prefix) = 0;

  // The 8.3 form of an existing path; empty when there is none.
  virtual std::string short_path(const std::string& path) = 0;
  // The path spelled as stored on disk; unchanged when it does not exist.
  virtual std::string long_path(const std::string& path) = 0;

  // The entries of folder (with or without a trailing backslash) in the
  // order the file system gives them, without "." and ".."; nothing when the
  // folder cannot be listed.
  virtual std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder) = 0;
  // Clears read-only, hidden and system.
  virtual bool set_normal_attributes(const std::string& path) = 0;
  // The profile-string lookup of section and key in an INI file (a name
  // without a folder is looked up where the platform keeps its INI files);
  // empty when the file, section or key is missing. At most
  // kIniValueBuffer - 1 characters.
  virtual std::string ini_value(const std::string& file, const std::string& section, const std::string& key) = 0;
  // Folders whose contents no recursive delete may touch: the Windows,
  // system and program-files folders, each with a trailing backslash.
  virtual std::vector<std::string> protected_folders() = 0;
};

}  // namespace zx::interpreter
