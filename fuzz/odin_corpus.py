#!/usr/bin/env python3
"""Writes the seed corpora of the Odin package fuzz targets: odin_pak (the
four PAKS readers: plain, LZW and keyed-zlib directories, 64- and 44-byte
records, Big5 names) and odin_pck (PCK packages with both end-record
signatures, stored and deflated entries).

Keys are the test kit's made-up ones (tests/support/OdinWriters.h), which
the targets set. LZW directories are written with byte codes only (each
one still assigns a dictionary code, as the decoder expects), which is a
valid stream for directories of a few records.

Usage: fuzz/odin_corpus.py [corpus folder]   (default: fuzz/corpus)
"""
import hashlib
import os
import struct
import sys
import zlib

END_A, END_B, DIRECTORY_KEY = 0x3B, 0x5D, 0xA7


def lzw_bytes_only(data):
    bits, count = 0, 0
    for byte in data:
        bits |= byte << count
        count += 9
    out = bits.to_bytes((count + 7) // 8, 'little')
    return out + bytes(max(0, 10 - len(out)))


def record(size, offset, name, record_size, third=0):
    raw = name.encode('big5')
    if record_size == 44:
        return struct.pack('<III', size, offset, third) + raw[:31].ljust(32, b'\0')
    return struct.pack('<II', size, offset) + bytes(16) + raw[:39].ljust(40, b'\0')


def shp(width, height, seed):
    rows, table = b'', b''
    for y in range(height):
        table += struct.pack('<I', 36 + 4 * height + len(rows))
        values = [(seed * 977 + x * 31 + y * 7) & 0xFFFF for x in range(width)]
        rows += struct.pack('<HH', 0, width) + b''.join(struct.pack('<H', v) for v in values) + b'\xff\xff'
    head = b'TLHS' + struct.pack('<IIIIIIii', 0, 2, 0, 0xFFFF, width, height, 1, -1)
    return head + table + rows


def paks(entries, record_size=64, coding='plain', prefix=''):
    data, directory, at = b'', b'', 24
    for name, body in entries:
        directory += record(len(body), at, prefix + name, record_size)
        data += body
        at += len(body)
    flag = 0
    if coding == 'lzw':
        directory, flag = lzw_bytes_only(directory), 1
    elif coding == 'zlib':
        packed = bytearray(zlib.compress(directory))
        packed[0] ^= DIRECTORY_KEY
        directory, flag = bytes(packed), 1
    header = b'PAKS' + struct.pack('<II', len(entries), 24 + len(data)) + bytes(8) + struct.pack('<I', flag)
    return header + data + directory


def scramble(end):
    end = bytearray(end)
    for i in range(4, 22):
        end[i] ^= (i * END_A - END_B) & 0xFF
    return bytes(end)


def pck(entries, od=True):
    data, central = b'', b''
    for name, body, deflate in entries:
        stored = body
        if deflate:
            packer = zlib.compressobj(6, zlib.DEFLATED, -15)
            stored = packer.compress(body) + packer.flush()
        raw = name.encode('big5')
        offset = len(data) if stored or body else 0
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 8 if deflate else 0, 0, 0,
                               zlib.crc32(body), len(stored), len(body), len(raw), 0, 0, 0, 0, 0, offset) + raw
        data += stored
    signature = 0x0605444F if od else 0x06054B50
    packed = bytearray(zlib.compress(central)) if entries else bytearray()
    if packed:
        packed[0] ^= DIRECTORY_KEY
    end = struct.pack('<IIHHIIH', signature, len(packed), len(entries), len(entries), len(central), len(data), 0)
    return data + struct.pack('<I', signature) + bytes(packed) + scramble(end)


def write(folder, blobs):
    os.makedirs(folder, exist_ok=True)
    for blob in blobs:
        with open(os.path.join(folder, hashlib.sha1(blob).hexdigest()), 'wb') as f:
            f.write(blob)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    entries = [('圖像\\英雄.shp', shp(4, 3, 1)), ('readme.txt', b'hello'), ('empty.bin', b''), ('b.shp', shp(2, 2, 5))]
    write(os.path.join(root, 'odin_pak'), [
        paks(entries),
        paks(entries, 44, 'plain', 'abc'),
        paks(entries[:2], 44, 'lzw', '幻世\\'),
        paks(entries, 64, 'lzw', 'x::'),
        paks(entries, 64, 'zlib', '天使\\'),
        paks([]),
    ])
    files = [('圖像/英雄.shp', shp(4, 3, 2), False), ('notes.txt', b'note ' * 60, True), ('empty.txt', b'', False)]
    write(os.path.join(root, 'odin_pck'), [pck(files), pck(files, od=False), pck(files[:1]), pck([])])


if __name__ == '__main__':
    main()
