// A small HTTP/1.1 client for block archives: one GET per attempt, resumed
// with a range request from where a partial file ends. The sockets are the
// caller's (a NetworkTransport), so the protocol logic runs and is tested
// anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zx::media {

// One connected byte stream.
class NetworkStream {
 public:
  virtual ~NetworkStream() = default;
  // False when not everything could be sent.
  virtual bool send_all(std::string_view data) = 0;
  // Up to size bytes into buffer; 0 at the end of the stream, -1 on an
  // error, kReceiveTimedOut when nothing arrived within the receive time-out
  // (the caller may wait again).
  virtual long receive(char* buffer, std::size_t size) = 0;
  static constexpr long kReceiveTimedOut = -2;
};

class NetworkTransport {
 public:
  virtual ~NetworkTransport() = default;
  // A stream to host:port; nothing when no connection could be made.
  virtual std::unique_ptr<NetworkStream> connect(const std::string& host, std::uint16_t port) = 0;
};

struct ProxySettings {
  std::string server;  // empty: no proxy
  std::string port;    // empty: 80
  std::string user;
  std::string password;
};

struct HttpResponseHead {
  int status = 0;
  std::optional<std::uint64_t> content_length;
  // First byte of a 206 answer ("Content-Range: bytes FIRST-LAST/TOTAL").
  std::optional<std::uint64_t> range_first;
  std::string location;
  bool chunked = false;  // "Transfer-Encoding: chunked"
};

// Decodes a chunked body as it arrives: feed() passes the data bytes on and
// drops the chunk framing; done() after the last (empty) chunk.
class ChunkDecoder {
 public:
  // False when the framing is broken.
  bool feed(std::string_view data, const std::function<bool(std::string_view)>& out);
  bool done() const { return state_ == State::done; }

 private:
  enum class State { size, extension, size_end, data, data_end, data_end_lf, trailer, done };
  State state_ = State::size;
  std::uint64_t left_ = 0;
  int digits_ = 0;
  std::size_t trailer_line_ = 0;
};

// Parses the status line and header lines (up to the empty line); nothing
// when the text is not an HTTP response head.
std::optional<HttpResponseHead> parse_response_head(std::string_view head);

// The request sent for target on host, from byte offset (0: the whole
// document); through a proxy the target is the absolute URL.
std::string build_request(std::string_view host, std::uint16_t port, std::string_view target,
                          std::uint64_t offset, const ProxySettings& proxy, std::string_view absolute_url);

// A server that sends nothing for this many receive time-outs in a row has
// stalled: the attempt fails.
inline constexpr int kStalledReceives = 10;

// Gets the received byte count and the total (0 when unknown); false stops
// the download. Also asked after every receive time-out, so a cancel takes
// effect while a server stalls.
using DownloadProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

struct DownloadResult {
  bool success = false;
  int status = 0;
  // The download went on from this offset of the partial file (0: whole file).
  std::uint64_t resumed_from = 0;
  std::string error;
};

// Downloads url into file. With resume and a partial file longer than the
// overlap, asks for the rest from the overlap before its end and writes from
// there; a server that answers a range request with the whole document
// (200) gets the file written from its start, so a partial file is never
// followed by a second copy of the document. Follows up to 5 redirections.
// Success needs a status below 400 and, when the server named a length, that
// many bytes.
DownloadResult http_download(NetworkTransport& transport, const std::string& url, const std::string& file,
                             bool resume, const ProxySettings& proxy, const DownloadProgress& progress);

// "user:password" in base64, for Basic authentication.
std::string basic_credentials(std::string_view user, std::string_view password);

}  // namespace zx::media
