/*
 * Opens TCP connections for the media layer. connect resolves the host and tries each address in
 * turn, and the first socket that connects is wrapped in a SocketStream. That stream owns the
 * socket, closes it when destroyed, and sends and receives with the timeout set before connecting.
 * On Windows the socket library is started once per process before the first lookup.
 */
#include "interpreter/machine/network.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace zx::interpreter {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void close_socket(Socket s) { closesocket(s); }
// std::call_once runs WSAStartup exactly once, even when several threads connect at the same time.
void start_sockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}
void set_timeouts(Socket s) {
  DWORD ms = kReceiveTimeoutMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void close_socket(Socket s) { ::close(s); }
void start_sockets() {}
// Splits the millisecond timeout into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
void set_timeouts(Socket s) {
  timeval tv{};
  tv.tv_sec = kReceiveTimeoutMs / 1000;
  tv.tv_usec = (kReceiveTimeoutMs % 1000) * 1000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
#endif

class SocketStream final : public media::NetworkStream {
 public:
  explicit SocketStream(Socket s) : socket_(s) {}
  ~SocketStream() override { close_socket(socket_); }
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  // Sends in pieces of at most 64 KiB so each length fits in an int. Partial sends advance the
  // view, and any send result of 0 or less fails the whole call.
  bool send_all(std::string_view data) override {
    while (!data.empty()) {
      const int chunk = data.size() > 65536 ? 65536 : static_cast<int>(data.size());
#ifdef _WIN32
      const int sent = ::send(socket_, data.data(), chunk, 0);
#else
      // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
      const auto sent = ::send(socket_, data.data(), static_cast<std::size_t>(chunk), MSG_NOSIGNAL);
#endif
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Returns the byte count, with 0 meaning the peer closed the connection. A timeout gives
  // kReceiveTimedOut and any other error gives -1. Requests larger than the largest int are
  // clamped.
  long receive(char* buffer, std::size_t size) override {
    const int chunk = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
#ifdef _WIN32
    const int got = ::recv(socket_, buffer, chunk, 0);
#else
    const auto got = ::recv(socket_, buffer, static_cast<std::size_t>(chunk), 0);
#endif
    if (got >= 0) return static_cast<long>(got);
#ifdef _WIN32
    return WSAGetLastError() == WSAETIMEDOUT ? kReceiveTimedOut : -1;
#else
    return errno == EAGAIN || errno == EWOULDBLOCK ? kReceiveTimedOut : -1;
#endif
  }

 private:
  Socket socket_;
};

class SystemNetwork final : public media::NetworkTransport {
 public:
  // Returns nullptr when the name does not resolve or when no resolved address accepts a
  // connection.
  std::unique_ptr<media::NetworkStream> connect(const std::string& host, std::uint16_t port) override {
    start_sockets();
    addrinfo hints{};
    // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses, tried in the resolver's
    // order.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return nullptr;
    std::unique_ptr<media::NetworkStream> stream;
    // The loop stops as soon as a stream exists. Each socket that fails is closed before the next
    // address is tried.
    for (addrinfo* a = found; a && !stream; a = a->ai_next) {
      Socket s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s == kNoSocket) continue;
      set_timeouts(s);
      if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
        stream = std::make_unique<SocketStream>(s);
      } else {
        close_socket(s);
      }
    }
    // The address list is only needed for connecting, so it is freed whether or not a stream was
    // made.
    freeaddrinfo(found);
    return stream;
  }
};

}  // namespace

media::NetworkTransport& system_network() {
  static SystemNetwork network;
  return network;
}

}  // namespace zx::interpreter
