/*
 * Always reports the URL service as unavailable and downloads nothing.
 */
#include "platform/url_download.h"

namespace zx::platform {

UrlDownload url_download_to_file(const std::string&, const std::string&, const UrlProgress&) {
  return UrlDownload::unavailable;
}

}  // namespace zx::platform
