// The four exported functions of the archive library, on top of the archive
// core. Nothing here trusts the archive: every selected entry name is checked
// before the first byte is written.
#include "media/archive_api.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "media/archive_error.h"
#include "media/archive_reader.h"
#include "media/entry_name.h"
#include "media/text_codec.h"

// Callers step through the records by a fixed 48-byte stride and read the name at offset 0, so the
// build stops if the layout drifts.
static_assert(sizeof(ArchiveListEntry) == 48, "list records are 48 bytes apart");
static_assert(offsetof(ArchiveListEntry, name) == 0, "the name pointer opens a list record");

namespace zx::media {
namespace {

#ifdef _WIN32
// Listed and extracted names use the running system's folder separator.
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kSeparator = u'/';
#endif

// Per thread, so GetLastArchiveError reports the last call made on the calling thread; guarded
// resets it to ARCHIVE_OK after each success.
thread_local std::uint32_t last_error = ARCHIVE_OK;

// Owns the strings that the records' name pointers point into; the records array is what
// OpenListArchive hands out, so both live until CloseListArchive deletes the handle.
struct ListHandle {
  std::vector<std::string> names;
  std::vector<ArchiveListEntry> records;
};

// Handles given out and not yet closed, so that a stale or foreign pointer is
// refused instead of freed.
std::mutex handles_mutex;
// Guarded by handles_mutex; CloseListArchive deletes only a pointer it can erase from here, so a
// second close of the same handle fails with ARCHIVE_ERROR_ARGUMENT.
std::set<const ListHandle*> live_handles;

// Both slash kinds become kSeparator, e.g. "a/b\c" gives "a\b\c" on Windows.
std::u16string with_separators(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out)
    if (c == u'/' || c == u'\\') c = kSeparator;
  return out;
}

// The caller's form of an entry name. Names without an exact form are shown
// with "?" in place of the characters that do not fit; such entries are
// refused when selected.
std::string display_name(std::u16string_view name, bool* exact = nullptr) {
  const std::u16string separated = with_separators(name);
  if (auto converted = to_caller_text(separated)) {
    if (exact) *exact = true;
    return *converted;
  }
  // Fallback when the code page cannot hold the name: ASCII characters other than NUL stay and
  // everything else becomes '?', so "café" shows as "caf?"; the name is marked inexact and extract
  // refuses it if selected.
  if (exact) *exact = false;
  std::string out;
  for (char16_t c : separated) out += (c > 0 && c < 0x80) ? static_cast<char>(c) : '?';
  return out;
}

// The password argument wins; the callback is consulted only when that is empty, and it yields
// nothing on a 0 answer or an empty buffer. The closure holds its own copy of the password text.
PasswordCache::Supplier password_supplier(const char* password, ArchivePasswordCallback callback) {
  std::string given = password ? password : "";
  return [given, callback]() -> std::optional<std::u16string> {
    if (!given.empty()) return from_caller_text(given);
    if (callback == nullptr) return std::nullopt;
    std::vector<char> buffer(ARCHIVE_PASSWORD_BUFFER_SIZE, '\0');
    if (callback(buffer.data()) == 0) return std::nullopt;
    // Forces a terminator even when the callback filled all 1024 bytes.
    buffer.back() = '\0';
    std::string offered(buffer.data());
    if (offered.empty()) return std::nullopt;
    return from_caller_text(offered);
  };
}

// 0x100000002 gives low 2 and high 1, the order the C callbacks take.
void split64(std::uint64_t value, std::uint32_t& low, std::uint32_t& high) {
  low = static_cast<std::uint32_t>(value);
  high = static_cast<std::uint32_t>(value >> 32);
}

// Receives the reader's extraction events and maps each entry index to its checked path and
// display name; both vectors are held by reference and must outlive the sink.
class FolderSink final : public ExtractSink {
 public:
  FolderSink(OutputFolder& output, const std::vector<std::vector<std::u16string>>& paths,
             const std::vector<std::string>& names, ArchiveProgressCallback progress,
             ArchiveOverwriteCallback overwrite)
      : output_(output), paths_(paths), names_(names), progress_(progress), overwrite_(overwrite) {}

  void make_folder(std::uint32_t index, const ArchiveEntry&) override {
    // An empty path means no folder to create, as for folders in no-paths mode.
    if (!paths_[index].empty()) output_.make_folders(paths_[index]);
  }

  std::unique_ptr<FileWriter> open_file(std::uint32_t index, const ArchiveEntry& entry) override {
    const std::vector<std::u16string>& path = paths_[index];
    const ExistingFile existing = output_.query(path);
    // An existing folder at a file's path stops the whole extraction; an existing file goes
    // through the overwrite policy, and no writer is returned for a file that is kept.
    if (existing.exists) {
      if (existing.is_folder) throw ArchiveError(ARCHIVE_ERROR_WRITE, "a folder is in the way: " + names_[index]);
      if (!replace_existing(index, entry, existing)) return nullptr;
    }
    return output_.create(path, entry.modified, entry.attributes);
  }

  bool progress(std::uint32_t index, const ArchiveEntry&, std::uint64_t done, std::uint64_t total) override {
    if (progress_ == nullptr) return true;
    std::uint32_t done_low, done_high, total_low, total_high;
    split64(done, done_low, done_high);
    split64(total, total_low, total_high);
    // Any non-zero answer continues; 0 returns false.
    return progress_(names_[index].c_str(), done_low, done_high, total_low, total_high) != 0;
  }

 private:
  // policy_ starts at -1, so each existing file is asked about until an answer of 3 or 4 makes the
  // choice stick for the rest of this sink; with no callback, files are kept.
  bool replace_existing(std::uint32_t index, const ArchiveEntry& entry, const ExistingFile& existing) {
    if (policy_ == ARCHIVE_OVERWRITE_KEEP_ALL) return false;
    if (policy_ == ARCHIVE_OVERWRITE_REPLACE_ALL) return true;
    if (overwrite_ == nullptr) return false;
    std::uint32_t old_size_low, old_size_high, old_time_low, old_time_high;
    std::uint32_t new_size_low, new_size_high, new_time_low, new_time_high;
    split64(existing.size, old_size_low, old_size_high);
    split64(existing.modified, old_time_low, old_time_high);
    split64(entry.size, new_size_low, new_size_high);
    split64(entry.modified, new_time_low, new_time_high);
    const std::int32_t answer =
        overwrite_(names_[index].c_str(), old_size_low, old_size_high, old_time_low, old_time_high, new_size_low,
                   new_size_high, new_time_low, new_time_high, index);
    // Answer 1 and any unknown value keep the file; 0 aborts the whole extraction through an
    // ArchiveError.
    switch (answer) {
      case ARCHIVE_OVERWRITE_CANCEL: throw ArchiveError(ARCHIVE_ERROR_CANCELLED, "cancelled");
      case ARCHIVE_OVERWRITE_REPLACE: return true;
      case ARCHIVE_OVERWRITE_KEEP_ALL: policy_ = answer; return false;
      case ARCHIVE_OVERWRITE_REPLACE_ALL: policy_ = answer; return true;
      default: return false;
    }
  }

  OutputFolder& output_;
  const std::vector<std::vector<std::u16string>>& paths_;
  const std::vector<std::string>& names_;
  ArchiveProgressCallback progress_;
  ArchiveOverwriteCallback overwrite_;
  std::int32_t policy_ = -1;
};

// Runs body and turns any exception into a thread-local error code plus the failure value, so no
// C++ exception leaves the exported functions. Out-of-memory maps to ARCHIVE_ERROR_LIMIT and
// unknown exceptions to ARCHIVE_ERROR_GENERAL.
template <typename Body>
auto guarded(Body body, decltype(body()) failure) -> decltype(body()) {
  try {
    auto result = body();
    last_error = ARCHIVE_OK;
    return result;
  } catch (const ArchiveError& error) {
    last_error = error.code();
  } catch (const std::bad_alloc&) {
    last_error = ARCHIVE_ERROR_LIMIT;
  } catch (...) {
    last_error = ARCHIVE_ERROR_GENERAL;
  }
  return failure;
}

void* open_list(const char* archive_path, ArchivePasswordCallback password_callback, const char* password,
                ArchiveListEntry** entries, std::uint32_t* entry_count) {
  // The outputs are cleared before the archive is opened, so any later failure leaves the caller
  // with a null list and a count of 0.
  if (archive_path == nullptr || entries == nullptr || entry_count == nullptr)
    throw ArchiveError(ARCHIVE_ERROR_ARGUMENT, "missing argument");
  *entries = nullptr;
  *entry_count = 0;
  ArchiveReader reader(InputFile::open(archive_path), password_supplier(password, password_callback));
  // Owned by a unique_ptr until registered, so an exception while listing frees it.
  auto handle = std::make_unique<ListHandle>();
  const auto& listed = reader.entries();
  handle->names.reserve(listed.size());
  handle->records.reserve(listed.size());
  for (const ArchiveEntry& entry : listed) {
    handle->names.push_back(display_name(entry.name));
    ArchiveListEntry record{};
    record.size = entry.size;
    record.modified = entry.modified;
    record.attributes = entry.attributes;
    record.crc = entry.crc;
    record.is_folder = entry.is_folder;
    record.has_crc = entry.has_crc;
    record.is_encrypted = entry.is_encrypted;
    handle->records.push_back(record);
  }
  // Name pointers are taken only after names has stopped growing, since moving a short string
  // relocates its characters.
  for (std::size_t i = 0; i < listed.size(); ++i) handle->records[i].name = handle->names[i].c_str();
  *entries = handle->records.data();
  *entry_count = static_cast<std::uint32_t>(handle->records.size());
  // Registered before release, so CloseListArchive accepts it.
  std::lock_guard lock(handles_mutex);
  live_handles.insert(handle.get());
  return handle.release();
}

bool has_wildcard(const char* name) {
  for (; *name; ++name)
    if (*name == '*' || *name == '?') return true;
  return false;
}

std::int32_t extract(const char* archive_path, const char* destination_folder, const ArchiveTargetList* targets,
                     std::uint32_t switch_value, const char* password, ArchivePasswordCallback password_callback,
                     ArchiveProgressCallback progress_callback, ArchiveConfirmationCallback confirmation_callback,
                     ArchiveOverwriteCallback overwrite_callback) {
  // A switch value other than 0 or 1 and a non-empty target list without names are refused up
  // front.
  if (archive_path == nullptr || destination_folder == nullptr || targets == nullptr ||
      (targets->count > 0 && targets->names == nullptr) || switch_value > ARCHIVE_SWITCH_NO_PATHS)
    throw ArchiveError(ARCHIVE_ERROR_ARGUMENT, "bad argument");
  ArchiveReader reader(InputFile::open(archive_path), password_supplier(password, password_callback));
  const auto& entries = reader.entries();
  std::vector<std::string> names(entries.size());
  std::vector<bool> exact(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool is_exact = false;
    names[i] = display_name(entries[i].name, &is_exact);
    exact[i] = is_exact;
  }
  // A listed name is taken literally (a name the code page cannot hold shows
  // "?"); any other name with wildcard characters is refused.
  const std::unordered_set<std::string> listed(names.begin(), names.end());
  // Duplicate targets collapse in the set; an unlisted plain name selects nothing and raises no
  // error.
  std::unordered_set<std::string> wanted;
  for (std::uint32_t i = 0; i < targets->count; ++i) {
    const char* name = targets->names[i];
    if (name == nullptr) throw ArchiveError(ARCHIVE_ERROR_ARGUMENT, "null target name");
    if (listed.count(name) == 0 && has_wildcard(name))
      throw ArchiveError(ARCHIVE_ERROR_WILDCARD_PATH, "wildcard in a target name");
    wanted.insert(name);
  }
  std::vector<bool> selected(entries.size(), false);
  std::vector<std::vector<std::u16string>> paths(entries.size());
  std::uint32_t file_count = 0, folder_count = 0;
  // Every selected name is checked before anything is written.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Selection is by display name, so two entries showing the same name are both selected.
    if (wanted.count(names[i]) == 0) continue;
    selected[i] = true;
    std::vector<std::u16string> components = safe_entry_components(entries[i].name);
    // Inexact names are refused here even though they were listed; nothing has been written yet,
    // since the output folder opens only later.
    if (!exact[i] || components.empty())
      throw ArchiveError(ARCHIVE_ERROR_UNSAFE_NAME, "unsafe entry name: " + names[i]);
    if (switch_value == ARCHIVE_SWITCH_NO_PATHS) {
      // No-paths mode keeps only the last component of a file; a folder keeps an empty path and is
      // not created.
      if (!entries[i].is_folder) paths[i] = {components.back()};
    } else {
      paths[i] = std::move(components);
    }
    // The counts include folders even in no-paths mode.
    ++(entries[i].is_folder ? folder_count : file_count);
  }
  if (confirmation_callback != nullptr && confirmation_callback(file_count, folder_count) != 1)
    throw ArchiveError(ARCHIVE_ERROR_CANCELLED, "cancelled");

  // The destination is opened only after the confirmation answer, so a refusal leaves the file
  // system untouched.
  std::unique_ptr<OutputFolder> output = OutputFolder::open(destination_folder);
  FolderSink sink(*output, paths, names, progress_callback, overwrite_callback);
  // selected, paths and names stay alive for the whole call, as the sink requires.
  reader.extract(selected, sink);
  return 1;
}

}  // namespace
}  // namespace zx::media

using namespace zx::media;

extern "C" {

// The reserved arguments are ignored.
void* ZX_ARCHIVE_CALL OpenListArchive(const char* archive_path, uint32_t, ArchivePasswordCallback password_callback,
                                      uint32_t, uint32_t, uint32_t, const char* password, ArchiveListEntry** entries,
                                      uint32_t* entry_count) {
  return guarded([&] { return open_list(archive_path, password_callback, password, entries, entry_count); },
                 static_cast<void*>(nullptr));
}

// A null or unknown handle gives ARCHIVE_ERROR_ARGUMENT and 0; the record is erased under the lock
// and freed after it.
int32_t ZX_ARCHIVE_CALL CloseListArchive(void* handle) {
  auto* list = static_cast<ListHandle*>(handle);
  {
    std::lock_guard lock(handles_mutex);
    if (list == nullptr || live_handles.erase(list) == 0) {
      last_error = ARCHIVE_ERROR_ARGUMENT;
      return 0;
    }
  }
  delete list;
  last_error = ARCHIVE_OK;
  return 1;
}

// mode is ignored; a thrown failure becomes 0.
int32_t ZX_ARCHIVE_CALL ExtractArchive(const char* archive_path, uint32_t, const char* destination_folder,
                                       const ArchiveTargetList* targets, uint32_t switch_value, const char* password,
                                       ArchivePasswordCallback password_callback,
                                       ArchiveProgressCallback progress_callback,
                                       ArchiveConfirmationCallback confirmation_callback,
                                       ArchiveOverwriteCallback overwrite_callback) {
  return guarded(
      [&] {
        return extract(archive_path, destination_folder, targets, switch_value, password, password_callback,
                       progress_callback, confirmation_callback, overwrite_callback);
      },
      int32_t{0});
}

// Read on the same thread as the failing call; calls on other threads do not change it.
uint32_t ZX_ARCHIVE_CALL GetLastArchiveError(void) { return last_error; }

}  // extern "C"
