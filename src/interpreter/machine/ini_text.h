// The profile-string lookup on the text of an INI file, for machines that
// have no system INI service (the native build and the recording machine).
#pragma once

#include <string>
#include <string_view>

namespace zx::interpreter {

// The value of key in section: names compared without regard to letter case
// and surrounding blanks, the first match counted, blanks around the value
// and one pair of matching quotes around it removed. Empty when the section
// or key is missing. Lines end in CR LF, LF or CR; a NUL ends the text as it
// ends the system's reading of the file.
std::string ini_lookup(std::string_view text, std::string_view section, std::string_view key);

}  // namespace zx::interpreter
