// The rows of the recorded statements in the installer package. Every
// statement that Windows Installer applies gets a component of its own whose
// condition is the statement's action property ("A" + header = "TRUE"), so a
// statement that did not run installs nothing; the values it hands over at
// run time ("P" + header + "_n") reach the rows as formatted text or, for
// folders, through a directory the package sets from the property before
// costing.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "script/compiled_script.h"

namespace zx::zxbuild {

struct PackageRows {
  // Directory and Component elements inside the TARGETDIR directory.
  std::string directories;
  // CustomAction elements and their InstallExecuteSequence entries.
  std::string custom_actions;
  std::string sequence;
  // Every component, for the feature.
  std::vector<std::string> components;
  // Edits after the package is built: the component conditions and the
  // media row of the uncompressed source image.
  std::vector<std::string> queries;
  std::vector<std::string> warnings;
  std::size_t files = 0;
};

struct RowInput {
  const script::CompiledScript* script = nullptr;
  std::filesystem::path project_dir;
  // The setup's data folder: the source image of the installed files.
  std::filesystem::path data_dir;
  // The folder of the package source: file sources are named relative to it.
  std::filesystem::path source_base;
  bool win64 = true;
  // Script text (code page) to the package source's UTF-8.
  std::function<std::string(const std::string&)> to_utf8;
};

PackageRows package_rows(const RowInput& input);

// Where the files of an "Install Files" source pattern are taken from: a
// relative pattern below the project folder; a build machine's absolute path
// X:\rest below PROJECT/files/X/rest.
std::filesystem::path source_location(const std::filesystem::path& project_dir, const std::string& pattern);

// Text for a formatted column: "[" and "]" kept literally.
std::string formatted_literal(const std::string& text);

}  // namespace zx::zxbuild
