// The portable rules of web media blocks: block passwords, the resume
// decision of a broken download, the texts a download shows, URL handling,
// the completion marker and the distribution of a block's files to their
// destination folders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_script.h"

namespace zx::media {

// ---- passwords ----

// The plain form of a stored block password: every character XOR its 0-based
// position (low 8 bits), then pairs of hex digits, low digit first. A stored
// text that is not such a form gives itself back unchanged (it was stored
// plain by hand), never a half-decoded text.
std::string unscramble_block_password(std::string_view stored);

// The stored password of block (letter case ignored, first match), else the
// one of "offline", else empty; unscrambled.
std::string block_password(const std::vector<script::NamedValue>& passwords, std::string_view block);

// ---- downloads ----

// A partial file shorter than this is downloaded again from the start; a
// longer one is resumed this many bytes before its end, so that a tail that
// was written while the connection broke is fetched again.
inline constexpr std::uint64_t kResumeOverlap = 2048;

// The byte offset a download starts from, given the size of the partial file.
std::uint64_t resume_offset(std::uint64_t partial_size, bool resume);

// 1234567 -> "1,234,567", independent of the locale.
std::string grouped_decimal(std::uint64_t value);

// Percent of a download: received * 100 / total + 1, at most 100; 1 when the
// total is unknown (0).
int download_percent(std::uint64_t received, std::uint64_t total);

// "1,234 bytes received" and, when the total is known, ", 5% complete".
std::string download_progress_text(std::uint64_t received, std::uint64_t total, std::string_view bytes_word,
                                   std::string_view complete_word);

struct HttpUrl {
  std::string host;
  std::uint16_t port = 80;
  std::string target;  // path and query, at least "/"
};

// An "http://" URL (letter case of the scheme ignored); nothing for any other
// scheme, an empty host or a bad port. Credentials before the host are not
// part of it (see split_url_credentials).
std::optional<HttpUrl> parse_http_url(std::string_view url);

struct UrlCredentials {
  std::string url;  // without "user:password@"
  std::string user;
  std::string password;
  bool found = false;
};

// "http(s)://user:password@host/..." -> the URL without the credentials, and
// the two texts, when the first ":" after "://" lies before the first "@" and
// that before the first "/".
UrlCredentials split_url_credentials(std::string_view url);

// The URL lines of a "Web Media Block" statement: trimmed, empty lines
// dropped.
std::vector<std::string> url_lines(std::string_view text);

// ---- blocks on disk ----

// The block folder name without its trailing backslash ("Web1\" -> "Web1").
std::string block_name_of(std::string_view folder_name);

// One file of a block on its way from the staging folder to its destination.
struct Distribution {
  std::string source;       // staging + block + "\" + path inside the archive
  std::string destination;  // data folder + destination folder + file name
};

// The moves that put the files of block (letter case ignored) from the
// staging folder to their folders under the data folder, in record order.
// A record whose archive path or destination folder would leave its base
// (a ".." element, a drive, a rooted path) is refused: it is reported in
// refused and left out.
std::vector<Distribution> plan_distribution(const std::vector<script::FileRecord>& records, std::string_view block,
                                            const std::string& staging, const std::string& data_folder,
                                            std::vector<std::string>* refused = nullptr);

// True when a relative path stays below its base: no drive, no leading
// separator, no ".." element.
bool stays_inside(std::string_view relative);

// Adds a trailing backslash unless the text is empty or has one.
std::string with_separator(std::string text);

}  // namespace zx::media
