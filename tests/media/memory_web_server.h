// An in-memory web server for download tests: serves one document, honours
// range requests (or not), can drop the connection part-way, answer with an
// error status or redirect once.
#pragma once

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/http_download.h"

namespace zx::media::testing {

struct Server {
  std::string document;
  bool honour_ranges = true;
  std::size_t cut_after = std::string::npos;  // body bytes before the connection drops
  int status = 200;
  int failures_left = 0;
  bool chunked = false;
  std::size_t stall_after = std::string::npos;  // body bytes before the server goes silent
  int timeouts_seen = 0;  // the whole document in chunks of 7000 bytes  // answers of 503 before the document is served
  std::string redirect_to;
  std::vector<std::string> requests;
  std::size_t body_bytes_sent = 0;
};

class MemoryStream final : public NetworkStream {
 public:
  explicit MemoryStream(Server& server) : server_(server) {}
  bool send_all(std::string_view data) override {
    request_ += data;
    if (request_.find("\r\n\r\n") != std::string::npos) answer();
    return true;
  }
  long receive(char* buffer, std::size_t size) override {
    if (position_ >= response_.size()) {
      if (stalled_) {
        ++server_.timeouts_seen;
        return kReceiveTimedOut;
      }
      return broken_ ? -1 : 0;
    }
    const std::size_t n = std::min({size, response_.size() - position_, std::size_t{1000}});
    std::copy_n(response_.data() + position_, n, buffer);
    position_ += n;
    return static_cast<long>(n);
  }

 private:
  void answer() {
    server_.requests.push_back(request_);
    if (!server_.redirect_to.empty()) {
      response_ = "HTTP/1.1 302 Found\r\nLocation: " + server_.redirect_to + "\r\nContent-Length: 0\r\n\r\n";
      server_.redirect_to.clear();
      return;
    }
    if (server_.status >= 400 || server_.failures_left > 0) {
      const int status = server_.failures_left-- > 0 ? 503 : server_.status;
      response_ = "HTTP/1.1 " + std::to_string(status) + " No\r\nContent-Length: 2\r\n\r\nno";
      return;
    }
    std::size_t from = 0;
    const auto range = request_.find("Range: bytes=");
    std::ostringstream head;
    if (range != std::string::npos && server_.honour_ranges) {
      from = std::stoul(request_.substr(range + 13));
      head << "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " << from << "-" << server_.document.size() - 1
           << "/" << server_.document.size() << "\r\n";
    } else {
      head << "HTTP/1.1 200 OK\r\n";
    }
    std::string body = server_.document.substr(from);
    if (server_.chunked) {
      std::ostringstream chunks;
      for (std::size_t i = 0; i < body.size(); i += 7000) {
        const std::string part = body.substr(i, 7000);
        chunks << std::hex << part.size() << ";x=y\r\n" << part << "\r\n";
      }
      chunks << "0\r\nTrailer: 1\r\n\r\n";
      body = chunks.str();
      head << "Transfer-Encoding: chunked\r\n\r\n";
    } else {
      head << "Content-Length: " << body.size() << "\r\n\r\n";
    }
    if (server_.stall_after < body.size()) {
      body.resize(server_.stall_after);
      stalled_ = true;
    }
    if (server_.cut_after < body.size()) {
      body.resize(server_.cut_after);
      broken_ = true;
      server_.cut_after = std::string::npos;
    }
    server_.body_bytes_sent += body.size();
    response_ = head.str() + body;
  }

  Server& server_;
  std::string request_;
  std::string response_;
  std::size_t position_ = 0;
  bool broken_ = false;
  bool stalled_ = false;
};

class MemoryTransport final : public NetworkTransport {
 public:
  explicit MemoryTransport(Server& server) : server_(server) {}
  std::unique_ptr<NetworkStream> connect(const std::string& host, std::uint16_t port) override {
    connected_to = host + ":" + std::to_string(port);
    if (host == "nobody") return nullptr;
    return std::make_unique<MemoryStream>(server_);
  }
  std::string connected_to;

 private:
  Server& server_;
};

}  // namespace zx::media::testing
