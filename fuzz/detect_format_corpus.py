#!/usr/bin/env python3
"""Writes the seed corpus of the detect_format fuzz target: tiny files of
each kind the content detector knows (BMP, JPEG with the JFIF and the Exif
marker, PNG, a two-frame GIF, DDS), the game magics (SAF, SF2, WFTX, GT1G,
TLHS, xbm, ASF, MPC, SHD, PRT, PDT) each followed by a few bytes, sound and
video headers (RIFF WAVE, Ogg, Bink), and files that match nothing.

Needs Pillow. Usage: fuzz/detect_format_corpus.py [output folder]
(default: fuzz/corpus/detect_format)
"""
import io
import os
import struct
import sys

from PIL import Image


def picture(fmt, mode='RGB', **options):
    im = Image.new(mode, (5, 3), (200, 40, 10) if mode == 'RGB' else 3)
    out = io.BytesIO()
    im.save(out, fmt, **options)
    return out.getvalue()


def two_frame_gif():
    frames = [Image.new('P', (4, 4), i) for i in (1, 2)]
    out = io.BytesIO()
    frames[0].save(out, 'GIF', save_all=True, append_images=frames[1:], duration=50)
    return out.getvalue()


def dds():
    out = io.BytesIO()
    Image.new('RGBA', (4, 4), (1, 2, 3, 4)).save(out, 'DDS')
    return out.getvalue()


def exif_jpeg():
    data = bytearray(picture('JPEG'))
    assert data[3] == 0xE0
    data[3] = 0xE1
    return bytes(data)


def game_magic(magic):
    return magic + bytes(range(1, 29))


SEEDS = {
    'bmp': picture('BMP'),
    'bmp_paletted': picture('BMP', mode='P'),
    'jpeg_jfif': picture('JPEG'),
    'jpeg_exif': exif_jpeg(),
    'png': picture('PNG'),
    'gif_two_frames': two_frame_gif(),
    'dds': dds(),
    'saf': game_magic(b'SAF\x05'),
    'sf2': game_magic(b'SF2\x05'),
    'wftx': game_magic(b'WFTX'),
    'g1t': game_magic(b'GT1G'),
    'shp': game_magic(b'TLHS'),
    'xbm': game_magic(b'xbm'),
    'asf': game_magic(b'ASF'),
    'mpc': game_magic(b'MPC'),
    'shd': game_magic(b'SHD'),
    'prt': game_magic(b'PRT'),
    'pdt': game_magic(b'PDT'),
    'wave': b'RIFF' + struct.pack('<I', 36) + b'WAVEfmt ' + bytes(24),
    'ogg': b'OggS' + bytes(23),
    'bink': b'BIKi' + struct.pack('<I', 100) + bytes(16),
    'text': b'no picture here, just words\n',
    'short_bm': b'BM',
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'detect_format')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
