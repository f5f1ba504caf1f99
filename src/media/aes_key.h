// Key derivation for the archive format's AES-256 coder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zx::media {

// Above 2^24 rounds a key takes seconds to derive; archives with more are
// treated as hostile and refused.
inline constexpr unsigned kMaxKeyCyclesPower = 24;
// The value that means "no hashing": the key is the salt and password padded.
inline constexpr unsigned kRawKeyCyclesPower = 0x3F;

using AesKey = std::array<std::uint8_t, 32>;

// SHA-256 over 2^cycles_power repetitions of salt, the password as UTF-16LE
// and a 64-bit little-endian counter. Results are cached process-wide because
// every folder and header of an archive repeats the same derivation.
// cycles_power must be kRawKeyCyclesPower or at most kMaxKeyCyclesPower.
AesKey derive_aes_key(unsigned cycles_power, std::span<const std::uint8_t> salt, std::u16string_view password);

}  // namespace zx::media
