// Network shares through the network-share API (looked up at run time) and
// access lists through the system's named security information. Other
// systems have neither: every request fails.
#include "interpreter/machine/system_parts.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <lm.h>
#include <sddl.h>

#include <memory>
#endif

namespace zx::interpreter {

#ifdef _WIN32
namespace {

// Converts including the terminating zero (length -1), then trims that zero: "abc" measures 4 and
// ends with length 3. A failed conversion gives empty text.
std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, result.data(), size);
  result.resize(static_cast<std::size_t>(size - 1));
  return result;
}

// netapi32 is loaded for each request and freed afterwards.
class NetworkApi {
 public:
  NetworkApi() : module_(LoadLibraryA("netapi32.dll")) {}
  ~NetworkApi() {
    if (module_) FreeLibrary(module_);
  }
  NetworkApi(const NetworkApi&) = delete;
  NetworkApi& operator=(const NetworkApi&) = delete;
  template <typename Function>
  Function find(const char* name) const {
    return module_ ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_;
};

// An empty computer name becomes null, which the share functions take as the local computer.
wchar_t* server_or_null(std::wstring& computer) { return computer.empty() ? nullptr : computer.data(); }

// Any value outside the enumeration is treated as a file.
SE_OBJECT_TYPE object_type(SecurityObject kind) {
  switch (kind) {
    case SecurityObject::file: return SE_FILE_OBJECT;
    case SecurityObject::share: return SE_LMSHARE;
    case SecurityObject::registry_key: return SE_REGISTRY_KEY;
    case SecurityObject::service: return SE_SERVICE;
    case SecurityObject::printer: return SE_PRINTER;
  }
  return SE_FILE_OBJECT;
}

// Frees memory that ConvertStringSidToSidA and GetNamedSecurityInfoA allocate, since LocalFree
// releases both.
struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

// The account's SID in memory of its own, nothing when it does not resolve.
std::unique_ptr<BYTE[]> account_sid(const Account& account) {
  // Copies a SID into a buffer that the caller owns, so that the memory the system allocated can
  // be freed right after.
  auto copy = [](PSID sid) {
    const DWORD size = GetLengthSid(sid);
    auto result = std::make_unique<BYTE[]>(size);
    CopySid(size, result.get(), sid);
    return result;
  };
  switch (account.kind) {
    case AccountKind::everyone:
    case AccountKind::authenticated_users: {
      // Everyone is the world RID under the world authority, and authenticated users is its RID
      // under the NT authority; each has one sub-authority.
      SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY, nt = SECURITY_NT_AUTHORITY;
      const bool everyone = account.kind == AccountKind::everyone;
      PSID sid = nullptr;
      if (!AllocateAndInitializeSid(everyone ? &world : &nt, 1,
                                    everyone ? SECURITY_WORLD_RID : SECURITY_AUTHENTICATED_USER_RID, 0, 0, 0, 0, 0,
                                    0, 0, &sid))
        return nullptr;
      auto result = copy(sid);
      FreeSid(sid);
      return result;
    }
    case AccountKind::current_user: {
      HANDLE token = nullptr;
      if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
      DWORD size = 0;
      // This first call only measures. A size of zero means the token could not be read, and the
      // result stays null.
      GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      auto buffer = std::make_unique<BYTE[]>(size ? size : 1);
      std::unique_ptr<BYTE[]> result;
      if (size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        result = copy(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid);
      CloseHandle(token);
      return result;
    }
    case AccountKind::named: {
      // Text that is already a SID is converted directly instead of looked up. The converted
      // memory is freed after copying.
      if (is_sid_text(account.name)) {
        PSID sid = nullptr;
        if (!ConvertStringSidToSidA(account.name.c_str(), &sid)) return nullptr;
        LocalMemory owner(sid);
        return copy(sid);
      }
      DWORD sid_size = 0, domain_size = 0;
      SID_NAME_USE use;
      // This first lookup only measures. A sid_size of zero means the name did not resolve. The
      // domain name is filled in but not used.
      LookupAccountNameA(nullptr, account.name.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use);
      if (sid_size == 0) return nullptr;
      auto sid = std::make_unique<BYTE[]>(sid_size);
      std::string domain(domain_size + 1, '\0');
      if (!LookupAccountNameA(nullptr, account.name.c_str(), sid.get(), &sid_size, domain.data(), &domain_size, &use))
        return nullptr;
      return sid;
    }
  }
  return nullptr;
}

// The SID an access entry of the list names, nothing for entry types that
// name none.
PSID entry_sid(ACE_HEADER* header) {
  // Only allowed and denied entries yield a SID. Entries of other types get null, so grant_access
  // always keeps them.
  switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE: return &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    case ACCESS_DENIED_ACE_TYPE: return &reinterpret_cast<ACCESS_DENIED_ACE*>(header)->SidStart;
    default: return nullptr;
  }
}

// Replaces only the DACL of the object. extra can add PROTECTED_DACL_SECURITY_INFORMATION, which
// stops entries inherited from the parent.
bool write_list(SecurityObject kind, const std::string& object, ACL* list, SECURITY_INFORMATION extra) {
  std::string name = security_object_name(kind, object);
  return SetNamedSecurityInfoA(name.data(), object_type(kind), DACL_SECURITY_INFORMATION | extra, nullptr, nullptr,
                               list, nullptr) == ERROR_SUCCESS;
}

}  // namespace

// Adds a disk share at level 2 with unlimited uses. The index of a bad parameter is not used, and
// only NERR_Success counts as success.
bool SystemSecurity::create_share(const std::string& computer, const std::string& name, const std::string& folder,
                                  const std::string& remark) {
  using ShareAdd = NET_API_STATUS(WINAPI*)(LMSTR, DWORD, LPBYTE, LPDWORD);
  NetworkApi api;
  const auto add = api.find<ShareAdd>("NetShareAdd");
  if (!add) return false;
  std::wstring server = wide(computer), share = wide(name), path = wide(folder), comment = wide(remark);
  SHARE_INFO_2 info{};
  info.shi2_netname = share.data();
  info.shi2_type = STYPE_DISKTREE;
  info.shi2_remark = comment.data();
  info.shi2_max_uses = static_cast<DWORD>(-1);
  info.shi2_path = path.data();
  DWORD bad_parameter = 0;
  return add(server_or_null(server), 2, reinterpret_cast<LPBYTE>(&info), &bad_parameter) == NERR_Success;
}

bool SystemSecurity::delete_share(const std::string& computer, const std::string& name) {
  using ShareGetInfo = NET_API_STATUS(WINAPI*)(LMSTR, LMSTR, DWORD, LPBYTE*);
  using ShareDel = NET_API_STATUS(WINAPI*)(LMSTR, LMSTR, DWORD);
  using BufferFree = NET_API_STATUS(WINAPI*)(LPVOID);
  NetworkApi api;
  const auto get_info = api.find<ShareGetInfo>("NetShareGetInfo");
  const auto del = api.find<ShareDel>("NetShareDel");
  const auto buffer_free = api.find<BufferFree>("NetApiBufferFree");
  if (!get_info || !del || !buffer_free) return false;
  std::wstring server = wide(computer), share = wide(name);
  LPBYTE info = nullptr;
  // The share must exist before deletion is tried. The information buffer is freed at once, since
  // only the existence check is needed.
  if (get_info(server_or_null(server), share.data(), 2, &info) != NERR_Success) return false;
  buffer_free(info);
  return del(server_or_null(server), share.data(), 0) == NERR_Success;
}

// Rebuilds the object's DACL, replacing any allowed or denied entries of the account with the
// entries that access_entries gives for the level. If the object had no DACL, the new list holds
// only these entries.
bool SystemSecurity::grant_access(SecurityObject kind, const std::string& object, const Account& account,
                                  AccessLevel level) {
  const auto sid = account_sid(account);
  if (!sid) return false;
  std::string name = security_object_name(kind, object);
  ACL* old_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(name.data(), object_type(kind), DACL_SECURITY_INFORMATION, nullptr, nullptr, &old_list,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  LocalMemory descriptor_owner(descriptor);

  const std::vector<AccessEntry> entries = access_entries(kind, level);
  const DWORD sid_size = GetLengthSid(sid.get());
  // Size the new list from the old one plus one entry per new grant. With sizeof(ACL) 8, an old
  // list of 100, two entries and a 16-byte SID: 8 + 100 + 2 × (12 + 16) = 164.
  DWORD size = sizeof(ACL) + (old_list ? old_list->AclSize : 0);
  for (std::size_t i = 0; i < entries.size(); ++i) size += sizeof(ACCESS_ALLOWED_ACE) + sid_size;
  // Rounds up to a multiple of 4, as the list size must be.
  size = (size + 3) & ~3u;
  auto buffer = std::make_unique<BYTE[]>(size);
  ACL* list = reinterpret_cast<ACL*>(buffer.get());
  if (!InitializeAcl(list, size, ACL_REVISION)) return false;

  // The account's old entries go; explicit entries of others stay first, the
  // new ones follow them, inherited entries come last.
  auto copy_entries = [&](bool inherited) {
    const WORD count = old_list ? old_list->AceCount : 0;
    for (WORD i = 0; i < count; ++i) {
      void* entry = nullptr;
      if (!GetAce(old_list, i, &entry)) return false;
      auto* header = static_cast<ACE_HEADER*>(entry);
      // Each pass copies only explicit or only inherited entries, which sets the order in the
      // list.
      if (((header->AceFlags & INHERITED_ACE) != 0) != inherited) continue;
      const PSID named = entry_sid(header);
      if (named && EqualSid(named, sid.get())) continue;
      // MAXDWORD appends at the end, so the order of the calls is the order in the list.
      if (!AddAce(list, ACL_REVISION, MAXDWORD, entry, header->AceSize)) return false;
    }
    return true;
  };
  if (!copy_entries(false)) return false;
  for (const AccessEntry& entry : entries) {
    // Each new entry carries its own inheritance flags and mask.
    if (!AddAccessAllowedAceEx(list, ACL_REVISION, entry.inheritance, entry.mask, sid.get())) return false;
  }
  if (!copy_entries(true)) return false;
  return write_list(kind, object, list, 0);
}

bool SystemSecurity::deny_all_access(SecurityObject kind, const std::string& object) {
  ACL list;
  // An initialised list with no entries grants no access to anyone. The protected flag keeps the
  // parent's entries out.
  if (!InitializeAcl(&list, sizeof list, ACL_REVISION)) return false;
  return write_list(kind, object, &list, PROTECTED_DACL_SECURITY_INFORMATION);
}

bool SystemSecurity::allow_all_access(SecurityObject kind, const std::string& object) {
  // A null DACL grants every kind of access to everyone, and it is also protected from
  // inheritance.
  return write_list(kind, object, nullptr, PROTECTED_DACL_SECURITY_INFORMATION);
}

#else

// Without these system services, every share and access request fails.
bool SystemSecurity::create_share(const std::string&, const std::string&, const std::string&, const std::string&) {
  return false;
}
bool SystemSecurity::delete_share(const std::string&, const std::string&) { return false; }
bool SystemSecurity::grant_access(SecurityObject, const std::string&, const Account&, AccessLevel) { return false; }
bool SystemSecurity::deny_all_access(SecurityObject, const std::string&) { return false; }
bool SystemSecurity::allow_all_access(SecurityObject, const std::string&) { return false; }

#endif

}  // namespace zx::interpreter
