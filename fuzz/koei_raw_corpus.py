#!/usr/bin/env python3
"""Writes the seed corpora of the KOEI raw-picture fuzz targets: koei_ls_raw
(the raw picture sources) and koei_hexmap (the hex maps).

Packages are plain LS packages (both sizes of every record equal); YinJie
tiles are written as four bit planes of 32 bytes (byte i of plane p: bit
3 - p of the pixels of row i / 2, columns 8 (i mod 2) to 8 (i mod 2) + 7).

Usage: fuzz/koei_raw_corpus.py [corpus folder]   (default: fuzz/corpus)
"""
import hashlib
import os
import struct
import sys


def package(entries):
    out = bytearray(b'LS11' + bytes(12) + bytes(range(256)))
    first = 272 + 12 * len(entries) + 4
    at = first
    for data in entries:
        out += struct.pack('>III', len(data), len(data), at)
        at += len(data)
    out += bytes(4)
    for data in entries:
        out += data
    return bytes(out)


def records(widths, palettes=None):
    palettes = palettes or [0] * len(widths)
    return b''.join(struct.pack('<II', w, p) for w, p in zip(widths, palettes))


def planar_tile(seed):
    values = [(x * 3 + y * 5 + seed) % 16 for y in range(16) for x in range(16)]
    out = bytearray(128)
    for plane in range(4):
        for i in range(32):
            row, first = i // 2, 8 * (i % 2)
            byte = 0
            for k in range(8):
                if (values[row * 16 + first + k] >> (3 - plane)) & 1:
                    byte |= 0x80 >> k
            out[plane * 32 + i] = byte
    return bytes(out)


def tiles(count, seed=0):
    return b''.join(planar_tile(seed + t) for t in range(count))


def raw_seed(kind, support, entries):
    return bytes([kind]) + struct.pack('<H', len(support)) + support + package(entries)


def hexmap_seed(name, maps, support, tile_entries):
    map_package = package(maps)
    return bytes([name]) + struct.pack('<HH', len(map_package), len(support)) + map_package + support + \
        package(tile_entries)


def write(folder, blobs):
    os.makedirs(folder, exist_ok=True)
    for blob in blobs:
        with open(os.path.join(folder, hashlib.sha1(blob).hexdigest()), 'wb') as f:
            f.write(blob)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    ramp = bytes(i % 256 for i in range(256))
    write(os.path.join(root, 'koei_ls_raw'), [
        raw_seed(0, records([16, 32]), [tiles(2), tiles(4, 3)]),              # YinJie
        raw_seed(1, records([16]), [ramp]),                                   # KouMei rows
        raw_seed(2, records([16]), [ramp]),                                   # PMapChip.e2, 8 x 8 tiles
        raw_seed(3, records([16, 8], [0, 1]), [ramp, ramp[:64]]),             # Face.e5, two palettes
        raw_seed(5, records([48]), [bytes(48 * 48)]),                         # Gate.e5, 48 x 48 tiles
        raw_seed(10, struct.pack('<II', 4, 2), [bytes(range(32)), bytes(16)]),  # AHurd.rb2
        raw_seed(11, b'', [bytes(128 * 2)]),                                   # town.rb2, 64 wide
    ])
    e2_tiles = [bytes([1]) * (66 * 256)] + [bytes([k + 2]) * (190 * 256) for k in range(5)]
    write(os.path.join(root, 'koei_hexmap'), [
        hexmap_seed(0, [bytes(i % 224 for i in range(230))], records([16]), [tiles(224)]),
        hexmap_seed(1, [bytes([2, 2, 0, 81, 100, 255, 0])] * 6, records([16, 16, 16]),
                    [tiles(80), tiles(174, 1), tiles(175, 2)]),
        hexmap_seed(3, [bytes(i % 212 for i in range(640))], records([16, 16]), [tiles(212), b'']),
        hexmap_seed(5, [bytes([2, 10, 9] + [i % 256 for i in range(100)])], records([16] * 6), e2_tiles),
    ])


if __name__ == '__main__':
    main()
