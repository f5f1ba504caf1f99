// Network shares and access lists on the machine. Share requests report only
// whether they worked; access-list requests report a failure as false, and
// leave what they changed before it in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::interpreter {

// Objects that carry an access list, as the system names them.
enum class SecurityObject { file, share, registry_key, service, printer };

// Whose access an entry grants.
enum class AccountKind { everyone, current_user, authenticated_users, named };

struct Account {
  AccountKind kind = AccountKind::everyone;
  // For named accounts: an account name, or a SID text ("S-1-5-32-544").
  std::string name;
};

enum class AccessLevel { read, full };

// One allow entry of an access list: the access mask and the inheritance
// flags of the system's access entries (object inherit 0x1, container
// inherit 0x2, inherit only 0x8).
struct AccessEntry {
  std::uint32_t mask = 0;
  std::uint8_t inheritance = 0;
};

// The entries that grant level on an object of kind: read and execute or
// full control inherited by sub-objects; print or administer for printers,
// administer with an inherit-only entry for the printer's documents.
std::vector<AccessEntry> access_entries(SecurityObject kind, AccessLevel level);

// The name the system expects for an object: a registry key without a
// leading "HKEY_", its root as the canonical name ("HKLM\X" is
// "MACHINE\X"; an unknown root in upper case); other objects as given.
std::string security_object_name(SecurityObject kind, std::string_view name);

// Whether an account text is a SID ("S-1-" and a digit, "S" in any case).
bool is_sid_text(std::string_view text);

// The folder a share publishes: a path in upper case, a bare drive with a
// backslash, a longer path without its trailing backslash.
std::string share_folder(std::string_view folder);

class Security {
 public:
  virtual ~Security() = default;

  // Publishes folder as share name on computer ("" for this one) for any
  // number of users, without passwords.
  virtual bool create_share(const std::string& computer, const std::string& name, const std::string& folder,
                            const std::string& remark) = 0;
  virtual bool delete_share(const std::string& computer, const std::string& name) = 0;

  // Replaces every entry of account in the object's access list by an
  // allow entry of level, and writes the list back. False when the object
  // or the account cannot be found or the list cannot be written; the list
  // is then unchanged.
  virtual bool grant_access(SecurityObject kind, const std::string& object, const Account& account,
                            AccessLevel level) = 0;
  // Gives the object an empty access list: nobody has access.
  virtual bool deny_all_access(SecurityObject kind, const std::string& object) = 0;
  // Removes the object's access list: everybody has full access.
  virtual bool allow_all_access(SecurityObject kind, const std::string& object) = 0;
};

}  // namespace zx::interpreter
