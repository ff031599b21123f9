// The page's one way into the library (embind), over its object-style layer (kz::DatFile,
// kz::GraphicSet) and the pack builder's plan: each call takes files the page has put into the
// module's in-memory file system and gives back plain JavaScript values, the bytes of the files a
// program would write among them. Every refusal of the library comes back as {error: message},
// with the library's own message; nothing is thrown into the page.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kz/builder/pack_plan.h"
#include "kz/core/errors.h"
#include "kz/core/image_formats.h"
#include "kz/core/platform.h"
#include "kz/core/text.h"
#include "kz/core/zip_archive.h"
#include "kz/dat_file.h"
#include "kz/graphic_set_files.h"
#include "kz/graphicset/graphic_set.h"
#include "kz/graphicset/preview.h"
#include "kz/graphicset/records.h"
#include "kz/startup.h"

using emscripten::val;

namespace {

val bytes_value(const std::uint8_t* data, std::size_t n) {
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(n, data));
}
val bytes_value(const std::vector<std::uint8_t>& a) { return bytes_value(a.data(), a.size()); }

val file_value(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  val f = val::object();
  f.set("name", name);
  f.set("bytes", bytes_value(bytes));
  return f;
}

val strings_value(const std::vector<std::string>& lines) {
  val a = val::array();
  for (const std::string& s : lines) a.call<void>("push", s);
  return a;
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Enters the folder of PATH and gives its last part: the library's messages then name the file as
// the person gave it (levels.dat), not where the page keeps it.
std::string entered(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return path;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string reason = kz::platform::change_directory(dir);
  if (!reason.empty()) throw kz::FileError(dir, reason, false);
  return path.substr(slash + 1);
}

// Runs BODY; a refusal becomes {error: message}.
template <typename Body>
val guarded(Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    val v = val::object();
    v.set("error", std::string(e.what()));
    return v;
  }
}

// --- DAT files --------------------------------------------------------------------------------

// The sections of the DAT file at PATH: index, offset, packed and unpacked size, whether the
// checksum holds, and the style byte (offset 27 of the decoded level; -1 when it has none), or the
// section's own refusal.
val dat_sections(std::string path) {
  return guarded([&] {
    const kz::DatFile dat = kz::DatFile::open(entered(path));
    val list = val::array();
    for (std::size_t i = 0; i < dat.size(); ++i) {
      const kz::SectionInfo info = dat.info(i);
      val v = val::object();
      v.set("index", static_cast<long>(i));
      v.set("offset", static_cast<long>(info.offset));
      v.set("packed", static_cast<long>(info.packed_size));
      v.set("unpacked", static_cast<long>(info.unpacked_size));
      v.set("checksumOk", info.checksum_ok);
      try {
        const std::vector<std::uint8_t> bytes = dat.section(i);
        v.set("style", bytes.size() > 27 ? static_cast<long>(bytes[27]) : -1L);
      } catch (const kz::Error& e) {
        v.set("damage", std::string(e.what()));
      }
      list.call<void>("push", v);
    }
    val result = val::object();
    result.set("sections", list);
    return result;
  });
}

// Every section decoded, named as dattool extract names it (000.bin, 001.bin, ...).
val dat_extract(std::string path) {
  return guarded([&] {
    const kz::DatFile dat = kz::DatFile::open(entered(path));
    val files = val::array();
    for (std::size_t i = 0; i < dat.size(); ++i) {
      files.call<void>("push", file_value(KZC_PAD_STR(static_cast<float>(i), 3) + ".bin", dat.section(i)));
    }
    val result = val::object();
    result.set("files", files);
    return result;
  });
}

// Reads the DAT file at PATH and decodes every section once, as dattool test does; the count.
long dat_decode_all(std::string path) {
  const kz::DatFile dat = kz::DatFile::open(entered(path));
  for (std::size_t i = 0; i < dat.size(); ++i) dat.section(i);
  return static_cast<long>(dat.size());
}

// Replaces ("replace"), inserts before ("insert") or deletes ("delete") section INDEX of the DAT
// file at PATH with BYTES packed, saves it and gives its new bytes.
val dat_edit(std::string path, std::string verb, long index, val bytes) {
  return guarded([&] {
    kz::DatFile dat = kz::DatFile::open(entered(path));
    const auto i = static_cast<std::size_t>(index);
    if (verb == "delete") {
      dat.erase(i);
    } else {
      const std::vector<std::uint8_t> data = emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes);
      if (verb == "replace") {
        dat.replace(i, data);
      } else {
        dat.insert(i, data);
      }
    }
    dat.save(dat.name());
    val result = val::object();
    result.set("bytes", bytes_value(dat.bytes().data(), dat.bytes().size()));
    return result;
  });
}

// A DAT file of two sections that holds a graphic set: the graphic-set file (the section of its
// 1,056 bytes) and the image data file; null when it is none.
val dat_graphic_set(std::string path) {
  return guarded([&] {
    const kz::DatFile dat = kz::DatFile::open(entered(path));
    if (dat.size() != 2) return val::null();
    const std::vector<std::uint8_t> first = dat.section(0);
    const std::vector<std::uint8_t> second = dat.section(1);
    const bool set_first = static_cast<long>(first.size()) == kz::kSetFileBytes;
    if (!set_first && static_cast<long>(second.size()) != kz::kSetFileBytes) return val::null();
    val result = val::object();
    result.set("set", bytes_value(set_first ? first : second));
    result.set("data", bytes_value(set_first ? second : first));
    return result;
  });
}

// --- Graphic sets -----------------------------------------------------------------------------

val fields_value(const std::vector<std::pair<std::string, long>>& fields) {
  val a = val::array();
  for (const auto& [name, value] : fields) {
    val f = val::array();
    f.call<void>("push", name);
    f.call<void>("push", value);
    a.call<void>("push", f);
  }
  return a;
}

// The graphic set of the files SET and DATA: its palette (each entry's EGA code, VGA levels and
// colour), every object in use with its record's fields (as gsettool show names them) and its frames
// as RGBA pixels for a canvas (alpha 0 where transparent) with the delay between frames in
// milliseconds (gsettool preview's), the terrain records in use, and what a build would change.
val set_view(std::string set, std::string data) {
  return guarded([&] {
    const std::string data_name = entered(data);
    const kz::GraphicSet gs = kz::GraphicSet::open(base_name(set), data_name);
    val palette = val::array();
    for (const KZG_PALLETE_ENTRY& p : gs.palette_entries()) {
      val e = val::object();
      e.set("ega", static_cast<long>(p.EGA_VALUE));
      e.set("red", static_cast<long>(p.VGA_RED));
      e.set("green", static_cast<long>(p.VGA_GREEN));
      e.set("blue", static_cast<long>(p.VGA_BLUE));
      e.set("rgb", kz::rgb_text(p));
      palette.call<void>("push", e);
    }
    const long delay = kz::PreviewOptions{}.delay;
    val objects = val::array();
    for (const std::optional<kz::SetObject>& o : gs.objects()) {
      if (!o) continue;
      val v = val::object();
      v.set("index", static_cast<long>(o->index));
      v.set("fields", fields_value(kz::object_fields(o->record)));
      v.set("width", static_cast<long>(o->width));
      v.set("height", static_cast<long>(o->height));
      v.set("delay", delay);
      val frames = val::array();
      const std::size_t frame_bytes = o->width * o->height * 4;
      for (std::size_t f = 0; f < o->frame_count; ++f) {
        frames.call<void>("push", bytes_value(o->rgba.data() + f * frame_bytes, frame_bytes));
      }
      v.set("frames", frames);
      objects.call<void>("push", v);
    }
    val terrain = val::array();
    for (const std::optional<kz::SetTerrain>& t : gs.terrain()) {
      if (!t) continue;
      val v = val::object();
      v.set("index", static_cast<long>(t->index));
      v.set("fields", fields_value(kz::terrain_fields(t->record)));
      terrain.call<void>("push", v);
    }
    val result = val::object();
    result.set("palette", palette);
    result.set("objects", objects);
    result.set("terrain", terrain);
    result.set("warnings", strings_value(gs.warnings()));
    return result;
  });
}

// Writes the files gsettool unpack writes for SET and DATA into the folder DIR (made, or its
// files of those names replaced); the page reads them from there.
val set_unpack(std::string set, std::string data, std::string dir) {
  return guarded([&] {
    const kz::GraphicSet gs = kz::GraphicSet::open(set, data);
    gs.unpack(dir, kz::UnpackOptions{.replace = true});
    return val::object();
  });
}

// The graphic set gsettool build makes of the unpacked files in the folder FOLDER of PARENT, as
// NAME.set and NAME.dat; its messages name FOLDER's files as FOLDER/set.ini, ...
val set_build(std::string parent, std::string folder, std::string name) {
  return guarded([&] {
    const std::string reason = kz::platform::change_directory(parent);
    if (!reason.empty()) throw kz::FileError(parent, reason, false);
    const kz::GraphicSet gs = kz::GraphicSet::build(folder);
    val files = val::array();
    files.call<void>("push", file_value(name + ".set", gs.set_bytes()));
    files.call<void>("push", file_value(name + ".dat", gs.data_bytes()));
    val result = val::object();
    result.set("files", files);
    return result;
  });
}

// --- Packing levels ---------------------------------------------------------------------------

std::map<std::string, std::string> answers_of(const val& form) {
  std::map<std::string, std::string> answers;
  for (const char* name : {"base", "ranks", "levels", "levels-per-rank", "per-dat", "styles"}) {
    const val v = form[name];
    if (v.isUndefined() || v.isNull()) continue;
    const std::string text = v.as<std::string>();
    if (text.empty() && std::string(name) == "levels-per-rank") continue;
    answers[std::string("--") + name] = text;
  }
  return answers;
}

// What packbuilder --dry-run prints for the answers, the level files read from DIR.
val pack_plan(std::string dir, val form) {
  return guarded([&] {
    std::map<std::string, std::string> answers = answers_of(form);
    if (!answers.count("--styles")) answers["--styles"] = "0";
    const kz::PackPlan plan = kz::plan_from_answers(answers);
    kz::platform::change_directory(dir);
    std::ostringstream out;
    kz::print_plan_layout(plan, out);
    val result = val::object();
    result.set("text", out.str());
    return result;
  });
}

// Packs the level files in DIR as packbuilder does with the answers as options: the DAT files
// written (in the order saved), what it prints, and its warnings.
val pack_levels(std::string dir, val form) {
  return guarded([&] {
    const kz::PackPlan plan = kz::plan_from_answers(answers_of(form));
    const std::string reason = kz::platform::change_directory(dir);
    if (!reason.empty()) throw kz::DiskError(dir + ": " + reason);
    kz::reset_tables();
    std::ostringstream out;
    std::ostringstream err;
    const auto rank_levels = [&plan](float FILNUM, float) {
      return plan.rank_levels.at(static_cast<std::size_t>(FILNUM));
    };
    kz::PackReport report;
    try {
      report = kz::pack(plan, rank_levels, &out, err);
    } catch (const kz::NoLevelFiles& e) {
      throw kz::DiskError(dir + ": " + e.what());
    }
    kz::print_style_report(report, out);
    val files = val::array();
    for (const kz::PackedDat& d : report.dats) {
      val f = file_value(d.name, kz::read_file_bytes(d.name).vec());
      val levels = val::array();
      for (const kz::PackedLevel& level : d.levels) levels.call<void>("push", level.level_file);
      f.set("levels", levels);
      files.call<void>("push", f);
    }
    val result = val::object();
    result.set("files", files);
    result.set("report", out.str());
    result.set("warnings", err.str());
    return result;
  });
}

// --- Image files -------------------------------------------------------------------------------

// The words of the image formats the library reads, as file name extensions ("png", "bmp"): the
// images an unpacked folder may hold.
val image_extensions() {
  val a = val::array();
  for (const kz::ImageFormatRow& row : kz::image_formats()) {
    if (row.read != nullptr) a.call<void>("push", std::string(row.extension.substr(1)));
  }
  return a;
}

// --- All at once ------------------------------------------------------------------------------

// FILES ([{name, bytes}]) as one ZIP archive, stored as they are.
val zip_files(val files) {
  return guarded([&] {
    std::vector<kz::ZipEntry> entries;
    const auto n = files["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) {
      const val f = files[i];
      entries.push_back(
          {f["name"].as<std::string>(), emscripten::convertJSArrayToNumberVector<std::uint8_t>(f["bytes"])});
    }
    const std::vector<std::uint8_t> zip = kz::zip_archive(entries);
    val result = val::object();
    result.set("bytes", bytes_value(zip.data(), zip.size()));
    return result;
  });
}

}  // namespace

int main() {
  kz::reset_tables();
  return 0;
}

EMSCRIPTEN_BINDINGS(kz_page) {
  emscripten::function("datSections", &dat_sections);
  emscripten::function("datExtract", &dat_extract);
  emscripten::function("datDecodeAll", &dat_decode_all);
  emscripten::function("datEdit", &dat_edit);
  emscripten::function("datGraphicSet", &dat_graphic_set);
  emscripten::function("setView", &set_view);
  emscripten::function("setUnpack", &set_unpack);
  emscripten::function("setBuild", &set_build);
  emscripten::function("packPlan", &pack_plan);
  emscripten::function("packLevels", &pack_levels);
  emscripten::function("zipFiles", &zip_files);
  emscripten::function("imageExtensions", &image_extensions);
}
