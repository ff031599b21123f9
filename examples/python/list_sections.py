#!/usr/bin/env python3
"""Lists a DAT file's sections: index, offset, packed and unpacked size, checksum.

    python3 list_sections.py LEVELS.DAT
"""

import sys

import kz

dat = kz.DatFile(sys.argv[1])
print(f"{dat.name}: {len(dat)} sections")
for i in range(len(dat)):
    s = dat.section_info(i)
    state = "ok" if s.checksum_ok else "bad checksum"
    print(f"{i} offset {s.offset} packed {s.packed_size} unpacked {s.unpacked_size} {state}")
