"""kz.DatFile, kz.compress and kz.decompress against dattool's files."""

import shutil

import numpy as np
import pytest

import kz

from conftest import run


def test_sections_equal_dattool_extract(tmp_path, level_files):
    dat_path = tmp_path / "p.dat"
    run("dattool", "pack", dat_path, *level_files)
    run("dattool", "extract", dat_path, tmp_path / "out")
    dat = kz.DatFile(dat_path)
    assert len(dat) == len(level_files)
    for i in range(len(dat)):
        assert dat[i] == (tmp_path / "out" / f"{i:03d}.bin").read_bytes()
    assert dat[-1] == dat[len(dat) - 1]
    with pytest.raises(IndexError):
        dat[len(dat)]
    with pytest.raises(IndexError):
        dat[-len(dat) - 1]
    assert list(dat) == [dat[i] for i in range(len(dat))]
    assert dat.to_bytes() == dat_path.read_bytes()

    offset = 0
    for i in range(len(dat)):
        info = dat.section_info(i)
        assert (info.index, info.offset, info.unpacked_size) == (i, offset, len(dat[i]))
        assert info.checksum_ok and 0 <= info.lastbits <= 7
        offset += info.packed_size
    assert offset == len(dat.to_bytes())


@pytest.mark.parametrize(
    "verb, index, source",
    [("replace", 1, 3), ("replace", -1, 0), ("insert", 0, 2), ("insert", 4, 1), ("insert", -1, 0),
     ("delete", 0, None), ("delete", -1, None)],
)
def test_edits_and_save_equal_dattool(tmp_path, level_files, levels, verb, index, source):
    dat_path = tmp_path / "p.dat"
    run("dattool", "pack", dat_path, *level_files)
    dat = kz.DatFile(dat_path)
    count = len(dat)
    at = index if index >= 0 else index + count
    if verb == "replace":
        run("dattool", "replace", dat_path, at, level_files[source])
        dat[index] = levels[source]
    elif verb == "insert":
        run("dattool", "insert", dat_path, at, level_files[source])
        dat.insert(index, bytearray(levels[source]))
    else:
        run("dattool", "delete", dat_path, at)
        del dat[index]
    assert dat.to_bytes() == dat_path.read_bytes()
    dat.save(tmp_path / "saved.dat")
    assert (tmp_path / "saved.dat").read_bytes() == dat_path.read_bytes()


def test_new_file_appends_as_dattool_packs(tmp_path, level_files, levels):
    run("dattool", "pack", tmp_path / "p.dat", *level_files)
    dat = kz.DatFile()
    assert len(dat) == 0 and dat.to_bytes() == b""
    for data in levels:
        dat.append(np.frombuffer(data, dtype=np.uint8))
    assert dat.to_bytes() == (tmp_path / "p.dat").read_bytes()
    with pytest.raises(IndexError):
        dat.insert(len(dat) + 1, b"x")
    with pytest.raises(TypeError):
        dat.append("text is not bytes")


def test_cut_and_damaged_files_raise_kz_error_naming_them(tmp_path, level_files):
    dat_path = tmp_path / "p.dat"
    run("dattool", "pack", dat_path, *level_files)
    whole = dat_path.read_bytes()
    cut = tmp_path / "cut.dat"
    cut.write_bytes(whole[:-4])
    with pytest.raises(kz.Error) as raised:
        kz.DatFile(cut)
    assert str(cut) in str(raised.value)
    assert raised.value.file == str(cut)
    assert raised.value.section == len(level_files) - 1
    assert isinstance(raised.value, Exception)

    damaged = bytearray(whole)
    second = kz.DatFile(dat_path).section_info(1).offset
    damaged[second + 11] ^= 0x10
    dat = kz.DatFile.from_bytes(damaged, "bad.dat")
    assert not dat.section_info(1).checksum_ok
    assert dat[0] == kz.DatFile(dat_path)[0]
    with pytest.raises(kz.Error, match=r"^bad\.dat: section 1: CHECKSUM"):
        dat[1]


def test_missing_files_raise_oserror_and_stay_missing(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        kz.DatFile(tmp_path / "none.dat")
    assert raised.value.filename == str(tmp_path / "none.dat")
    assert not (tmp_path / "none.dat").exists()
    with pytest.raises(IsADirectoryError) as raised:
        kz.DatFile(tmp_path)
    assert raised.value.filename == str(tmp_path)
    assert str(raised.value) == f"[Errno 21] a directory, not a regular file: '{tmp_path}'"
    dat = kz.DatFile()
    dat.append(b"abc")
    with pytest.raises(OSError):
        dat.save(tmp_path)


def test_too_much_data_is_refused_and_the_file_kept(levels):
    dat = kz.DatFile()
    dat.append(levels[0])
    before = dat.to_bytes()
    with pytest.raises(kz.Error):
        dat.append(bytes(65536))
    assert dat.to_bytes() == before


def test_compress_is_one_section_and_decompress_its_inverse(tmp_path, level_files, levels):
    run("dattool", "pack", tmp_path / "one.dat", level_files[3])
    assert kz.compress(levels[3]) == (tmp_path / "one.dat").read_bytes()
    for data in levels + [b""]:
        assert kz.decompress(kz.compress(data)) == data
    with pytest.raises(kz.Error):
        kz.decompress(kz.compress(levels[0]) + b"\0")
    with pytest.raises(kz.Error):
        kz.decompress(b"\1\2\3")
