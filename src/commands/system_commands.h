// System information: "Get System Settings", "Get OS or SP Level", "Get
// Folder Location", "Check File Version", "Get File Version", "Check Disk
// Space", "Get Environment" (at once) and "Set Environment" (recorded for
// Windows Installer). The arithmetic behind them is here as plain functions.
#pragma once

#include <string>
#include <string_view>

#include "interpreter/dispatcher.h"
#include "interpreter/machine/machine.h"

namespace zx::commands {

void register_system_commands(interpreter::HandlerTable& handlers);

// The largest n from 10 down to 1 whose decimal text occurs in the service
// pack text ("Service Pack 10" gives 10, not 1); 0 when none does.
int service_pack_level(std::string_view service_pack);

// "SEVEN", "XP", "2008", ... for the version; "UNKNOWN" for any other.
std::string os_name(const interpreter::OsVersion& version);

// The running version is a.b or later.
bool version_at_least(const interpreter::OsVersion& version, unsigned major, unsigned minor);

// A version text split at "." into four parts as the conditions read it
// (a missing part is 0); a part before a "." that is no integer raises
// script::ScriptError. Parts are taken as 16-bit numbers.
interpreter::FileVersion version_from_text(std::string_view text);

// Part by part, as unsigned numbers.
int compare_versions(const interpreter::FileVersion& a, const interpreter::FileVersion& b);
std::string version_text(const interpreter::FileVersion& version);

// The answer of "Get System Settings" for setting number (0 to 80); empty
// for numbers outside that range.
std::string system_setting(interpreter::Machine& machine, int number);

// The folder of "Get Folder Location" code (0 to 27) with a trailing
// backslash; empty when the lookup fails or the code is unknown. installs_32_bit:
// the package's platform is "Win32", so a WOW64 process names the 32-bit
// system folder.
std::string folder_location(interpreter::Machine& machine, int code, bool all_users, bool installs_32_bit = true);

// A result argument written NAME or $NAME$: the name.
std::string result_name(std::string_view argument);

}  // namespace zx::commands
