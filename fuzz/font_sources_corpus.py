#!/usr/bin/env python3
"""Writes the seed corpus of the font_sources fuzz target: small font files
of each layout (formats/fonts/GameFont1Bit.h, formats/fonts/GameFont4Bit.h),
written here from those descriptions. Every input is opened as every font
type, so each seed reaches all the sources; the names are the SHA-1 of the
contents, as libFuzzer names its finds.

Usage: fuzz/font_sources_corpus.py [corpus folder]   (default: fuzz/corpus)
"""
import hashlib
import os
import sys


def pattern_glyph(width, height, seed):
    """Rows of bits, leftmost first, as one bit stream of width x height."""
    bits = []
    state = (seed * 2654435761 + 12345) & 0xFFFFFFFF
    for y in range(height):
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0xFFFFFFFF
            bits.append(1 if ((state >> 16) & 3) == 0 or x == y % width else 0)
    out = bytearray((len(bits) + 7) // 8)
    for i, bit in enumerate(bits):
        if bit:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def fixed_font(width, height, count, tail=b""):
    return b"".join(pattern_glyph(width, height, i + 1) for i in range(count)) + tail


def reverse_bits(b):
    return int(f"{b:08b}"[::-1], 2)


SAN9 = [(12, 24, False), (24, 24, True), (8, 16, False), (16, 16, True), (6, 12, False), (12, 12, True)]
SAN10 = [(12, 24, False), (14, 26, False), (24, 24, True), (26, 26, True), (8, 16, False), (10, 18, False),
         (16, 16, True), (18, 18, True), (6, 12, False), (8, 14, False), (12, 12, True), (14, 14, True)]


def four_bit_font(sections, pages, reverse, most_glyphs=None):
    """Header with byte 1 = pages, the page table, then the glyph sections
    (at most `most_glyphs` glyphs a section when given)."""
    out = bytearray(16)
    out[0] = 0x5A
    out[1] = pages
    out += bytes((0xA5 ^ i) & 0xFF for i in range(512 * pages))
    for picture, (width, height, full) in enumerate(sections):
        count = 256 * pages if full else 256
        shown = count if most_glyphs is None else min(count, most_glyphs)
        for frame in range(count):
            for y in range(height):
                for x in range(0, width, 2):
                    left = (picture * 7 + frame * 3 + x * 5 + y) & 15
                    right = (picture * 7 + frame * 3 + (x + 1) * 5 + y) & 15
                    byte = left << 4 | right
                    out.append(reverse_bits(byte) if reverse else byte)
            if frame + 1 == shown and most_glyphs is not None:
                return bytes(out)
    return bytes(out)


def seeds():
    yield fixed_font(16, 14, 3)                      # San5, any other size: 3 glyphs
    yield fixed_font(16, 14, 1, b"\x00\x00")         # 30 bytes: one glyph
    yield fixed_font(8, 8, 1792)                     # 14,336 bytes: 8 x 8 glyphs
    yield fixed_font(12, 12, 5, b"\x55" * 7)         # SanBF 12 x 12
    yield fixed_font(16, 16, 4)                      # SanBF 16 x 16, MagicWin 16
    yield fixed_font(24, 24, 2, b"\xEE" * 5)         # MagicWin 24
    yield four_bit_font(SAN9, 0, True)               # San9 without pages, whole
    yield four_bit_font(SAN9, 1, True, 12)           # San9, cut inside picture 0
    yield four_bit_font(SAN10, 1, False, 12)         # San10, cut inside picture 0
    yield bytes([0, 255] + [0] * 14)                 # the largest page count, no glyphs


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    folder = os.path.join(root, "font_sources")
    os.makedirs(folder, exist_ok=True)
    for data in seeds():
        name = hashlib.sha1(data).hexdigest()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
