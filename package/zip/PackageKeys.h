// Key settings: the fixed keys of enciphered package formats, and the
// passwords of enciphered archives.
//
// The keys of a game's format are fixed values of that game; they do not
// ship with the program. The user (or a front end on the user's behalf)
// supplies them as named keys, each a string of bytes. Every key is empty
// until set; a reader whose format needs a key that is empty fails to open
// and names the key in its failure detail.
//
// Keys used by the ZIP-family readers:
//
//   ZipPassword   the password of ordinary ZIP archives whose entries are
//                 enciphered with the traditional PKWARE cipher (archives
//                 made with `zip -P`). Any length. Optional: without it
//                 such an archive still opens and lists, but its enciphered
//                 entries fail to extract.
//   PakXorTable   the 1,024-byte XOR table of the disguised PAK archives
//                 (CFarCryFile_PAK): 32 rows of 32 bytes.
//   IpfPassword   the 48-byte password of IPF archives (COtherFile_GE_IPF),
//                 under which both the entry names and the data are
//                 enciphered. Any byte values.
//   RfsSeed       the 12-character seed from which RFS archives
//                 (COtherFile_R2_RFS) derive their 48-character password.
//
// Keys used by other package families:
//
//   CpkXxteaKey   the 16-byte XXTEA key of CPK packages (formats/cpk/):
//                 four 32-bit key words, each little-endian, the first
//                 word first. Needed by version 2 packages whose directory
//                 is larger than 8,192 bytes (without it they do not open)
//                 and by their enciphered entries (which fail to read).
//   OdinEndRecordKey  the 2 bytes of the Odin PCK packages' end-record
//                 scramble (formats/odin/): byte i (4 to 21) of the end
//                 record is XORed with (i x first byte - second byte)
//                 mod 256. Needed by every PCK package.
//   OdinDirectoryKey  the 1 byte with which the first byte of a compressed
//                 Odin directory (PCK packages, and the PAKS packages read
//                 by COdinFile_PAK_HSL2) is XORed. Needed by every such
//                 package that has entries.
//
// The key file: plain text, one key per line, `Name = value`. The value is
// either hexadecimal bytes (pairs of digits, optionally separated by
// spaces, commas or a "0x" prefix per byte) or text in double quotes,
// taken byte for byte (no escapes; the text ends at the last quote of the
// line). Empty lines and lines starting with '#' or ';' are comments.
// Names are compared without regard to letter case. A later line for the
// same name replaces an earlier one; `Name =` with nothing after it clears
// the key. Example:
//
//   # keys for my games
//   ZipPassword = "secret"
//   RfsSeed     = 41 42 43 44 45 46 47 48 49 4A 4B 4C
//
// The store is process-wide and safe to use from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

inline constexpr std::string_view kKeyZipPassword = "ZipPassword";
inline constexpr std::string_view kKeyPakXorTable = "PakXorTable";
inline constexpr std::string_view kKeyIpfPassword = "IpfPassword";
inline constexpr std::string_view kKeyRfsSeed = "RfsSeed";
inline constexpr std::string_view kKeyCpkXxteaKey = "CpkXxteaKey";
inline constexpr std::string_view kKeyOdinEndRecord = "OdinEndRecordKey";
inline constexpr std::string_view kKeyOdinDirectory = "OdinDirectoryKey";

inline constexpr size_t kPakXorTableSize = 1024;
inline constexpr size_t kIpfPasswordSize = 48;
inline constexpr size_t kRfsSeedSize = 12;
inline constexpr size_t kCpkXxteaKeySize = 16;
inline constexpr size_t kOdinEndRecordKeySize = 2;
inline constexpr size_t kOdinDirectoryKeySize = 1;

// Sets (or, with no bytes, clears) a key.
void SetPackageKey(std::string_view name, std::vector<uint8_t> bytes);
// The key's bytes; empty when it is not set.
std::vector<uint8_t> GetPackageKey(std::string_view name);
// Clears every key.
void ClearPackageKeys();

// Parses key-file text and applies every key in it. Nothing is applied when
// any line is malformed: false, with the line named in the failure detail
// (and in *error when given).
bool ParsePackageKeys(std::string_view text, std::string* error = nullptr);
// Reads a key file through the default file system and applies it as
// ParsePackageKeys does. False (nothing applied) when the file cannot be
// read or is malformed.
bool LoadPackageKeys(const char* path, std::string* error = nullptr);

// Failure detail text for a reader whose format needs a key that is not
// set (actualSize 0) or holds the wrong number of bytes: names the key
// setting and the size it needs (requiredSize 0: any length).
std::string KeySettingMessage(std::string_view name, size_t requiredSize, size_t actualSize);

}  // namespace zentrova
