// The delta program interpreter (opcodes in MkfDeltaProgram.h).
#include "formats/mkf/MkfDeltaProgram.h"

#include <algorithm>

#include "core/ByteReader.h"

namespace zentrova {

namespace {

class Canvas {
 public:
  explicit Canvas(std::span<uint8_t> pixels) : pixels_(pixels.first(kMkfScreenBytes)) {}

  bool Ended() const { return position_ >= kMkfScreenBytes; }
  void Skip(uint64_t words) { position_ += 2 * words; }

  // Copies 2 x words bytes at P, clipped to the canvas.
  void Copy(std::span<const uint8_t> bytes) {
    if (position_ < kMkfScreenBytes) {
      const size_t room = static_cast<size_t>(std::min<uint64_t>(bytes.size(), kMkfScreenBytes - position_));
      std::copy_n(bytes.begin(), room, pixels_.begin() + static_cast<ptrdiff_t>(position_));
    }
    position_ += bytes.size();
  }

  // Writes the value's two bytes into `words` words at P, clipped.
  void Fill(uint32_t value, uint64_t words) {
    const uint8_t pair[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    for (uint64_t k = 0; k < 2 * words && position_ < kMkfScreenBytes; ++k, ++position_) {
      pixels_[static_cast<size_t>(position_)] = pair[k & 1];
    }
    if (position_ >= kMkfScreenBytes) position_ = kMkfScreenBytes;
  }

 private:
  std::span<uint8_t> pixels_;
  uint64_t position_ = 0;
};

// One operation; false when the program ends (its end opcode, or its last
// byte). Operands the program does not hold end it too: the reader throws
// DataError.
bool Step(ByteReader& program, Canvas& canvas) {
  if (program.atEnd()) return false;
  const uint32_t opcode = program.u8();
  switch (opcode) {
    case 0x00:
    case 0x13:
      return false;
    case 0x02:
      canvas.Skip(1);
      return true;
    case 0x03:
      canvas.Skip(uint64_t{program.u8()} + 1);
      return true;
    case 0x04:
      canvas.Skip(uint64_t{program.u16le()} + 1);
      return true;
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
      canvas.Copy(program.bytes(2 * size_t{opcode - 5}));
      return true;
    case 0x0B:
      canvas.Copy(program.bytes(2 * (size_t{program.u8()} + 1)));
      return true;
    case 0x0C:
      canvas.Copy(program.bytes(2 * (size_t{program.u16le()} + 1)));
      return true;
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
      canvas.Fill(program.u16le(), opcode - 11);
      return true;
    case 0x11:
    case 0x12: {
      const uint64_t words = static_cast<uint64_t>(opcode == 0x11 ? program.u8() : program.u16le()) + 1;
      canvas.Fill(program.u16le(), words);
      return true;
    }
    default:  // 01, 05, 14 to FF
      return true;
  }
}

}  // namespace

void ApplyMkfDeltaProgram(std::span<const uint8_t> program, std::span<uint8_t> canvas) {
  if (canvas.size() < kMkfScreenBytes) return;
  ByteReader in(program);
  Canvas out(canvas);
  try {
    while (Step(in, out) && !out.Ended()) {
    }
  } catch (const DataError&) {
    // Operands cut short by the end of the program: it ends there.
  }
}

}  // namespace zentrova
