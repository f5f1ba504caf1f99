/*
 * Moves a file whose name is written in a Windows code page by converting the name to UTF-8 with
 * iconv and renaming the file under that name. to_utf8 builds the iconv source encoding from the
 * code page number. move_code_page_name checks the converted name before touching any file, then
 * clears the destination, restores the source from a copy folder when needed, and renames.
 */
#include "platform/wide_names.h"

#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace zx::platform {

namespace {

std::string native(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// The UTF-8 form of a text in the Windows code page code_page.
std::optional<std::string> to_utf8(std::string_view text, unsigned code_page) {
  // 65001 maps to iconv's "UTF-8", 0 maps to "CP1252", and any other number maps to "CP" plus that
  // number. An encoding iconv does not know fails at iconv_open.
  const std::string from = code_page == 65001 ? "UTF-8" : "CP" + std::to_string(code_page == 0 ? 1252 : code_page);
  iconv_t converter = iconv_open("UTF-8", from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(text);
  // Four output bytes for each input byte, plus a few spare, cover the longest UTF-8 sequence one
  // byte can produce.
  std::string out(in.size() * 4 + 4, '\0');
  char* in_pointer = in.data();
  char* out_pointer = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
  iconv_close(converter);
  // A conversion error or any unconverted remainder fails the whole name rather than returning
  // part of it.
  if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

bool move_code_page_name(const std::string& source_folder, const std::string& destination_folder,
                         std::string_view name, unsigned code_page,
                         const std::optional<std::string>& copy_from_folder) {
  const auto converted = to_utf8(name, code_page);
  // Empty names, separators, "." and ".." are refused, so the name stays a single entry directly
  // inside each folder.
  if (!converted || converted->empty() || converted->find_first_of("\\/") != std::string::npos ||
      *converted == "." || *converted == "..")
    return false;
  namespace fs = std::filesystem;
  const fs::path source = native(source_folder) + *converted;
  const fs::path destination = native(destination_folder) + *converted;
  std::error_code error;
  fs::remove(destination, error);
  if (!fs::exists(source, error) && copy_from_folder)
    fs::copy_file(native(*copy_from_folder) + *converted, source, fs::copy_options::overwrite_existing, error);
  // Only std::rename's result decides success; errors from the removal and the copy are ignored.
  return std::rename(source.c_str(), destination.c_str()) == 0;
}

}  // namespace zx::platform
