"""Game data files: DAT files of compressed sections, graphic sets and level packs."""

import os
from typing import Any, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

StrPath = Union[str, "os.PathLike[str]"]
Buffer = Union[bytes, bytearray, memoryview, npt.NDArray[np.uint8]]

class Error(Exception):
    """A file's content is damaged or refused, or an edit would pass a limit of its format."""

    file: str
    section: Optional[int]
    reason: str

class SectionInfo:
    """A section's header and place in its DAT file."""

    index: int
    offset: int
    packed_size: int
    unpacked_size: int
    lastbits: int
    checksum: int
    reserved1: int
    reserved2: int
    checksum_ok: bool

class DatFile:
    """A DAT file held in memory: a list of compressed sections, each read decoded."""

    def __init__(self, path: Optional[StrPath] = ...) -> None: ...
    @staticmethod
    def from_bytes(data: Buffer, name: str = "") -> "DatFile": ...
    @property
    def name(self) -> str: ...
    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> bytes: ...
    def __setitem__(self, index: int, data: Buffer) -> None: ...
    def __delitem__(self, index: int) -> None: ...
    def insert(self, index: int, data: Buffer) -> None: ...
    def append(self, data: Buffer) -> None: ...
    def section_info(self, index: int) -> SectionInfo: ...
    def save(self, path: StrPath) -> None: ...
    def to_bytes(self) -> bytes: ...

class SetObject:
    """An object of a graphic set: its frames as pictures and its fields as set.ini names them."""

    index: int
    frame_count: int
    width: int
    height: int
    preview_frame: int
    start_frame: int
    animation_flags: int
    trigger_left: int
    trigger_top: int
    trigger_width: int
    trigger_height: int
    trigger_effect: int
    sound_effect: int
    unknown3: int
    @property
    def frames(self) -> npt.NDArray[np.uint8]: ...
    @property
    def indices(self) -> npt.NDArray[np.uint8]: ...
    @property
    def settings(self) -> dict[str, int]: ...
    @property
    def record(self) -> dict[str, int]: ...

class Terrain:
    """A terrain record in use, with set.ini's five fields."""

    index: int
    byte0: int
    byte1: int
    word2: int
    word4: int
    word6: int

class GraphicSet:
    """A graphic set: the SET file (records and palette) and the DATA file (frames), decoded."""

    def __init__(self, set_path: StrPath, data_path: StrPath) -> None: ...
    @staticmethod
    def from_bytes(set: Buffer, data: Buffer) -> "GraphicSet": ...
    @staticmethod
    def build(folder: StrPath, nearest: bool = False, remap_palette: bool = False) -> "GraphicSet": ...
    @property
    def palette(self) -> npt.NDArray[np.uint8]: ...
    @property
    def ega(self) -> npt.NDArray[np.uint8]: ...
    @property
    def objects(self) -> list[Optional[SetObject]]: ...
    @property
    def terrain(self) -> list[Optional[Terrain]]: ...
    @property
    def warnings(self) -> list[str]: ...
    def unpack(self, folder: StrPath, format: str = "png", truecolor: bool = False, replace: bool = False) -> None: ...
    def save(self, set_path: StrPath, data_path: StrPath) -> None: ...
    def set_bytes(self) -> bytes: ...
    def data_bytes(self) -> bytes: ...

def pack_levels(
    folder: StrPath,
    *,
    base: str,
    ranks: int,
    levels: int,
    per_dat: int,
    styles: int,
    levels_per_rank: Optional[Sequence[int]] = None,
) -> dict[str, Any]: ...
def compress(data: Buffer) -> bytes: ...
def decompress(section: Buffer) -> bytes: ...
