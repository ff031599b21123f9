"""kz.GraphicSet against gsettool's files for the example set."""

import numpy as np
import pytest

import kz

from conftest import EXAMPLES, run

SET = EXAMPLES / "graphicset" / "example.set"
DATA = EXAMPLES / "graphicset" / "example.dat"


def same_folders(a, b):
    names = sorted(p.name for p in a.iterdir())
    assert names and names == sorted(p.name for p in b.iterdir())
    for name in names:
        assert (a / name).read_bytes() == (b / name).read_bytes(), name


def test_arrays_have_their_shapes_and_agree():
    gs = kz.GraphicSet(SET, DATA)
    assert gs.palette.shape == (16, 3) and gs.palette.dtype == np.uint8
    assert len(gs.objects) == 16 and len(gs.terrain) == 64
    used = [o for o in gs.objects if o is not None]
    assert used
    for i, o in enumerate(gs.objects):
        if o is None:
            assert SET.read_bytes()[28 * i:28 * i + 28] == bytes(28)
            continue
        assert o.index == i
        frames, indices = o.frames, o.indices
        assert frames.dtype == np.uint8 and indices.dtype == np.uint8
        assert frames.shape == (o.frame_count, o.height, o.width, 4)
        assert indices.shape == frames.shape[:3]
        assert o.frame_count == o.settings["frames"]
        assert o.start_frame == o.settings["start_frame"]
        clear = indices == 16
        assert (frames[clear] == [255, 0, 255, 0]).all()
        opaque = ~clear
        assert (frames[opaque][:, 3] == 255).all()
        assert (frames[opaque][:, :3] == gs.palette[indices[opaque]]).all()
    assert any((o.indices == 16).any() for o in used)


def test_unpack_build_and_save_equal_gsettool(tmp_path):
    gs = kz.GraphicSet(SET, DATA)
    run("gsettool", "unpack", SET, DATA, tmp_path / "tool")
    gs.unpack(tmp_path / "module")
    same_folders(tmp_path / "tool", tmp_path / "module")
    with pytest.raises(OSError):
        gs.unpack(tmp_path / "module")
    gs.unpack(tmp_path / "module", replace=True)

    run("gsettool", "unpack", "--format=bmp", SET, DATA, tmp_path / "tool_bmp")
    gs.unpack(tmp_path / "module_bmp", format="bmp")
    same_folders(tmp_path / "tool_bmp", tmp_path / "module_bmp")
    with pytest.raises(ValueError):
        gs.unpack(tmp_path / "x", format="gif")

    run("gsettool", "build", tmp_path / "tool", tmp_path / "t.set", tmp_path / "t.dat")
    built = kz.GraphicSet.build(tmp_path / "tool")
    assert built.set_bytes() == (tmp_path / "t.set").read_bytes()
    assert built.data_bytes() == (tmp_path / "t.dat").read_bytes()
    built.save(tmp_path / "m.set", tmp_path / "m.dat")
    assert (tmp_path / "m.set").read_bytes() == (tmp_path / "t.set").read_bytes()
    assert (tmp_path / "m.dat").read_bytes() == (tmp_path / "t.dat").read_bytes()


def test_refusals(tmp_path):
    with pytest.raises(FileNotFoundError):
        kz.GraphicSet(tmp_path / "none.set", DATA)
    with pytest.raises(kz.Error, match="1000"):
        kz.GraphicSet.from_bytes(SET.read_bytes()[:1000], DATA.read_bytes())
    with pytest.raises(OSError):
        kz.GraphicSet.build(tmp_path / "no_folder")
