"""kz.pack_levels against packbuilder --report json in a twin folder."""

import json
import warnings

import pytest

import kz

from conftest import run


def write_levels(folder, ranks, levels, standby=True):
    folder.mkdir()
    for rank in range(1, ranks + 1):
        for level in range(1, levels + 1):
            body = bytes((rank * 31 + level * 7 + i * (i % 5 + 1)) % 253 for i in range(600 + 50 * level))
            (folder / f"{rank:02d}{level:02d}.lvl").write_bytes(body)
    if standby:
        (folder / "0000.lvl").write_bytes(bytes(range(40)))


@pytest.mark.parametrize(
    "answers, options",
    [
        (dict(base="pk", ranks=2, levels=4, per_dat=3, styles=4),
         ["--base", "pk", "--ranks", "2", "--levels", "4", "--per-dat", "3", "--styles", "4"]),
        (dict(base="m", ranks=2, levels=5, per_dat=-1, styles=2),  # level 5 of each rank is missing
         ["--base", "m", "--ranks", "2", "--levels", "5", "--per-dat", "-1", "--styles", "2"]),
        (dict(base="r", ranks=2, levels=-1, per_dat=2, styles=3, levels_per_rank=[3, 1]),
         ["--base", "r", "--ranks", "2", "--levels-per-rank", "3,1", "--per-dat", "2", "--styles", "3"]),
    ],
)
def test_writes_packbuilders_files_and_report(tmp_path, answers, options):
    write_levels(tmp_path / "tool", 2, 4)
    write_levels(tmp_path / "module", 2, 4)
    printed = run("packbuilder", "-C", tmp_path / "tool", "--report", "json", *options)
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        report = kz.pack_levels(tmp_path / "module", **answers)
    assert report == json.loads(printed.stdout)
    assert "".join("packbuilder: warning: " + str(w.message) + "\n" for w in said) == printed.stderr.decode()
    names = sorted(p.name for p in (tmp_path / "tool").iterdir())
    assert names == sorted(p.name for p in (tmp_path / "module").iterdir())
    for name in names:
        assert (tmp_path / "tool" / name).read_bytes() == (tmp_path / "module" / name).read_bytes()


@pytest.mark.parametrize(
    "answers",
    [dict(per_dat=0), dict(styles=-1), dict(levels=-1), dict(levels_per_rank=[2]), dict(ranks=1 << 25),
     dict(base="b" * 300)],
)
def test_refused_answers_raise_valueerror_and_write_nothing(tmp_path, answers):
    write_levels(tmp_path / "levels", 1, 2)
    before = sorted(p.name for p in (tmp_path / "levels").iterdir())
    with pytest.raises(ValueError):
        kz.pack_levels(tmp_path / "levels", **{**dict(base="pk", ranks=1, levels=2, per_dat=1, styles=1), **answers})
    assert sorted(p.name for p in (tmp_path / "levels").iterdir()) == before


def test_folders_without_levels_raise_oserror(tmp_path):
    answers = dict(base="pk", ranks=1, levels=2, per_dat=1, styles=1)
    with pytest.raises(FileNotFoundError):
        kz.pack_levels(tmp_path / "nowhere", **answers)
    (tmp_path / "empty").mkdir()
    with pytest.raises(OSError):
        kz.pack_levels(tmp_path / "empty", **answers)
    assert list((tmp_path / "empty").iterdir()) == []
