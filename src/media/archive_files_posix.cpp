// File access of the archive core for POSIX systems (the native build).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "media/archive_error.h"
#include "media/archive_files.h"
#include "media/text_codec.h"

namespace zx::media {
namespace {

// Seconds between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kFiletimeEpochOffset = 11644473600LL;

// Converts a POSIX time to FILETIME's 100-nanosecond ticks since 1601 by shifting the seconds by
// the epoch offset; for example the Unix epoch (0 s, 0 ns) becomes 116444736000000000.
std::uint64_t to_filetime(const struct timespec& time) {
  return static_cast<std::uint64_t>((time.tv_sec + kFiletimeEpochOffset) * 10000000LL + time.tv_nsec / 100);
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
  ~PosixInputFile() override { ::close(descriptor_); }
  std::uint64_t size() const override { return size_; }
  // pread may return fewer bytes than asked, so it loops; a return of 0 is end of file, the only
  // case where the total comes out short, and an interrupted call is retried rather than reported.
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t size) override {
    std::size_t total = 0;
    while (total < size) {
      const ssize_t got = ::pread(descriptor_, static_cast<char*>(out) + total, size - total,
                                  static_cast<off_t>(offset + total));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ArchiveError(ARCHIVE_ERROR_GENERAL, "the archive cannot be read");
      if (got == 0) break;
      total += static_cast<std::size_t>(got);
    }
    return total;
  }

 private:
  int descriptor_;
  std::uint64_t size_;
};

class PosixFileWriter final : public FileWriter {
 public:
  PosixFileWriter(int descriptor, std::string path, std::uint64_t modified)
      : descriptor_(descriptor), path_(std::move(path)), modified_(modified) {}
  // A descriptor still open here means commit() never reached its close, so the partial file is
  // closed and unlinked.
  ~PosixFileWriter() override {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
      ::unlink(path_.c_str());
    }
  }
  void write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t written = ::write(descriptor_, data, size);
      if (written < 0 && errno == EINTR) continue;
      // A result of 0 also counts as a failure, so a target that accepts nothing cannot keep this
      // loop spinning.
      if (written <= 0) throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot write " + path_);
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  void commit() override {
    // Only times at or after 1970 are applied; earlier ones, 0 included, keep the time of the
    // write. Example: modified_ 1.5 s past the epoch gives since_epoch 15000000, so tv_sec 1 and
    // tv_nsec 500000000, while UTIME_OMIT leaves the access time alone.
    if (modified_ >= static_cast<std::uint64_t>(kFiletimeEpochOffset) * 10000000ULL) {
      const std::uint64_t since_epoch = modified_ - static_cast<std::uint64_t>(kFiletimeEpochOffset) * 10000000ULL;
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = static_cast<time_t>(since_epoch / 10000000ULL);
      times[1].tv_nsec = static_cast<long>((since_epoch % 10000000ULL) * 100);
      ::futimens(descriptor_, times);
    }
    const int descriptor = descriptor_;
    // Clearing the member before close keeps the destructor from closing or unlinking again; a
    // failed close unlinks the file here instead.
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
      ::unlink(path_.c_str());
      throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot write " + path_);
    }
  }

 private:
  int descriptor_;
  std::string path_;
  std::uint64_t modified_;
};

class PosixOutputFolder final : public OutputFolder {
 public:
  explicit PosixOutputFolder(std::string root) : root_(std::move(root)) {}

  void make_folders(const std::vector<std::u16string>& components) override {
    std::string path = root_;
    for (const std::u16string& component : components) {
      path += '/';
      path += text(component);
      enter_folder(path);
    }
  }

  ExistingFile query(const std::vector<std::u16string>& components) override {
    ExistingFile existing;
    struct stat info;
    // lstat describes a link itself, not its target, and any failure is reported as nothing there.
    if (::lstat(join(components).c_str(), &info) != 0) return existing;
    existing.exists = true;
    existing.is_folder = S_ISDIR(info.st_mode);
    existing.size = static_cast<std::uint64_t>(info.st_size);
    existing.modified = to_filetime(info.st_mtim);
    return existing;
  }

  std::unique_ptr<FileWriter> create(const std::vector<std::u16string>& components, std::uint64_t modified,
                                     std::uint32_t) override {
    // The parents are every component but the last, so components must not be empty.
    make_folders({components.begin(), components.end() - 1});
    const std::string path = join(components);
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) throw ArchiveError(ARCHIVE_ERROR_WRITE, "a folder is in the way: " + path);
      // Removing first replaces a link instead of writing through it.
      if (::unlink(path.c_str()) != 0) throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot replace " + path);
    }
    // O_EXCL with O_NOFOLLOW fails if anything, a link included, appeared at the path after the
    // unlink above; the attributes argument plays no part on this platform.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot create " + path);
    return std::make_unique<PosixFileWriter>(descriptor, path, modified);
  }

  static void enter_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return;
    struct stat info;
    // errno is tested before lstat can change it; an existing path passes only when lstat sees a
    // real folder, so a link to a folder is refused.
    if (errno != EEXIST || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot create folder " + path);
  }

 private:
  static std::string text(const std::u16string& component) {
    auto converted = to_caller_text(component);
    // A component that cannot be converted to caller text stops the work with
    // ARCHIVE_ERROR_UNSAFE_NAME.
    if (!converted) throw ArchiveError(ARCHIVE_ERROR_UNSAFE_NAME, "unsafe entry name");
    return *converted;
  }
  std::string join(const std::vector<std::u16string>& components) const {
    std::string path = root_;
    for (const std::u16string& component : components) {
      path += '/';
      path += text(component);
    }
    return path;
  }

  std::string root_;
};

}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    // ENOTDIR covers a path with a file as a middle component; both errors mean the archive is
    // missing.
    if (errno == ENOENT || errno == ENOTDIR) throw ArchiveError(ARCHIVE_ERROR_NOT_FOUND, "archive not found");
    throw ArchiveError(ARCHIVE_ERROR_GENERAL, "the archive cannot be opened");
  }
  struct stat info;
  // A folder, pipe or device can be opened but is refused here as not an archive file, and its
  // descriptor is closed.
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    throw ArchiveError(ARCHIVE_ERROR_CANNOT_OPEN, "not an archive file");
  }
  return std::make_unique<PosixInputFile>(descriptor, static_cast<std::uint64_t>(info.st_size));
}

// Trailing slashes are stripped, keeping "/" alone; then each prefix is made from the second
// character on, with errors ignored, and the final stat, which follows links, decides. Example:
// "/a/b/" makes "/a", then "/a/b".
std::unique_ptr<OutputFolder> OutputFolder::open(const std::string& path) {
  if (path.empty()) throw ArchiveError(ARCHIVE_ERROR_ARGUMENT, "no destination folder");
  std::string root = path;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The destination itself is the caller's choice and is created with its parents.
  for (std::size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1))
    ::mkdir(root.substr(0, slash).c_str(), 0755);
  ::mkdir(root.c_str(), 0755);
  struct stat info;
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw ArchiveError(ARCHIVE_ERROR_WRITE, "cannot create destination " + root);
  return std::make_unique<PosixOutputFolder>(root);
}

}  // namespace zx::media
