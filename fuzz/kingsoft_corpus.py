#!/usr/bin/env python3
"""Writes the seed corpora of the KingSoft fuzz targets: kingsoft_pak (the
single-player PAK reader), kingsoft_pakol and kingsoft_pakol2 (the online
PAK readers) and nrv2b (the NRV2B decompressor).

Packed data come from the system's libraries through ctypes: LZO1X blocks
from liblzo2 (lzo1x_999_compress) and NRV2B streams from libucl
(ucl_nrv2b_99_compress), which the tests use too. Without them the blocks
are stored and the NRV2B streams are made of literals only (written here),
so every seed still reaches the readers' paths.

Usage: fuzz/kingsoft_corpus.py [corpus folder]   (default: fuzz/corpus)
"""
import ctypes
import ctypes.util
import hashlib
import os
import random
import struct
import sys


def load(name):
    path = ctypes.util.find_library(name)
    try:
        return ctypes.CDLL(path) if path else None
    except OSError:
        return None


LZO = load('lzo2')
UCL = load('ucl')
# ucl_init(): the version and the sizes of short, int, long, ucl_uint32,
# ucl_uint, -1, a pointer, ucl_voidp and the compressor pointer type.
P = ctypes.sizeof(ctypes.c_void_p)
if UCL is not None and getattr(UCL, '__ucl_init2')(0x010300, ctypes.sizeof(ctypes.c_short), ctypes.sizeof(ctypes.c_int),
                                                  ctypes.sizeof(ctypes.c_long), 4, 4, -1, P, P, P) != 0:
    UCL = None


def lzo_pack(data):
    if LZO is None:
        return None
    out = ctypes.create_string_buffer(len(data) + len(data) // 16 + 64 + 3)
    length = ctypes.c_size_t(len(out))
    work = ctypes.create_string_buffer(14 * 16384 * 8)
    if LZO.lzo1x_999_compress(data, ctypes.c_size_t(len(data)), out, ctypes.byref(length), work) != 0:
        return None
    return out.raw[:length.value]


def literal_nrv2b(data):
    """An NRV2B stream of literals only, then the end code."""
    out = bytearray()
    state = {'at': 0, 'used': 8}

    def bit(b):
        if state['used'] == 8:
            state['at'] = len(out)
            out.append(0)
            state['used'] = 0
        if b:
            out[state['at']] |= 0x80 >> state['used']
        state['used'] += 1

    for byte in data:
        bit(1)
        out.append(byte)
    bit(0)
    for k in range(23, -1, -1):
        bit((0x1000002 >> k) & 1)
        bit(1 if k == 0 else 0)
    out.append(0xFF)
    return bytes(out)


def nrv2b(data):
    if UCL is None:
        return literal_nrv2b(data)
    out = ctypes.create_string_buffer(len(data) + len(data) // 4 + 1024)
    length = ctypes.c_uint(len(out))
    if UCL.ucl_nrv2b_99_compress(data, ctypes.c_uint(len(data)), out, ctypes.byref(length), None, 10, None,
                                 None) != 0:
        return literal_nrv2b(data)
    return out.raw[:length.value]


def sample(size, seed):
    rng = random.Random(seed)
    words = [b'sword ', b'moon ', b'wind ', b'\x00\x00\x00\x00', b'\xff\xfe', b'ABCD']
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) if rng.random() < 0.8 else bytes([rng.randrange(256)])
    return bytes(out[:size])


def bmp(width, height, seed):
    stride = (width * 3 + 3) & ~3
    pixels = bytes((x * 31 + y * 7 + seed) & 0xFF for y in range(height) for x in range(stride))
    head = struct.pack('<2sIHHIIiiHHIIiiII', b'BM', 54 + len(pixels), 0, 0, 54, 40, width, height, 1, 24, 0,
                       len(pixels), 0, 0, 0, 0)
    return head + pixels


# ---------------------------------------------------------------------------
# Single-player PAK

def pak(entries, age=False, method=2, pack=True):
    head = b'PACK' + (b'AGE\x00' + struct.pack('<II', len(entries), method) if age else struct.pack('<I', len(entries)))
    records = bytearray()
    data = bytearray()
    base = len(head) + 12 * len(entries)
    for i, entry in enumerate(entries):
        if not entry:
            records += struct.pack('<III', i, 0, 0)
            continue
        records += struct.pack('<III', i, base + len(data), len(entry))
        blocks = [entry[k:k + 65536] for k in range(0, len(entry), 65536)]
        sizes = bytearray()
        body = bytearray()
        for block in blocks:
            packed = lzo_pack(block) if pack and (not age or method == 2) else None
            if packed is not None and len(packed) < len(block) and len(packed) <= 0xFFFF:
                sizes += struct.pack('<H', len(packed))
                body += packed
            else:
                sizes += struct.pack('<H', 0)
                body += block
        data += sizes + body
    return head + bytes(records) + bytes(data)


# ---------------------------------------------------------------------------
# Online PAK: (stored bytes, unpacked size, packed field) per entry.

def online(entries, order=None):
    out = bytearray(b'PACK' + struct.pack('<II', len(entries), 0))
    offsets = []
    for stored, _, _ in entries:
        offsets.append(len(out))
        out += stored
    index = len(out)
    struct.pack_into('<I', out, 8, index)
    for i in (order or range(len(entries))):
        out += struct.pack('<IIII', 0x1000 + i, offsets[i], entries[i][1], entries[i][2])
    return bytes(out)


def spr_sprite(frames, depth=8, colours=4):
    head = bytearray(32)
    head[0:4] = b'SPR\x00'
    struct.pack_into('<HHHHH', head, 4, 20, 16, 0, 0, 0)
    struct.pack_into('<HH', head, 12, len(frames), colours)
    struct.pack_into('<H', head, 22, depth)
    palette = bytes(range(3 * colours)) if depth != 16 else b''
    return bytes(head) + palette


def spr_frame(width, height, seed):
    out = bytearray(struct.pack('<HHhh', width, height, seed - 2, -seed))
    left = width * height
    while left:
        n = min(left, 5)
        out += bytes([n, 0]) if (left // 5 + seed) % 2 else bytes([n, 255]) + bytes((seed + k) % 4 for k in range(n))
        left -= n
    return bytes(out)


def packed_spr(frames, packed):
    out = bytearray(spr_sprite(frames))
    streams = [nrv2b(f) if p else f for f, p in zip(frames, packed)]
    for frame, stream, p in zip(frames, streams, packed):
        out += struct.pack('<ii', len(stream), len(frame) if p else -len(frame))
    for stream in streams:
        out += stream
    return bytes(out)


def spr_file_size(frames):
    return len(spr_sprite(frames)) + 8 * len(frames) + sum(len(f) for f in frames)


def frame_list(frames, gap=0):
    """frames: (stored bytes, unpacked length, method)."""
    out = bytearray(struct.pack('<II', len(frames), 0))
    positions = []
    for stored, _, _ in frames:
        positions.append(len(out))
        out += stored
    out += bytes(gap)
    struct.pack_into('<I', out, 4, len(out) - 8)
    for (stored, length, method), position in zip(frames, positions):
        out += struct.pack('<III', position, length, method << 28 | len(stored))
    return bytes(out)


def corpora():
    a = sample(3000, 1)
    b = bmp(6, 4, 2)
    big = sample(65600, 3)
    frames = [spr_frame(4, 3, 1), spr_frame(5, 2, 2)]
    spr_size = spr_file_size(frames)
    seeds = {}
    seeds['kingsoft_pak'] = [
        pak([a, b, b'']),
        pak([big], age=True, method=0),
        pak([big, a], age=True, method=2),
        pak([b], pack=False),
        pak([]),
    ]
    na = nrv2b(a)
    nb = nrv2b(b)
    spr_packed = packed_spr(frames, [True, False])
    spr_stored = packed_spr(frames, [False, False])
    seeds['kingsoft_pakol'] = [
        online([(na, len(a), 0x01 << 24 | len(na)), (b, len(b), len(b))], order=[1, 0]),
        online([(spr_packed, spr_size, 0x11 << 24 | len(spr_packed)),
                (spr_stored, spr_size, 0x10 << 24 | len(spr_stored))]),
        online([(nb, len(b), 0x20 << 24 | len(nb))]),
    ]
    fl = frame_list([(na, len(a), 2), (b, len(b), 0)], gap=3)
    seeds['kingsoft_pakol2'] = [
        online([(na, len(a), 2 << 28 | len(na)), (b, len(b), len(b))]),
        online([(fl, len(a) + len(b), 1 << 28 | len(fl)), (nb, len(b), 4 << 28 | len(nb))]),
        online([(b, len(b), len(b)), (b, len(b), 2 << 28 | len(b))], order=[1, 0]),
    ]
    seeds['nrv2b'] = [
        struct.pack('<I', len(a)) + na,
        struct.pack('<I', len(b)) + nb,
        struct.pack('<I', 4) + bytes([0x98, 0x41, 0, 0, 0, 0, 0, 0x12, 0xFF]),
        struct.pack('<I', len(big)) + nrv2b(big),
        struct.pack('<I', 100) + literal_nrv2b(sample(100, 5)),
    ]
    return seeds


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    for target, files in corpora().items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for data in files:
            with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), 'wb') as f:
                f.write(data)
        print(f'{target}: {len(files)} seeds')


if __name__ == '__main__':
    main()
