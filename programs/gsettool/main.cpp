// gsettool: shows a graphic set, unpacks it into images and a settings file, builds it back, and
// draws previews of it.
//
// A graphic set is two files: the graphic-set file SET (object records, terrain records and the
// palette block, 1,056 bytes) and the image data file DATA (the objects' planar frames). The work
// is the library's (kz/graphicset/graphic_set.h); this program parses the command line and prints.
//
// Exit status: 0 done; 1 a file is missing, damaged, refused or could not be written, or standard
// output or error lost a write; 2 the command line is wrong (a reason and a short usage line);
// 128 + N ended by signal N, after removing the run's files not yet renamed into place. Standard
// output carries only results; every message goes to standard error, starts with "gsettool: "
// and names its file. Nothing is written until every input has been read and checked, and then
// every file is written through a temporary file renamed over it: a refused run leaves every file
// as it was.
#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/command_line.h"
#include "kz/core/image_formats.h"
#include "kz/core/platform.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphicset/graphic_set.h"
#include "kz/graphicset/preview.h"

namespace {

using kzprog::Command;
using kzprog::Option;
using kzprog::report;
using kzprog::UsageError;
using kzprog::Verb;

// The format unpack writes: a word of the library's writing formats, PNG by default.
kz::ImageFormat image_format(const Command& cmd) {
  // A null row falls back to PNG, so this function has no failing path and run_unpack can use the
  // result unchecked.
  const kz::ImageFormatRow* row = kz::writing_format(cmd.value("--format"));
  return row != nullptr ? row->kind : kz::ImageFormat::png;
}

// Prints one record as one line, with the pairs in the vector's order: "object", 3 and a single
// pair A, 1 give "object 3 A=1". Values arrive as long, so even a byte-sized field prints as a
// number and not as a character.
void print_fields(const std::string& what, long index,
                  const std::vector<std::pair<std::string, long>>& fields) {
  std::cout << what << ' ' << index;
  for (const auto& [name, value] : fields) std::cout << ' ' << name << '=' << value;
  std::cout << '\n';
}

// Both the text and the JSON output of show take names and order from here, so the two cannot
// drift apart. The colour's RGB text is not in the list because the pairs hold numbers; each
// caller adds it last.
std::vector<std::pair<std::string, long>> palette_fields(const KZG_PALLETE_ENTRY& p) {
  return {{"EGA_VALUE", p.EGA_VALUE},
          {"VGA_RED", p.VGA_RED},
          {"VGA_GREEN", p.VGA_GREEN},
          {"VGA_BLUE", p.VGA_BLUE}};
}

// One JSON document: every palette entry, object record and terrain record, in use or not, each
// array's place its number, and each record's fields by name in the record's order.
void print_json(const kz::SetRecords& rec) {
  // An ordered_json object keeps its keys in the order they were added, where plain json would
  // sort them by name. That is what preserves the record's field order. A name given twice would
  // leave one key holding the later value.
  auto fields = [](const std::vector<std::pair<std::string, long>>& named) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [name, value] : named) out[name] = value;
    return out;
  };
  nlohmann::ordered_json doc;
  doc["palette"] = nlohmann::ordered_json::array();
  for (const KZG_PALLETE_ENTRY& p : rec.palette) {
    nlohmann::ordered_json entry = fields(palette_fields(p));
    entry["RGB"] = kz::rgb_text(p);
    doc["palette"].push_back(entry);
  }
  doc["objects"] = nlohmann::ordered_json::array();
  // No all_zero test here, unlike the text output: leaving out an empty record would move the
  // later ones down and their array places would no longer be their numbers.
  for (const KZR_OBJECT_DATA& o : rec.objects) doc["objects"].push_back(fields(kz::object_fields(o)));
  doc["terrain"] = nlohmann::ordered_json::array();
  for (const KZR_TERRAIN_DATA& t : rec.terrain) doc["terrain"].push_back(fields(kz::terrain_fields(t)));
  std::cout << doc.dump(2) << '\n';
}

int run_show(const Command& cmd) {
  const std::string& path = cmd.operands[0];
  const kz::ByteArray bytes = kz::read_file_bytes(path);
  // The checks and the decoding come before the first output, so a file that is refused by an
  // exception leaves standard output empty.
  kz::check_set_file(bytes, path);
  const kz::SetRecords rec = kz::read_set_records(bytes, path);
  if (cmd.has("--json")) {
    print_json(rec);
    return 0;
  }
  // Every palette entry is printed, even one whose fields are all 0, since such an entry is still
  // one of the 16 colours. The line is put together here and not by print_fields, which would end
  // it before the RGB text could be added.
  for (long e = 0; e < 16; ++e) {
    const KZG_PALLETE_ENTRY& p = rec.palette[static_cast<std::size_t>(e)];
    std::cout << "palette " << e;
    for (const auto& [name, value] : palette_fields(p)) std::cout << ' ' << name << '=' << value;
    std::cout << " RGB=" << kz::rgb_text(p) << '\n';
  }
  for (long i = 0; i < kz::kSetObjects; ++i) {
    const KZR_OBJECT_DATA& o = rec.objects[static_cast<std::size_t>(i)];
    // Skipping an unused record does not renumber the others: with records 0 and 2 in use and 1
    // all zero, the lines read "object 0" and "object 2".
    if (!kz::all_zero(o)) print_fields("object", i, kz::object_fields(o));
  }
  for (long i = 0; i < kz::kSetTerrains; ++i) {
    const KZR_TERRAIN_DATA& t = rec.terrain[static_cast<std::size_t>(i)];
    if (!kz::all_zero(t)) print_fields("terrain", i, kz::terrain_fields(t));
  }
  return 0;
}

int run_unpack(const Command& cmd) {
  const kz::SetNames names{cmd.operands[0], cmd.operands[1], cmd.operands[2]};
  std::vector<std::string> warnings;
  // This step reads and decodes, and gathers the warnings; the files are written further down by
  // write_unpacked. An exception from here therefore comes before any output.
  kz::UnpackedSet unpacked = kz::unpack_files(names, image_format(cmd), warnings);
  // Must be set before the two calls below, since both the list of paths and the writing work from
  // this object.
  unpacked.truecolor = cmd.has("--truecolor");
  const std::vector<std::string> paths = kz::unpacked_paths(unpacked, names.dir);
  try {
    // Only the refusal to overwrite is caught here, to word it for the user and return 1. Any
    // other exception leaves the verb and is handled by its caller.
    kz::write_unpacked(unpacked, names.dir, cmd.has("--force"));
  } catch (const kz::OutputExists& e) {
    report(kzprog::exists_refusal(e.path, "unpacked"));
    return 1;
  }
  // Names are printed after the write has succeeded, so a refused run lists no file. The flush
  // puts them ahead of the warnings when both streams go to one terminal.
  for (const std::string& p : paths) std::cout << p << '\n';
  std::cout.flush();
  for (const std::string& w : warnings) report("warning: " + w);
  return 0;
}

int run_build(const Command& cmd) {
  // The operands come as DIR SET DATA while SetNames takes set, data, folder, hence the order 1,
  // 2, 0. In unpack the operands already stand in the struct's order.
  const kz::SetNames names{cmd.operands[1], cmd.operands[2], cmd.operands[0]};
  // Comparing the names needs neither file to exist yet; same_file is there for one file reached
  // by two spellings, such as a.dat and ./a.dat. Without this test one output would replace the
  // other. It comes before the build, so nothing has been read or written, and as a UsageError it
  // ends with status 2.
  if (names.set == names.data || kz::platform::same_file(names.set, names.data)) {
    throw UsageError("SET and DATA are the same file, " + names.set);
  }
  const kz::BuiltSet built = kz::build_files(
      names, kz::BuildOptions{.nearest = cmd.has("--nearest"), .remap_palette = cmd.has("--remap-palette")});
  // The counts come from decoding the bytes just built, not from the settings, so they describe
  // what SET holds. They use the same all_zero rule as show, so they equal the number of object
  // and terrain lines show prints for that file.
  const kz::SetRecords rec = kz::read_set_records(built.set, names.set);
  const std::size_t objects = static_cast<std::size_t>(
      std::count_if(rec.objects.begin(), rec.objects.end(), [](const auto& o) { return !kz::all_zero(o); }));
  const std::size_t terrain = static_cast<std::size_t>(
      std::count_if(rec.terrain.begin(), rec.terrain.end(), [](const auto& t) { return !kz::all_zero(t); }));
  std::cout << names.set << ": " << kzprog::count_text(objects, "object", "objects") << ", "
            << kzprog::count_text(terrain, "terrain record", "terrain records") << ", " << built.set.size()
            << " bytes\n"
            << names.data << ": " << built.data.size() << " bytes\n";
  std::cout.flush();
  // Notes about moved pixels are information, not failure: the status stays 0.
  for (const std::string& note : built.moved) report(note);
  return 0;
}

const Option kShowOptions[] = {
    {"--json", "", "one JSON document: palette, objects and terrain, every record by number"},
};

const Option kBuildOptions[] = {
    {"--nearest", "", "a colour in no palette entry takes the nearest entry's, not refused"},
    {"--remap-palette", "",
     "an indexed image's pixels keep their entry numbers: the palette\nwas recoloured, not the images"},
};

// A value of preview's --scale or --delay: a whole number within the library's limits.
long preview_value(const std::string& option, const std::string& text) {
  long value = 0;
  // from_chars skips no blanks and takes no plus sign, and it stops at the first character that
  // does not fit. Requiring end to be the end of the text refuses "4x", which would otherwise pass
  // as 4; a number too large for long sets error. "-4" does parse and is left to the range check
  // below.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(option + " takes a whole number, not \"" + text + "\"");
  }
  // The other member keeps its default, so the check below judges just the value typed for this
  // option.
  kz::PreviewOptions options;
  (option == "--scale" ? options.scale : options.delay) = value;
  try {
    kz::check_preview_options(options);
  } catch (const kz::LimitError& e) {
    // Rethrown as a UsageError because a value out of range is a mistake on the command line,
    // status 2, whereas a LimitError from the work itself concerns a file.
    throw UsageError(e.what());
  }
  return value;
}

// Returns the number written afresh, not the text as typed: "004" becomes "4".
std::string checked_scale(const std::string& text) { return std::to_string(preview_value("--scale", text)); }
std::string checked_delay(const std::string& text) { return std::to_string(preview_value("--delay", text)); }

int run_preview(const Command& cmd) {
  const std::vector<std::string>& in = cmd.operands;
  const std::string& dir = in.back();
  // std::stol can be used without a guard because checked_scale and checked_delay have already
  // vetted typed values. The defaults "4" and "100" do not pass through them, so they must be
  // valid numbers within the limits, and must match the help in kPreviewOptions.
  const kz::PreviewOptions options{std::stol(cmd.value("--scale", "4")),
                                   std::stol(cmd.value("--delay", "100"))};
  const kz::BuildOptions build{.nearest = cmd.has("--nearest"), .remap_palette = cmd.has("--remap-palette")};
  // Three operands mean SET DATA DIR, where no build takes place and these options would have no
  // effect, so they are refused. When both are given, the message names --nearest.
  if (in.size() == 3 && (build.nearest || build.remap_palette)) {
    throw UsageError(std::string(build.nearest ? "--nearest" : "--remap-palette") +
                     " is for a folder, which preview builds; SET and DATA are shown as they are");
  }
  std::vector<std::string> warnings;
  std::vector<std::string> moved;
  // Two operands mean a folder and DIR. Both branches end in an UnpackedSet, so the drawing and
  // writing below do not depend on where the set came from. The moved list is filled only by the
  // folder branch and stays empty for SET and DATA.
  const kz::UnpackedSet set = in.size() == 2
                                  ? kz::built_folder(in[0], build, &moved)
                                  : kz::unpack_files({in[0], in[1], dir}, kz::ImageFormat::png, warnings);
  // All previews are made before write_preview is called, so a failure while drawing leaves DIR
  // untouched.
  const std::vector<kz::PreviewFile> files = kz::preview_files(set, options);
  try {
    kz::write_preview(files, dir, cmd.has("--force"));
  } catch (const kz::OutputExists& e) {
    report(kzprog::exists_refusal(e.path, "written"));
    return 1;
  }
  // The slash is added only when missing, so "out" and "out/" both print "out/sheet.png".
  for (const kz::PreviewFile& f : files)
    std::cout << (dir.ends_with('/') ? dir : dir + "/") << f.name << '\n';
  std::cout.flush();
  for (const std::string& note : moved) report(note);
  // A build without giflib still counts as success: the contact sheet has been written, the
  // warning explains the absent GIFs, and the status is 0.
  if (!kz::gif_supported())
    report("warning: GIF previews were not built in (no giflib); only sheet.png written");
  return 0;
}

// The last member of the first two rows is the function that vets the value. run_preview relies on
// it, so an option read there with std::stol needs such a function here.
const Option kPreviewOptions[] = {
    {"--scale", "N", "each pixel an N x N square, 1 to 16 (default 4)", checked_scale},
    {"--delay", "MS", "between frames, 10 to 655350 milliseconds, a multiple of 10\n(default 100)",
     checked_delay},
    {"--force", "", "overwrite existing files; without it, nothing is written when one exists"},
    {"--nearest", "", "with a folder: built as by build --nearest"},
    {"--remap-palette", "", "with a folder: built as by build --remap-palette"},
};

// "png|bmp": the choices of --format.
const std::string kFormatWords = kz::writing_format_words("|");

// Objects in one source file are initialised in the order they are defined, so kFormatWords has to
// stay above this table, which reads it.
const Option kUnpackOptions[] = {
    {"--format", kFormatWords, "png (the default) or bmp (8-bit bitmaps)"},
    {"--truecolor", "", "RGB PNG or 24-bit bitmaps instead, a 16-pixel palette image"},
    {"--force", "", "overwrite existing files; without it, nothing is written when one exists"},
};

// The run functions index cmd.operands without counting, so each operand pattern here must agree
// with what its function reads. The brackets in "SET [DATA] DIR" are why run_preview has to tell
// two operands from three.
const Verb kVerbs[] = {
    {"show", "SET", "the palette and every record in use, one line each",
     "Prints the 16 palette entries, then every object record and every terrain record whose\n"
     "fields are not all 0, one line each: the kind (palette, object, terrain), its number,\n"
     "then NAME=VALUE for every field in the record's order, in plain decimal; a palette\n"
     "entry ends with RGB=#rrggbb, its colour in an image (each level times 4).\n"
     "With --json, one JSON document instead: \"palette\" (16 entries), \"objects\" (16) and\n"
     "\"terrain\" (64), arrays whose places are the numbers, each record its fields by name.\n",
     kShowOptions, run_show},
    {"unpack", "SET DATA DIR", "images and set.ini from a graphic set",
     "Writes DIR/set.ini, DIR/palette.png (the palette as the first 16 pixels of the top row,\n"
     "the key colour 255,0,255 as the 17th) and DIR/objectNN.png for every object with pixels\n"
     "(its frames stacked top to bottom, transparent pixels in the key colour), and prints\n"
     "their names. The images are indexed: the palette's 16 colours and the key colour as\n"
     "entry 16, transparent. DIR/palette.gpl and DIR/palette.pal hold the same colours as\n"
     "GIMP and JASC palettes. set.ini holds every field the images do not determine, the\n"
     "terrain records and the EGA codes.\n"
     "Warnings on standard error say what a build from DIR would change: objects whose frames\n"
     "overlap, leave gaps or lie out of order in DATA, transparent pixels carrying colour bits,\n"
     "palette entries of the same colour (build picks the higher), and so on.\n",
     kUnpackOptions, run_unpack},
    {"build", "DIR SET DATA", "a graphic set from DIR's set.ini and images",
     "Reads DIR/set.ini and the images it names, fills each object record from them, encodes\n"
     "every frame (four colour planes, then the mask plane) into DATA back to back in object\n"
     "order, and writes SET: the records and the palette block. The palette comes from\n"
     "whichever of the palette image, palette.gpl and palette.pal DIR holds; several must\n"
     "agree. Every colour must be one of the palette's or the key colour. SET and DATA are\n"
     "written only when all is well. With --nearest, a colour in no palette entry takes the\n"
     "nearest entry's (by the levels, each channel divided by 4), and each image whose\n"
     "pixels moved is named on standard error with their count. With --remap-palette, an\n"
     "indexed image's pixel of entry N (0 to 15) takes palette entry N's colour whatever\n"
     "colour the image's own palette gives it, for a palette recoloured after unpacking.\n",
     kBuildOptions, run_build},
    {"preview", "SET [DATA] DIR", "animated GIFs and a contact sheet of a graphic set",
     "Writes DIR/objectNN.gif for every object with frames (its frames as an animated GIF that\n"
     "loops, transparent where the object is) and DIR/sheet.png (every object's frames in a row,\n"
     "one row per object, on a checkerboard where transparent), each pixel scaled without\n"
     "smoothing, and prints their names. Without DATA, SET is a folder that unpack wrote: the\n"
     "preview shows the set that build makes of it (and refuses what build refuses), with\n"
     "build's --nearest and --remap-palette when given.\n",
     kPreviewOptions, run_preview},
};

const kzprog::Tool kTool{
    "gsettool",
    "Shows a graphic set (a graphic-set file SET and its image data file DATA),\n"
    "unpacks it into images and a settings file, builds it back, and previews it.\n",
    kVerbs,
    "gsettool VERB --help tells more; --version prints the version. Exit status:\n"
    "0 done; 1 a file is missing, damaged or refused; 2 the command line is wrong.\n",
};

}  // namespace

// The verbs let most of their exceptions escape, so turning those into messages and exit statuses
// is left to verb_tool_main.
int main(int argc, char** argv) { return kzprog::verb_tool_main(kTool, argc, argv); }
