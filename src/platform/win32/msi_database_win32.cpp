// Package edits through msi.dll, loaded by name on first use and kept for the
// process.
#include <windows.h>

#include <string>

#include "platform/msi_database.h"

namespace zx::platform {
namespace {

using MsiHandle = unsigned long;

// The persistence mode "direct" of MsiOpenDatabase.
const LPCSTR kOpenDirect = reinterpret_cast<LPCSTR>(2);
constexpr int kModifyUpdate = 2;       // MSIMODIFY_UPDATE
constexpr UINT kTypeText = 30;         // VT_LPSTR
constexpr UINT kTypeInteger = 3;       // VT_I4
constexpr UINT kMoreData = 234;        // ERROR_MORE_DATA
// Summary properties one open may change; the engine changes one at a time.
constexpr UINT kSummaryUpdateCount = 4;

// Function pointers resolved once for the process. None is called unless complete is true: MsiRow
// checks complete directly, and every database path needs a nonzero handle, which only an open
// made while complete can produce.
struct Functions {
  UINT(WINAPI* open_database)(LPCSTR, LPCSTR, MsiHandle*) = nullptr;
  UINT(WINAPI* open_view)(MsiHandle, LPCSTR, MsiHandle*) = nullptr;
  UINT(WINAPI* view_execute)(MsiHandle, MsiHandle) = nullptr;
  UINT(WINAPI* view_fetch)(MsiHandle, MsiHandle*) = nullptr;
  UINT(WINAPI* view_modify)(MsiHandle, int, MsiHandle) = nullptr;
  UINT(WINAPI* view_close)(MsiHandle) = nullptr;
  UINT(WINAPI* record_get_string)(MsiHandle, UINT, LPSTR, DWORD*) = nullptr;
  UINT(WINAPI* record_set_string)(MsiHandle, UINT, LPCSTR) = nullptr;
  int(WINAPI* record_get_integer)(MsiHandle, UINT) = nullptr;
  UINT(WINAPI* record_set_integer)(MsiHandle, UINT, int) = nullptr;
  UINT(WINAPI* get_summary)(MsiHandle, LPCSTR, UINT, MsiHandle*) = nullptr;
  UINT(WINAPI* summary_get)(MsiHandle, UINT, UINT*, INT*, FILETIME*, LPSTR, DWORD*) = nullptr;
  UINT(WINAPI* summary_set)(MsiHandle, UINT, UINT, INT, FILETIME*, LPCSTR) = nullptr;
  UINT(WINAPI* summary_persist)(MsiHandle) = nullptr;
  UINT(WINAPI* database_commit)(MsiHandle) = nullptr;
  UINT(WINAPI* close_handle)(MsiHandle) = nullptr;

  // True when every function was found.
  bool complete = false;
};

// Stores the export, or null when it is missing, and clears all_found on a miss, so msi() can try
// every name and check the outcome once.
template <typename Function>
void find(HMODULE library, const char* name, Function& out, bool& all_found) {
  out = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  if (!out) all_found = false;
}

const Functions& msi() {
  // Built on the first call and never freed, so the pointers stay valid for the process. If
  // msi.dll does not load, every pointer stays null and complete stays false.
  static const Functions functions = [] {
    Functions f;
    HMODULE library = LoadLibraryA("msi.dll");
    if (!library) return f;
    bool all = true;
    find(library, "MsiOpenDatabaseA", f.open_database, all);
    find(library, "MsiDatabaseOpenViewA", f.open_view, all);
    find(library, "MsiViewExecute", f.view_execute, all);
    find(library, "MsiViewFetch", f.view_fetch, all);
    find(library, "MsiViewModify", f.view_modify, all);
    find(library, "MsiViewClose", f.view_close, all);
    find(library, "MsiRecordGetStringA", f.record_get_string, all);
    find(library, "MsiRecordSetStringA", f.record_set_string, all);
    find(library, "MsiRecordGetInteger", f.record_get_integer, all);
    find(library, "MsiRecordSetInteger", f.record_set_integer, all);
    find(library, "MsiGetSummaryInformationA", f.get_summary, all);
    find(library, "MsiSummaryInfoGetPropertyA", f.summary_get, all);
    find(library, "MsiSummaryInfoSetPropertyA", f.summary_set, all);
    find(library, "MsiSummaryInfoPersist", f.summary_persist, all);
    find(library, "MsiDatabaseCommit", f.database_commit, all);
    find(library, "MsiCloseHandle", f.close_handle, all);
    f.complete = all;
    return f;
  }();
  return functions;
}

// Closes an MSI handle when it goes out of scope.
class Handle {
 public:
  // Owns one MSI handle, where 0 means none; out() gives the address an MSI call fills in.
  Handle() = default;
  ~Handle() {
    if (handle_) msi().close_handle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  MsiHandle* out() { return &handle_; }
  MsiHandle get() const { return handle_; }

 private:
  MsiHandle handle_ = 0;
};

// An open summary information stream of the database.
bool open_summary(MsiHandle database, Handle& summary) {
  // A zero database fails without any call. kSummaryUpdateCount caps how many properties this
  // summary handle may change.
  return database && msi().get_summary(database, nullptr, kSummaryUpdateCount, summary.out()) == ERROR_SUCCESS;
}

// Runs a query and calls step with each fetched row and the view.
bool for_each_row(MsiHandle database, const std::string& sql, const std::function<void(MsiRow&, MsiHandle)>& step) {
  if (!database) return false;
  Handle view;
  if (msi().open_view(database, sql.c_str(), view.out()) != ERROR_SUCCESS) return false;
  // The view is closed on an execution failure too; the Handle destructor then frees it.
  if (msi().view_execute(view.get(), 0) != ERROR_SUCCESS) {
    msi().view_close(view.get());
    return false;
  }
  for (;;) {
    // A fresh Handle on each pass closes the previous record before the next fetch. The loop stops
    // at the first fetch that does not succeed, which includes running out of rows.
    Handle record;
    if (msi().view_fetch(view.get(), record.out()) != ERROR_SUCCESS) break;
    // The row wraps a record that is closed at the end of this pass, so step must not keep it.
    MsiRow row(record.get());
    step(row, view.get());
  }
  msi().view_close(view.get());
  return true;
}

}  // namespace

// Uses the same grow-and-retry as product_info: 64 bytes first, then size + 1 after
// ERROR_MORE_DATA. Any failure returns empty text, so a failed read and an empty field look the
// same.
std::string MsiRow::text(unsigned field) const {
  if (!msi().complete) return {};
  std::string value(64, '\0');
  DWORD size = static_cast<DWORD>(value.size());
  UINT result = msi().record_get_string(record_, field, value.data(), &size);
  if (result == kMoreData) {
    value.assign(size + 1, '\0');
    size = static_cast<DWORD>(value.size());
    result = msi().record_get_string(record_, field, value.data(), &size);
  }
  if (result != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

bool MsiRow::set_text(unsigned field, const std::string& value) {
  return msi().complete && msi().record_set_string(record_, field, value.c_str()) == ERROR_SUCCESS;
}

// Returns 0 when the msi.dll functions are incomplete; otherwise returns whatever
// MsiRecordGetInteger gives for the field.
int MsiRow::integer(unsigned field) const { return msi().complete ? msi().record_get_integer(record_, field) : 0; }

bool MsiRow::set_integer(unsigned field, int value) {
  return msi().complete && msi().record_set_integer(record_, field, value) == ERROR_SUCCESS;
}

// kOpenDirect opens the package for direct writing. A failed open leaves handle_ at 0, and every
// later method then returns false or nothing.
MsiDatabase::MsiDatabase(const std::string& package) {
  if (!msi().complete) return;
  MsiHandle handle = 0;
  if (msi().open_database(package.c_str(), kOpenDirect, &handle) == ERROR_SUCCESS) handle_ = handle;
}

MsiDatabase::~MsiDatabase() {
  if (handle_) msi().close_handle(handle_);
}

// Runs a statement without reading rows; the result reflects only opening and executing the view.
bool MsiDatabase::execute(const std::string& sql) {
  if (!handle_) return false;
  Handle view;
  if (msi().open_view(handle_, sql.c_str(), view.out()) != ERROR_SUCCESS) return false;
  const bool executed = msi().view_execute(view.get(), 0) == ERROR_SUCCESS;
  msi().view_close(view.get());
  return executed;
}

bool MsiDatabase::fetch_rows(const std::string& sql, const std::function<void(const MsiRow&)>& visit) {
  return for_each_row(handle_, sql, [&](MsiRow& row, MsiHandle) { visit(row); });
}

// Each row is written back right after edit, through the view it came from. The result of
// view_modify is ignored, so true only means the query ran.
bool MsiDatabase::update_rows(const std::string& sql, const std::function<void(MsiRow&)>& edit) {
  return for_each_row(handle_, sql, [&](MsiRow& row, MsiHandle view) {
    edit(row);
    msi().view_modify(view, kModifyUpdate, row.handle());
  });
}


// Each call opens its own summary handle. The call also reports the property's type, and only a
// text property is returned, so a number or a time gives nothing.
std::optional<std::string> MsiDatabase::summary_text(unsigned property) {
  Handle summary;
  if (!open_summary(handle_, summary)) return std::nullopt;
  UINT type = 0;
  INT number = 0;
  FILETIME time{};
  std::string value(64, '\0');
  DWORD size = static_cast<DWORD>(value.size());
  UINT result = msi().summary_get(summary.get(), property, &type, &number, &time, value.data(), &size);
  if (result == kMoreData) {
    value.assign(size + 1, '\0');
    size = static_cast<DWORD>(value.size());
    result = msi().summary_get(summary.get(), property, &type, &number, &time, value.data(), &size);
  }
  if (result != ERROR_SUCCESS || type != kTypeText) return std::nullopt;
  value.resize(size);
  return value;
}

// The summary set call and the persist call must both succeed. Each setter opens, changes and
// persists its own summary handle, so every property change stands alone.
bool MsiDatabase::set_summary_text(unsigned property, const std::string& value) {
  Handle summary;
  if (!open_summary(handle_, summary)) return false;
  return msi().summary_set(summary.get(), property, kTypeText, 0, nullptr, value.c_str()) == ERROR_SUCCESS &&
         msi().summary_persist(summary.get()) == ERROR_SUCCESS;
}

bool MsiDatabase::set_summary_integer(unsigned property, int value) {
  Handle summary;
  if (!open_summary(handle_, summary)) return false;
  return msi().summary_set(summary.get(), property, kTypeInteger, value, nullptr, nullptr) == ERROR_SUCCESS &&
         msi().summary_persist(summary.get()) == ERROR_SUCCESS;
}

// False when the open failed or the commit call fails.
bool MsiDatabase::commit() { return handle_ && msi().database_commit(handle_) == ERROR_SUCCESS; }

}  // namespace zx::platform
