// Every built-in statement kind of the script language: what the engine knows
// about each kind, in one table. Validation, the dispatcher, the handler
// registration, the localization numbers and the authoring tool all read it;
// nothing else lists kinds. Adding a kind is one enumerator and one row here
// plus its handler in its family's file.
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

std::string_view family_name(Family family);

// How a statement of the kind changes the machine.
enum class Change : std::uint8_t {
  none,
  // The package holds the change as a row of the statement; running the
  // statement switches the row on and hands its values to Windows Installer.
  recorded,
  // The statement changes the machine when it runs.
  immediate,
};

// The check validation makes of a statement before the run. The plain checks
// use the argument numbers of the rule; the named ones are the kind's own.
enum class Check : std::uint8_t {
  none,
  declare,          // declare arguments first (and second, when set)
  declare_if_set,   // declare argument first when it is not empty
  require_declare,  // argument first must not be empty; declare it
  defined,          // argument first must name a defined variable
  web_media_block,
  delete_files,
  install_files,
  evaluate_expression,
  set_variable,
  goto_label,
  if_condition,
  display_dialog,
};

struct ValidationRule {
  Check check = Check::none;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
};

inline constexpr std::size_t kMaxListedArguments = 9;

// Argument numbers in a fixed array, 0 ends the list.
struct ArgumentList {
  std::array<std::uint8_t, kMaxListedArguments> numbers{};

  constexpr std::size_t size() const {
    std::size_t n = 0;
    while (n < numbers.size() && numbers[n] != 0) ++n;
    return n;
  }
  constexpr std::uint8_t operator[](std::size_t i) const { return numbers[i]; }
  // The 1-based place of argument in the list; 0 when it is not listed.
  constexpr int rank(int argument) const {
    for (std::size_t i = 0; i < size(); ++i)
      if (numbers[i] == argument) return static_cast<int>(i) + 1;
    return 0;
  }
};

template <typename... N>
constexpr ArgumentList arguments(N... n) {
  static_assert(sizeof...(N) <= kMaxListedArguments);
  return ArgumentList{{static_cast<std::uint8_t>(n)...}};
}

enum class Kind : std::uint8_t {
  WebMediaBlock, GoToLabel, CreateShare, SetAccessControl, DeleteShare, CheckProcess, CheckService,
  DeleteRegistry, IsMsiSetupInstalled, WriteRegistry, CreateFileType, AdvertisedFileType, TerminateProgram,
  CreateFolder, CreateShortcut, AdvertisedShortcut, CopyMoveLocalFiles, DeleteFiles, EditIniFile,
  SetEnvironment, DeleteScheduledTask, ScheduleTask, InstallFiles, InstallAssembly, ControlService,
  CreateOdbcDsn, InstallOdbcDriver, InstallService, GenerateNativeImages, RunInstallerClass, RegisterAssembly,
  Set64BitMode, TransformInstance, SaveFeatureSelections, LoadFeatureSelections, ApplyChanges, ApplyPatch,
  Comment, Ignore, GetEnvironment, GetIisSiteList, GetIisSiteIndex, GetFileVersion, GetIisProperty,
  SetIisProperty, GetTemporaryFile, SetVariable, LocalizationVariable, DoesFileFolderExist, RunProgramAs,
  Extract7ZipArchive, RunLightModeSetup, RunProgram, ConvertPath, ConvertCase, ReplaceString, CheckDiskSpace,
  DeleteFilesRecursive, FindAllFiles, ExtractPath, GetIniFileSettings, CreateIisSite, CreateVirtualFolder,
  DeleteIisSite, DeleteVirtualFolder, ControlIisSite, ReadRegistry, CheckRegistry, GetOsOrSpLevel,
  GetSystemSettings, CheckFileVersion, ParseString, ReadFromTextFile, WriteToTextFile, Mathematics,
  GetFolderLocation, End, Else, ElseIf, GetComponentSpace, GetComponentState, IisAnonymousUser,
  SetComponentState, SetComponentSpace, SetComponentChoice, SetComponentVisibility, DeleteComponent,
  DefineComponent, If, WizardLoop, EvaluateExpression, RegisterLibrary, SystemTray, MessageBox,
  MessageBalloon, TerminateInstall, RemoveAssemblies, TerminateWithExitCode, RebootComputer, RebootAndResume,
  DisplayDialog, HideDialog, Label, CodeFoldingRegion, CompilerVariableEnd,
};

struct KindInfo {
  Kind kind;
  std::string_view name;
  // The kind's place in the comparison order. Rows matter for one rule only:
  // the block rules (row kBlockRulesRow) see every statement whose kind comes
  // later, so a kind's row decides whether it clears the wizard-exit state.
  int row;
  Family family;
  Change change = Change::none;
  bool runs_worker = false;
  // The highest argument line the engine reads; a compiled statement with
  // fewer lines would read its neighbour's.
  std::uint8_t arguments = 0;
  ValidationRule validation{};
  // The arguments the statement translates, in the order of their text
  // numbers: the n-th listed argument is the statement's text n.
  ArgumentList localizable{};
  // Recorded kinds: the argument behind each parameter property, in the order
  // of the properties ("P" + header + "_1", "_2", ...).
  ArgumentList parameters{};

  // Builders, so that every row of the table reads as one line.
  constexpr KindInfo recorded(ArgumentList p = {}) const { KindInfo k = *this; k.change = Change::recorded; k.parameters = p; return k; }
  constexpr KindInfo immediate() const { KindInfo k = *this; k.change = Change::immediate; return k; }
  constexpr KindInfo worker() const { KindInfo k = *this; k.runs_worker = true; return k; }
  constexpr KindInfo reads(int n) const { KindInfo k = *this; k.arguments = static_cast<std::uint8_t>(n); return k; }
  constexpr KindInfo check(Check c, int first = 0, int second = 0) const {
    KindInfo k = *this;
    k.validation = {c, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
    return k;
  }
  constexpr KindInfo localizes(ArgumentList l) const { KindInfo k = *this; k.localizable = l; return k; }
  constexpr bool changes_machine() const { return change != Change::none; }
};

namespace kind_rows {
constexpr KindInfo row(Kind kind, std::string_view name, int row, Family family) { return {kind, name, row, family}; }
using enum Kind;
using enum Family;
using enum Check;

// Several names share rows 77 and 87; kinds without a branch of their own
// ("Label" and the two editor markers) come last.
inline constexpr std::array kTable = {
    row(WebMediaBlock, "Web Media Block", 1, media).worker().reads(2).check(web_media_block),
    row(GoToLabel, "GoTo Label", 2, control).reads(1).check(goto_label),
    row(CreateShare, "Create Share", 3, shares).immediate().reads(3).localizes(arguments(2, 3)),
    row(SetAccessControl, "Set Access Control", 4, shares).immediate().reads(16).localizes(arguments(1, 6)),
    row(DeleteShare, "Delete Share", 5, shares).immediate().reads(1).localizes(arguments(1)),
    row(CheckProcess, "Check Process", 6, programs).reads(2).check(declare_if_set, 2),
    row(CheckService, "Check Service", 7, services).reads(3).check(declare_if_set, 3),
    row(DeleteRegistry, "Delete Registry", 8, registry).immediate().reads(4),
    row(IsMsiSetupInstalled, "Is MSI Setup Installed", 9, installer).reads(2).check(require_declare, 2),
    row(WriteRegistry, "Write Registry", 10, registry).recorded(arguments(3, 4, 5)).reads(5),
    row(CreateFileType, "Create File Type", 11, shortcuts).recorded(arguments(1, 2, 3, 4, 5)).reads(5).localizes(arguments(1, 3)),
    row(AdvertisedFileType, "Advertised File Type", 12, shortcuts).recorded().reads(3).localizes(arguments(1, 3)),
    row(TerminateProgram, "Terminate Program", 13, programs).immediate().reads(2),
    row(CreateFolder, "Create Folder", 14, files).recorded(arguments(1)).reads(1),
    row(CreateShortcut, "Create Shortcut", 15, shortcuts).recorded(arguments(3, 1, 5, 6)).reads(9).localizes(arguments(2, 4)),
    row(AdvertisedShortcut, "Advertised Shortcut", 16, shortcuts).recorded(arguments(3, 1, 5, 6)).reads(9).localizes(arguments(2, 4)),
    row(CopyMoveLocalFiles, "Copy/Move Local Files", 17, files).recorded(arguments(1, 3)).reads(3),
    row(DeleteFiles, "Delete Files", 18, files).recorded(arguments(1)).reads(4).check(delete_files),
    row(EditIniFile, "Edit INI File", 19, files).recorded(arguments(1, 4, 5, 6)).reads(6),
    row(SetEnvironment, "Set Environment", 20, system).recorded(arguments(2)).reads(2),
    row(DeleteScheduledTask, "Delete Scheduled Task", 21, services).immediate().reads(2).localizes(arguments(1)),
    row(ScheduleTask, "Schedule Task", 22, services).immediate().reads(14).localizes(arguments(1)),
    row(InstallFiles, "Install Files", 23, files).recorded(arguments(3)).reads(3).check(install_files),
    row(InstallAssembly, "Install Assembly", 24, assemblies).recorded(arguments(3)).reads(3),
    row(ControlService, "Control Service", 25, services).recorded(arguments(1, 2)).reads(2).localizes(arguments(1)),
    row(CreateOdbcDsn, "Create ODBC DSN", 26, services).recorded(),
    row(InstallOdbcDriver, "Install ODBC Driver", 27, services).recorded(arguments(4)).reads(4),
    row(InstallService, "Install Service", 28, services).recorded(arguments(2, 4, 5, 9, 10, 13, 14, 15, 6)).reads(15).localizes(arguments(4, 5, 6, 9, 10)),
    row(GenerateNativeImages, "Generate Native Images", 29, assemblies).immediate().reads(1),
    row(RunInstallerClass, "Run .NET Installer Class", 30, assemblies).immediate().reads(2),
    row(RegisterAssembly, "Register Assembly", 31, assemblies).immediate().reads(1),
    row(Set64BitMode, "Set 64 Bit Mode", 32, installer).reads(3),
    row(TransformInstance, "Transform Instance", 33, installer),
    row(SaveFeatureSelections, "Save Feature Selections", 34, components).reads(1),
    row(LoadFeatureSelections, "Load Feature Selections", 35, components).reads(1),
    row(ApplyChanges, "Apply Changes", 36, installer).immediate().worker().reads(4).check(declare_if_set, 2),
    row(ApplyPatch, "Apply Patch", 37, installer).immediate().worker().reads(1).check(declare_if_set, 1),
    row(Comment, "Comment", 38, control),
    row(Ignore, "Ignore", 39, control),
    row(GetEnvironment, "Get Environment", 40, system).reads(2).check(declare, 2),
    row(GetIisSiteList, "Get IIS Site List", 41, iis).reads(1).check(declare, 1),
    row(GetIisSiteIndex, "Get IIS Site Index", 42, iis).reads(2).check(declare, 2).localizes(arguments(1)),
    row(GetFileVersion, "Get File Version", 43, system).reads(2).check(declare, 2),
    row(GetIisProperty, "Get IIS Property", 44, iis).reads(6).check(declare, 1),
    row(SetIisProperty, "Set IIS Property", 45, iis).immediate().reads(6),
    row(GetTemporaryFile, "Get Temporary File", 46, variables).reads(1).check(declare, 1),
    row(SetVariable, "Set Variable", 47, variables).reads(2).check(set_variable).localizes(arguments(2)),
    row(LocalizationVariable, "Localization Variable", 48, variables).reads(2).check(declare, 1),
    row(DoesFileFolderExist, "Does File/Folder Exist", 49, variables).reads(3).check(declare, 1),
    row(RunProgramAs, "Run Program As", 50, programs).immediate().worker().reads(10).check(declare_if_set, 8),
    row(Extract7ZipArchive, "Extract 7Zip Archive", 51, media).immediate().worker().reads(6).check(declare, 3),
    row(RunLightModeSetup, "Run Light Mode Setup", 52, programs).immediate().worker().reads(4).check(declare, 2),
    row(RunProgram, "Run Program", 53, programs).immediate().worker().reads(5).check(declare_if_set, 4),
    row(ConvertPath, "Convert Path", 54, variables).reads(2).check(defined, 1),
    row(ConvertCase, "Convert Case", 55, variables).reads(2).check(defined, 1),
    row(ReplaceString, "Replace String", 56, variables).reads(5).check(defined, 1),
    row(CheckDiskSpace, "Check Disk Space", 57, system).reads(3).check(require_declare, 1),
    row(DeleteFilesRecursive, "Delete Files Recursive", 58, files).immediate().reads(1),
    row(FindAllFiles, "Find All Files", 59, files).worker().reads(4).check(require_declare, 4),
    row(ExtractPath, "Extract Path", 60, variables).reads(2).check(defined, 1),
    row(GetIniFileSettings, "Get INI File Settings", 61, files).reads(4).check(declare, 1),
    row(CreateIisSite, "Create IIS Site", 62, iis).immediate().localizes(arguments(1)),
    row(CreateVirtualFolder, "Create Virtual Folder", 63, iis).immediate().localizes(arguments(1, 12, 13)),
    row(DeleteIisSite, "Delete IIS Site", 64, iis).immediate().reads(1),
    row(DeleteVirtualFolder, "Delete Virtual Folder", 65, iis).immediate().reads(2),
    row(ControlIisSite, "Control IIS Site", 66, iis).immediate().reads(2),
    row(ReadRegistry, "Read Registry", 67, registry).reads(4).check(declare, 1),
    row(CheckRegistry, "Check Registry", 68, registry).reads(4).check(declare, 1),
    row(GetOsOrSpLevel, "Get OS or SP Level", 69, system).reads(2).check(declare, 1),
    row(GetSystemSettings, "Get System Settings", 70, system).reads(2).check(declare, 1),
    row(CheckFileVersion, "Check File Version", 71, system).reads(5).check(declare, 1),
    row(ParseString, "Parse String", 72, variables).reads(7).check(declare, 3, 4),
    row(ReadFromTextFile, "Read from Text File", 73, files).reads(3).check(declare, 2, 3),
    row(WriteToTextFile, "Write to Text File", 74, files).immediate().reads(3),
    row(Mathematics, "Mathematics", 75, variables).reads(4).check(declare, 4),
    row(GetFolderLocation, "Get Folder Location", 76, system).reads(3).check(declare, 1),
    row(End, "End", 77, control),
    row(Else, "Else", 77, control),
    row(ElseIf, "Else If", 77, control).reads(4).check(if_condition).localizes(arguments(1, 3)),
    row(GetComponentSpace, "Get Component Space", 78, components).reads(2).check(declare_if_set, 2).localizes(arguments(1)),
    row(GetComponentState, "Get Component State", 79, components).reads(2).check(declare_if_set, 2).localizes(arguments(1)),
    row(IisAnonymousUser, "IIS Anonymous User", 80, iis).immediate().reads(1).check(declare_if_set, 1),
    row(SetComponentState, "Set Component State", 81, components).reads(2).localizes(arguments(1)),
    row(SetComponentSpace, "Set Component Space", 82, components).reads(2).localizes(arguments(1)),
    row(SetComponentChoice, "Set Component Choice", 83, components).reads(2).localizes(arguments(1)),
    row(SetComponentVisibility, "Set Component Visibility", 84, components).reads(2).localizes(arguments(1)),
    row(DeleteComponent, "Delete Component", 85, components).reads(1).localizes(arguments(1)),
    row(DefineComponent, "Define Component", 86, components).reads(3).localizes(arguments(1, 3)),
    row(If, "If", 87, control).reads(4).check(if_condition).localizes(arguments(1, 3)),
    row(WizardLoop, "Wizard Loop", 88, control),
    row(EvaluateExpression, "Evaluate Expression", 89, variables).reads(2).check(evaluate_expression),
    row(RegisterLibrary, "Register Library", 90, libraries).immediate().reads(3).check(declare_if_set, 3),
    row(SystemTray, "System Tray", 91, messages).reads(4),
    row(MessageBox, "MessageBox", 92, messages).reads(5).check(declare_if_set, 5).localizes(arguments(1, 2)),
    row(MessageBalloon, "MessageBalloon", 93, messages).reads(4).localizes(arguments(1, 2)),
    row(TerminateInstall, "Terminate Install", 94, messages),
    row(RemoveAssemblies, "Remove Assemblies", 95, assemblies).immediate(),
    row(TerminateWithExitCode, "Terminate with Exit Code", 96, messages).reads(1),
    row(RebootComputer, "Reboot Computer", 97, messages).immediate(),
    row(RebootAndResume, "Reboot and Resume", 98, messages).immediate(),
    row(DisplayDialog, "Display Dialog", 99, dialogs).reads(6).check(display_dialog),
    row(HideDialog, "Hide Dialog", 100, dialogs),
    row(Label, "Label", 101, control).reads(1),
    row(CodeFoldingRegion, "Code Folding Region", 101, control),
    row(CompilerVariableEnd, "Compiler Variable End", 101, control),
};
}  // namespace kind_rows

inline constexpr const auto& kKindTable = kind_rows::kTable;
inline constexpr std::size_t kKindCount = kKindTable.size();

constexpr bool table_follows_enum() {
  for (std::size_t i = 0; i < kKindCount; ++i)
    if (static_cast<std::size_t>(kKindTable[i].kind) != i) return false;
  return kKindCount == static_cast<std::size_t>(Kind::CompilerVariableEnd) + 1;
}
static_assert(table_follows_enum(), "every kind has its row, in the order of the enumeration");

// Statements of kinds before this row never reach the block rules.
inline constexpr int kBlockRulesRow = 77;

constexpr const KindInfo& kind_info(Kind kind) { return kKindTable[static_cast<std::size_t>(kind)]; }
constexpr std::string_view kind_name(Kind kind) { return kind_info(kind).name; }

// The text number under which a statement of the kind finds the translation
// of argument; 0 when the kind does not translate that argument.
constexpr int text_number(Kind kind, int argument) { return kind_info(kind).localizable.rank(argument); }

// The built-in kind with exactly this name (kinds compare case-sensitively).
std::optional<Kind> find_kind(std::string_view name);

// The origin of a statement's writes: its kind's name + " Action".
const std::string& action_origin(Kind kind);

}  // namespace zx::interpreter
