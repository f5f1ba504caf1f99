// Checks of the translation files a project carries in its support folder.
// The engine finds them only under exact names, drops a language whose files
// are incomplete without a word, and a matrix that has fallen out of step
// with the script translates the wrong statements: the packager reports such
// problems as warnings, so that they show before anyone runs the setup.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_script.h"

namespace zx::zxbuild {

// The message language file a project may carry beside its script; the
// packager appends it to the archive library, where the engine reads the
// block of the user's language at start-up.
inline constexpr std::string_view kMessageLanguageFile = "messages.lng";

// Warnings about the translation files ("translations.*", "shared.translations.*"
// and the matrix "<title>.mtx") directly in support_dir, for the compiled
// script they travel with. Nothing when the folder holds none of them.
std::vector<std::string> check_translation_files(const std::filesystem::path& support_dir,
                                                 const script::CompiledScript& script);

// Warnings about a message language file's text (a short default block).
std::vector<std::string> check_message_language_file(std::string_view text, const std::string& name);

}  // namespace zx::zxbuild
