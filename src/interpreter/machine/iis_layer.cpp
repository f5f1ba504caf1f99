/*
 * Keeps a site and folder configuration as registry values under RegistryIis::kRoot in the
 * local-machine root, through the Registry held in registry_. The Sites key lists the sites: each
 * value is named by a site number and holds that site's description. Each site also has its own
 * numbered subkey, and its folders are subkeys under that. All methods build their key paths
 * through iis_site_key and iis_folder_key, so they agree on this layout. Property access, folder
 * creation and deletion first check that the key exists, and return nothing or false when it does
 * not.
 */
#include "interpreter/machine/iis.h"

#include <algorithm>
#include <cstdlib>

namespace zx::interpreter {

namespace {

constexpr RegistryRoot kMachine = RegistryRoot::local_machine;

// Key that lists the sites: one value per site, named by its number and holding its description.
std::string sites_key() { return std::string(RegistryIis::kRoot) + "\\Sites"; }

// Boolean settings are stored as the texts TRUE and FALSE.
const char* truth(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace

std::string iis_site_key(int site) { return sites_key() + "\\" + std::to_string(site); }

std::string iis_folder_key(int site, const std::string& folder) {
  // An empty folder means the site's root. Site 3 gives ...\Sites\3\Root and folder img gives
  // ...\Sites\3\Root/img, so the folder path is joined with a slash inside one key name.
  return iis_site_key(site) + "\\" + (folder.empty() ? std::string("Root") : "Root/" + folder);
}

std::vector<int> RegistryIis::site_numbers() {
  std::vector<int> numbers;
  for (const std::string& name : registry_.value_names(kMachine, sites_key())) {
    char* end = nullptr;
    // Keeps only names that parse whole as a positive decimal: 12 is kept, while 12a, 0 and -3 are
    // dropped. The sort lets next_free_site_number binary-search the result.
    const long number = std::strtol(name.c_str(), &end, 10);
    if (!name.empty() && *end == '\0' && number > 0) numbers.push_back(static_cast<int>(number));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::vector<std::string> RegistryIis::site_descriptions() {
  std::vector<std::string> descriptions;
  // Descriptions come out in ascending site-number order. A site whose value cannot be read as
  // text yields an empty string, so positions stay aligned with site_numbers.
  for (int site : site_numbers())
    descriptions.push_back(registry_.read_text(kMachine, sites_key(), std::to_string(site)).value_or(""));
  return descriptions;
}

int RegistryIis::site_index(const std::string& description) {
  for (int site : site_numbers()) {
    // A missing value compares unequal to any description. The first match in number order wins,
    // and 0 means none, since site_numbers never holds 0.
    if (registry_.read_text(kMachine, sites_key(), std::to_string(site)) == description) return site;
  }
  return 0;
}

int RegistryIis::next_free_site_number() {
  const std::vector<int> numbers = site_numbers();
  // Finds the lowest unused positive number: with sites 1, 2 and 4 the loop stops at 3, and with
  // no sites it returns 1.
  int next = 1;
  while (std::binary_search(numbers.begin(), numbers.end(), next)) ++next;
  return next;
}

std::optional<std::string> RegistryIis::property(int site, bool site_itself, const std::string& folder,
                                                 const std::string& name) {
  // site_itself selects the site's own key and ignores folder.
  const std::string key = site_itself ? iis_site_key(site) : iis_folder_key(site, folder);
  if (!registry_.key_exists(kMachine, key)) return std::nullopt;
  return registry_.read_text(kMachine, key, name);
}

bool RegistryIis::set_property(int site, bool site_itself, const std::string& folder, const std::string& name,
                               const std::string& value) {
  const std::string key = site_itself ? iis_site_key(site) : iis_folder_key(site, folder);
  // Never writes into a site or folder key that is missing, so properties can only be set on
  // existing ones.
  if (!registry_.key_exists(kMachine, key)) return false;
  return registry_.write_text(kMachine, key, name, value);
}

bool RegistryIis::create_site(const IisSite& site) {
  const std::string key = iis_site_key(site.number);
  // Bindings join IP, port and host header with colons: no IP, port 80 and no host give :80:. An
  // unlimited site stores -1 as MaxConnections.
  const std::pair<const char*, std::string> values[] = {
      {"ServerComment", site.description},
      {"ServerBindings", site.ip_address + ":" + site.tcp_port + ":" + site.host_header},
      {"SecureBindings", site.ip_address + ":" + site.ssl_port + ":" + site.host_header},
      {"ConnectionTimeout", std::to_string(site.connection_timeout)},
      {"AllowKeepAlive", truth(site.keep_alive)},
      {"LogType", site.logging ? "1" : "0"},
      {"DontLog", truth(!site.logging)},
      {"MaxConnections", site.unlimited_connections ? "-1" : std::to_string(site.max_connections)},
      {"ServerSize", std::to_string(site.server_size)},
  };
  for (const auto& [name, value] : values) {
    // Stops at the first failed write and leaves the values written before it in place.
    if (!registry_.write_text(kMachine, key, name, value)) return false;
  }
  // ServerState is set only when absent, so creating over an existing site keeps its state.
  if (!registry_.read_text(kMachine, key, "ServerState")) registry_.write_text(kMachine, key, "ServerState", "4");
  // These extension switches are shared by all sites and are only ever turned on here. Their write
  // results do not affect the return value.
  if (site.enable_asp) registry_.write_text(kMachine, std::string(kRoot) + "\\Extensions", "ASP", "TRUE");
  if (site.enable_executables) registry_.write_text(kMachine, std::string(kRoot) + "\\Extensions", "*.exe", "TRUE");
  // The Sites list entry comes last, so site_numbers and site_index see the site only once all its
  // values were written.
  return registry_.write_text(kMachine, sites_key(), std::to_string(site.number), site.description);
}

bool RegistryIis::create_folder(const IisFolder& folder) {
  if (!registry_.key_exists(kMachine, iis_site_key(folder.site))) return false;
  const std::string key = iis_folder_key(folder.site, folder.name);
  // Taken before any write. The result reports a newly made folder, so updating an existing one
  // returns false even when every write succeeds.
  const bool created = !registry_.key_exists(kMachine, key);
  std::string pool = folder.pool;
  // A pool whose AppPools entry cannot be written is dropped. The folder then gets no AppPoolId,
  // and an empty AppFriendlyName.
  if (!pool.empty() &&
      !registry_.write_text(kMachine, std::string(kRoot) + "\\AppPools\\" + pool, "AppPoolId", pool))
    pool.clear();
  std::string mime;
  // Joins the map as extension=type pairs separated by commas, e.g. .a to x/y and .b to z gives
  // .a=x/y,.b=z.
  for (const auto& [extension, type] : folder.mime_map) mime += (mime.empty() ? "" : ",") + extension + "=" + type;
  // execute is graded: above 0 allows scripts, and above 1 also allows executables.
  std::vector<std::pair<const char*, std::string>> values = {
      {"Path", folder.path},
      {"AccessSource", truth(folder.script_source)},
      {"AccessRead", truth(folder.read)},
      {"AccessWrite", truth(folder.write)},
      {"EnableDirBrowsing", truth(folder.browse)},
      {"DontLog", truth(!folder.log_visits)},
      {"ContentIndexed", truth(folder.index)},
      {"AccessScript", truth(folder.execute > 0)},
      {"AccessExecute", truth(folder.execute > 1)},
      {"EnableDefaultDoc", truth(folder.default_doc_enabled)},
      {"DefaultDoc", folder.default_docs},
      {"EnableDocFooter", truth(!folder.footer.empty())},
      {"AuthAnonymous", truth(folder.anonymous)},
      {"AuthNTLM", truth(folder.integrated)},
      {"AuthBasic", truth(folder.basic)},
  };
  if (!folder.footer.empty()) values.push_back({"DefaultDocFooter", folder.footer});
  if (!pool.empty()) values.push_back({"AppPoolId", pool});
  if (folder.protection >= 1 && folder.protection <= 3) {
    // Protection 1, 2 and 3 index this table at 0, 1 and 2. Any other protection writes no
    // isolation values.
    static const char* const kIsolation[] = {"0", "2", "1"};
    values.push_back({"AppIsolated", kIsolation[folder.protection - 1]});
    values.push_back({"AppFriendlyName", pool});
  }
  if (!mime.empty()) {
    // New MIME entries are appended to those already stored rather than replacing them.
    const std::string old = registry_.read_text(kMachine, key, "MimeMap").value_or("");
    values.push_back({"MimeMap", old.empty() ? mime : old + "," + mime});
  }
  for (const auto& [name, value] : values) {
    if (!registry_.write_text(kMachine, key, name, value)) return false;
  }
  return created;
}

bool RegistryIis::delete_site(int site) {
  if (!registry_.key_exists(kMachine, iis_site_key(site))) return false;
  // The list entry goes first and its result is ignored, so a site whose key deletion then fails
  // no longer shows in site_numbers.
  registry_.delete_value(kMachine, sites_key(), std::to_string(site));
  return registry_.delete_key(kMachine, iis_site_key(site));
}

bool RegistryIis::delete_folder(int site, const std::string& folder) {
  const std::string key = iis_folder_key(site, folder);
  // A missing folder gives false without any deletion being attempted.
  return registry_.key_exists(kMachine, key) && registry_.delete_key(kMachine, key);
}

std::optional<int> RegistryIis::site_state(int site) {
  const auto state = registry_.read_text(kMachine, iis_site_key(site), "ServerState");
  if (!state) return std::nullopt;
  // Text that is not a number reads as 0 through atoi.
  return std::atoi(state->c_str());
}

bool RegistryIis::control_site(int site, int action) {
  // Actions 0 to 3 map to these ServerState texts in order; 0 and 3 write the same text.
  static const char* const kStates[] = {"2", "4", "6", "2"};
  // A site without a readable ServerState value cannot be controlled.
  if (action < 0 || action > 3 || !site_state(site)) return false;
  return registry_.write_text(kMachine, iis_site_key(site), "ServerState", kStates[action]);
}

std::string RegistryIis::anonymous_user() { return "IUSR"; }

}  // namespace zx::interpreter
