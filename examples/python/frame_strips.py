#!/usr/bin/env python3
"""Saves every object's frames of a graphic set as one PNG strip, frames left to right.

    python3 frame_strips.py SET DATA FOLDER
"""

import struct
import sys
import zlib
from pathlib import Path

import numpy as np

import kz


def save_png(path, rgba):
    """An RGBA picture (height, width, 4) of uint8 as an 8-bit RGBA PNG file."""
    height, width, _ = rgba.shape
    rows = np.hstack([np.zeros((height, 1), np.uint8), rgba.reshape(height, width * 4)])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows.tobytes())) + chunk(b"IEND", b""))


gs = kz.GraphicSet(sys.argv[1], sys.argv[2])
folder = Path(sys.argv[3])
folder.mkdir(parents=True, exist_ok=True)
for obj in gs.objects:
    if obj is None or obj.frame_count == 0:
        continue
    strip = np.concatenate(list(obj.frames), axis=1)  # (height, frames * width, 4)
    name = folder / f"object{obj.index:02d}.png"
    save_png(name, strip)
    print(f"{name}: {obj.frame_count} frames of {obj.width}x{obj.height}")
