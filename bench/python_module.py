#!/usr/bin/env python3
"""The Python module's cost against the native decode, measured side by side in one run.

Makes a DAT file of 250 level-like sections (2,048 bytes each, made from a seed), then, in rounds
that alternate the two, times
  native: `dattool test DAT` (the program reads the file and decodes and checks every section),
          wall time of the whole process, and `dattool --version`, the process alone;
  module: kz.DatFile(DAT), len(dat) and dat[i] for every section, inside this process;
and prints the median of each and two ratios: module / native, and module / (native - the process
alone), the native decode without the program's start. Run by hand:

    PYTHONPATH=build/python /usr/bin/python3 bench/python_module.py build/dattool [ROUNDS]
"""

import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import kz


def level(seed):
    """A level as the game's are: a header, small records in rows, zeros, a padded title."""
    rng = random.Random(seed)
    body = bytearray(2048)
    body[27] = seed % 4
    for i in range(32, 32 + 8 * rng.randint(8, 32), 8):
        body[i:i + 8] = bytes([rng.randrange(4), 0, rng.randrange(200), 0, rng.randrange(160), 0, 1, 0])
    for i in range(288, 288 + 4 * rng.randint(50, 300), 4):
        body[i:i + 4] = bytes([(i // 4) % 16, rng.randrange(8), 0, 16])
    body[2016:2048] = f"level {seed}".ljust(32).encode()
    return bytes(body)


def main():
    dattool = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "bench.dat"
        dat = kz.DatFile()
        for seed in range(250):
            dat.append(level(seed))
        dat.save(path)
        native, module, start_only = [], [], []
        for _ in range(rounds):
            start = time.perf_counter()
            subprocess.run([dattool, "--version"], check=True, stdout=subprocess.DEVNULL)
            start_only.append(time.perf_counter() - start)
            start = time.perf_counter()
            subprocess.run([dattool, "test", str(path)], check=True, stdout=subprocess.DEVNULL)
            native.append(time.perf_counter() - start)
            start = time.perf_counter()
            d = kz.DatFile(path)
            total = sum(len(d[i]) for i in range(len(d)))
            module.append(time.perf_counter() - start)
            assert total == 250 * 2048
    n, m, s = statistics.median(native), statistics.median(module), statistics.median(start_only)
    print(f"{path.name}: 250 sections, {len(dat.to_bytes())} bytes, {rounds} rounds")
    print(f"dattool test (process):         {n * 1e3:8.3f} ms")
    print(f"kz.DatFile, len, every dat[i]:  {m * 1e3:8.3f} ms")
    print(f"dattool --version (process):    {s * 1e3:8.3f} ms")
    print(f"module / native:                {m / n:8.2f}")
    print(f"module / (native - process):    {m / (n - s):8.2f}")


if __name__ == "__main__":
    main()
