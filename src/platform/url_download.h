// The system's URL moniker service: downloads a URL into a file with the
// system's own protocols (https among them), reporting binding progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zx::platform {

enum class UrlDownload { done, failed, unavailable };

// position, maximum (0 when unknown), binding status number, extra text;
// false cancels the binding.
using UrlProgress = std::function<bool(std::uint64_t position, std::uint64_t maximum, unsigned status,
                                       const std::string& text)>;

// unavailable: the system has no URL moniker service (the caller uses its own
// client).
UrlDownload url_download_to_file(const std::string& url, const std::string& file, const UrlProgress& progress);

}  // namespace zx::platform
