// A bounds-checked little/big-endian reader over a byte span.
//
// Every parser of file data reads its fields one by one through this reader;
// no packed struct is ever cast over file bytes. A read past the end throws
// DataError carrying the offset, which the parser's entry point turns into
// its error code and failure detail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zentrova {

class DataError : public std::runtime_error {
 public:
  DataError(uint64_t offset, const std::string& what) : std::runtime_error(what), offset_(offset) {}
  uint64_t offset() const { return offset_; }

 private:
  uint64_t offset_;
};

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data, uint64_t baseOffset = 0) : data_(data), base_(baseOffset) {}
  ByteReader(const void* data, size_t size, uint64_t baseOffset = 0)
      : data_(static_cast<const uint8_t*>(data), size), base_(baseOffset) {}

  size_t size() const { return data_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ == data_.size(); }
  // Offset of the current position in the whole file (base + position),
  // used in failure details.
  uint64_t fileOffset() const { return base_ + pos_; }
  std::span<const uint8_t> data() const { return data_; }

  void seek(size_t pos) {
    if (pos > data_.size()) fail("seek beyond end of data");
    pos_ = pos;
  }
  void skip(size_t n) {
    need(n);
    pos_ += n;
  }

  uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint16_t u16le() {
    need(2);
    uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint16_t u16be() {
    need(2);
    uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  int16_t i16le() { return static_cast<int16_t>(u16le()); }
  int16_t i16be() { return static_cast<int16_t>(u16be()); }
  uint32_t u32le() {
    need(4);
    uint32_t v = load32le(pos_);
    pos_ += 4;
    return v;
  }
  uint32_t u32be() {
    need(4);
    uint32_t v = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16 | uint32_t(data_[pos_ + 2]) << 8 |
                 data_[pos_ + 3];
    pos_ += 4;
    return v;
  }
  int32_t i32le() { return static_cast<int32_t>(u32le()); }
  int32_t i32be() { return static_cast<int32_t>(u32be()); }
  uint64_t u64le() {
    uint64_t lo = u32le();
    uint64_t hi = u32le();
    return lo | hi << 32;
  }

  // n bytes at the position; the span stays valid as long as the data.
  std::span<const uint8_t> bytes(size_t n) {
    need(n);
    auto s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void copy(void* out, size_t n) {
    auto s = bytes(n);
    if (n) std::memcpy(out, s.data(), n);
  }
  // A fixed-size text field: the bytes up to the first NUL (or all n).
  std::string_view fixedString(size_t n) {
    auto s = bytes(n);
    size_t len = 0;
    while (len < n && s[len] != 0) ++len;
    return {reinterpret_cast<const char*>(s.data()), len};
  }

  // A reader over [offset, offset + length) of this data, positioned at 0.
  ByteReader sub(size_t offset, size_t length) const {
    if (offset > data_.size() || length > data_.size() - offset) {
      throw DataError(base_ + offset, "range beyond end of data");
    }
    return ByteReader(data_.subspan(offset, length), base_ + offset);
  }

  [[noreturn]] void fail(const std::string& what) const { throw DataError(fileOffset(), what); }

 private:
  void need(size_t n) const {
    if (n > data_.size() - pos_) fail("unexpected end of data");
  }
  uint32_t load32le(size_t p) const {
    return uint32_t(data_[p]) | uint32_t(data_[p + 1]) << 8 | uint32_t(data_[p + 2]) << 16 |
           uint32_t(data_[p + 3]) << 24;
  }

  std::span<const uint8_t> data_;
  uint64_t base_ = 0;
  size_t pos_ = 0;
};

// Checked loads at an offset of a span, for tables read by index: each
// throws DataError carrying the offset (plus the span's base offset in the
// file, when given) when the field does not lie wholly inside the span.
// The one way to read a field at a computed offset; sequential fields go
// through ByteReader.
inline uint8_t LoadU8(std::span<const uint8_t> data, size_t offset, uint64_t base = 0) {
  if (offset >= data.size()) throw DataError(base + offset, "field beyond end of data");
  return data[offset];
}
inline uint16_t LoadU16le(std::span<const uint8_t> data, size_t offset, uint64_t base = 0) {
  if (offset > data.size() || data.size() - offset < 2) throw DataError(base + offset, "field beyond end of data");
  return static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
}
inline uint16_t LoadU16be(std::span<const uint8_t> data, size_t offset, uint64_t base = 0) {
  if (offset > data.size() || data.size() - offset < 2) throw DataError(base + offset, "field beyond end of data");
  return static_cast<uint16_t>(data[offset] << 8 | data[offset + 1]);
}
inline uint32_t LoadU32le(std::span<const uint8_t> data, size_t offset, uint64_t base = 0) {
  if (offset > data.size() || data.size() - offset < 4) throw DataError(base + offset, "field beyond end of data");
  return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
         uint32_t(data[offset + 3]) << 24;
}
inline uint32_t LoadU32be(std::span<const uint8_t> data, size_t offset, uint64_t base = 0) {
  if (offset > data.size() || data.size() - offset < 4) throw DataError(base + offset, "field beyond end of data");
  return uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 | uint32_t(data[offset + 2]) << 8 |
         uint32_t(data[offset + 3]);
}
inline uint64_t LoadU64le(std::span<const uint8_t> data, size_t offset, uint64_t base = 0) {
  if (offset > data.size() || data.size() - offset < 8) throw DataError(base + offset, "field beyond end of data");
  return uint64_t{LoadU32le(data, offset, base)} | uint64_t{LoadU32le(data, offset + 4, base)} << 32;
}

// Little-endian stores into a byte buffer (writers and test-side encoders).
inline void StoreU16le(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreU32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void StoreU16be(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void StoreU32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace zentrova
