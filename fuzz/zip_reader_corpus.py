#!/usr/bin/env python3
"""Writes the seed corpus of the zip_reader fuzz target: tiny ZIP archives
covering the reader's paths (stored, deflate, directories, a comment, ZIP64
records, UTF-8 and GBK names, a data descriptor, an enciphered entry under
the target's made-up password "fuzz", and the bit-inverted signatures of the
disguised PAK archives).

Usage: fuzz/zip_reader_corpus.py [output folder]   (default: fuzz/corpus/zip_reader)
"""
import io
import os
import struct
import sys
import zipfile
import zlib


def plain():
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr(zipfile.ZipInfo('a.txt'), b'hello hello hello hello', compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo('dir/'), b'')
        z.writestr(zipfile.ZipInfo('dir/b.bin'), bytes(range(40)), compress_type=zipfile.ZIP_STORED)
        z.comment = b'a comment'
    return out.getvalue()


def zip64():
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', compression=zipfile.ZIP_DEFLATED) as z:
        with z.open(zipfile.ZipInfo('big.bmp'), 'w', force_zip64=True) as f:
            f.write(b'BM' + bytes(60))
    data = bytearray(out.getvalue())
    # Add the ZIP64 end record and locator in front of the end record.
    end = data.rfind(b'PK\x05\x06')
    count, size, offset = struct.unpack_from('<HII', data, end + 10)
    record = struct.pack('<IQHHIIQQQQ', 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
    locator = struct.pack('<IIQI', 0x07064B50, 0, end, 1)
    tail = bytearray(data[end:])
    struct.pack_into('<HHII', tail, 8, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    return bytes(data[:end]) + record + locator + bytes(tail)


def names():
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        z.writestr(zipfile.ZipInfo('\u56fe\u7247/\u660e.bmp'), b'utf-8 flagged name')
    data = out.getvalue()
    # A second archive with a GBK name (no UTF-8 flag) whose second byte is 0x5C.
    gbk = '\u661e'.encode('gbk') + b'\\x.bmp'
    return data, raw_archive([(gbk, b'gbk name', 0, 0)])


def crc_update(crc, byte):
    crc ^= byte
    for _ in range(8):
        crc = (crc >> 1) ^ (0xEDB88320 & -(crc & 1))
    return crc


def encipher(data, password):
    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(c):
        keys[0] = crc_update(keys[0], c)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = crc_update(keys[2], keys[1] >> 24)

    for c in password:
        update(c)
    out = bytearray()
    for c in data:
        t = (keys[2] | 2) & 0xFFFF
        out.append(c ^ (((t * (t ^ 1)) >> 8) & 0xFF))
        update(c)
    return bytes(out)


def raw_archive(entries, invert=False):
    """entries: (name bytes, content, method, flags). Flag bit 0 enciphers
    under "fuzz"; bit 3 adds a data descriptor."""
    def sig(v):
        return struct.pack('<I', (~v) & 0xFFFFFFFF if invert else v)

    body = bytearray()
    central = bytearray()
    for name, content, method, flags in entries:
        crc = zlib.crc32(content)
        stored = content
        if method == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            stored = c.compress(content) + c.flush()
        time = 0x7D1C
        if flags & 1:
            check = (time >> 8) if flags & 8 else (crc >> 24)
            stored = encipher(bytes(range(11)) + bytes([check]) + stored, b'fuzz')
        offset = len(body)
        later = flags & 8
        body += sig(0x04034B50) + struct.pack('<HHHHHIIIHH', 20, flags, method, time, 0x5A8E, 0 if later else crc,
                                              0 if later else len(stored), 0 if later else len(content), len(name), 0)
        body += name + stored
        if later:
            body += sig(0x08074B50) + struct.pack('<III', crc, len(stored), len(content))
        central += sig(0x02014B50) + struct.pack('<HHHHHHIIIHHHHHII', 20, 20, flags, method, time, 0x5A8E, crc,
                                                 len(stored), len(content), len(name), 0, 0, 0, 0, 0, offset)
        central += name
    end = sig(0x06054B50) + struct.pack('<HHHHIIH', 0, 0, len(entries), len(entries), len(central), len(body), 0)
    return bytes(body + central + end)


def hostile_names():
    """An empty deflated entry (the stream 03 00), a name over the reader's
    4,096-byte limit, and a NUL inside a name."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('empty.txt', b'')
        z.writestr('n' * 5000, b'long name')
        z.writestr('a\0b.txt', b'nul inside')
        z.writestr('ok.txt', b'fine ' * 20)
    return out.getvalue()


def crc_mismatch():
    """A stored entry with one flipped bit: only its CRC-32 tells."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
        z.writestr('damaged.bin', bytes(range(256)) * 4)
    data = bytearray(out.getvalue())
    data[30 + len('damaged.bin') + 500] ^= 1
    return bytes(data)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'zip_reader')
    os.makedirs(folder, exist_ok=True)
    utf8, gbk = names()
    seeds = {
        'plain_comment_dir.zip': plain(),
        'zip64_records.zip': zip64(),
        'utf8_name.zip': utf8,
        'gbk_5c_trail.zip': gbk,
        'enciphered.zip': raw_archive([(b'secret.bmp', b'enciphered deflate data ' * 4, 8, 1),
                                       (b'stored.bin', b'enciphered stored', 0, 9)]),
        'descriptor.zip': raw_archive([(b'streamed.txt', b'streamed streamed streamed', 8, 8)]),
        'unsupported_method.zip': raw_archive([(b'x.bz2', b'BZh9 not really', 12, 0)]),
        'inverted_signatures.pak': raw_archive([(b'tex.dds', b'DDS ' + bytes(60), 8, 0)], invert=True),
        'single_entry.zip': raw_archive([(b'only.dat', b'the only entry', 0, 0)]),
        'empty_deflated_and_long_name.zip': hostile_names(),
        'crc_mismatch.zip': crc_mismatch(),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
