// The archive library's C interface: the four functions that "ovu.lib" exports
// and that the native build provides from the static core under the same names.
//
// Texts are zero-terminated strings in the ANSI code page on Windows and UTF-8
// on other systems. Truth values are 32-bit, 0 meaning false. 64-bit numbers
// passed to callbacks are split into two 32-bit halves, low half first.
#ifndef ZX_MEDIA_ARCHIVE_API_H
#define ZX_MEDIA_ARCHIVE_API_H

#include <stdint.h>

#ifdef _WIN32
#define ZX_ARCHIVE_CALL __stdcall
#else
#define ZX_ARCHIVE_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Failure codes reported by GetLastArchiveError(). 0 means the last call
// succeeded. 1001 to 1003 have fixed meanings that callers rely on; the others
// are this library's own and callers show them as "#" + code.
enum ArchiveErrorCode {
  ARCHIVE_OK = 0,
  ARCHIVE_ERROR_NOT_FOUND = 1001,       // the archive file does not exist
  ARCHIVE_ERROR_WILDCARD_PATH = 1002,   // a target name holds wildcard characters
  ARCHIVE_ERROR_CANNOT_OPEN = 1003,     // not an archive, unsupported, or wrong/missing password
  ARCHIVE_ERROR_UNSAFE_NAME = 1004,     // an entry name could reach outside the destination
                                        // (absolute, drive, UNC, "..", ":" stream, device name,
                                        // trailing dot or space, control character, or a name
                                        // the ANSI code page cannot hold exactly); nothing is written
  ARCHIVE_ERROR_DATA = 1005,            // corrupt data or checksum mismatch (also a wrong password)
  ARCHIVE_ERROR_WRITE = 1006,           // a file or folder in the destination could not be written
  ARCHIVE_ERROR_CANCELLED = 1007,       // a callback asked to stop
  ARCHIVE_ERROR_UNSUPPORTED = 1008,     // a compression method or coder layout this library lacks
  ARCHIVE_ERROR_LIMIT = 1009,           // a size, count or memory limit of this library was exceeded
  ARCHIVE_ERROR_ARGUMENT = 1010,        // a null pointer or unknown handle was passed
  ARCHIVE_ERROR_GENERAL = 1011          // anything else (read errors, out of memory)
};

// Size of the buffer that the library hands to the password callback. The
// callback must write at most ARCHIVE_PASSWORD_BUFFER_SIZE - 1 characters and a
// terminating zero.
#define ARCHIVE_PASSWORD_BUFFER_SIZE 1024

// One listed entry. Records are exactly 48 bytes apart on 32-bit and 64-bit
// builds; the name pointer sits at offset 0.
typedef struct ArchiveListEntry {
  union {
    const char* name;          // entry name, folders separated by the system's separator
    uint64_t name_slot;        // keeps the layout the same for 32-bit pointers
  };
  uint64_t size;               // unpacked size in bytes
  uint64_t modified;           // last write time as a Windows FILETIME, 0 when unknown
  uint32_t attributes;         // stored Windows attributes, 0 when unknown
  uint32_t crc;                // CRC-32 of the data when has_crc is set
  uint32_t is_folder;
  uint32_t has_crc;
  uint32_t is_encrypted;
  uint32_t reserved;
} ArchiveListEntry;

// The names to extract: always the complete list that OpenListArchive reported,
// in its order.
typedef struct ArchiveTargetList {
  const char* const* names;
  uint32_t count;
} ArchiveTargetList;

// Copies a pending password into buffer (ARCHIVE_PASSWORD_BUFFER_SIZE bytes)
// and returns 1, or returns 0 when it has none. Asked at most once per call,
// and only when the password argument is empty and an encrypted part is met.
typedef int32_t(ZX_ARCHIVE_CALL* ArchivePasswordCallback)(char* buffer);
// Called when an entry starts and then about every megabyte; done and total
// count unpacked bytes of the whole extraction. Return 0 to stop.
typedef int32_t(ZX_ARCHIVE_CALL* ArchiveProgressCallback)(const char* entry_name, uint32_t done_low,
                                                          uint32_t done_high, uint32_t total_low,
                                                          uint32_t total_high);
// Called once before anything is written, with the number of files and folders
// to write. Return 1 to go on; anything else cancels.
typedef int32_t(ZX_ARCHIVE_CALL* ArchiveConfirmationCallback)(uint32_t file_count, uint32_t folder_count);
// Called when a file to write already exists at the destination.
// Answers: 0 cancel, 1 keep the existing file, 2 replace it, 3 keep this and
// every later existing file, 4 replace this and every later existing file.
typedef int32_t(ZX_ARCHIVE_CALL* ArchiveOverwriteCallback)(const char* entry_name, uint32_t existing_size_low,
                                                           uint32_t existing_size_high, uint32_t existing_time_low,
                                                           uint32_t existing_time_high, uint32_t new_size_low,
                                                           uint32_t new_size_high, uint32_t new_time_low,
                                                           uint32_t new_time_high, uint32_t entry_index);

enum ArchiveOverwriteAnswer {
  ARCHIVE_OVERWRITE_CANCEL = 0,
  ARCHIVE_OVERWRITE_KEEP = 1,
  ARCHIVE_OVERWRITE_REPLACE = 2,
  ARCHIVE_OVERWRITE_KEEP_ALL = 3,
  ARCHIVE_OVERWRITE_REPLACE_ALL = 4
};

// Values of ExtractArchive's switch argument.
enum ArchiveSwitchValue {
  ARCHIVE_SWITCH_FULL_PATHS = 0,   // recreate the archive's folders below the destination
  ARCHIVE_SWITCH_NO_PATHS = 1      // put every file straight into the destination
};

// Opens an archive and lists its entries. reserved arguments must be 0.
// Returns a handle (0 on failure); *entries stays valid until CloseListArchive.
void* ZX_ARCHIVE_CALL OpenListArchive(const char* archive_path, uint32_t reserved1,
                                      ArchivePasswordCallback password_callback, uint32_t reserved2,
                                      uint32_t reserved3, uint32_t reserved4, const char* password,
                                      ArchiveListEntry** entries, uint32_t* entry_count);

// Frees a handle from OpenListArchive. Returns 1, or 0 for a null handle.
int32_t ZX_ARCHIVE_CALL CloseListArchive(void* handle);

// Extracts the entries named in targets into destination_folder (created when
// missing). mode is reserved (callers pass 1). Null callbacks take the library's
// defaults: no password, continue, confirm, keep existing files. Returns
// non-zero on success.
int32_t ZX_ARCHIVE_CALL ExtractArchive(const char* archive_path, uint32_t mode, const char* destination_folder,
                                       const ArchiveTargetList* targets, uint32_t switch_value,
                                       const char* password, ArchivePasswordCallback password_callback,
                                       ArchiveProgressCallback progress_callback,
                                       ArchiveConfirmationCallback confirmation_callback,
                                       ArchiveOverwriteCallback overwrite_callback);

// The code of the calling thread's last failure (ArchiveErrorCode), 0 after a
// success.
uint32_t ZX_ARCHIVE_CALL GetLastArchiveError(void);

#ifdef __cplusplus
}
#endif

#endif
