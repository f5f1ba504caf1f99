/*
 * Implements the web-media rules as free functions that share no state: password lookup and
 * unscrambling, resume offsets and progress texts, URL parsing and credential splitting, and the
 * plan that moves a block's files out of staging. plan_distribution is the one function here that
 * builds on the others. It strips the block name with block_name_of, checks each path with
 * stays_inside and joins folders with with_separator.
 */
#include "media/web_media.h"

#include <cctype>

#include "script/text_lines.h"

namespace zx::media {

namespace {

// Gives -1 for anything but a hex digit in either letter case, which makes
// unscramble_block_password give up.
int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Both separators count, so paths written either way are checked and split alike.
bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace

std::string unscramble_block_password(std::string_view stored) {
  // An odd length cannot be hex pairs, so the text is taken as stored plain.
  if (stored.size() % 2 != 0) return std::string(stored);
  std::string plain;
  for (std::size_t i = 0; i < stored.size(); i += 2) {
    // Example: 'A' (0x41) is stored as its low digit '1' XOR position 0, which stays '1', then its
    // high digit '4' XOR position 1, which gives '5'. So "15" unscrambles to 'A'.
    const int low = hex_digit(static_cast<unsigned char>((static_cast<unsigned char>(stored[i]) ^ i) & 0xFF));
    const int high =
        hex_digit(static_cast<unsigned char>((static_cast<unsigned char>(stored[i + 1]) ^ (i + 1)) & 0xFF));
    // Any pair that is not hex after the XOR returns the whole stored text unchanged.
    if (low < 0 || high < 0) return std::string(stored);
    plain += static_cast<char>(high * 16 + low);
  }
  return plain;
}

std::string block_password(const std::vector<script::NamedValue>& passwords, std::string_view block) {
  auto find = [&](std::string_view name) -> std::string {
    for (const auto& pair : passwords) {
      if (script::equals_ignoring_ascii_case(pair.name, name)) return pair.value;
    }
    return {};
  };
  // An empty value counts as no match, so a block listed with an empty password still falls back
  // to the "offline" entry.
  std::string stored = find(block);
  if (stored.empty()) stored = find("offline");
  return stored.empty() ? std::string() : unscramble_block_password(stored);
}

std::uint64_t resume_offset(std::uint64_t partial_size, bool resume) {
  // The test is strictly greater: a partial file of exactly 2048 bytes restarts at 0, while one of
  // 5000 resumes at 2952.
  return resume && partial_size > kResumeOverlap ? partial_size - kResumeOverlap : 0;
}

std::string grouped_decimal(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: 12345 gets one
    // before index 2, giving "12,345".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

int download_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return 1;
  // The +1 makes a started download show at least 1%: 50 of 200 gives 26, and received at or past
  // total gives 101, which is clamped to 100.
  const std::uint64_t percent = (received >= total ? 100 : received * 100 / total) + 1;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

std::string download_progress_text(std::uint64_t received, std::uint64_t total, std::string_view bytes_word,
                                   std::string_view complete_word) {
  std::string text = grouped_decimal(received) + " " + std::string(bytes_word);
  if (total != 0) text += ", " + std::to_string(download_percent(received, total)) + std::string(complete_word);
  return text;
}

std::optional<HttpUrl> parse_http_url(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size() || !script::equals_ignoring_ascii_case(url.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  HttpUrl result;
  result.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (result.target[0] == '?') result.target.insert(0, "/");
  // Everything up to the last '@' is dropped, so a '@' inside a password never ends up in the
  // host.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    // At most five digits keeps the running value well inside unsigned before the 1 to 65535
    // check, which also refuses port 0.
    if (port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    result.port = static_cast<std::uint16_t>(value);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  for (char c : authority) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '\r' || c == '\n') return std::nullopt;
  }
  for (char c : result.target) {
    // A line break in the target would let the URL list inject header lines.
    if (c == '\r' || c == '\n' || c == ' ') return std::nullopt;
  }
  result.host = std::string(authority);
  return result;
}

UrlCredentials split_url_credentials(std::string_view url) {
  UrlCredentials result;
  result.url = std::string(url);
  const bool web = script::starts_with_ignoring_ascii_case(url, "http://") ||
                   script::starts_with_ignoring_ascii_case(url, "https://");
  if (!web) return result;
  // The prefix check above guarantees that "://" is found.
  const std::size_t start = url.find("://") + 3;
  const std::string_view rest = url.substr(start);
  const std::size_t colon = rest.find(':');
  const std::size_t at = rest.find('@');
  const std::size_t slash = rest.find('/');
  if (colon == std::string_view::npos || at == std::string_view::npos || slash == std::string_view::npos) return result;
  if (!(colon < at && at < slash)) return result;
  result.user = std::string(rest.substr(0, colon));
  result.password = std::string(rest.substr(colon + 1, at - colon - 1));
  result.url = std::string(url.substr(0, start)) + std::string(rest.substr(at + 1));
  result.found = true;
  return result;
}

std::vector<std::string> url_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= lets a last line without a line break be read. Each '\r' or '\n' ends a line, so "\r\n"
  // yields an empty line that is then dropped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string block_name_of(std::string_view folder_name) {
  while (!folder_name.empty() && is_separator(folder_name.back())) folder_name.remove_suffix(1);
  return std::string(folder_name);
}

bool stays_inside(std::string_view relative) {
  if (relative.empty()) return true;
  if (is_separator(relative[0])) return false;
  if (relative.find(':') != std::string_view::npos) return false;  // drives and alternate streams
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !is_separator(relative[end])) ++end;
    std::string_view element = relative.substr(start, end - start);
    // Windows drops trailing dots and spaces, so ".. " is "..".
    while (!element.empty() && (element.back() == '.' || element.back() == ' ') && element != "." &&
           element != "..")
      element.remove_suffix(1);
    // Trimming stops at "." or "..", so "..." and ".. " both end as ".." and are refused, while
    // "a." becomes "a" and passes. Empty elements from doubled separators pass.
    if (element == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string with_separator(std::string text) {
  if (!text.empty() && !is_separator(text.back())) text += '\\';
  return text;
}

std::vector<Distribution> plan_distribution(const std::vector<script::FileRecord>& records, std::string_view block,
                                            const std::string& staging, const std::string& data_folder,
                                            std::vector<std::string>* refused) {
  std::vector<Distribution> plan;
  const std::string name = block_name_of(block);
  for (const script::FileRecord& record : records) {
    // Records match the block name without its trailing separators, letter case ignored.
    if (!script::equals_ignoring_ascii_case(record.block, name)) continue;
    std::string file = record.archive_path;
    const std::size_t slash = file.find_last_of("\\/");
    const std::string file_name = slash == std::string::npos ? file : file.substr(slash + 1);
    // A path ending in a separator leaves an empty file name and is refused along with "." and
    // "..". The file name always comes from the archive path, not the destination.
    if (!stays_inside(record.archive_path) || !stays_inside(record.destination) || file_name.empty() ||
        file_name == "." || file_name == "..") {
      if (refused) refused->push_back(record.archive_path + " -> " + record.destination);
      continue;
    }
    Distribution move;
    // With staging "stage", block "Web1\", archive path "sub\a.txt", destination "maps" and data
    // folder "data", the move is "stage\Web1\sub\a.txt" to "data\maps\a.txt". An empty destination
    // puts the file directly in "data\".
    move.source = with_separator(staging) + name + "\\" + record.archive_path;
    move.destination = with_separator(with_separator(data_folder) + record.destination) + file_name;
    plan.push_back(std::move(move));
  }
  return plan;
}

}  // namespace zx::media
