// Shared helpers of the tests that run the built zentrova-cli: running it,
// small fixtures (a BMP, a ZIP of pictures) written into a scratch folder,
// and exported PNG files read back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/MemoryFile.h"
#include "picture/CodecTable.h"
#include "picture/FormatId.h"
#include "picture/FrameHeader.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "support/ZipWriter.h"

namespace zentrova::test {

inline platform::ProcessResult RunCli(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ZENTROVA_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::optional<platform::ProcessResult> result = platform::RunProcess(argv);
  EXPECT_TRUE(result.has_value()) << "could not start " << ZENTROVA_CLI_PATH;
  return result.value_or(platform::ProcessResult{-1, {}, {}});
}

// The colours of CliTestBmp: pixel (x, y), counted from the top, is
// (x * 40, y * 60 + greenOffset, blue) in R, G, B (each modulo 256).
struct CliBmpPattern {
  uint8_t blue = 0;
  uint8_t greenOffset = 0;
};

// A bottom-up 24-bit BMP of the given size with the pattern's pixels.
inline std::string CliTestBmp(int32_t width, int32_t height, CliBmpPattern pattern) {
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t imageSize = stride * static_cast<uint32_t>(height);
  std::string bmp(54 + imageSize, '\0');
  auto put16 = [&](size_t at, uint32_t v) {
    bmp[at] = static_cast<char>(v);
    bmp[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = 54 + static_cast<size_t>(height - 1 - y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      bmp[row + x * 3 + 0] = static_cast<char>(pattern.blue);
      bmp[row + x * 3 + 1] = static_cast<char>(y * 60 + pattern.greenOffset);
      bmp[row + x * 3 + 2] = static_cast<char>(x * 40);
    }
  }
  return bmp;
}

// The same whose blue and green offset are both `seed`, so that pictures of
// one package differ.
inline std::string CliTestBmp(int32_t width, int32_t height, uint8_t seed = 0) {
  return CliTestBmp(width, height, CliBmpPattern{seed, seed});
}

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A stored ZIP archive of `count` small BMP pictures "p0001.bmp", ...
inline std::string ZipOfPictures(uint32_t count, int32_t size = 4) {
  std::vector<ZipWriterEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%04u.bmp", i + 1);
    entries[i].name = name;
    const std::string bmp = CliTestBmp(size, size, static_cast<uint8_t>(i * 13));
    entries[i].data.assign(bmp.begin(), bmp.end());
  }
  return AsString(WriteZip(entries));
}

// The names in a folder, sorted (ListDirectory's order is the disk's).
inline std::vector<std::string> SortedNames(const std::string& folder) {
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : platform::ListDirectory(folder, error)) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// An exported file read back through the codec table's PNG decoder.
struct DecodedPng {
  bool ok = false;
  FrameHeader header;
  std::vector<uint8_t> pixels;
};

inline DecodedPng ReadPng(const std::string& text) {
  DecodedPng decoded;
  const std::vector<uint8_t> png(text.begin(), text.end());
  CReadOnlyMemoryFile file(png.data(), static_cast<uint32_t>(png.size()), false);
  DecodedPixels pixels;
  uint32_t frames = 0;
  decoded.ok = FindDecoder(kFormatPng)(file, 0, static_cast<uint32_t>(png.size()), pixels, decoded.header, 0, &frames,
                                       nullptr) == 1;
  if (decoded.ok) decoded.pixels.assign(pixels.buffer.get(), pixels.buffer.get() + ImageSize(decoded.header));
  return decoded;
}

}  // namespace zentrova::test
