#include "statement_kinds.h"

#include <algorithm>
#include <array>

#include "interpreter/statement_kinds.h"

namespace zx::zxbuild {

namespace {

// The kinds whose statements the engine's validation marks as pending
// changes for the installer.
constexpr std::array<std::string_view, 16> kChangeMaking = {
    "Delete Files",        "Copy/Move Local Files", "Create Folder",       "Create Shortcut",
    "Advertised Shortcut", "Edit INI File",         "Install Files",       "Install Assembly",
    "Set Environment",     "Install Service",       "Install ODBC Driver", "Create ODBC DSN",
    "Control Service",     "Write Registry",        "Create File Type",    "Advertised File Type",
};

struct ArgumentCount {
  std::string_view kind;
  std::size_t count;
};

constexpr ArgumentCount kArgumentsRead[] = {
    {"Display Dialog", 6}, {"If", 4},           {"Else If", 4},         {"Set Variable", 2},
    {"MessageBox", 5},     {"Apply Changes", 4}, {"Delete Files", 4},    {"Install Files", 3},
    {"Define Component", 3}, {"GoTo Label", 1}, {"Label", 1},           {"Run Program", 5},
    {"Get System Settings", 2}, {"Read Registry", 4}, {"Check Registry", 4}, {"Write Registry", 5},
    {"Create Shortcut", 9}, {"Get Component State", 2}, {"Get Folder Location", 3},
    {"Parse String", 7},   {"Mathematics", 4},   {"Replace String", 5},  {"Convert Case", 2},
    {"Convert Path", 2},   {"Extract Path", 2},  {"Does File/Folder Exist", 3}, {"Evaluate Expression", 2},
    {"Localization Variable", 2}, {"Get Temporary File", 1}, {"Extract 7Zip Archive", 6},
    {"Terminate with Exit Code", 1},
};

}  // namespace

std::size_t arguments_read(std::string_view kind) {
  for (const ArgumentCount& entry : kArgumentsRead) {
    if (entry.kind == kind) return entry.count;
  }
  return 0;
}

bool is_change_making(std::string_view kind) {
  return std::find(kChangeMaking.begin(), kChangeMaking.end(), kind) != kChangeMaking.end();
}

bool is_known_kind(std::string_view kind) { return interpreter::find_kind(kind).has_value(); }

}  // namespace zx::zxbuild
