#!/usr/bin/env python3
"""Writes deterministic stand-ins for the show's pictures: uncompressed 32-bit
TGA files (gradients, soft shapes and a little noise), the kind of data the
archive holds. Usage: make_pictures.py FOLDER COUNT"""
import os
import random
import struct
import sys


def picture(seed, w, h):
    rnd = random.Random(seed)
    cx, cy, r = rnd.randrange(w), rnd.randrange(h), rnd.randrange(16, w)
    out = bytearray(struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 8))
    for y in range(h):
        for x in range(w):
            d = (x - cx) * (x - cx) + (y - cy) * (y - cy)
            inside = d < r * r
            noise = rnd.randrange(4)
            b = (x * 255 // w + noise) & 0xFF
            g = (y * 255 // h) & 0xFF
            red = 255 if inside else (seed * 37) & 0xFF
            a = 255 if inside else max(0, 255 - d // 64)
            out += bytes((b, g, red, a))
    return bytes(out)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, 'pic%02d_256x256.tga' % i), 'wb') as f:
            f.write(picture(i, 256, 256))


if __name__ == '__main__':
    main()
