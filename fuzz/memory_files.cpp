// Drives the memory files and a ranged window with a sequence of operations
// taken from the input, checking every result against a model of the rules:
// position <= size <= capacity for memory files, position <= length for the
// window, read bytes equal to the bytes written or given, failed seeks
// changing nothing. Growth is capped at 1 MiB so a run cannot exhaust
// memory: an operation that would grow past the cap is skipped.
//
// Input: two u32 (window base and length), then operations of one opcode
// byte (target = opcode % 3: growable file, read-only file, window; kind =
// opcode / 3 % 9) each followed by the bytes its arguments need.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

using zentrova::CAbstractFile;
using zentrova::CMemoryFile;
using zentrova::CRangedFile;
using zentrova::CReadOnlyMemoryFile;

constexpr uint64_t kMaxGrowth = 1u << 20;
constexpr uint32_t kMaxTransfer = 1u << 16;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{u8()} << (8 * i);
    return v;
  }
  uint64_t u64() { return u32() | uint64_t{u32()} << 32; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Distances favour small values and the interesting edges.
int64_t Distance(Input& in) {
  switch (in.u8() % 6) {
    case 0:
      return static_cast<int8_t>(in.u8());
    case 1:
      return static_cast<int16_t>(in.u32());
    case 2:
      return static_cast<int32_t>(in.u32());
    case 3:
      return static_cast<int64_t>(in.u64());
    case 4:
      return (int64_t{1} << 31) - (in.u8() % 3);
    default:
      return -(int64_t{1} << 31) - (in.u8() % 3) + 1;
  }
}

// Model of the growable file: its size, position and the bytes it must hold
// (grown bytes are undefined and not compared).
struct GrowableModel {
  std::vector<uint8_t> bytes;
  std::vector<bool> known;
  uint32_t position = 0;

  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
  void Resize(uint64_t n) {
    bytes.resize(n);
    known.resize(n, false);
  }
};

void CheckGrowable(CMemoryFile& file, const GrowableModel& model) {
  ZENTROVA_FUZZ_CHECK(file.GetPosition32() == model.position);
  ZENTROVA_FUZZ_CHECK(file.GetSize32() == model.size());
  ZENTROVA_FUZZ_CHECK(file.GetPosition32() <= file.GetSize32());
  ZENTROVA_FUZZ_CHECK(file.GetSize32() <= file.capacity());
  ZENTROVA_FUZZ_CHECK(file.GetPosition64() == model.position);
  ZENTROVA_FUZZ_CHECK(file.GetSize64() == model.size());
}

// Seeks of the 32-bit files as the rules give them: the target position, or
// -1 when the seek must fail. `grows` says whether a target beyond the size
// is allowed (it grows the file).
int64_t SeekTarget(int kind, int64_t distance, uint32_t position, uint32_t size, bool grows) {
  const int64_t limit32 = int64_t{1} << 31;
  bool wide = kind >= 3;
  int base = kind % 3;  // 0 begin, 1 current, 2 end
  if (wide) {
    if (base == 1 ? (distance < -limit32 || distance >= limit32) : (distance < 0 || distance >= limit32)) return -1;
  } else if (distance < -limit32 || distance >= limit32) {
    return -1;  // not representable as i32: the caller does not issue it
  }
  int64_t target;
  switch (base) {
    case 0:
      if (distance < 0) return -1;
      target = distance;
      break;
    case 1:
      target = int64_t{position} + distance;
      if (target < 0) return -1;
      if (target > int64_t{UINT32_MAX}) return -1;
      break;
    default:
      if (distance < 0 || distance > int64_t{size}) return -1;
      return int64_t{size} - distance;
  }
  if (target > int64_t{size} && !grows) return -1;
  return target;
}

bool DoSeek(CAbstractFile& file, int kind, int64_t distance) {
  switch (kind) {
    case 0:
      return file.SeekBegin32(static_cast<int32_t>(distance));
    case 1:
      return file.SeekCurrent32(static_cast<int32_t>(distance));
    case 2:
      return file.SeekEnd32(static_cast<int32_t>(distance));
    case 3:
      return file.SeekBegin64(distance);
    case 4:
      return file.SeekCurrent64(distance);
    default:
      return file.SeekEnd64(distance);
  }
}

void StepGrowable(CMemoryFile& file, GrowableModel& model, int kind, Input& in, std::vector<uint8_t>& scratch) {
  switch (kind) {
    case 0: {  // Read
      uint32_t count = in.u32() % (kMaxTransfer + 1);
      bool null = in.u8() % 8 == 0;
      uint32_t expected = null ? 0 : std::min(count, model.size() - model.position);
      uint32_t got = file.Read(null ? nullptr : scratch.data(), count);
      ZENTROVA_FUZZ_CHECK(got == expected);
      for (uint32_t i = 0; i < got; ++i) {
        if (model.known[model.position + i]) ZENTROVA_FUZZ_CHECK(scratch[i] == model.bytes[model.position + i]);
      }
      model.position += got;
      break;
    }
    case 1: {  // Write
      uint32_t count = in.u32() % (kMaxTransfer + 1);
      uint8_t fill = in.u8();
      if (uint64_t{model.position} + count > kMaxGrowth) return;
      std::fill(scratch.begin(), scratch.begin() + count, fill);
      uint32_t got = file.Write(scratch.data(), count);
      ZENTROVA_FUZZ_CHECK(got == count);
      if (model.position + count > model.size()) model.Resize(model.position + count);
      for (uint32_t i = 0; i < count; ++i) {
        model.bytes[model.position + i] = fill;
        model.known[model.position + i] = true;
      }
      model.position += count;
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {  // seeks
      int seek = kind - 2;
      int64_t distance = Distance(in);
      if (seek < 3 && (distance < INT32_MIN || distance > INT32_MAX)) return;
      int64_t target = SeekTarget(seek, distance, model.position, model.size(), true);
      if (target > static_cast<int64_t>(kMaxGrowth)) return;
      bool ok = DoSeek(file, seek, distance);
      ZENTROVA_FUZZ_CHECK(ok == (target >= 0));
      if (ok) {
        if (target > model.size()) model.Resize(static_cast<uint64_t>(target));
        model.position = static_cast<uint32_t>(target);
      }
      break;
    }
    default: {  // SetSize
      uint64_t size;
      switch (in.u8() % 4) {
        case 0:
          size = in.u8();
          break;
        case 1:
          size = in.u32() & 0xFFFF;
          break;
        case 2:
          size = in.u32() % (kMaxGrowth + 1);
          break;
        default:
          size = in.u64();
          break;
      }
      bool wide = in.u8() % 2;
      if (!wide && size > UINT32_MAX) size &= UINT32_MAX;
      if (size > kMaxGrowth && size <= UINT32_MAX) return;
      uint32_t capacityBefore = file.capacity();
      bool ok = wide ? file.SetSize64(size) : file.SetSize32(static_cast<uint32_t>(size));
      ZENTROVA_FUZZ_CHECK(ok == (size <= UINT32_MAX));
      if (ok) {
        if (size <= model.size()) {
          ZENTROVA_FUZZ_CHECK(file.capacity() == capacityBefore);  // shrinking never frees
          model.position = std::min<uint32_t>(model.position, static_cast<uint32_t>(size));
        }
        model.Resize(size);
      }
      break;
    }
  }
}

void StepReadOnly(CReadOnlyMemoryFile& file, const uint8_t* data, uint32_t size, uint32_t& position, int kind,
                  Input& in, std::vector<uint8_t>& scratch) {
  switch (kind) {
    case 0: {
      uint32_t count = in.u32() % (kMaxTransfer + 1);
      uint32_t expected = std::min(count, size - position);
      uint32_t got = file.Read(scratch.data(), count);
      ZENTROVA_FUZZ_CHECK(got == expected);
      ZENTROVA_FUZZ_CHECK(got == 0 || std::memcmp(scratch.data(), data + position, got) == 0);
      position += got;
      break;
    }
    case 1: {
      uint8_t byte = in.u8();
      ZENTROVA_FUZZ_CHECK(file.Write(&byte, 1) == 0);
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {
      int seek = kind - 2;
      int64_t distance = Distance(in);
      if (seek < 3 && (distance < INT32_MIN || distance > INT32_MAX)) return;
      int64_t target = SeekTarget(seek, distance, position, size, false);
      bool ok = DoSeek(file, seek, distance);
      ZENTROVA_FUZZ_CHECK(ok == (target >= 0));
      if (ok) position = static_cast<uint32_t>(target);
      break;
    }
    default:
      ZENTROVA_FUZZ_CHECK(!file.SetSize32(in.u32()));
      ZENTROVA_FUZZ_CHECK(!file.SetSize64(in.u64()));
      break;
  }
  ZENTROVA_FUZZ_CHECK(file.GetPosition32() == position);
  ZENTROVA_FUZZ_CHECK(file.GetSize32() == size);
}

void StepRanged(CRangedFile& window, CMemoryFile& parent, uint64_t base, uint64_t length, uint64_t& position, int kind,
                Input& in, std::vector<uint8_t>& scratch) {
  switch (kind) {
    case 0:
    case 1: {
      uint32_t count = in.u32() % (kMaxTransfer + 1);
      const uint64_t at = base + position;
      uint32_t got = kind == 0 ? window.Read(scratch.data(), count) : window.Write(scratch.data(), count);
      ZENTROVA_FUZZ_CHECK(got <= count);
      ZENTROVA_FUZZ_CHECK(got <= length - position);
      // Transfers are positional: they reach the parent at base + position,
      // wherever the parent was before.
      if (got != 0) {
        ZENTROVA_FUZZ_CHECK(parent.GetPosition64() == at + got);
        ZENTROVA_FUZZ_CHECK(std::memcmp(scratch.data(), parent.GetBuffer() + at, got) == 0);
      }
      position += got;
      break;
    }
    case 8:
      ZENTROVA_FUZZ_CHECK(!window.SetSize64(in.u64()));
      break;
    default: {
      int seek = kind - 2;
      int64_t distance = Distance(in);
      if (seek < 3 && (distance < INT32_MIN || distance > INT32_MAX)) return;
      int b = seek % 3;
      bool expected;
      uint64_t target = 0;
      if (b == 0) {
        expected = distance >= 0 && static_cast<uint64_t>(distance) <= length;
        target = static_cast<uint64_t>(distance);
      } else if (b == 1) {
        expected = distance >= 0 ? static_cast<uint64_t>(distance) <= length - position
                                 : 0 - static_cast<uint64_t>(distance) <= position;
        target = position + static_cast<uint64_t>(distance);
      } else {
        expected = distance >= 0 && static_cast<uint64_t>(distance) <= length;
        target = length - static_cast<uint64_t>(distance);
      }
      bool ok = DoSeek(window, seek, distance);
      // The window allows what the rules allow; the parent (a memory file)
      // may still refuse a target at or beyond 2^31.
      if (expected && base + target < (uint64_t{1} << 31)) ZENTROVA_FUZZ_CHECK(ok);
      if (!expected) ZENTROVA_FUZZ_CHECK(!ok);
      if (ok) position = target;
      break;
    }
  }
  ZENTROVA_FUZZ_CHECK(window.GetPosition64() == position);
  ZENTROVA_FUZZ_CHECK(position <= length);
  ZENTROVA_FUZZ_CHECK(window.GetSize64() == length);
  ZENTROVA_FUZZ_CHECK(parent.GetSize32() <= parent.capacity());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Input in(data, size);
  const auto inputSize = static_cast<uint32_t>(size);

  CMemoryFile growable;
  GrowableModel model;

  CReadOnlyMemoryFile readOnly(data, inputSize, false);
  uint32_t readOnlyPosition = 0;

  // The window: base below 64 KiB, length below 256 KiB, over a growable copy
  // of the input (the parent grows when the window reaches past its end).
  uint64_t base = in.u32() % (64u << 10);
  uint64_t length = in.u32() % (256u << 10);
  auto copy = std::make_unique<uint8_t[]>(inputSize + 1);
  if (size != 0) std::memcpy(copy.get(), data, size);
  CMemoryFile parent(copy.release(), inputSize, true);
  CRangedFile window(&parent, base, length);
  uint64_t windowPosition = 0;
  ZENTROVA_FUZZ_CHECK(parent.GetPosition64() == 0);

  std::vector<uint8_t> scratch(kMaxTransfer);
  for (int steps = 0; !in.empty() && steps < 512; ++steps) {
    uint8_t opcode = in.u8();
    int kind = opcode / 3 % 9;
    switch (opcode % 3) {
      case 0:
        StepGrowable(growable, model, kind, in, scratch);
        CheckGrowable(growable, model);
        break;
      case 1:
        StepReadOnly(readOnly, data, inputSize, readOnlyPosition, kind, in, scratch);
        break;
      default:
        StepRanged(window, parent, base, length, windowPosition, kind, in, scratch);
        break;
    }
  }
  return 0;
}
