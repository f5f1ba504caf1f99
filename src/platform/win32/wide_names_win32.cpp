/*
 * Moves one file between folders when its name comes in a chosen code page rather than the ANSI
 * one. The name is widened with that code page, the folders with ANSI, and the wide file functions
 * do the work.
 */
#include "platform/wide_names.h"

#include <windows.h>

namespace zx::platform {

namespace {

std::optional<std::wstring> widen(std::string_view text, unsigned code_page) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  // Bytes that are invalid in the code page make the conversion fail, so the caller gets nullopt
  // instead of a name with replacement characters.
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

bool move_code_page_name(const std::string& source_folder, const std::string& destination_folder,
                         std::string_view name, unsigned code_page,
                         const std::optional<std::string>& copy_from_folder) {
  const auto wide_name = widen(name, code_page == 0 ? CP_ACP : code_page);
  const auto source_folder_w = widen(source_folder, CP_ACP);
  const auto destination_folder_w = widen(destination_folder, CP_ACP);
  if (!wide_name || wide_name->empty() || !source_folder_w || !destination_folder_w) return false;
  // A name that leaves its folder once converted is refused.
  if (wide_name->find_first_of(L"\\/:") != std::wstring::npos || *wide_name == L"." || *wide_name == L"..")
    return false;
  // Folders are joined to the name without a separator, so they are expected to end in a
  // backslash.
  const std::wstring source = *source_folder_w + *wide_name;
  const std::wstring destination = *destination_folder_w + *wide_name;
  // Clearing attributes and deleting first lets MoveFileExW, which has no replace flag, succeed
  // over an existing read-only file.
  SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(destination.c_str());
  if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES && copy_from_folder) {
    const auto from_folder = widen(*copy_from_folder, CP_ACP);
    // A failed copy is ignored; the move below then fails and reports it.
    if (from_folder) CopyFileW((*from_folder + *wide_name).c_str(), source.c_str(), FALSE);
  }
  return MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

}  // namespace zx::platform
