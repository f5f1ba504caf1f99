// Every built-in statement kind of the script language, in the order the
// dispatcher compares them. This one list drives the handler table, the
// block-rule position and the kind documentation; adding a kind is one line
// here plus its handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx::interpreter {

// Which part of the engine handles a kind.
enum class Family : std::uint8_t {
  control,      // blocks, labels, loops, comments
  variables,    // variable and string commands
  components,   // component table and feature selections
  messages,     // message boxes, tray, termination, reboot
  dialogs,      // wizard pages
  installer,    // Windows Installer runs and their settings
  media,        // web media blocks and archives
  files,        // files, folders, INI and text files
  registry,
  system,       // system information and environment
  programs,     // program runs and processes
  shortcuts,    // shortcuts and file types
  services,     // services, scheduled tasks, ODBC
  iis,
  assemblies,
  shares,       // shares and access control
  libraries,    // library registration
};

// X(identifier, kind name, table row, family, changes the machine, runs a worker)
//
// The row is the kind's place in the comparison order. Rows matter for one
// rule only: the block rules (row kBlockRulesRow) see every statement whose
// kind comes later in the order, so a kind's row decides whether it clears
// the wizard-exit state. Several names share rows 77 and 87; kinds without a
// branch of their own ("Label" and the two editor markers) come last.
#define ZX_STATEMENT_KINDS(X)                                                   \
  X(WebMediaBlock, "Web Media Block", 1, media, false, true)                    \
  X(GoToLabel, "GoTo Label", 2, control, false, false)                          \
  X(CreateShare, "Create Share", 3, shares, true, false)                        \
  X(SetAccessControl, "Set Access Control", 4, shares, true, false)             \
  X(DeleteShare, "Delete Share", 5, shares, true, false)                        \
  X(CheckProcess, "Check Process", 6, programs, false, false)                   \
  X(CheckService, "Check Service", 7, services, false, false)                   \
  X(DeleteRegistry, "Delete Registry", 8, registry, true, false)                \
  X(IsMsiSetupInstalled, "Is MSI Setup Installed", 9, installer, false, false)  \
  X(WriteRegistry, "Write Registry", 10, registry, true, false)                  \
  X(CreateFileType, "Create File Type", 11, shortcuts, true, false)             \
  X(AdvertisedFileType, "Advertised File Type", 12, shortcuts, true, false)     \
  X(TerminateProgram, "Terminate Program", 13, programs, true, false)           \
  X(CreateFolder, "Create Folder", 14, files, true, false)                      \
  X(CreateShortcut, "Create Shortcut", 15, shortcuts, true, false)              \
  X(AdvertisedShortcut, "Advertised Shortcut", 16, shortcuts, true, false)      \
  X(CopyMoveLocalFiles, "Copy/Move Local Files", 17, files, true, false)        \
  X(DeleteFiles, "Delete Files", 18, files, true, false)                        \
  X(EditIniFile, "Edit INI File", 19, files, true, false)                       \
  X(SetEnvironment, "Set Environment", 20, system, true, false)                 \
  X(DeleteScheduledTask, "Delete Scheduled Task", 21, services, true, false)    \
  X(ScheduleTask, "Schedule Task", 22, services, true, false)                   \
  X(InstallFiles, "Install Files", 23, files, true, false)                      \
  X(InstallAssembly, "Install Assembly", 24, assemblies, true, false)           \
  X(ControlService, "Control Service", 25, services, true, false)               \
  X(CreateOdbcDsn, "Create ODBC DSN", 26, services, true, false)                \
  X(InstallOdbcDriver, "Install ODBC Driver", 27, services, true, false)        \
  X(InstallService, "Install Service", 28, services, true, false)               \
  X(GenerateNativeImages, "Generate Native Images", 29, assemblies, true, false) \
  X(RunInstallerClass, "Run .NET Installer Class", 30, assemblies, true, false) \
  X(RegisterAssembly, "Register Assembly", 31, assemblies, true, false)         \
  X(Set64BitMode, "Set 64 Bit Mode", 32, installer, false, false)               \
  X(TransformInstance, "Transform Instance", 33, installer, false, false)       \
  X(SaveFeatureSelections, "Save Feature Selections", 34, components, false, false) \
  X(LoadFeatureSelections, "Load Feature Selections", 35, components, false, false) \
  X(ApplyChanges, "Apply Changes", 36, installer, true, true)                   \
  X(ApplyPatch, "Apply Patch", 37, installer, true, true)                       \
  X(Comment, "Comment", 38, control, false, false)                              \
  X(Ignore, "Ignore", 39, control, false, false)                                \
  X(GetEnvironment, "Get Environment", 40, system, false, false)                \
  X(GetIisSiteList, "Get IIS Site List", 41, iis, false, false)                 \
  X(GetIisSiteIndex, "Get IIS Site Index", 42, iis, false, false)               \
  X(GetFileVersion, "Get File Version", 43, system, false, false)               \
  X(GetIisProperty, "Get IIS Property", 44, iis, false, false)                  \
  X(SetIisProperty, "Set IIS Property", 45, iis, true, false)                   \
  X(GetTemporaryFile, "Get Temporary File", 46, variables, false, false)        \
  X(SetVariable, "Set Variable", 47, variables, false, false)                   \
  X(LocalizationVariable, "Localization Variable", 48, variables, false, false) \
  X(DoesFileFolderExist, "Does File/Folder Exist", 49, variables, false, false) \
  X(RunProgramAs, "Run Program As", 50, programs, true, true)                   \
  X(Extract7ZipArchive, "Extract 7Zip Archive", 51, media, true, true)          \
  X(RunLightModeSetup, "Run Light Mode Setup", 52, programs, true, true)        \
  X(RunProgram, "Run Program", 53, programs, true, true)                        \
  X(ConvertPath, "Convert Path", 54, variables, false, false)                   \
  X(ConvertCase, "Convert Case", 55, variables, false, false)                   \
  X(ReplaceString, "Replace String", 56, variables, false, false)               \
  X(CheckDiskSpace, "Check Disk Space", 57, system, false, false)               \
  X(DeleteFilesRecursive, "Delete Files Recursive", 58, files, true, false)     \
  X(FindAllFiles, "Find All Files", 59, files, false, true)                     \
  X(ExtractPath, "Extract Path", 60, variables, false, false)                   \
  X(GetIniFileSettings, "Get INI File Settings", 61, files, false, false)       \
  X(CreateIisSite, "Create IIS Site", 62, iis, true, false)                     \
  X(CreateVirtualFolder, "Create Virtual Folder", 63, iis, true, false)         \
  X(DeleteIisSite, "Delete IIS Site", 64, iis, true, false)                     \
  X(DeleteVirtualFolder, "Delete Virtual Folder", 65, iis, true, false)         \
  X(ControlIisSite, "Control IIS Site", 66, iis, true, false)                   \
  X(ReadRegistry, "Read Registry", 67, registry, false, false)                  \
  X(CheckRegistry, "Check Registry", 68, registry, false, false)                \
  X(GetOsOrSpLevel, "Get OS or SP Level", 69, system, false, false)             \
  X(GetSystemSettings, "Get System Settings", 70, system, false, false)         \
  X(CheckFileVersion, "Check File Version", 71, system, false, false)           \
  X(ParseString, "Parse String", 72, variables, false, false)                   \
  X(ReadFromTextFile, "Read from Text File", 73, files, false, false)           \
  X(WriteToTextFile, "Write to Text File", 74, files, true, false)              \
  X(Mathematics, "Mathematics", 75, variables, false, false)                    \
  X(GetFolderLocation, "Get Folder Location", 76, system, false, false)         \
  X(End, "End", 77, control, false, false)                                      \
  X(Else, "Else", 77, control, false, false)                                    \
  X(ElseIf, "Else If", 77, control, false, false)                               \
  X(GetComponentSpace, "Get Component Space", 78, components, false, false)     \
  X(GetComponentState, "Get Component State", 79, components, false, false)     \
  X(IisAnonymousUser, "IIS Anonymous User", 80, iis, true, false)               \
  X(SetComponentState, "Set Component State", 81, components, false, false)     \
  X(SetComponentSpace, "Set Component Space", 82, components, false, false)     \
  X(SetComponentChoice, "Set Component Choice", 83, components, false, false)   \
  X(SetComponentVisibility, "Set Component Visibility", 84, components, false, false) \
  X(DeleteComponent, "Delete Component", 85, components, false, false)         \
  X(DefineComponent, "Define Component", 86, components, false, false)         \
  X(If, "If", 87, control, false, false)                                        \
  X(WizardLoop, "Wizard Loop", 88, control, false, false)                       \
  X(EvaluateExpression, "Evaluate Expression", 89, variables, false, false)     \
  X(RegisterLibrary, "Register Library", 90, libraries, true, false)            \
  X(SystemTray, "System Tray", 91, messages, false, false)                      \
  X(MessageBox, "MessageBox", 92, messages, false, false)                       \
  X(MessageBalloon, "MessageBalloon", 93, messages, false, false)               \
  X(TerminateInstall, "Terminate Install", 94, messages, false, false)          \
  X(RemoveAssemblies, "Remove Assemblies", 95, assemblies, true, false)         \
  X(TerminateWithExitCode, "Terminate with Exit Code", 96, messages, false, false) \
  X(RebootComputer, "Reboot Computer", 97, messages, true, false)               \
  X(RebootAndResume, "Reboot and Resume", 98, messages, true, false)            \
  X(DisplayDialog, "Display Dialog", 99, dialogs, false, false)                 \
  X(HideDialog, "Hide Dialog", 100, dialogs, false, false)                      \
  X(Label, "Label", 101, control, false, false)                                 \
  X(CodeFoldingRegion, "Code Folding Region", 101, control, false, false)       \
  X(CompilerVariableEnd, "Compiler Variable End", 101, control, false, false)

enum class Kind : std::uint8_t {
#define ZX_KIND_ENUM(id, name, row, family, changes, worker) id,
  ZX_STATEMENT_KINDS(ZX_KIND_ENUM)
#undef ZX_KIND_ENUM
};

struct KindInfo {
  Kind kind;
  std::string_view name;
  int row;
  Family family;
  bool changes_machine;  // the statement changes the machine, now or through the installer
  bool runs_worker;      // the statement waits for a worker thread
};

inline constexpr std::array kKindTable = {
#define ZX_KIND_INFO(id, name, row, family, changes, worker) \
  KindInfo{Kind::id, name, row, Family::family, changes, worker},
    ZX_STATEMENT_KINDS(ZX_KIND_INFO)
#undef ZX_KIND_INFO
};

inline constexpr std::size_t kKindCount = kKindTable.size();

// Statements of kinds before this row never reach the block rules.
inline constexpr int kBlockRulesRow = 77;

constexpr const KindInfo& kind_info(Kind kind) { return kKindTable[static_cast<std::size_t>(kind)]; }
constexpr std::string_view kind_name(Kind kind) { return kind_info(kind).name; }

// The built-in kind with exactly this name (kinds compare case-sensitively).
std::optional<Kind> find_kind(std::string_view name);

// The origin of a statement's writes: its kind's name + " Action".
const std::string& action_origin(Kind kind);

}  // namespace zx::interpreter
