// The user's language settings as the operating system reports them.
#pragma once

#include <cstdint>
#include <string>

namespace zx::platform {

enum class UserLanguage {
  language,          // the language of the user's locale
  default_language,  // the default language of the user's locale
};

// The Windows language identifier of the current user's locale; 0 when the
// system cannot tell.
std::uint32_t user_language_id(UserLanguage kind);

// The English name of the language of identifier id, without the country
// ("German" for 2055); empty when the system does not know it.
std::string english_language_name(std::uint32_t id);

}  // namespace zx::platform
