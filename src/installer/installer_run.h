// The pieces of an installation run that need no machine: the command line
// handed to Windows Installer, the hand-off file its custom actions read, the
// log header, and the reading of its result codes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::installer {

// Windows Installer's own property names: script variables with these names
// are not written to the hand-off file (compared ignoring case). Five names
// occur twice.
inline constexpr std::array<std::string_view, 202> kInstallerPropertyNames = {
    "MSIDISABLEEEUI", "MSIUNINSTALLSUPERSEDEDCOMPONENTS", "MSIRESTARTMANAGERCONTROL",
    "MSIARPSETTINGSIDENTIFIER", "MsiLogging", "MsiLogFileLocation", "MsiSystemRebootPending",
    "MsiRunningElevated", "MsiRestartManagerSessionKey", "MSIDISABLERMRESTART", "MSIRMSHUTDOWN",
    "MSIUSEREALADMINDETECTION", "MinorUpdateTargetRTM", "MSIDISABLELUAPATCHING",
    "MSIENFORCEUPGRADECOMPONENTRULES", "MSIPATCHREMOVE", "MsiPatchRemovalList", "MsiUISourceResOnly",
    "MsiUIHideCancel", "MsiUIProgressOnly", "ACTION", "ALLUSERS", "ARPAUTHORIZEDCDFPREFIX", "ARPCOMMENTS",
    "ARPCONTACT", "ARPINSTALLLOCATION", "ARPNOMODIFY", "ARPNOREMOVE", "ARPNOREPAIR", "ARPPRODUCTICON",
    "ARPREADME", "ARPSIZE", "ARPSYSTEMCOMPONENT", "ARPURLINFOABOUT", "ARPURLUPDATEINFO", "AVAILABLEFREEREG",
    "CCP_DRIVE", "DEFAULTUIFONT", "DISABLEADVTSHORTCUTS", "DISABLEMEDIA", "DISABLEROLLBACK",
    "EXECUTEACTION", "EXECUTEMODE", "FASTOEM", "INSTALLLEVEL", "LIMITUI", "LOGACTION", "MEDIAPACKAGEPATH",
    "MSINODISABLEMEDIA", "PRIMARYFOLDER", "PRIVILEGED", "PROMPTROLLBACKCOST", "REBOOT", "REBOOTPROMPT",
    "ROOTDRIVE", "SEQUENCE", "SHORTFILENAMES", "TRANSFORMS", "TRANSFORMSATSOURCE", "TRANSFORMSSECURE",
    "DATE", "TIME", "ADDDEFAULT", "ADDLOCAL", "ADDSOURCE", "ADVERTISE", "COMPADDLOCAL", "COMPADDSOURCE",
    "FILEADDDEFAULT", "FILEADDLOCAL", "FILEADDSOURCE", "PATCH", "REINSTALL", "REINSTALLMODE", "REMOVE",
    "ALPHA", "BORDERSIDE", "BORDERTOP", "CAPTIONHEIGHT", "COLORBITS", "INTEL", "INTEL64", "MSIAMD64",
    "PHYSICALMEMORY", "SCREENX", "SCREENY", "TEXTHEIGHT", "VIRTUALMEMORY", "AFTERREBOOT", "COSTINGCOMPLETE",
    "INSTALLED", "MSICHECKCRCS", "MSIUIHIDECANCEL", "MSIUIPROGRESSONLY", "MSIUISOURCERESONLY",
    "NOCOMPANYNAME", "NOUSERNAME", "OUTOFDISKSPACE", "OUTOFNORBDISKSPACE", "PRESELECTED",
    "PRIMARYVOLUMEPATH", "PRIMARYVOLUMESPACEAVAILABLE", "PRIMARYVOLUMESPACEREMAINING",
    "PRIMARYVOLUMESPACEREQUIRED", "PRODUCTLANGUAGE", "REPLACEINUSEFILES", "RESUME", "ROLLBACKDISABLED",
    "UILEVEL", "UPDATESTARTED", "UPGRADINGPRODUCTCODE", "VERSIONMSI", "ADMINPROPERTIES", "COMPANYNAME",
    "LOGONUSER", "MSIHIDDENPROPERTIES", "PIDKEY", "PRODUCTID", "USERLANGUAGEID", "USERNAME", "USERSID",
    "ADMINTOOLSFOLDER", "APPDATAFOLDER", "COMMONAPPDATAFOLDER", "COMMONFILES64FOLDER", "COMMONFILESFOLDER",
    "DESKTOPFOLDER", "FAVORITESFOLDER", "FONTSFOLDER", "LOCALAPPDATAFOLDER", "MYPICTURESFOLDER",
    "PERSONALFOLDER", "PROGRAMFILES64FOLDER", "PROGRAMFILESFOLDER", "PROGRAMMENUFOLDER", "SENDTOFOLDER",
    "STARTMENUFOLDER", "STARTUPFOLDER", "SYSTEM16FOLDER", "SYSTEM64FOLDER", "SYSTEMFOLDER", "TEMPFOLDER",
    "TEMPLATEFOLDER", "WINDOWSFOLDER", "WINDOWSVOLUME", "PATCHNEWPACKAGECODE", "PATCHNEWSUMMARYCOMMENTS",
    "PATCHNEWSUMMARYSUBJECT", "ARPHELPLINK", "ARPHELPTELEPHONE", "DISKPROMPT", "ISADMINPACKAGE", "LEFTUNI",
    "MANUFACTURER", "MediaSourceDir", "MSIINSTANCEGUID", "MSINEWINSTANCE", "PIDTEMPLATE", "PRODUCTCODE",
    "PRODUCTNAME", "PRODUCTSTATE", "PRODUCTVERSION", "UPGRADECODE", "ADMINUSER", "COMPUTERNAME",
    "MSINTPRODUCTTYPE", "MSINTSUITEBACKOFFICE", "MSINTSUITEDATACENTER", "MSINTSUITEENTERPRISE",
    "MSINTSUITESMALLBUSINESS", "MSINTSUITESMALLBUSINESSRESTRICTED", "MSINTSUITEWEBSERVER",
    "MSINTSUITEPERSONAL", "MSINETASSEMBLYSUPPORT", "MSIWIN32ASSEMBLYSUPPORT", "OLEADVTSUPPORT",
    "REDIRECTEDDLLSUPORT", "REMOTEADMINTS", "SERVICEPACKLEVEL", "SERVICEPACKLEVELMINOR", "SHAREDWINDOWS",
    "SHELLADVTSUPPORT", "SYSTEMLANGUAGEID", "TERMINALSERVER", "TTCSUPPORT", "VERSION9X", "VERSIONDATABASE",
    "VERSIONNT", "VERSIONNT64", "WINDOWSBUILD", "ORIGINALDATABASE", "SourceDir", "SRCDIR",
    "CLEANUPUNINSTALLROLLBACK", "CLIENTPROCESSID", "CLIENTUILEVEL", "CURRENTDIRECTORY", "DATABASE",
    "SUPPORTDIR", "PACKAGECODE", "PACKAGECODECHANGING", "SOURCEDIRPRODUCT",
};

bool is_installer_property_name(std::string_view name);

enum class Operation { install, advertise, uninstall, patch };

// The folders and switches the command line is made of. Folders with a
// trailing backslash, already in their short form where one exists.
struct CommandLineInput {
  Operation operation = Operation::install;
  bool all_users = false;
  bool disable_rollback = false;         // KEZU_DISABLE_ROLLBACK
  bool disable_restart_manager = false;  // KEZU_DISABLE_VISTA_RESTART_MANAGER
  bool installed = false;                // the product is installed already
  bool advertised_before = false;        // the cache folder has "__ad"
  std::string target_folder;
  std::string data_folder;
  std::string msi_folder;
  std::string media_path;
  std::string source_folder;  // patches
  // A folder needs double quotes when its short form still holds a blank or
  // could not be made. The source folder of a patch shares the data
  // folder's flag.
  bool data_needs_quotes = false;
  bool msi_needs_quotes = false;
};

// The command line of MsiInstallProduct / MsiApplyPatch; every item ends
// with one blank.
std::string installer_command_line(const CommandLineInput& input);

// ---- the hand-off file ------------------------------------------------------

struct HandoffInput {
  Operation operation = Operation::install;
  std::string data_folder;
  std::string media_path;
  std::string source_folder;
  // The installer parameter list: lines read in pairs.
  const std::vector<std::string>* parameters = nullptr;
  // Every script variable (name, value), values not expanded.
  const std::vector<std::pair<std::string, std::string>>* variables = nullptr;
  // Expands a value and collapses its doubled backslashes.
  std::function<std::string(const std::string&)> expand_path;
  // True when path names an existing file or folder (uninstall only).
  std::function<bool(const std::string&)> path_exists;
};

// Records of three lines: name, value, "$ex"; lines end with CR LF.
std::string handoff_text(const HandoffInput& input);

// ---- log header -------------------------------------------------------------

// Items as one line: separated by commas, an item with a blank, a comma, a
// double quote or a control character enclosed in double quotes (quotes
// inside doubled).
std::string comma_text(const std::vector<std::string>& items);

struct LogHeaderInput {
  std::string window_title;
  std::string date_time;
  std::vector<std::string> variables;  // "NAME=value"
  const std::vector<std::string>* parameters = nullptr;
  std::string package;
  std::string product_code;
  std::string data_folder;
  std::string media_path;
  std::string msi_folder;
};

// The block written to the trace log before Windows Installer appends its
// own log; lines end with CR LF.
std::string apply_log_header(const LogHeaderInput& input);

// ---- results ----------------------------------------------------------------

inline constexpr unsigned kInstallSuccess = 0;
inline constexpr unsigned kInstallRebootInitiated = 1641;
inline constexpr unsigned kInstallRebootRequired = 3010;
inline constexpr unsigned kInstallAlreadyRunning = 1618;

// A system message made fit for a result variable: trailing blanks, line
// breaks and full stops removed.
std::string trim_system_message(std::string text);

// A final full stop is removed when it is the text's only one.
std::string without_single_final_stop(std::string text);

// Outcome of run_installer.
enum class InstallResult : int { error = -1, cancelled = 0, complete = 1, reboot = 2 };

// "ERROR", "CANCEL", "COMPLETE", "REBOOT".
std::string_view result_word(InstallResult result);

}  // namespace zx::installer
