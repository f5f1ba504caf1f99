// The file system as statements see it. Paths are 8-bit ANSI texts as in the
// script world; a failure is reported as false, nothing or an empty text,
// never thrown: commands report through their result variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx::interpreter {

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
};

}  // namespace zx::interpreter
