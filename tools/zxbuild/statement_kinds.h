// The statement kinds the engine knows, as far as the authoring tool needs
// them: to warn about misspelt kinds and to give command headers to the
// statements whose changes Windows Installer applies.
#pragma once

#include <cstddef>
#include <string_view>

namespace zx::zxbuild {

// Built-in kinds, the no-op kinds and the block words ("End", "Else", ...).
bool is_known_kind(std::string_view kind);

// Kinds whose changes are compiled into the installer package; each such
// statement gets a command header.
bool is_change_making(std::string_view kind);

// How many arguments the engine reads for a kind (0 when not listed). The
// compiled script keeps no argument counts: a statement with fewer arguments
// makes the engine read the lines of the next statement instead.
std::size_t arguments_read(std::string_view kind);

}  // namespace zx::zxbuild
