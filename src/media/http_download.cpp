/*
 * Downloads one HTTP URL into a local file, following redirections, resuming a partial file with a
 * Range request and decoding chunked bodies. Each pass of http_download's hop loop picks the host
 * or proxy to connect to, sends the request from build_request, and reads the response head until
 * the blank line. It then parses the head with parse_response_head and either follows Location,
 * fails on an error status, or streams the body into the file opened by open_at. A chunked body is
 * fed through ChunkDecoder, whose state lasts across receives. Progress is reported through the
 * caller's callback, which can also stop the download.
 */
#include "media/http_download.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "media/web_media.h"
#include "script/text_lines.h"

namespace zx::media {

namespace {

// The hop loop runs kMaxRedirections + 1 times, so the first request plus five redirections are
// tried before "too many redirections".
constexpr int kMaxRedirections = 5;
// A response head longer than this is not a web server talking.
constexpr std::size_t kMaxHeadSize = 64 * 1024;

// Each byte is cast to unsigned char before std::tolower, because passing a negative char is
// undefined; names and values are then compared case-insensitively.
std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Spaces and tabs go from both ends, but '\r' only from the end, so the header line
// "Content-Length: 5\r" yields the value "5".
std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// Accepts plain decimal digits only, with no sign or spaces; at most 19 digits, so even
// "9999999999999999999" fits in 64 bits. Empty or non-digit text gives nullopt, which callers
// treat as "absent".
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// File positions beyond 2 GB, and names in the ANSI code page as the rest of
// the engine uses them (the C library's narrow functions take that form).
bool seek_to(std::FILE* file, std::uint64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), origin) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

// Nullopt when the file cannot be opened or its end position cannot be read; the caller maps that
// to 0, so a missing file starts from byte 0.
std::optional<std::uint64_t> existing_size(const std::string& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return std::nullopt;
  std::optional<std::uint64_t> size;
  if (seek_to(in, 0, SEEK_END)) {
#ifdef _WIN32
    const long long end = _ftelli64(in);
#else
    const off_t end = ftello(in);
#endif
    if (end >= 0) size = static_cast<std::uint64_t>(end);
  }
  std::fclose(in);
  return size;
}

// Opens file for writing from offset, cutting off whatever lies behind it.
std::FILE* open_at(const std::string& file, std::uint64_t offset) {
  // Offset 0 creates or empties the file; any other offset needs the file to exist already, since
  // "r+b" does not create it.
  if (offset == 0) return std::fopen(file.c_str(), "wb");
  std::FILE* out = std::fopen(file.c_str(), "r+b");
  if (!out) return nullptr;
  std::fflush(out);
#ifdef _WIN32
  // Truncating at the resume point drops bytes from an earlier attempt that lie past it, so the
  // new body is not followed by stale data.
  const bool cut = _chsize_s(_fileno(out), static_cast<long long>(offset)) == 0;
#else
  const bool cut = ftruncate(fileno(out), static_cast<off_t>(offset)) == 0;
#endif
  if (!cut || !seek_to(out, offset, SEEK_SET)) {
    std::fclose(out);
    return nullptr;
  }
  return out;
}

// Resolves a Location answer against the URL that gave it.
std::string resolve_location(const std::string& base, const std::string& location) {
  // Absolute http and https locations are used unchanged.
  if (script::starts_with_ignoring_ascii_case(location, "http://") ||
      script::starts_with_ignoring_ascii_case(location, "https://"))
    return location;
  const std::size_t scheme = base.find("://");
  const std::size_t path = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
  const std::string origin = path == std::string::npos ? base : base.substr(0, path);
  if (!location.empty() && location[0] == '/') return origin + location;
  const std::size_t last = base.rfind('/');
  return (last != std::string::npos && last > scheme + 2 ? base.substr(0, last + 1) : origin + "/") + location;
}

}  // namespace

// Base64 of "user:password" for Basic authorization: every 3 input bytes become 4 letters, and a
// short last group is padded with '='. For example "a:b" gives "YTpi".
std::string basic_credentials(std::string_view user, std::string_view password) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string in = std::string(user) + ":" + std::string(password);
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t chunk = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) chunk |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) chunk |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

// The status is the three characters after the first space, e.g. "HTTP/1.1 206 Partial Content"
// gives 206. Header lines are read up to the first empty line or the end of head; lines without a
// colon are skipped, and a repeated header overwrites the earlier value.
std::optional<HttpResponseHead> parse_response_head(std::string_view head) {
  HttpResponseHead result;
  std::size_t line_end = head.find('\n');
  const std::string status_line = trim(head.substr(0, line_end));
  if (!script::starts_with_ignoring_ascii_case(status_line, "HTTP/")) return std::nullopt;
  const std::size_t space = status_line.find(' ');
  if (space == std::string::npos || status_line.size() < space + 4) return std::nullopt;
  const auto status = parse_number(std::string_view(status_line).substr(space + 1, 3));
  if (!status) return std::nullopt;
  result.status = static_cast<int>(*status);
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 1;
    line_end = head.find('\n', start);
    const std::string line = trim(head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start));
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(trim(std::string_view(line).substr(0, colon)));
    const std::string value = trim(std::string_view(line).substr(colon + 1));
    if (name == "content-length") {
      // A Content-Length that is not a plain number leaves the length unknown.
      result.content_length = parse_number(value);
    } else if (name == "transfer-encoding") {
      result.chunked = lower(value).find("chunked") != std::string::npos;
    } else if (name == "location") {
      result.location = value;
    } else if (name == "content-range") {
      // "bytes FIRST-LAST/TOTAL"
      const std::string low = lower(value);
      if (low.rfind("bytes ", 0) == 0) {
        const std::size_t dash = low.find('-', 6);
        // Only the first byte position is kept: "bytes 100-199/200" gives range_first 100.
        if (dash != std::string::npos) result.range_first = parse_number(std::string_view(low).substr(6, dash - 6));
      }
    }
  }
  return result;
}

// An incremental parser of chunked framing: state_, left_, digits_ and trailer_line_ persist
// between calls, so the stream may be split anywhere. It returns false on bad framing or when out
// refuses data; once done, the remaining input is ignored.
bool ChunkDecoder::feed(std::string_view data, const std::function<bool(std::string_view)>& out) {
  std::size_t i = 0;
  while (i < data.size() && state_ != State::done) {
    const char c = data[i];
    switch (state_) {
      case State::size: {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= 0) {
          // At most 15 hex digits keep left_ below 2^60, so the shift and add cannot overflow.
          if (++digits_ > 15) return false;
          left_ = left_ * 16 + static_cast<std::uint64_t>(digit);
        } else if (digits_ == 0) {
          return false;
        } else if (c == ';' || c == ' ' || c == '\t') {
          state_ = State::extension;
        } else if (c == '\r') {
          state_ = State::size_end;
        } else {
          return false;
        }
        ++i;
        break;
      }
      case State::extension:
        if (c == '\r') state_ = State::size_end;
        ++i;
        break;
      case State::size_end:
        if (c != '\n') return false;
        ++i;
        digits_ = 0;
        // A size of 0 is the last chunk and leads to the trailer; "1a\r\n" instead sets left_ to
        // 26 and starts data.
        state_ = left_ == 0 ? State::trailer : State::data;
        trailer_line_ = 0;
        break;
      case State::data: {
        // A chunk may span many calls, so only the smaller of what remains of the chunk and what
        // remains of the input is passed on.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left_, data.size() - i));
        if (!out(data.substr(i, take))) return false;
        i += take;
        left_ -= take;
        if (left_ == 0) state_ = State::data_end;
        break;
      }
      case State::data_end:
        if (c != '\r') return false;
        state_ = State::data_end_lf;
        ++i;
        break;
      case State::data_end_lf:
        if (c != '\n') return false;
        state_ = State::size;
        ++i;
        break;
      // trailer_line_ counts the non-CR characters on the current line; a '\n' on a line with none
      // ends the body, which for "0\r\n\r\n" happens at once.
      case State::trailer:
        // Trailer lines end at an empty line.
        if (c == '\n') {
          if (trailer_line_ == 0) state_ = State::done;
          trailer_line_ = 0;
        } else if (c != '\r') {
          ++trailer_line_;
        }
        ++i;
        break;
      case State::done:
        break;
    }
  }
  return true;
}

// Through a proxy the request line carries the absolute URL instead of the target path. A port
// other than 80 is appended to Host. The Range header asks for everything from offset onwards. The
// request ends in a blank CRLF.
std::string build_request(std::string_view host, std::uint16_t port, std::string_view target,
                          std::uint64_t offset, const ProxySettings& proxy, std::string_view absolute_url) {
  std::string request = "GET ";
  request += proxy.server.empty() ? std::string(target) : std::string(absolute_url);
  request += " HTTP/1.1\r\nHost: ";
  request += host;
  if (port != 80) request += ":" + std::to_string(port);
  request += "\r\nUser-Agent: Mozilla/3.0 (compatible)\r\nAccept: */*\r\nConnection: close\r\n";
  if (offset > 0) request += "Range: bytes=" + std::to_string(offset) + "-\r\n";
  if (!proxy.server.empty() && !proxy.user.empty())
    request += "Proxy-Authorization: Basic " + basic_credentials(proxy.user, proxy.password) + "\r\n";
  request += "\r\n";
  return request;
}

DownloadResult http_download(NetworkTransport& transport, const std::string& start_url, const std::string& file,
                             bool resume, const ProxySettings& proxy, const DownloadProgress& progress) {
  DownloadResult result;
  std::string url = split_url_credentials(start_url).url;
  for (int hop = 0; hop <= kMaxRedirections; ++hop) {
    const UrlCredentials credentials = split_url_credentials(url);
    const auto parsed = parse_http_url(credentials.url);
    if (!parsed) {
      result.error = "not an http URL: " + url;
      return result;
    }
    std::string connect_host = parsed->host;
    std::uint16_t connect_port = parsed->port;
    // The proxy port must parse to 1..65535, otherwise 80 is used: "8080" gives 8080, "70000"
    // gives 80.
    if (!proxy.server.empty()) {
      connect_host = proxy.server;
      const auto port = parse_number(proxy.port);
      connect_port = port && *port > 0 && *port < 65536 ? static_cast<std::uint16_t>(*port) : 80;
    }

    // The offset is recomputed on each hop from the file's current size on disk.
    const std::uint64_t offset = resume_offset(existing_size(file).value_or(0), resume);
    auto stream = transport.connect(connect_host, connect_port);
    // One receive, waiting through time-outs while the caller wants to go on
    // and the server has not stalled; a time-out that ends the wait sets the
    // error text and gives -1.
    auto receive = [&](char* into, std::size_t size, std::uint64_t received, std::uint64_t total) -> long {
      for (int idle = 0;; ++idle) {
        const long got = stream->receive(into, size);
        if (got != NetworkStream::kReceiveTimedOut) return got;
        if (progress && !progress(received, total)) {
          result.error = "the download was stopped";
          return -1;
        }
        if (idle + 1 >= kStalledReceives) {
          result.error = "the server sent nothing for too long";
          return -1;
        }
      }
    };
    if (!stream) {
      result.error = "cannot connect to " + connect_host + ":" + std::to_string(connect_port);
      return result;
    }
    std::string request = build_request(parsed->host, parsed->port, parsed->target, offset, proxy, credentials.url);
    if (credentials.found) {
      // Inserted before the final "\r\n" so the header still precedes the blank line that ends the
      // request.
      request.insert(request.size() - 2,
                     "Authorization: Basic " + basic_credentials(credentials.user, credentials.password) + "\r\n");
    }
    if (!stream->send_all(request)) {
      result.error = "the request could not be sent";
      return result;
    }

    // The response head.
    std::string buffer;
    std::size_t head_end = std::string::npos;
    char chunk[64 * 1024];
    // Bytes read past the blank line stay in buffer and become the start of the body. The size
    // check runs before each receive, so the head can pass kMaxHeadSize by up to one receive
    // before it is refused.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeadSize) {
        result.error = "the response head is too long";
        return result;
      }
      const long got = receive(chunk, sizeof chunk, 0, 0);
      if (got <= 0) {
        if (result.error.empty()) result.error = "the connection ended before the response head";
        return result;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    // head_end + 2 keeps the CRLF that ends the last header line, so the parser sees a complete
    // line.
    const auto head = parse_response_head(std::string_view(buffer).substr(0, head_end + 2));
    if (!head) {
      result.error = "not an HTTP response";
      return result;
    }
    result.status = head->status;
    // A 3xx without Location is not followed; being below 400, its body is written like any other.
    if (head->status >= 300 && head->status < 400 && !head->location.empty()) {
      url = resolve_location(credentials.url, head->location);
      continue;
    }
    if (head->status >= 400) {
      result.error = "status " + std::to_string(head->status);
      return result;
    }

    // Where the body goes: a 206 for the offset asked for continues the
    // partial file; anything else is the whole document from byte 0.
    std::uint64_t write_from = 0;
    // Resuming needs the server to confirm the exact offset: with 1000 bytes on disk, "bytes
    // 1000-4999/5000" appends from 1000, while a 200 rewrites the file from byte 0.
    if (offset > 0 && head->status == 206 && head->range_first && *head->range_first == offset) write_from = offset;
    result.resumed_from = write_from;
    std::FILE* out = open_at(file, write_from);
    if (!out) {
      result.error = "cannot write " + file;
      return result;
    }
    const std::uint64_t expected = head->content_length.value_or(0);
    // Total for progress, e.g. 1000 resumed + 4000 Content-Length = 5000; it is 0 when the length
    // is unknown or the body is chunked.
    const std::uint64_t total = head->content_length && !head->chunked ? write_from + expected : 0;
    std::uint64_t body = 0;
    std::string_view first = std::string_view(buffer).substr(head_end + 4);
    bool ok = true;
    auto write = [&](const char* data, std::size_t size) {
      if (size == 0) return true;
      if (std::fwrite(data, 1, size, out) != size) return false;
      body += size;
      return !progress || progress(write_from + body, total);
    };
    // A chunked body carries no length; its framing is dropped on the way.
    ChunkDecoder chunks;
    bool framing_ok = true;
    auto take = [&](std::string_view data) {
      if (!head->chunked) return write(data.data(), data.size());
      framing_ok = chunks.feed(data, [&](std::string_view part) { return write(part.data(), part.size()); });
      return framing_ok;
    };
    // Without a length and without chunking, the loop reads until the server closes the
    // connection.
    const bool length_known = head->content_length && !head->chunked;
    ok = take(first);
    while (ok && (length_known ? body < expected : !chunks.done())) {
      const long got = receive(chunk, sizeof chunk, write_from + body, total);
      if (got < 0) {
        ok = false;
        if (result.error.empty())
          result.error = "the connection broke after " + std::to_string(write_from + body) + " bytes";
        break;
      }
      // A receive of 0 is the end of the connection; whether that is too early is checked after
      // the loop.
      if (got == 0) break;
      ok = take(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
    if (ok && head->chunked && !chunks.done()) {
      ok = false;
      result.error = "the chunked body ended early";
    }
    // A framing error replaces any other message, since it is the cause the caller should see.
    if (!framing_ok) result.error = "the chunked body is malformed";
    // A failed close can mean buffered data never reached the disk, so the download counts as
    // failed.
    if (std::fclose(out) != 0) ok = false;
    if (ok && length_known && body < expected) {
      ok = false;
      result.error = "the connection ended after " + std::to_string(write_from + body) + " bytes";
    }
    // Failures that set no text, such as a progress callback refusing inside write or a failed
    // fwrite, get this message.
    if (!ok && result.error.empty()) result.error = "the download was stopped";
    result.success = ok;
    return result;
  }
  // Reached only when every hop answered with a redirection.
  result.error = "too many redirections";
  return result;
}

}  // namespace zx::media
