// kz/graphicset/graphic_set.h: a graphic set as a whole, unpacked into images and a settings file
// that a person can open and edit, and built back from them.
//
// A graphic set is two files. The graphic-set file (SET) holds object records 0..15, terrain
// records 0..63 and the palette block, 1,056 bytes (kz/graphicset/records.h, palette_block.h), its
// 16-bit fields high byte first, the records' own order. The image data file (DATA) holds the
// planar frames (kz/graphics/planar_decode.h) that the object records point at: frame f of an
// object starts at ANIMATION_FRAMES_BASE_LOC + f * ANIMATION_FRAME_DATA_SIZE and is four colour
// planes, then, MASK_OFFSET_FROM_IMAGE bytes after its start, one mask plane.
//
// Unpacked, a set is a directory holding
//   set.ini         a settings file (kz/core/settings.h), the keys below
//   palette.png     the palette as the first 16 pixels of the top row, entry 0 on the left, and
//                   the key colour as the 17th
//   palette.gpl     the palette as a GIMP palette and as a JASC palette (kz/graphics/
//   palette.pal     palette_files.h): the 16 entries in order, then the key colour 255,0,255
//   objectNN.png    object NN's frames stacked top to bottom, transparent pixels in the key colour,
//                   indexed images of the palette's colours and the key colour (UnpackedSet)
// (or .bmp: an image is PNG or bitmap by its name's extension, kz/core/image_formats.h). set.ini holds
// everything the images do not determine; an object is in use when it has a key (unpacked: when
// its record is not all 0), and NN is its number, 00..15 (terrain: 00..63):
//   palette.image=palette.png      the palette's image, a name inside the directory
//   palette.ega=0,15,16,...        the 16 EGA codes, entry 0 first (left out: from the levels)
//   objectNN.image=objectNN.png    the object's frames (left out: an object without pixels)
//   objectNN.frames                END_ANIMATION_FRAME_INDEX, the number of frames (1 if left out)
//   objectNN.frame_height          the rows of one frame: the image is frames x frame_height rows
//                                  high (left out: any multiple of frames)
//   objectNN.start_frame           START_ANIMATION_FRAME_INDEX
//   objectNN.animation_flags       ANIMATION_FLAGS
//   objectNN.preview_frame         the frame PREVIEW_IMAGE_INDEX points at
//   objectNN.trigger_left          TRIGGER_LEFT, and likewise trigger_top, trigger_width,
//                                  trigger_height and trigger_effect (TRIGGER_EFFECT_ID)
//   objectNN.sound_effect          TRAP_SOUND_EFFECT_ID
//   objectNN.unknown3              UNKNOWN3
//   objectNN.width, .height        WIDTH and HEIGHT, only for an object without an image
//   terrainNN=b0,b1,w2,w4,w6       terrain record NN's five fields, for a record not all 0
// Values are decimal whole numbers that fit their field; a key left out takes the value that
// KZR_SET_DEFAULTS gives (0, and 1 for the trigger's width and height).
//
// Building fills each object record the way the record routines do: KZR_SET_DEFAULTS, the fields
// from set.ini, KZR_SET_OBJ_VALUES_FROM_IMAGE, ANIMATION_FRAMES_BASE_LOC := where its frames go,
// KZR_SET_OBJ_DERIV_VALUES, KZR_SET_PREVIEW_IMAGE(preview_frame). The frames go back to back in
// object order from position 0, each encoded by KZG_ENCODE_IMAGE as four colour planes and then a
// mask plane. The palette comes from the palette image (KZG_SET_PALLETE_FROM_IMAGE) with the EGA
// codes of set.ini, and KZR_SAVE_PALLETE writes it.
// So building what unpacking wrote gives back both files byte for byte when the set's frames lie
// back to back in object order from 0, its derived fields are what the routines derive, its
// transparent pixels carry colour 0, and its palette has 16 different colours with levels up to
// 63 and equal copies in the block. Unpacking says, as warnings, what building would change.
//
// Refusals throw kz::LimitError with a message that names the file and, where it applies, the
// object, the pixel and the value; a missing input file and disk failures throw kz::DiskError.
// Everything is read and checked before anything is written, and every file is written through a
// temporary file renamed over the target once all of them are complete; a failure, or a signal
// that ends the program (kz::RemovedOnSignal), removes the temporary files. The routines use the
// shared tables: the active palette is left as the set's, and each holds at most four virtual
// files, two images and one settings handle at a time, given back when it returns.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/graphicset/records.h"

namespace kz {

inline constexpr long kSetFileBytes = 1056;
inline constexpr long kSetObjects = 16;
inline constexpr long kSetTerrains = 64;
// The palette files unpack writes beside the palette image, for paint programs.
inline constexpr const char* kGimpPaletteName = "palette.gpl";
inline constexpr const char* kJascPaletteName = "palette.pal";

// What a graphic-set file holds.
struct SetRecords {
  std::array<KZG_PALLETE_ENTRY, 16> palette{};
  std::array<KZR_OBJECT_DATA, kSetObjects> objects{};
  std::array<KZR_TERRAIN_DATA, kSetTerrains> terrain{};
};

// An entry's colour in an image: each level v as the 8-bit channel 4 * v kept to 8 bits, the way
// a pixel is coloured from the palette; and that colour as "#rrggbb" in lower-case hex.
std::array<std::uint8_t, 3> entry_rgb(const KZG_PALLETE_ENTRY& entry);
std::string rgb_text(const KZG_PALLETE_ENTRY& entry);

// Reads the records and the palette block of a graphic-set file's bytes (the active palette
// becomes the set's). Shorter than 1,056 bytes or longer than a virtual file: kz::LimitError
// naming SET_NAME.
SetRecords read_set_records(const ByteArray& set, const std::string& set_name);

// Refuses bytes read from a file that are no graphic-set file, with kz::LimitError naming SET_NAME
// and the reason: a size other than 1,056 bytes, or a level above 63 among the 48 levels of the
// palette block's first copies (a VGA level has 6 bits). What another file (a DAT file of levels,
// an image) holds at those bytes reads as noise, which no tool should show as a set.
void check_set_file(const ByteArray& set, const std::string& set_name);

// One object as set.ini and its image hold it.
struct UnpackedObject {
  long index = 0;  // 0..15
  // Build takes ANIMATION_FLAGS, START_ANIMATION_FRAME_INDEX, END_ANIMATION_FRAME_INDEX (the frame
  // count), the five TRIGGER_ fields, UNKNOWN3 and TRAP_SOUND_EFFECT_ID from here, and WIDTH and
  // HEIGHT too when the object has no image; every other field is derived.
  KZR_OBJECT_DATA fields{};
  long preview_frame = 0;
  std::string image_name;  // inside the directory; empty: no image
  Picture image;
  // When the image file is indexed (a PNG of colour type 3, a bitmap of 1, 4 or 8 bits), the
  // entry number of each pixel and the file's own palette, as read_unpacked read them.
  std::optional<FileEntries> entries;
  // The height of one frame as set.ini gives it (objectNN.frame_height); none: the image's height
  // divided by the frame count. Written for every object with an image.
  std::optional<long> frame_height;
};

struct UnpackedSet {
  std::string palette_name;  // inside the directory
  Picture palette;
  std::optional<std::array<std::uint8_t, 16>> ega;  // none: derived from the levels
  std::vector<UnpackedObject> objects;              // in object order, each index once
  std::array<KZR_TERRAIN_DATA, kSetTerrains> terrain{};
  // How write_unpacked writes the images. Indexed (the default): each pixel an entry number of the
  // palette's 16 colours, then the key colour 255,0,255 as entry 16, marked transparent in a PNG
  // (an 8-bit bitmap has no transparency and keeps it as a colour); the palette image gains the
  // key colour as its 17th pixel, so that a paint program remapping to it keeps transparency.
  // True colour: 8-bit RGB PNG or 24-bit bitmap, the palette image 16 pixels.
  bool truecolor = false;
  // What read_unpacked found the palette sources give that the set cannot hold as it is: a
  // channel that is no multiple of 4, rounded down to its VGA level (channel / 4); one line each,
  // naming the source and the entry. build_set passes them on in BuiltSet::moved.
  std::vector<std::string> notes;
};

// The names used in messages and, for the files routines, on disk.
struct SetNames {
  std::string set;   // the graphic-set file
  std::string data;  // the image data file
  std::string dir;   // the unpacked directory
};

// Decodes a set held in memory. Refused: a SET shorter than 1,056 bytes, either file longer than a
// virtual file, an object whose frames reach past the end of DATA, and an object whose frames
// stacked are taller than an image (480 pixels). Appends to WARNINGS, naming SET or DATA, what a
// build from the result would change or refuse (a start or preview frame outside the object's
// frames among them). FORMAT is one that writes pictures (PNG or BMP); any other is refused with
// std::invalid_argument.
UnpackedSet unpack_set(const ByteArray& set, const ByteArray& data, const SetNames& names, ImageFormat format,
                       std::vector<std::string>& warnings);

struct BuiltSet {
  ByteArray set;
  ByteArray data;
  // What the build changed on its own, one line each, for standard error: the palette colours
  // rounded to VGA levels (UnpackedSet::notes); each entry recoloured since the images were saved
  // (as an indexed image in the set's order shows it) that keeps an EGA code from set.ini's
  // palette.ega other than the code its new levels give; with BuildOptions::nearest, each image
  // whose pixels moved, and how many.
  std::vector<std::string> moved;
};

struct BuildOptions {
  // A pixel whose colour is in no palette entry takes the colour of the entry nearest it (the
  // sum of the squared differences of the levels, channel / 4; the lowest entry of those equally
  // near) instead of being refused.
  bool nearest = false;
  // The palette was recoloured, not the images: a pixel of an indexed image whose entry's colour
  // is in no palette entry keeps its entry number. Entry i (0..15) of the image's own palette is
  // then palette entry i, and a pixel that is transparent (an entry of the key colour 255,0,255,
  // or one the file marks fully transparent) stays transparent. A pixel of an entry of a palette
  // colour keeps that colour, so an image whose colours are all the palette's (its own palette in
  // any order, as paint programs write it) builds as without the option. Only the entries the
  // pixels use count. Refused, naming the image: a changed entry beyond 15 (naming the pixel too),
  // and an image with changed entries whose own palette is not in the set's order (an entry of a
  // palette colour that is not that colour's entry number), where mapping entries by number would
  // swap colours. A true-colour image's pixels are looked up by colour as without the option.
  // Applied before NEAREST, which then sees only true-colour images' strays.
  bool remap_palette = false;
};

// Builds the two files' bytes. Messages name DIR's files (set.ini for a field, the image for a
// pixel). Refused: a palette image narrower than 16 pixels; a start or preview frame outside the
// object's frames (0 to frames - 1; 0 alone for an object of 0 frames); an image wider than 255
// pixels, a height other than frames x frame_height when set.ini gives frame_height (the message
// says which of the two would fit), a height that is not a multiple of the frame count or whose
// frame height passes 255, frames of a
// pixel count that is not a multiple of 8 (their planes would end inside a byte, which the encoder
// never writes); a pixel whose colour is in no palette entry (the first few are listed); a
// transparent pixel when a palette entry has the key colour's levels (63, 0, 63), which would make
// it opaque (without remap_palette, when the image is indexed and its own palette gives other
// levels than the set's to one of the 16 entries, the message goes on to say that the palette
// changed, which entries differ, and that --remap-palette keeps the entry numbers); frames that would pass
// DATA position 65,535 or a preview frame that lies beyond it; an object without image whose frames would
// have pixels.
BuiltSet build_set(const UnpackedSet& unpacked, const std::string& dir, const BuildOptions& options = {});

// --- Files -------------------------------------------------------------------------------------

// The whole of a file, read through a virtual file; missing: kz::DiskError, not created.
ByteArray read_file_bytes(const std::string& path);

// unpack_set on the files names.set and names.data, once check_set_file has taken names.set for a
// graphic-set file.
UnpackedSet unpack_files(const SetNames& names, ImageFormat format, std::vector<std::string>& warnings);
// The files that write_unpacked writes, set.ini first.
std::vector<std::string> unpacked_paths(const UnpackedSet& unpacked, const std::string& dir);
// The text of the set.ini that write_unpacked writes, built in memory (INI names it in the
// refusals).
ByteArray set_ini_bytes(const UnpackedSet& unpacked, const std::string& ini);
// A file that write_unpacked would replace, refused: kz::OutputExists.
// Writes set.ini and the images into DIR, made when missing. With REPLACE, files of those names
// are replaced; without it, any name already taken (a file, a link, anything) throws OutputExists
// and nothing is written. Holds a lock on DIR (kz::FolderLock) from its first look at
// the names to its last rename, so two runs into one folder take turns and it ends up holding one
// set. A symbolic link at one of the names is replaced itself, never followed; a folder at one of
// them, or a file with several hard links, is refused before anything is replaced. A refused or
// failed run removes the folders it made.
void write_unpacked(const UnpackedSet& unpacked, const std::string& dir, bool replace = true);

// Reads DIR/set.ini and the images it names. The palette comes from every palette source the
// folder holds: the image palette.image names, palette.gpl and palette.pal (at least one of them;
// with the image missing, a 16 x 1 palette image is made from a palette file's first 16
// colours). Sources that give different levels (channel / 4) for one of the first 16 entries are
// refused, naming the two files and the entries; a folder as unpack wrote it, whose sources all
// agree, is taken as it is. A palette file of fewer than 16 colours is refused. Refused, naming set.ini and
// the key: a key that is not one of the above or is given twice, a value that is not a number or does not fit
// its field, an object number above 15 or a terrain number above 63, a missing palette.image, width or height
// given for an object that has an image; and an image file that is missing, damaged, or not one
// that kz::read_image_file reads (a PNG of any colour type, a bitmap of 1, 4, 8, 24 or 32 bits),
// naming the image. An indexed object image keeps its entry numbers (UnpackedObject::entries).
UnpackedSet read_unpacked(const std::string& dir);
// What read_unpacked takes from set.ini, read from its text held in memory (INI names it in the
// refusals): the palette's and the objects' image names, every field and the terrain records,
// refused as read_unpacked refuses them, and a line whose value holds a control byte (below 32,
// or 127). A UTF-8 byte-order mark in front of the first line is skipped. No image is read: the
// pictures stay empty.
UnpackedSet read_set_ini(const ByteArray& text, const std::string& ini);
// read_unpacked, build_set, then writes names.data and names.set (a name that is a symbolic link
// writes the file it points to). SET and DATA naming one file are refused before anything is read.
// Builds into the same files take turns: each holds a lock on the folders of SET and DATA from
// before it reads to after it writes.
BuiltSet build_files(const SetNames& names, const BuildOptions& options = {});

}  // namespace kz
