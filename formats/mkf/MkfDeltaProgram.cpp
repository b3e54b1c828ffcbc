// The delta program interpreter (opcodes in MkfDeltaProgram.h).
#include "formats/mkf/MkfDeltaProgram.h"

#include <algorithm>
#include <cstring>

namespace zentrova {

namespace {

class Program {
 public:
  Program(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  bool Byte(uint32_t& value) {
    if (at_ >= size_) return false;
    value = data_[at_++];
    return true;
  }
  bool Word(uint32_t& value) {
    if (size_ - at_ < 2) return false;
    value = uint32_t{data_[at_]} | uint32_t{data_[at_ + 1]} << 8;
    at_ += 2;
    return true;
  }
  // The next `count` bytes, or null when the program does not hold them.
  const uint8_t* Bytes(uint64_t count) {
    if (count > size_ - at_) return nullptr;
    const uint8_t* bytes = data_ + at_;
    at_ += static_cast<uint32_t>(count);
    return bytes;
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t at_ = 0;
};

class Canvas {
 public:
  explicit Canvas(uint8_t* pixels) : pixels_(pixels) {}

  bool Ended() const { return position_ >= kMkfScreenBytes; }
  void Skip(uint64_t words) { position_ += 2 * words; }

  // Copies 2 x words bytes at P, clipped to the canvas.
  void Copy(const uint8_t* bytes, uint64_t words) {
    const uint64_t length = 2 * words;
    if (position_ < kMkfScreenBytes) {
      const uint64_t room = std::min<uint64_t>(length, kMkfScreenBytes - position_);
      std::memcpy(pixels_ + position_, bytes, static_cast<size_t>(room));
    }
    position_ += length;
  }

  // Writes the value's two bytes into `words` words at P, clipped.
  void Fill(uint32_t value, uint64_t words) {
    const uint8_t pair[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    for (uint64_t k = 0; k < 2 * words; ++k, ++position_) {
      if (position_ < kMkfScreenBytes) pixels_[position_] = pair[k & 1];
    }
  }

 private:
  uint8_t* pixels_;
  uint64_t position_ = 0;
};

// One operation; false when the program ends (its end opcode, or operands
// it does not hold).
bool Step(Program& program, Canvas& canvas) {
  uint32_t opcode = 0;
  if (!program.Byte(opcode)) return false;
  uint32_t n = 0;
  uint32_t value = 0;
  switch (opcode) {
    case 0x00:
    case 0x13:
      return false;
    case 0x02:
      canvas.Skip(1);
      return true;
    case 0x03:
      if (!program.Byte(n)) return false;
      canvas.Skip(uint64_t{n} + 1);
      return true;
    case 0x04:
      if (!program.Word(n)) return false;
      canvas.Skip(uint64_t{n} + 1);
      return true;
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C: {
      uint64_t words = opcode - 5;
      if (opcode == 0x0B || opcode == 0x0C) {
        if (!(opcode == 0x0B ? program.Byte(n) : program.Word(n))) return false;
        words = uint64_t{n} + 1;
      }
      const uint8_t* bytes = program.Bytes(2 * words);
      if (bytes == nullptr) return false;
      canvas.Copy(bytes, words);
      return true;
    }
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
      if (!program.Word(value)) return false;
      canvas.Fill(value, opcode - 11);
      return true;
    case 0x11:
    case 0x12:
      if (!(opcode == 0x11 ? program.Byte(n) : program.Word(n)) || !program.Word(value)) return false;
      canvas.Fill(value, uint64_t{n} + 1);
      return true;
    default:  // 01, 05, 14 to FF
      return true;
  }
}

}  // namespace

void ApplyMkfDeltaProgram(const uint8_t* program, uint32_t size, uint8_t* canvas) {
  if (program == nullptr || canvas == nullptr) return;
  Program in(program, size);
  Canvas out(canvas);
  while (Step(in, out) && !out.Ended()) {
  }
}

}  // namespace zentrova
