// Native builds have no Windows Installer: no package opens, so every
// operation fails.
#include "platform/msi_database.h"

namespace zx::platform {

// fetch_rows never calls visit here, so no row reaches a caller; these accessors give empty values
// and refuse writes.
std::string MsiRow::text(unsigned) const { return {}; }
bool MsiRow::set_text(unsigned, const std::string&) { return false; }
int MsiRow::integer(unsigned) const { return 0; }
bool MsiRow::set_integer(unsigned, int) { return false; }

// handle_ stays 0, so is_open() is false for every package and the destructor has nothing to
// close.
MsiDatabase::MsiDatabase(const std::string&) {}
MsiDatabase::~MsiDatabase() = default;
// Each operation reports failure without touching the file.
bool MsiDatabase::execute(const std::string&) { return false; }
bool MsiDatabase::fetch_rows(const std::string&, const std::function<void(const MsiRow&)>&) { return false; }
bool MsiDatabase::update_rows(const std::string&, const std::function<void(MsiRow&)>&) { return false; }
std::optional<std::string> MsiDatabase::summary_text(unsigned) { return std::nullopt; }
bool MsiDatabase::set_summary_text(unsigned, const std::string&) { return false; }
bool MsiDatabase::set_summary_integer(unsigned, int) { return false; }
bool MsiDatabase::commit() { return false; }

}  // namespace zx::platform
