// The product's registration for maintenance and removal: the entry in the
// system's program list that starts the cached engine, the engine's own
// cache registration and the identity file in the cache folder; and the
// repair of the source list Windows Installer keeps for an installed
// product, so that an uninstall finds the engine cache. Registry failures
// are not reported.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/shell_folders.h"

namespace zx::installer {

// What register_product writes, gathered by the caller after a successful
// installation or advertisement.
struct ProductRegistration {
  bool all_users = false;          // ALLUSERS is true
  std::string engine_cache_root;   // for all_users, with a trailing backslash
  std::string executable_name;     // file name of the running engine
  std::string base_name;           // setup base name
  std::string title;               // TITLE
  // Script fields 8 to 13.
  std::string publisher;
  std::string contact;
  std::string help_link;
  std::string update_url;
  std::string comments;
  std::string version;
  std::string install_location;    // TARGETDIR, expanded, doubled backslashes collapsed
  std::string product_code;
  std::string revision_code;
  // The system the entries are written on.
  bool windows_9x = platform::is_windows_9x();
  bool windows_2000_or_later = platform::os_version() >= std::pair<unsigned, unsigned>{5, 0};

  // engine cache root + revision code + "\".
  std::string cache_folder() const { return engine_cache_root + revision_code + "\\"; }
};

// The first and second dot-separated numbers of a version; a missing or
// non-numeric part gives 0.
std::pair<unsigned, unsigned> version_major_minor(const std::string& version);

// Uninstall entries, cache registration and "instance.dat", under
// HKEY_LOCAL_MACHINE for all users or on Windows 9x, else HKEY_CURRENT_USER.
void register_product(const ProductRegistration& product);

// After a removal: the uninstall entry of title and the cache registration
// of product_code go, under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
void unregister_product(const std::string& title, const std::string& product_code);

// Points the registered source list of an installed product at the engine's
// folders: the last used source, the media package path and two new network
// sources (the MSI folder and the data folder). Text values are written
// expandable on Windows NT. A product without a source list is left alone.
void repair_source_list(const std::string& product_code, const std::string& msi_folder,
                        const std::string& data_folder, const std::string& media_path,
                        bool windows_nt = !platform::is_windows_9x());

}  // namespace zx::installer
