/*
 * Adapts CZipFile to three disguised archive kinds through its overridable hooks; each LoadKeys
 * fetches a fixed-size key through LoadFixedKey, and the later hooks read only that stored key.
 * The PAK reader unmasks inverted signatures and XORs entry heads itself, never using the
 * traditional cipher; IPF hands its password to the base and deciphers names with it; RFS derives
 * its password once from a seed at load time.
 */
#include "package/zip/ZipVariants.h"

#include <algorithm>
#include <cstdio>

#include "core/Diagnostics.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipCrypto.h"

namespace zentrova {

namespace {

constexpr size_t kXorRow = 32;

// Loads a key that must hold exactly `size` bytes; false, with a detail
// naming the setting, when it does not.
bool LoadFixedKey(std::string_view name, size_t size, std::vector<uint8_t>& key) {
  key = GetPackageKey(name);
  if (key.size() == size) return true;
  ReportFailure("ZIP", KeySettingMessage(name, size, key.size()));
  // Clearing leaves no wrong-sized key behind, so the PAK size checks and the password getters
  // fail instead of using it.
  key.clear();
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// CFarCryFile_PAK

uint32_t CFarCryFile_PAK::ClassifySignature(uint32_t value) {
  value = ~value;
  if ((value & 0xFFFF) != 0x4B50) return kZipOtherSignature;
  return CZipFile::ClassifySignature(value);
}

uint32_t CFarCryFile_PAK::GetEntryCipherMode(uint32_t) { return kCipherStoredWhole; }

bool CFarCryFile_PAK::UsesPkwareCipher(uint16_t) { return false; }

bool CFarCryFile_PAK::LoadKeys() { return LoadFixedKey(kKeyPakXorTable, kPakXorTableSize, table_); }

bool CFarCryFile_PAK::DecipherEntry(uint32_t, uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || table_.size() != kPakXorTableSize) return false;
  // Example: length 40 uses row 8 (table bytes 256 to 287) and XORs all 32 bytes; length 5 uses
  // row 5 and XORs only 5 bytes.
  const uint8_t* row = table_.data() + (length % kXorRow) * kXorRow;
  const uint32_t count = std::min<uint32_t>(length, kXorRow);
  for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(buffer[i] ^ row[i]);
  return true;
}

bool CFarCryFile_PAK::DecipherPiece(uint32_t index, uint64_t position, uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || table_.size() != kPakXorTableSize) return false;
  if (position >= kXorRow) return true;
  const uint64_t storedSize = GetEntryStoredSize64(index);
  // The row comes from the whole stored size, not the piece length: stored size 70, position 10
  // and length 100 give row 6, and 22 bytes are XORed with row bytes 10 to 31.
  const uint8_t* row = table_.data() + (storedSize % kXorRow) * kXorRow;
  const auto start = static_cast<uint32_t>(position);
  const uint32_t count = std::min<uint32_t>(length, kXorRow - start);
  for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(buffer[i] ^ row[start + i]);
  return true;
}

// ---------------------------------------------------------------------------
// COtherFile_GE_IPF

bool COtherFile_GE_IPF::LoadKeys() { return LoadFixedKey(kKeyIpfPassword, kIpfPasswordSize, password_); }

void COtherFile_GE_IPF::DecodeName(uint8_t* name, uint32_t length) { PkwareDecipher(password_).Decipher(name, length); }

bool COtherFile_GE_IPF::GetPassword(uint32_t, std::span<const uint8_t>& password) {
  password = password_;
  return !password_.empty();
}

// ---------------------------------------------------------------------------
// COtherFile_R2_RFS

std::string COtherFile_R2_RFS::DerivePassword(std::span<const uint8_t> seed) {
  std::string password;
  // Six 6-byte windows starting at 0 to 5 need at least 11 bytes; a shorter seed yields an empty
  // password, which GetPassword reports as false.
  if (seed.size() < 11) return password;
  for (size_t k = 0; k < 6; ++k) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", Crc32(seed.subspan(k, 6)));
    password += digits;
  }
  return password;
}

bool COtherFile_R2_RFS::LoadKeys() {
  std::vector<uint8_t> seed;
  if (!LoadFixedKey(kKeyRfsSeed, kRfsSeedSize, seed)) return false;
  password_ = DerivePassword(seed);
  return true;
}

bool COtherFile_R2_RFS::GetPassword(uint32_t, std::span<const uint8_t>& password) {
  // The span views password_, so it stays valid only until password_ changes or the reader is
  // destroyed.
  password = {reinterpret_cast<const uint8_t*>(password_.data()), password_.size()};
  return !password_.empty();
}

}  // namespace zentrova
