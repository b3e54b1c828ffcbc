#!/usr/bin/env python3
"""Writes the seed corpora of the KOEI LS fuzz targets: koei_ls_reader (the
LS package reader) and ls_decode (the LS decoder).

The LS streams are written here: literals through the package's table and
greedy matches (a small brute-force search), numbers in the universal code
(k - 1 one bits, a 0 bit, k value bits; v + 2^k - 2).

Usage: fuzz/koei_ls_corpus.py [corpus folder]   (default: fuzz/corpus)
"""
import hashlib
import os
import random
import struct
import sys


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.count = 0

    def bit(self, b):
        if self.count % 8 == 0:
            self.out.append(0)
        if b:
            self.out[-1] |= 0x80 >> (self.count % 8)
        self.count += 1

    def number(self, n):
        k = 1
        while n >= (1 << (k + 1)) - 2:
            k += 1
        for _ in range(k - 1):
            self.bit(1)
        self.bit(0)
        v = n - ((1 << k) - 2)
        for i in range(k - 1, -1, -1):
            self.bit((v >> i) & 1)


def encode(data, table):
    code = {}
    for k in range(255, -1, -1):
        code[table[k]] = k
    bits = Bits()
    pos = 0
    while pos < len(data):
        best, dist = 0, 0
        for cand in range(max(0, pos - 512), pos):
            n = 0
            while pos + n < len(data) and n < 255 and data[cand + n] == data[pos + n]:
                n += 1
            if n > best:
                best, dist = n, pos - cand
        if best >= 3:
            bits.number(dist + 256)
            bits.number(best - 3)
            pos += best
        else:
            bits.number(code[data[pos]])
            pos += 1
    return bytes(bits.out)


def package(entries, table, signature=b'LS11'):
    head = bytearray(signature + bytes(12) + bytes(table))
    records = bytearray()
    body = bytearray()
    at = 272 + 12 * len(entries) + 4
    for data, pack in entries:
        stored = encode(data, table) if pack else data
        if pack and len(stored) == len(data):
            stored += b'\0'
        records += struct.pack('>III', len(stored), len(data), at + len(body))
        body += stored
    return bytes(head + records + bytes(4) + body)


def text(n, seed):
    rng = random.Random(seed)
    words = [b'castle', b'river', b'horse', b'banner', b' ', b'general', b'\n']
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words)
    return bytes(out[:n])


def write(folder, blobs):
    os.makedirs(folder, exist_ok=True)
    for blob in blobs:
        with open(os.path.join(folder, hashlib.sha1(blob).hexdigest()), 'wb') as f:
            f.write(blob)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus')
    identity = list(range(256))
    shuffled = list(range(256))
    random.Random(7).shuffle(shuffled)
    ramp = bytes(b for i in range(256) for b in (i, 255 - i, i // 2))
    runs = bytes([1] * 40 + [2] * 30 + list(range(50)) * 2)
    write(os.path.join(root, 'koei_ls_reader'), [
        package([(text(300, 1), True), (bytes(range(64)), False)], identity, b'LS10'),
        package([(ramp, True)], shuffled, b'Ls12'),
        package([(runs, True), (text(120, 2), True), (b'', False)], shuffled, b'LS11'),
        package([], identity),
    ])
    decode = []
    for data, table, rot in ((text(200, 3), identity, 0), (runs, identity, 0), (ramp[:96], None, 9)):
        if table is None:
            table = [(k + rot) & 0xFF for k in range(256)]
        decode.append(struct.pack('<I', len(data)) + bytes([rot]) + encode(data, table))
    write(os.path.join(root, 'ls_decode'), decode)


if __name__ == '__main__':
    main()
