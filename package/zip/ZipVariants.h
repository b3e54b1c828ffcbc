// Disguised ZIP archives of three games. Each needs a fixed key of its
// game, supplied as a key setting (PackageKeys.h); without it the archive
// does not open, and the failure detail names the setting.
//
//   CFarCryFile_PAK    signatures stored bit-inverted; every entry's first
//                      min(n, 32) bytes are XORed with row (n mod 32) of a
//                      32 x 32 table (key "PakXorTable"), n being the
//                      entry's stored size. There is no encryption header.
//   COtherFile_GE_IPF  names and enciphered entries under the traditional
//                      cipher with a fixed 48-byte password ("IpfPassword").
//   COtherFile_R2_RFS  enciphered entries under a 48-character password:
//                      for k = 0 to 5, the CRC-32 of the 6 bytes at k of a
//                      12-character seed ("RfsSeed"), as 8 lowercase hex
//                      digits each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/zip/ZipFile.h"

namespace zentrova {

class CFarCryFile_PAK : public CZipFile {
 public:
  // Inverts all 32 bits, then accepts only the "PK" low half.
  uint32_t ClassifySignature(uint32_t value) override;
  uint32_t GetEntryCipherMode(uint32_t index) override;
  // XORs the first min(length, 32) bytes with table row (length mod 32);
  // always succeeds.
  bool DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length) override;

 protected:
  bool LoadKeys() override;
  bool UsesPkwareCipher(uint16_t flags) override;
  // The same XOR for a piece of the stored data: only bytes at positions
  // below 32 change, with the row of the whole stored size.
  bool DecipherPiece(uint32_t index, uint64_t position, uint8_t* buffer, uint32_t length) override;

 private:
  std::vector<uint8_t> table_;
};

class COtherFile_GE_IPF : public CZipFile {
 public:
  // Deciphers the name in place with the fixed password.
  void DecodeName(uint8_t* name, uint32_t length) override;
  bool GetPassword(uint32_t index, std::span<const uint8_t>& password) override;

 protected:
  bool LoadKeys() override;

 private:
  std::vector<uint8_t> password_;
};

class COtherFile_R2_RFS : public CZipFile {
 public:
  bool GetPassword(uint32_t index, std::span<const uint8_t>& password) override;
  // The password derived from a seed (exposed for tests).
  static std::string DerivePassword(std::span<const uint8_t> seed);

 protected:
  bool LoadKeys() override;

 private:
  std::string password_;
};

}  // namespace zentrova
