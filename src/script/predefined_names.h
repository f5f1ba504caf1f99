// The variable names that every script may use without declaring them:
// validation counts them as declared before it looks at any statement.
#pragma once

#include <array>
#include <string_view>

namespace zx::script {

inline constexpr std::array<std::string_view, 60> kPredefinedNames = {
    "KEZU_COMPRESSCACHE", "KEZU_DISABLEROLLBACK", "KEZU_DISABLEVISTARESTARTMANAGER",
    "IISHOST", "OVERRIDECACHE", "KEZULOGO", "TIME", "DATE", "NEWINSTANCE", "SELECTED",
    "WINDOWHANDLE", "EXEDIR", "EXEFILE", "UNINSTALLLINK", "ENGINECACHE", "COPYWEBLOCK",
    "ABORT", "SILENT", "LOGGED", "CMDLINE", "REBOOTNOW", "SFXPATH", "SFXFILE", "LASTERROR",
    "PROGRESSMODE", "PROGRESSTEXT", "PROGRESS", "LICENSE", "USERNAME", "USERCOMPANY",
    "REBOOTCOMPUTER", "RUNAPP", "WIZARD", "VERSION", "TARGETDIR", "STARTMENU", "ADVERTISE",
    "ALLUSERS", "COMPLETE", "MINIMUM", "PERSONALIZED", "MODIFY", "REPAIR", "REMOVE",
    "DATADIR", "PRODUCTCODE", "REVISIONCODE", "ROOTDIR", "MAINTENANCE", "NEWLINE",
    "NEEDSUPGRADE", "TITLE", "COMPANY", "TEMPDIR", "SUPPORTDIR", "MSIFILE", "LANGUAGE",
    "ABORTONERROR", "ABORTEDONERROR", "SAVEDATA",
};

}  // namespace zx::script
