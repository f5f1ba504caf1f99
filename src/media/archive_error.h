// The one error type of the archive core. It carries the failure code that
// GetLastArchiveError() reports (see archive_api.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "media/archive_api.h"

namespace zx::media {

class ArchiveError : public std::runtime_error {
 public:
  ArchiveError(ArchiveErrorCode code, const std::string& what) : std::runtime_error(what), code_(code) {}
  ArchiveErrorCode code() const { return code_; }

 private:
  ArchiveErrorCode code_;
};

}  // namespace zx::media
