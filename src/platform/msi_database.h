// Direct edits of a Windows Installer package: SQL statements against its
// tables, rows fetched and written back, and its summary information.
// msi.dll is loaded by name on first use and kept for the process; without
// it (and in native builds) a package cannot be opened and every operation
// fails quietly.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zx::platform {

// Summary information properties the engine edits.
inline constexpr unsigned kSummaryTemplate = 7;    // text, "Intel;1033"
inline constexpr unsigned kSummaryRevision = 9;    // text, the package code
inline constexpr unsigned kSummaryWordCount = 15;  // 32-bit number

// One fetched row of a view. Fields count from 1, as in the view's column
// list.
class MsiRow {
 public:
  explicit MsiRow(unsigned long record) : record_(record) {}
  std::string text(unsigned field) const;
  bool set_text(unsigned field, const std::string& value);
  int integer(unsigned field) const;
  bool set_integer(unsigned field, int value);
  unsigned long handle() const { return record_; }

 private:
  unsigned long record_;
};

class MsiDatabase {
 public:
  // Opens the package in direct mode (edits go to the file itself, made
  // durable by commit).
  explicit MsiDatabase(const std::string& package);
  // Closes without committing.
  ~MsiDatabase();
  MsiDatabase(const MsiDatabase&) = delete;
  MsiDatabase& operator=(const MsiDatabase&) = delete;

  bool is_open() const { return handle_ != 0; }

  // Runs one statement: opens a view on it, executes it and closes the view.
  // False when any step failed.
  bool execute(const std::string& sql);

  // Runs a query and calls visit for each fetched row. False when the query
  // could not run.
  bool fetch_rows(const std::string& sql, const std::function<void(const MsiRow&)>& visit);

  // Runs a query and calls edit for each fetched row; each row is then
  // written back through the view's update mode. False when the query could
  // not run.
  bool update_rows(const std::string& sql, const std::function<void(MsiRow&)>& edit);

  // A text property of the summary information; nothing when it is missing
  // or the information cannot be read.
  std::optional<std::string> summary_text(unsigned property);
  // Sets a text or number property of the summary information and saves the
  // summary at once.
  bool set_summary_text(unsigned property, const std::string& value);
  bool set_summary_integer(unsigned property, int value);

  bool commit();

 private:
  unsigned long handle_ = 0;
};

}  // namespace zx::platform
