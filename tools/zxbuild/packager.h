// Builds the setup folder of a project: the engine with the compiled script
// appended, the archive library, the resource archive with the support files,
// the installer package, the splash picture and the data folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zx::zxbuild {

struct PackageOptions {
  std::filesystem::path project_dir;
  std::filesystem::path out_dir;
  // Folder holding "zxengine.exe" and "ovu.lib".
  std::filesystem::path engine_dir;
  std::string arch = "win64";  // "win64" or "win32"
  bool write_resources = true;
  bool write_package = true;
  // Write the package as BASE.msp instead of BASE.msi (a database under the
  // patch name: enough for the engine's start-up, not a real patch).
  bool package_as_patch = false;
  bool validate = true;
};

struct PackageResult {
  std::string base_name;
  std::vector<std::filesystem::path> files;  // written, in order
  std::vector<std::string> warnings;
};

// Throws SourceError for script errors and std::runtime_error otherwise.
PackageResult package_project(const PackageOptions& options);

// The script of a project: PROJECT/setup.zxs, or the only *.zxs file in it.
std::filesystem::path find_project_script(const std::filesystem::path& project_dir);

// ZX_ENGINE_DIR when set, else the engine build folder of the checkout.
std::filesystem::path default_engine_dir(const std::string& arch);

// The installer's ProductVersion made from a script version ("1.4.2 beta" ->
// "1.4.2"); throws when the version does not start with a number.
std::string installer_version(const std::string& version);

// The Windows Installer source for the package of a compiled script (UTF-8).
struct PackageDescription {
  std::string product_code;
  std::string name;
  std::string version;
  std::string manufacturer;
  std::string component_guid;
  // The rows of the recorded statements; none when null.
  const struct PackageRows* rows = nullptr;
};
std::string package_source(const PackageDescription& description);

}  // namespace zx::zxbuild
