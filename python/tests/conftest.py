"""Shared fixtures: the programs the module is compared with, and level files to pack.

The programs come from KZ_DATTOOL, KZ_GSETTOOL and KZ_PACKBUILDER (ctest sets them to the build's
programs), the example files from KZ_EXAMPLES.
"""

import os
import subprocess
from pathlib import Path

import pytest

EXAMPLES = Path(os.environ.get("KZ_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))


def program(name):
    path = os.environ.get("KZ_" + name.upper())
    if not path:
        pytest.skip(f"KZ_{name.upper()} names no {name} to compare with")
    return path


def run(name, *args, cwd=None):
    """Runs the program; its standard output, after checking it ended with 0."""
    done = subprocess.run([program(name), *map(str, args)], cwd=cwd, capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done


@pytest.fixture
def levels():
    """Four level-like files of unlike sizes and content."""
    made = []
    for seed, size in ((1, 2048), (2, 300), (3, 5), (4, 4000)):
        body = bytes((seed * 37 + i * (i % 7 + seed)) % 251 for i in range(size))
        made.append(body[:27] + bytes([seed % 3]) + body[28:] if size > 27 else body)
    return made


@pytest.fixture
def level_files(tmp_path, levels):
    paths = []
    for i, data in enumerate(levels):
        path = tmp_path / f"level{i}.lvl"
        path.write_bytes(data)
        paths.append(path)
    return paths
