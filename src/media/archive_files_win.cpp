// File access of the archive core on Windows: wide-character APIs only, so that
// names never pass through the ANSI code page on their way to the disk.
#include <windows.h>

#include "media/archive_error.h"
#include "media/archive_files.h"
#include "media/text_codec.h"

namespace zx::media {
namespace {

// Paths at or above this length get the "\\?\" prefix, which lifts MAX_PATH.
constexpr std::size_t kLongPathThreshold = 240;

// Converts a wide path back to caller text for messages only; a path that cannot be converted
// shows as "?".
std::string narrow(const std::wstring& path) {
  std::u16string wide(path.begin(), path.end());
  return to_caller_text(wide).value_or("?");
}

// Paths under 240 characters or already prefixed pass unchanged; "\\server\share\x" becomes
// "\\?\UNC\server\share\x" and "C:\x" becomes "\\?\C:\x". The prefix also stops Windows from
// normalizing the path, so checked() works on the plain form.
std::wstring long_form(const std::wstring& path) {
  if (path.size() < kLongPathThreshold || path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// The first call returns the size with the terminator, the second the length without it; a second
// length not below the first means the answer changed between calls, and any failure yields an
// empty string.
std::wstring full_path(const std::wstring& path) {
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
  ~WindowsInputFile() override { CloseHandle(handle_); }
  std::uint64_t size() const override { return size_; }
  // Each read asks for at most 1 GiB so the count fits a DWORD, with the position split into
  // OVERLAPPED's low and high words; ERROR_HANDLE_EOF or a zero count ends the loop with a short
  // total.
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t size) override {
    std::size_t total = 0;
    while (total < size) {
      // An explicit offset per read keeps concurrent readers independent.
      OVERLAPPED at{};
      const std::uint64_t position = offset + total;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - total, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(handle_, static_cast<char*>(out) + total, chunk, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        throw ArchiveError(ARCHIVE_ERROR_GENERAL, "the archive cannot be read");
      }
      if (got == 0) break;
      total += got;
    }
    return total;
  }

 private:
  HANDLE handle_;
  std::uint64_t size_;
};

class WindowsFileWriter final : public FileWriter {
 public:
  WindowsFileWriter(HANDLE handle, std::wstring path, std::uint64_t modified, std::uint32_t attributes)
      : handle_(handle), path_(std::move(path)), modified_(modified), attributes_(attributes) {}
  // A handle still open here means commit() never closed it, so the partial file is closed and
  // deleted.
  ~WindowsFileWriter() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
      DeleteFileW(path_.c_str());
    }
  }
  void write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, data, chunk, &written, nullptr) || written == 0)
        throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot write " + narrow(path_));
      data += written;
      size -= written;
    }
  }
  void commit() override {
    // A time of 0 is taken as none, leaving the time of the write.
    if (modified_ != 0) {
      FILETIME time{static_cast<DWORD>(modified_), static_cast<DWORD>(modified_ >> 32)};
      SetFileTime(handle_, nullptr, nullptr, &time);
    }
    HANDLE handle = handle_;
    // Clearing the member first keeps the destructor from closing or deleting again; a failed
    // close deletes the file here.
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) {
      DeleteFileW(path_.c_str());
      throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot write " + narrow(path_));
    }
    // Attributes are set only after the close, so a read-only flag cannot block the writing; the
    // mask keeps every other flag out, and 0 leaves the file as created.
    const DWORD applied = attributes_ & kAppliedAttributesMask;
    if (applied != 0) SetFileAttributesW(path_.c_str(), applied);
  }

 private:
  HANDLE handle_;
  std::wstring path_;
  std::uint64_t modified_;
  std::uint32_t attributes_;
};

class WindowsOutputFolder final : public OutputFolder {
 public:
  explicit WindowsOutputFolder(std::wstring root) : root_(std::move(root)) {}

  void make_folders(const std::vector<std::u16string>& components) override {
    std::wstring path = root_;
    for (const std::u16string& component : components) {
      path += L'\\';
      path.append(component.begin(), component.end());
      // Each level is resolved and checked before it is created, so no component can lead out of
      // the root on the way down.
      enter_folder(checked(path));
    }
  }

  ExistingFile query(const std::vector<std::u16string>& components) override {
    ExistingFile existing;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Any failure, a missing path or denied access alike, reports that nothing exists.
    if (!GetFileAttributesExW(long_form(checked(join(components))).c_str(), GetFileExInfoStandard, &data))
      return existing;
    existing.exists = true;
    existing.is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    existing.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    existing.modified = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    return existing;
  }

  std::unique_ptr<FileWriter> create(const std::vector<std::u16string>& components, std::uint64_t modified,
                                     std::uint32_t attributes) override {
    make_folders({components.begin(), components.end() - 1});
    const std::wstring path = long_form(checked(join(components)));
    const DWORD existing = GetFileAttributesW(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
      if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw ArchiveError(ARCHIVE_ERROR_WRITE, "a folder is in the way: " + narrow(path));
      // Deleting first replaces a link instead of writing through it.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // The attributes were reset to normal just before, so a read-only file can be deleted too.
      if (!DeleteFileW(path.c_str())) throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot replace " + narrow(path));
    }
    // CREATE_NEW fails if anything reappeared at the path after the delete, and share mode 0 keeps
    // others from opening the file while it is written.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot create " + narrow(path));
    return std::make_unique<WindowsFileWriter>(handle, path, modified, attributes);
  }

 private:
  // The resolved path must be the path we built: nothing in it may be
  // reinterpreted (the components were checked, this is the last guard).
  std::wstring checked(const std::wstring& path) const {
    // GetFullPathNameW folds ".", "..", forward slashes and trailing dots or spaces, so any
    // difference means Windows would read the path otherwise. Example: root "C:\out" with
    // component "x." resolves to "C:\out\x" and is refused; the path must also go on past the root
    // with a backslash.
    const std::wstring resolved = full_path(path);
    if (resolved != path || path.size() <= root_.size() || path.compare(0, root_.size(), root_) != 0 ||
        path[root_.size()] != L'\\')
      throw ArchiveError(ARCHIVE_ERROR_UNSAFE_NAME, "entry path leaves the destination");
    return path;
  }
  std::wstring join(const std::vector<std::u16string>& components) const {
    std::wstring path = root_;
    for (const std::u16string& component : components) {
      path += L'\\';
      path.append(component.begin(), component.end());
    }
    return path;
  }
  static void enter_folder(const std::wstring& path) {
    const std::wstring target = long_form(path);
    // A failed create is accepted only when a plain folder is already there; a file, a junction or
    // any other reparse point is refused.
    if (CreateDirectoryW(target.c_str(), nullptr)) return;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot create folder " + narrow(path));
  }

  std::wstring root_;
};

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path) {
  auto wide = from_caller_text(path);
  // Caller text that cannot be converted, or is empty, counts as a missing archive.
  if (!wide || wide->empty()) throw ArchiveError(ARCHIVE_ERROR_NOT_FOUND, "archive not found");
  std::wstring name = long_form(full_path(std::wstring(wide->begin(), wide->end())));
  // Other processes may still read, rename or delete the archive while it is open, but not write
  // to it.
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // An invalid name counts as not found, like a missing file or folder.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      throw ArchiveError(ARCHIVE_ERROR_NOT_FOUND, "archive not found");
    throw ArchiveError(ARCHIVE_ERROR_GENERAL, "the archive cannot be opened");
  }
  LARGE_INTEGER size;
  BY_HANDLE_FILE_INFORMATION info;
  // A handle to a folder, or one whose information or size cannot be read, is closed and refused
  // as not an archive file.
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    throw ArchiveError(ARCHIVE_ERROR_CANNOT_OPEN, "not an archive file");
  }
  return std::make_unique<WindowsInputFile>(handle, static_cast<std::uint64_t>(size.QuadPart));
}

std::unique_ptr<OutputFolder> OutputFolder::open(const std::string& path) {
  auto wide = from_caller_text(path);
  if (!wide || wide->empty()) throw ArchiveError(ARCHIVE_ERROR_ARGUMENT, "no destination folder");
  std::wstring root = full_path(std::wstring(wide->begin(), wide->end()));
  // The full path is absolute, so a relative destination is taken from the current folder.
  if (root.empty()) throw ArchiveError(ARCHIVE_ERROR_WRITE, "bad destination folder");
  while (root.size() > 3 && root.back() == L'\\') root.pop_back();
  // The destination itself is the caller's choice and is created with its parents.
  for (std::size_t slash = root.find(L'\\', 3); slash != std::wstring::npos; slash = root.find(L'\\', slash + 1))
    CreateDirectoryW(long_form(root.substr(0, slash)).c_str(), nullptr);
  // Trailing backslashes were cut down to no fewer than three characters, and the search started
  // at index 3, which skips a drive root like "C:\"; "C:\a\b" makes "C:\a", then "C:\a\b",
  // failures ignored, and the attribute check decides.
  CreateDirectoryW(long_form(root).c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(long_form(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot create destination " + path);
  // Otherwise root "C:\" joined with "x" gives "C:\\x", whose full path "C:\x" differs, so
  // checked() would refuse every entry.
  if (root.back() == L'\\') root.pop_back();  // "C:\" becomes "C:" so that joins add one separator
  return std::make_unique<WindowsOutputFolder>(root);
}

}  // namespace zx::media
