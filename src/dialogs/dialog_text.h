// The readable text form of a dialog ("object Form1: TPoolTemplate ...
// end"), in which projects keep their pages: parsed into the component tree
// that dialog_file.h writes, and formatted back from it.
//
// Text rules: quoted strings and #n character codes; a string whose
// characters all lie below 128 is stored as an 8-bit string, any other as a
// wide string. Numbers with a point or an exponent are extended values; the
// suffixes "s", "c" and "d" make single, currency and date values. Raw bytes
// of 128 and above inside quotes are read as UTF-8 when they form a valid
// sequence, else as the character of that code.
#pragma once

#include <string>
#include <string_view>

#include "dialogs/dialog_file.h"

namespace zx::dialogs {

// Parses the text form. Throws DialogFileError naming the line.
Component parse_dialog_text(std::string_view text);

// Formats a component tree as text (two blanks of indent per level, CR LF
// line ends are not used: plain "\n"). A double value comes back as an
// extended one: the text form has no spelling of its own for it. Throws
// DialogFileError for a name the text form cannot spell (a blank or a line
// break inside a property name, say).
std::string format_dialog_text(const Component& root);

}  // namespace zx::dialogs
