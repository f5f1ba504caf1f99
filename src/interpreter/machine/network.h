// The network as downloads see it: TCP connections to web servers (or a
// proxy) with a receive time-out, so a stalled server ends a download
// instead of hanging it. Tests give the HTTP client a transport of their own.
#pragma once

#include "media/http_download.h"

namespace zx::interpreter {

// A receive that waits longer than this fails the download attempt.
inline constexpr int kReceiveTimeoutMs = 10000;

// The system's TCP connections; safe to use from several threads.
media::NetworkTransport& system_network();

}  // namespace zx::interpreter
