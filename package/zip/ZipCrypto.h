// The checksum and the traditional cipher of ZIP archives.
//
// CRC-32 uses the ZIP polynomial (0xEDB88320, reflected) with initial and
// final inversion, the same value zlib's crc32() gives. The traditional
// PKWARE cipher keeps three 32-bit keys, initialised from the password and
// updated with every plaintext byte; each ciphertext byte is the plaintext
// XOR a byte derived from the third key. An enciphered entry starts with a
// 12-byte header of random bytes whose last byte, once deciphered, must
// equal a check byte taken from the entry's directory record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zentrova {

// Length of the encryption header in front of a PKWARE-enciphered entry.
inline constexpr uint32_t kPkwareHeaderSize = 12;

// One step of the CRC-32 register without the inversions: the register
// update the cipher's key schedule uses.
uint32_t Crc32Step(uint32_t crc, uint8_t byte);

// CRC-32 of the bytes, with the initial and final inversion.
uint32_t Crc32(std::span<const uint8_t> bytes);

// Carries a CRC-32 (inversions included, 0 for no bytes yet) over more
// bytes: Crc32Update(Crc32Update(0, a), b) == Crc32(a + b). Fast enough to
// keep up with inflation.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length);

// Deciphers the traditional PKWARE cipher. A new object starts from the
// keys of the password; deciphering goes on where the last call stopped,
// so a stream may be deciphered in pieces.
class PkwareDecipher {
 public:
  explicit PkwareDecipher(std::span<const uint8_t> password);
  void Decipher(uint8_t* buffer, size_t length);

 private:
  void UpdateKeys(uint8_t plain);

  uint32_t key0_ = 0x12345678;
  uint32_t key1_ = 0x23456789;
  uint32_t key2_ = 0x34567890;
};

}  // namespace zentrova
