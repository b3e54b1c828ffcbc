#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets of the DOS game's formats:
unpak (the runtime library's decompressor), yj1 (the YJ_1 decompressor),
mkf_reader (the MKF archive reader) and mkf_source (the MKF picture source).

The streams are made by small encoders written here from the formats'
descriptions (runtime/Unpak.h, formats/mkf/Yj1.h, formats/mkf/*.h); they
need not compress well, only reach the decoders' paths.

Usage: fuzz/mkf_corpus.py [corpus folder]   (default: fuzz/corpus)
"""
import hashlib
import os
import random
import struct
import sys

# ---------------------------------------------------------------------------
# unpak: the adaptive Huffman tree of 321 symbols and the position code.

SYMBOLS = 321
NODES = 2 * SYMBOLS - 1
ROOT = NODES - 1
POSITION_CODES = [
    "111", "1011", "1101", "1100", "01111", "10011", "10101", "10001",
    "01110", "10010", "10100", "10000", "010111", "011011", "010011", "010101",
    "011001", "010001", "010110", "011010", "010010", "010100", "011000", "010000",
    "0011111", "0001111", "0010111", "0011011", "0001011", "0010011", "0011101", "0001101",
    "0010101", "0011001", "0001001", "0010001", "0011110", "0001110", "0010110", "0011010",
    "0001010", "0010010", "0011100", "0001100", "0010100", "0011000", "0001000", "0010000",
    "00001111", "00000111", "00001011", "00000011", "00001101", "00000101", "00001001", "00000001",
    "00001110", "00000110", "00001010", "00000010", "00001100", "00000100", "00001000", "00000000",
]


class Model:
    def __init__(self):
        self.w = [0] * (NODES + 1)
        self.first = [0] * NODES
        self.up = [0] * (NODES + SYMBOLS)
        for s in range(SYMBOLS):
            self.w[s] = 1
            self.first[s] = NODES + s
            self.up[NODES + s] = s
        nxt = 0
        for node in range(SYMBOLS, NODES):
            self.w[node] = self.w[nxt] + self.w[nxt + 1]
            self.first[node] = nxt
            self.up[nxt] = self.up[nxt + 1] = node
            nxt += 2
        self.up[ROOT] = 0
        self.w[NODES] = 0xFFFF

    def code(self, symbol):
        bits = []
        node = self.up[NODES + symbol]
        while node != ROOT:
            parent = self.up[node]
            bits.append(node - self.first[parent])
            node = parent
        return bits[::-1]

    def bump(self, node):
        while True:
            grown = self.w[node] + 1
            if grown > self.w[node + 1]:
                last = node + 1
                while self.w[last + 1] == grown - 1:
                    last += 1
                a, b = self.first[node], self.first[last]
                self.up[a] = last
                if a < NODES:
                    self.up[a + 1] = last
                self.up[b] = node
                if b < NODES:
                    self.up[b + 1] = node
                self.first[node], self.first[last] = b, a
                self.w[last] = grown
                node = last
            else:
                self.w[node] = grown
            node = self.up[node]
            if node == 0:
                return

    def update(self, symbol):
        if self.w[ROOT] == 0x8000:
            for s in range(SYMBOLS):
                leaf = self.up[NODES + s]
                if self.w[leaf] % 2:
                    self.bump(leaf)
            for node in range(NODES):
                self.w[node] //= 2
        self.bump(self.up[NODES + symbol])


class UnpakWriter:
    def __init__(self):
        self.model = Model()
        self.bits = []

    def symbol(self, s):
        self.bits += self.model.code(s)
        self.model.update(s)

    def position(self, p):
        self.bits += [int(c) for c in POSITION_CODES[p >> 6]]
        self.bits += [(p >> k) & 1 for k in range(6)]

    def finish(self, size):
        out = bytearray(struct.pack('<I', size))
        for i in range(0, len(self.bits), 8):
            out.append(sum(bit << k for k, bit in enumerate(self.bits[i:i + 8])))
        return bytes(out)


def unpak_encode(data, end_symbol=256):
    w = UnpakWriter()
    heads = {}
    pos = 0
    while pos < len(data):
        best_len, best_dist = 0, 0
        key = data[pos:pos + 3]
        if len(key) == 3:
            for cand in reversed(heads.get(key, [])[-16:]):
                if pos - cand > 4095:
                    break
                n = 0
                while pos + n < len(data) and n < 67 and data[cand + n] == data[pos + n]:
                    n += 1
                if n > best_len:
                    best_len, best_dist = n, pos - cand
        step = best_len if best_len >= 3 else 1
        if best_len >= 3:
            w.symbol(best_len + 253)
            w.position(best_dist - 1)
        else:
            w.symbol(data[pos])
        for p in range(pos, pos + step):
            heads.setdefault(data[p:p + 3], []).append(p)
        pos += step
    w.symbol(end_symbol)
    w.position(4095)
    return w.finish(len(data))


# ---------------------------------------------------------------------------
# YJ_1: stored blocks, and compressed blocks over a fixed tree of 8-bit
# literal codes (node i has nodes 2i + 1 and 2i + 2 below it; the last 128
# nodes have the literals).

class WordWriter:
    def __init__(self):
        self.bits = []

    def field(self, value, width):
        self.bits += [(value >> k) & 1 for k in range(width - 1, -1, -1)]

    def data(self):
        bits = self.bits + [0] * (-len(self.bits) % 16)
        out = bytearray()
        for i in range(0, len(bits), 16):
            word = sum(bit << (15 - k) for k, bit in enumerate(bits[i:i + 16]))
            out += struct.pack('<H', word)
        return bytes(out)


def full_tree():
    children, flags = bytearray(), []
    for i in range(255):
        if i < 127:
            children += bytes([2 * i + 1, 2 * i + 2])
            flags += [1, 1]
        else:
            children += bytes([2 * (i - 127), 2 * (i - 127) + 1])
            flags += [0, 0]
    words = bytearray()
    for g in range(0, len(flags), 16):
        chunk = flags[g:g + 16] + [0] * (16 - len(flags[g:g + 16]))
        words += struct.pack('<H', sum(bit << (15 - k) for k, bit in enumerate(chunk)))
    codes = {}
    for byte in range(256):
        node, bit = 127 + byte // 2, byte % 2
        path = [bit]
        while node != 0:
            parent = (node - 1) // 2
            path.append(node - (2 * parent + 1))
            node = parent
        codes[byte] = path[::-1]
    return 255, bytes(children), bytes(words), codes


L, D, R, C, K1, K0 = (3, 4, 5, 6), (4, 7, 10, 14), (5, 8, 12), (2, 5, 15), 1, 0


def put_count(w, n):
    if n == K1:
        w.field(1, 1)
    elif n == K0:
        w.field(0, 3)
    else:
        for s in range(1, 4):
            if n < (1 << C[s - 1]):
                w.field(s, 3)
                w.field(n, C[s - 1])
                return
        raise ValueError(n)


def yj1_block(data, codes):
    """Literal runs, and repeats of 3 or more of the last byte as matches at
    distance 1."""
    def repeat_at(p):
        return p + 2 < len(data) and data[p] == data[p + 1] == data[p + 2] == data[p - 1]

    w = WordWriter()
    pos = 0
    while pos < len(data):
        run = 1
        while pos + run < len(data) and not repeat_at(pos + run):
            run += 1
        put_count(w, run)
        for b in data[pos:pos + run]:
            w.bits += codes[b]
        pos += run
        if pos == len(data):
            break
        reps = 0
        while pos + reps < len(data) and reps < 4095 and data[pos + reps] == data[pos - 1]:
            reps += 1
        put_count(w, 1)
        w.field(3, 2)
        w.field(1, 1)
        w.field(reps, R[2])
        w.field(0, 2)
        w.field(1, D[0])
        pos += reps
    put_count(w, 0)
    return w.data()


def simple_blocks(data, size=300):
    blocks = []
    for start in range(0, len(data), size):
        blocks.append(data[start:start + size])
    return blocks


def yj1_encode(data, stored_every=2):
    nodes, children, flags, codes = full_tree()
    body = bytearray()
    blocks = simple_blocks(data)
    for k, block in enumerate(blocks):
        bits = yj1_block(block, codes)
        if k % stored_every == stored_every - 1 or 24 + len(bits) > 0xFFFF:
            body += struct.pack('<HH', len(block), 0) + block
        else:
            body += struct.pack('<HH', len(block), 24 + len(bits))
            body += struct.pack('<4H', *L) + bytes(D) + bytes(R) + bytes(C) + bytes([K1, K0]) + bits
    head = b'YJ_1' + struct.pack('<IIHBB', len(data), 0, len(blocks), 0, nodes) + children + flags
    out = bytearray(head + body)
    struct.pack_into('<I', out, 8, len(out))
    return bytes(out)


# ---------------------------------------------------------------------------
# MKF archives and the pictures inside.

def mkf(subfiles):
    offset = 4 * (len(subfiles) + 1)
    table = bytearray()
    for sub in subfiles:
        table += struct.pack('<I', offset)
        offset += len(sub)
    table += struct.pack('<I', offset)
    return bytes(table) + b''.join(subfiles)


def rle_sprite(width, height, rng):
    out = bytearray(struct.pack('<HH', width, height))
    for _ in range(height):
        x = 0
        while x < width:
            run = min(width - x, rng.randint(1, 20))
            if rng.random() < 0.4:
                out.append(0x80 + run)
            else:
                out.append(run)
                out += bytes(rng.randrange(256) for _ in range(run))
            x += run
    return bytes(out)


def sprite_set(sprites):
    words = len(sprites) + 1
    table, body, position = bytearray(), bytearray(), 2 * words
    for sprite in sprites:
        table += struct.pack('<H', position // 2)
        padded = sprite + (b'\0' if len(sprite) % 2 else b'')
        body += padded
        position += len(padded)
    table += b'\0\0'
    struct.pack_into('<H', table, 0, words)
    return bytes(table + body)


def animation(programs):
    offset = 4 * (len(programs) + 1)
    table = bytearray()
    for p in programs:
        table += struct.pack('<I', offset)
        offset += len(p)
    table += struct.pack('<I', offset)
    return bytes(table) + b''.join(programs)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    rng = random.Random(2550)
    text = b'the hero and the sword of the dragon in the castle ' * 8
    runs = bytes([7] * 100 + [1, 2, 3] * 30 + [9] * 70)
    noise = bytes(rng.randrange(256) for _ in range(300))

    seeds = {'unpak': [], 'yj1': [], 'mkf_reader': [], 'mkf_source': []}

    # unpak: two bytes of destination size - 1, then the block.
    vectors = [bytes.fromhex('000000007e003f'),
               bytes.fromhex('09000000f71f3c0cbce007f003'),
               bytes.fromhex('0a000000f7430ef801fc')]
    for data in (b'', b'abc', text, runs, noise):
        vectors.append(unpak_encode(data))
    vectors.append(unpak_encode(b'xyz', end_symbol=320))
    for v in vectors:
        size = struct.unpack_from('<I', v)[0]
        seeds['unpak'].append(struct.pack('<H', max(size, 1) - 1) + v)

    # YJ_1
    seeds['yj1'] += [
        bytes.fromhex('594a5f31030000001b00000001000001616200000300000078797a'),
        bytes.fromhex('594a5f31080000003400000001000001616200000800200003000400050006000407'
                      '0a0e05080c02050f0100c13300000000000000'),
    ]
    for data in (text, runs, noise, text + runs):
        seeds['yj1'].append(yj1_encode(data))
        seeds['yj1'].append(yj1_encode(data, stored_every=1))

    # MKF archives
    seeds['mkf_reader'] += [
        mkf([]), mkf([b'', b'abcdefgh']), mkf([b'a', b'', b'bc', b'', b'def']),
        bytes.fromhex('0c0000000c00000014000000') + b'12345678',
        struct.pack('<II', 6, 8), struct.pack('<II', 8, 9) + b'x',
    ]

    # MKF sources: kind byte, archive length, archive, then GOP.MKF.
    names = ['MAP', 'RNG', 'GOP', 'F', 'BALL', 'FBP', 'PAT']
    tiles = sprite_set([rle_sprite(32, 15, rng) for _ in range(4)])
    gop = mkf([tiles, sprite_set([rle_sprite(32, 15, rng)])])
    small_map = b''.join(struct.pack('<H', rng.choice([0, 1, 2, 3, 5, 0x1001, 0x0102])) for _ in range(512))
    sets = [sprite_set([rle_sprite(rng.randint(1, 40), rng.randint(1, 30), rng) for _ in range(3)])
            for _ in range(2)]
    delta = bytes([0x12, 0x10, 0x00, 0x34, 0x12, 0x04, 0x40, 0x00, 0x0B, 0x02, 1, 2, 3, 4, 5, 6, 0x00])
    archives = {
        'MAP': mkf([unpak_encode(small_map), yj1_encode(small_map)]),
        'RNG': mkf([animation([unpak_encode(delta), b'', yj1_encode(delta)])]),
        'GOP': gop,
        'F': mkf([unpak_encode(sets[0]), yj1_encode(sets[1])]),
        'BALL': mkf([b'\0\0\0\0' + rle_sprite(20, 10, rng), b'\0\0\0\0' + rle_sprite(3, 1, rng)]),
        'FBP': mkf([unpak_encode(noise[:200]), yj1_encode(runs)]),
        'PAT': mkf([bytes(768)] * 9),
    }
    for index, name in enumerate(names):
        archive = archives[name]
        seeds['mkf_source'].append(bytes([index]) + struct.pack('<H', len(archive)) + archive + gop)

    for target, items in seeds.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for item in items:
            with open(os.path.join(folder, hashlib.sha1(item).hexdigest()), 'wb') as f:
                f.write(item)


if __name__ == '__main__':
    main()
