#!/usr/bin/env python3
"""Writes the seed corpus of the koei_ls_pictures fuzz target: one input per
picture source, each an LS package of the entries that source reads and,
where the source reads a second file, an LS package of palettes after it.

Input layout (see fuzz/koei_ls_pictures.cpp): source, name choice, the
package's length (u16 little-endian), the package, the second file. The LS
streams come from koei_ls_corpus.py.

Usage: fuzz/koei_ls_pictures_corpus.py [corpus folder]   (default: fuzz/corpus)
"""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from koei_ls_corpus import package, write  # noqa: E402


def pattern(w, h, seed):
    return bytes((seed + x + 3 * y) & 0xFF for y in range(h) for x in range(w))


def star8(w, h, seed):
    return b'*8' + struct.pack('<HH', w, h) + pattern(w, h, seed)


def bmp8(w, h, seed):
    stride = (w + 3) & ~3
    rows = b''.join(pattern(w, 1, seed + y) + bytes(stride - w) for y in range(h))
    palette = bytes(b for i in range(256) for b in (i, 255 - i, i // 2, 0))
    size = 14 + 40 + 1024 + len(rows)
    return (b'BM' + struct.pack('<IHHI', size, 0, 0, 1078) +
            struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 0, len(rows), 0, 0, 0, 0) + palette + rows)


def effect(frames, w, h, seed):
    head = bytearray(16)
    head[1] = frames
    head[8:10] = struct.pack('<H', w)
    head[12:14] = struct.pack('<H', h)
    return bytes(head) + pattern(w, frames * h, seed)


def pixels16(w, h, extra=0):
    return bytes([w, h, 0, 0, 0, 0]) + bytes((k * 37) & 0xFF for k in range(2 * w * h + extra))


def palettes(count):
    return package([(bytes(((k * 40 + i) & 0xFF) for i in range(768)), k % 2 == 0) for k in range(count)],
                   list(range(256)))


def seed(kind, name, pkg, rest=b''):
    return bytes([kind, name]) + struct.pack('<H', len(pkg)) + pkg + rest


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    table = list(range(256))
    random.Random(11).shuffle(table)
    seeds = [
        seed(0, 0, package([(bmp8(6, 4, 1), True), (bmp8(3, 2, 9), False)], table)),
        seed(1, 0, package([(effect(2, 5, 3, 4), True)], table), palettes(1)),
        seed(2, 0, package([(star8(5, 3, 0), True), (star8(4, 2, 7), False)], table), palettes(4)),
        seed(2, 1, package([(star8(32, 24, 2), False)], table)),
        seed(3, 0, package([(star8(5, 3, k), k % 2 == 0) for k in range(23)], table)),
        seed(4, 0, package([(star8(5, 3, 1), True), (star8(6, 2, 3), True)], table),
             palettes(3)),
        seed(5, 0, package([(pixels16(3, 2), True)], table)),
        seed(6, 0, package([(bytes([5, 2, 0, 0, 0, 0]) + pattern(5, 2, 3), True), (pixels16(2, 2), False),
                            (pixels16(2, 2, 3), True)], table)),
        seed(7, 0, package([(pattern(50, 48, k), k % 2 == 0) for k in range(3)], table)),
    ]
    write(os.path.join(root, 'koei_ls_pictures'), seeds)


if __name__ == '__main__':
    main()
