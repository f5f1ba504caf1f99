// The network as downloads see it: TCP connections to web servers (or a
// proxy) with a receive time-out, so a stalled server ends a download
// instead of hanging it. Tests give the HTTP client a transport of their own.
#pragma once

#include "media/http_download.h"

namespace zx::interpreter {

// One receive waits this long before it reports a time-out; the client then
// asks whether to go on (a cancel) and gives up on a server that stays
// silent for media::kStalledReceives of them.
inline constexpr int kReceiveTimeoutMs = 1000;

// The system's TCP connections; safe to use from several threads.
media::NetworkTransport& system_network();

}  // namespace zx::interpreter
