#include "statement_kinds.h"

#include <algorithm>
#include <array>

namespace zx::zxbuild {

namespace {

constexpr std::array<std::string_view, 16> kChangeMaking = {
    "Delete Files",        "Copy/Move Local Files", "Create Folder",       "Create Shortcut",
    "Advertised Shortcut", "Edit INI File",         "Install Files",       "Install Assembly",
    "Set Environment",     "Install Service",       "Install ODBC Driver", "Create ODBC DSN",
    "Control Service",     "Write Registry",        "Create File Type",    "Advertised File Type",
};

constexpr std::array<std::string_view, 89> kOtherKinds = {
    "Web Media Block", "GoTo Label", "Create Share", "Set Access Control", "Delete Share", "Check Process",
    "Check Service", "Delete Registry", "Is MSI Setup Installed", "Terminate Program", "Delete Scheduled Task",
    "Schedule Task", "Generate Native Images", "Run .NET Installer Class", "Register Assembly",
    "Set 64 Bit Mode", "Transform Instance", "Save Feature Selections", "Load Feature Selections",
    "Apply Changes", "Apply Patch", "Comment", "Ignore", "Get Environment", "Get IIS Site List",
    "Get IIS Site Index", "Get File Version", "Get IIS Property", "Set IIS Property", "Get Temporary File",
    "Set Variable", "Localization Variable", "Does File/Folder Exist", "Run Program As",
    "Extract 7Zip Archive", "Run Light Mode Setup", "Run Program", "Convert Path", "Convert Case",
    "Replace String", "Check Disk Space", "Delete Files Recursive", "Find All Files", "Extract Path",
    "Get INI File Settings", "Create IIS Site", "Create Virtual Folder", "Delete IIS Site",
    "Delete Virtual Folder", "Control IIS Site", "Read Registry", "Check Registry", "Get OS or SP Level",
    "Get System Settings", "Check File Version", "Parse String", "Read from Text File", "Write to Text File",
    "Mathematics", "Get Folder Location", "End", "Else", "Else If", "Get Component Space",
    "Get Component State", "IIS Anonymous User", "Set Component State", "Set Component Space",
    "Set Component Choice", "Set Component Visibility", "Delete Component", "Define Component", "If",
    "Wizard Loop", "Evaluate Expression", "Register Library", "System Tray", "MessageBox", "MessageBalloon",
    "Terminate Install", "Remove Assemblies", "Terminate with Exit Code", "Reboot Computer",
    "Reboot and Resume", "Display Dialog", "Hide Dialog", "Label", "Code Folding Region",
    "Compiler Variable End",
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

bool is_known_kind(std::string_view kind) {
  return is_change_making(kind) || std::find(kOtherKinds.begin(), kOtherKinds.end(), kind) != kOtherKinds.end();
}

}  // namespace zx::zxbuild
