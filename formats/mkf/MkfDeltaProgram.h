// The delta program of the DOS game's frame animations: a byte stream of
// operations that update a 320 x 200 canvas of palette indices, working on
// a byte position P that starts at 0. "Word" means two canvas bytes; n is
// the operand after the opcode (a byte, or a u16 where marked), v a u16
// value stored low byte first.
//
//   opcode     operands                 effect
//   00, 13                              end of the program
//   01, 05, 14-FF                       nothing
//   02                                  skip 1 word (P += 2)
//   03         n                        skip n + 1 words
//   04         n (u16)                  skip n + 1 words
//   06-0A      2 x (op - 5) bytes       copy op - 5 words from the stream
//   0B         n, 2 x (n + 1) bytes     copy n + 1 words
//   0C         n (u16), 2 x (n+1) bytes copy n + 1 words
//   0D-10      v                        write v into op - 11 words (2 to 5)
//   11         n, v                     write v into n + 1 words
//   12         n (u16), v               write v into n + 1 words
//
// Copies and writes move P on by the bytes they cover. After every
// operation the program ends once P has reached the end of the canvas.
// Bounds: nothing is written past the canvas, and an operation whose
// operands run past the end of the program ends it there.
#pragma once

#include <cstdint>
#include <span>

namespace zentrova {

inline constexpr uint32_t kMkfScreenWidth = 320;
inline constexpr uint32_t kMkfScreenHeight = 200;
inline constexpr uint32_t kMkfScreenBytes = kMkfScreenWidth * kMkfScreenHeight;  // 64,000

// Applies the program to the first kMkfScreenBytes bytes of `canvas`; does
// nothing when the canvas is smaller.
void ApplyMkfDeltaProgram(std::span<const uint8_t> program, std::span<uint8_t> canvas);

}  // namespace zentrova
