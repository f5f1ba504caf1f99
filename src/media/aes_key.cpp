/*
 * Derives 32-byte AES keys from a salt and a password and caches them process-wide. derive_aes_key
 * looks the triple up under a mutex and, only on a miss, runs compute_key. compute_key either
 * copies the bytes straight into the key or hashes them repeatedly with SHA-256.
 */
#include "media/aes_key.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "Sha256.h"

namespace zx::media {
namespace {

// Setups use one or two passwords; a few entries keep every key of a run
// while bounding what stays in memory.
constexpr std::size_t kKeyCacheEntries = 16;

using CacheKey = std::tuple<unsigned, std::vector<std::uint8_t>, std::u16string>;

struct KeyCache {
  std::mutex mutex;
  std::map<CacheKey, AesKey> keys;
};

KeyCache& key_cache() {
  static KeyCache cache;
  return cache;
}

// Low byte first: u'A' (0x0041) becomes 0x41, 0x00, so n code units give 2n bytes.
std::vector<std::uint8_t> password_bytes(std::u16string_view password) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(password.size() * 2);
  for (char16_t c : password) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

AesKey compute_key(unsigned cycles_power, std::span<const std::uint8_t> salt, std::u16string_view password) {
  AesKey key{};
  std::vector<std::uint8_t> block(salt.begin(), salt.end());
  std::vector<std::uint8_t> text = password_bytes(password);
  block.insert(block.end(), text.begin(), text.end());
  if (cycles_power == kRawKeyCyclesPower) {
    // Raw mode: the key is the first 32 bytes of salt then password; a shorter block leaves the
    // rest of the zeroed key as zeros.
    std::memcpy(key.data(), block.data(), std::min(block.size(), key.size()));
    return key;
  }
  const std::size_t counter_offset = block.size();
  // Eight zero bytes hold a counter that each round hashes and then increments; cycles_power 19
  // means 524288 rounds.
  block.resize(counter_offset + 8, 0);
  CSha256 sha;
  Sha256_Init(&sha);
  const std::uint64_t rounds = std::uint64_t{1} << cycles_power;
  for (std::uint64_t round = 0; round < rounds; ++round) {
    Sha256_Update(&sha, block.data(), block.size());
    // Little-endian counter increment in place.
    for (std::size_t i = counter_offset; i < block.size(); ++i)
      if (++block[i] != 0) break;
  }
  Sha256_Final(&sha, key.data());
  return key;
}

}  // namespace

AesKey derive_aes_key(unsigned cycles_power, std::span<const std::uint8_t> salt, std::u16string_view password) {
  CacheKey cache_key{cycles_power, {salt.begin(), salt.end()}, std::u16string(password)};
  KeyCache& cache = key_cache();
  {
    std::lock_guard lock(cache.mutex);
    auto found = cache.keys.find(cache_key);
    if (found != cache.keys.end()) return found->second;
  }
  // Derived outside the lock so other lookups are not blocked; if two threads race, emplace leaves
  // the first stored key in place.
  AesKey key = compute_key(cycles_power, salt, password);
  std::lock_guard lock(cache.mutex);
  // When full, the entry that sorts first in the map is dropped, not the oldest one.
  if (cache.keys.size() >= kKeyCacheEntries) cache.keys.erase(cache.keys.begin());
  cache.keys.emplace(std::move(cache_key), key);
  return key;
}

}  // namespace zx::media
