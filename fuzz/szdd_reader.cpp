// Fuzz target for the SZDD single-file reader: the input is the packed
// file. An opened file declares no more than its stream can give; its
// entry reads to exactly the declared size or fails with a reason, and
// what it reads equals a plain reading of the stream over a window of
// spaces (written here the simple way, as a second opinion).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Diagnostics.h"
#include "formats/microsoft/MicroSoftFile_SZDD.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace zentrova;
using fuzz::InputFileSystem;

constexpr uint64_t kMostRead = 4u << 20;

// The whole stream, as far as it goes (at most `limit` bytes out).
std::vector<uint8_t> PlainExpand(const uint8_t* in, size_t size, size_t limit) {
  uint8_t window[4096];
  for (uint8_t& b : window) b = 0x20;
  size_t r = 4096 - 16;
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < size && out.size() <= limit) {
    const uint8_t flags = in[i++];
    for (int bit = 0; bit < 8 && out.size() <= limit; ++bit) {
      if (flags & (1u << bit)) {
        if (i >= size) return out;
        out.push_back(in[i]);
        window[r] = in[i++];
        r = (r + 1) & 4095;
      } else {
        if (size - i < 2) return out;
        size_t position = in[i] | (in[i + 1] & 0xF0u) << 4;
        const size_t length = (in[i + 1] & 0x0Fu) + 3;
        i += 2;
        for (size_t k = 0; k < length; ++k) {
          const uint8_t b = window[position];
          position = (position + 1) & 4095;
          out.push_back(b);
          window[r] = b;
          r = (r + 1) & 4095;
        }
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InputFileSystem files(data, size);
  CMicroSoftFile_SZDD reader;
  reader.fileSystem = &files;
  if (!reader.Open("PIC.BM_", FSO_READ)) {
    ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 0);
    return 0;
  }
  ZENTROVA_FUZZ_CHECK(reader.GetEntryCount() == 1);
  ZENTROVA_FUZZ_CHECK(reader.EntrySize(0) == size - kSzddHeaderBytes);
  const uint32_t unpacked = reader.EntryUnpackedSize(0);
  ZENTROVA_FUZZ_CHECK(uint64_t{unpacked} <= (uint64_t{reader.EntrySize(0)} / 17 + 1) * 144);
  if (unpacked == 0 || unpacked > kMostRead) return 0;
  ClearFailure();
  EntryData entry = ReadEntryToMemory(reader, 0, kMostRead);
  const std::vector<uint8_t> plain = PlainExpand(data + kSzddHeaderBytes, size - kSzddHeaderBytes, unpacked);
  if (!entry) {
    ZENTROVA_FUZZ_CHECK(!LastFailure().empty());
    ZENTROVA_FUZZ_CHECK(plain.size() != unpacked);
    return 0;
  }
  ZENTROVA_FUZZ_CHECK(entry.length == unpacked);
  ZENTROVA_FUZZ_CHECK(plain.size() == unpacked);
  for (uint32_t i = 0; i < unpacked; ++i) ZENTROVA_FUZZ_CHECK(entry.data[i] == plain[i]);
  return 0;
}
