// XXTEA decryption (the Corrected Block TEA of Wheeler and Needham, 1998),
// as CPK packages use it for parts of their directory and for enciphered
// entries. Buffer in place; no state between calls.
//
// A buffer of L bytes is taken as floor(L / 4) little-endian 32-bit words
// v[0..n-1] and deciphered as one block of n words in 6 + 52 / n rounds.
// The trailing L mod 4 bytes are left as they are, and a buffer of fewer
// than two words is left unchanged.
//
// The 128-bit key is four 32-bit words k[0..3] in the order the algorithm
// indexes them; as bytes (the key setting) it is the four words, each
// little-endian, k[0] first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zentrova {

inline constexpr size_t kXxteaKeyBytes = 16;

using XxteaKey = std::array<uint32_t, 4>;

// The key of 16 bytes, or nothing for any other length.
std::optional<XxteaKey> XxteaKeyFromBytes(std::span<const uint8_t> bytes);

// Deciphers `length` bytes at `data` in place (see above).
void XxteaDecipher(uint8_t* data, size_t length, const XxteaKey& key);

}  // namespace zentrova
