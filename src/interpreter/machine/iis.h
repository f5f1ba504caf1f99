// Web sites, virtual folders and application pools of the local web server
// as statements see them. Queries answer nothing when the server or the
// object is missing; changes report false and leave what they could not do.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/machine/registry.h"

namespace zx::interpreter {

struct IisSite {
  std::string description;
  int number = 0;
  std::string ip_address;
  std::string host_header;
  std::string tcp_port;
  std::string ssl_port;
  int connection_timeout = 0;
  bool keep_alive = false;
  bool logging = false;
  bool enable_asp = false;
  bool enable_executables = false;
  bool unlimited_connections = false;
  int max_connections = 0;
  int server_size = 0;
};

struct IisFolder {
  int site = 0;
  std::string name;  // "" for the site's root
  std::string path;
  bool script_source = false, read = false, write = false, browse = false, log_visits = false, index = false;
  int protection = 0;  // 0 none, 1 in process, 2 pooled, 3 out of process
  std::string pool;
  int execute = 0;     // 0 none, 1 scripts, 2 scripts and executables
  bool default_doc_enabled = false;
  std::string default_docs;
  std::string footer;
  bool anonymous = false, integrated = false, basic = false;
  std::vector<std::pair<std::string, std::string>> mime_map;  // extension, type
};

class Iis {
 public:
  virtual ~Iis() = default;

  virtual std::vector<std::string> site_descriptions() = 0;
  // The number of the first site with description; 0 when none.
  virtual int site_index(const std::string& description) = 0;
  // The first number from 1 without a site.
  virtual int next_free_site_number() = 0;
  // A property of the site itself or of its folder ("" the root).
  virtual std::optional<std::string> property(int site, bool site_itself, const std::string& folder,
                                              const std::string& name) = 0;
  virtual bool set_property(int site, bool site_itself, const std::string& folder, const std::string& name,
                            const std::string& value) = 0;
  // Creates the site of that number or changes the one there.
  virtual bool create_site(const IisSite& site) = 0;
  // Creates the folder or changes it; true when it was created.
  virtual bool create_folder(const IisFolder& folder) = 0;
  virtual bool delete_site(int site) = 0;
  virtual bool delete_folder(int site, const std::string& folder) = 0;
  // 2 started, 4 stopped, 6 paused; nothing when the site has no state.
  virtual std::optional<int> site_state(int site) = 0;
  // 0 start, 1 stop, 2 pause, 3 continue.
  virtual bool control_site(int site, int action) = 0;
  virtual std::string anonymous_user() = 0;
};

// The web server administration layer of our own: sites, folders and pools
// kept under one registry key of the machine, each object a key holding its
// properties as texts ("Sites" lists the numbers with their descriptions).
class RegistryIis final : public Iis {
 public:
  explicit RegistryIis(Registry& registry) : registry_(registry) {}
  static constexpr const char* kRoot = "SOFTWARE\\Zantorix\\WebServer";

  std::vector<std::string> site_descriptions() override;
  int site_index(const std::string& description) override;
  int next_free_site_number() override;
  std::optional<std::string> property(int site, bool site_itself, const std::string& folder,
                                      const std::string& name) override;
  bool set_property(int site, bool site_itself, const std::string& folder, const std::string& name,
                    const std::string& value) override;
  bool create_site(const IisSite& site) override;
  bool create_folder(const IisFolder& folder) override;
  bool delete_site(int site) override;
  bool delete_folder(int site, const std::string& folder) override;
  std::optional<int> site_state(int site) override;
  bool control_site(int site, int action) override;
  std::string anonymous_user() override;

 private:
  std::vector<int> site_numbers();
  Registry& registry_;
};

// The key of a site ("...\Sites\3") and of a folder ("...\Sites\3\Root/web").
std::string iis_site_key(int site);
std::string iis_folder_key(int site, const std::string& folder);

}  // namespace zx::interpreter
