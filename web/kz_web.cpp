// The page's one way into the library (embind): each call takes files the page has put into the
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
#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/platform_console.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"
#include "kz/core/zip_archive.h"
#include "kz/graphicset/graphic_set.h"
#include "kz/graphicset/preview.h"
#include "kz/graphicset/records.h"
#include "kz/startup.h"

using emscripten::val;

namespace {

val bytes_value(const std::uint8_t* data, std::size_t n) {
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(n, data));
}
val bytes_value(const kz::ByteArray& a) { return bytes_value(a.data(), a.size()); }

val file_value(const std::string& name, const kz::ByteArray& bytes) {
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

// What ends a DAT file's walk early, in words; empty when its sections lie back to back to its end.
std::string layout_fault(const kz::SectionWalk& walk, const std::string& name) {
  const std::string where = name + ": section " + std::to_string(walk.sound) + " at offset " +
                            std::to_string(walk.fault_offset) + ": ";
  switch (walk.fault) {
    case kz::LayoutFault::none:
      return "";
    case kz::LayoutFault::header_cut:
      return where + "the file ends " + std::to_string(walk.left) + " bytes into the 10-byte section header";
    case kz::LayoutFault::size_zero:
      return where + "SECTIONSIZE 0 ends the sections, yet " + std::to_string(walk.left) +
             " bytes of the file remain";
    case kz::LayoutFault::size_too_small:
      return where + "SECTIONSIZE " + std::to_string(walk.size) +
             " is below 11 (10 header bytes and at least one data byte)";
    case kz::LayoutFault::past_end:
      return where + "SECTIONSIZE " + std::to_string(walk.size) + " reaches past the end of the file (" +
             std::to_string(walk.left) + " bytes left)";
  }
  return "";
}

// A DAT file held open for one call; refused when its sections do not lie back to back.
struct OpenDat {
  float k;
  kz::FileLease lease;
  kz::SectionWalk walk;
  explicit OpenDat(const std::string& path)
      : k(kz::open_existing_file(path)), lease(k), walk(kz::walk_sections(k)) {
    if (walk.fault != kz::LayoutFault::none) throw kz::LimitError(layout_fault(walk, base_name(path)));
  }
  // Section S decoded; refused, naming it, when it is damaged.
  kz::ByteArray section(const kz::SectionPlace& s, const std::string& name) const {
    kz::SectionFaults f = kz::check_section(k, s, false);
    float extracted = -1;
    if (!f.any()) {
      try {
        extracted = kz::extract_section_at(k, static_cast<float>(s.offset));
      } catch (const kz::SubscriptError&) {
        f.does_not_decode = true;
      }
    }
    if (f.any()) {
      std::string why = f.lastbits_above_max ? "LASTBITS " + std::to_string(s.header.LASTBITS) + " is above 7"
                        : f.checksum_differs ? "CHECKSUM " + std::to_string(s.header.CHECKSUM) +
                                                   " stored, the data gives " + std::to_string(f.computed)
                                             : "the stream does not decode into its " +
                                                   std::to_string(s.header.UNPACKEDSIZE) + " bytes";
      throw kz::LimitError(name + ": section " + std::to_string(s.index) + ": " + why);
    }
    const kz::FileLease held{extracted};
    kz::ByteArray out(kz::file_record(extracted).FLEN);
    for (std::size_t i = 0; i < out.size(); ++i)
      out[static_cast<long>(i)] = static_cast<std::uint8_t>(KZC_GET_BYTE(extracted, static_cast<float>(i)));
    return out;
  }
};

// The sections of the DAT file at PATH: index, offset, packed and unpacked size, whether the
// checksum holds, and the style byte (offset 27 of the decoded level; -1 when it has none), or the
// section's own refusal.
val dat_sections(std::string path) {
  return guarded([&] {
    const OpenDat dat(path);
    val list = val::array();
    for (const kz::SectionPlace& s : dat.walk.sections) {
      val v = val::object();
      v.set("index", s.index);
      v.set("offset", s.offset);
      v.set("packed", static_cast<long>(s.header.SECTIONSIZE));
      v.set("unpacked", static_cast<long>(s.header.UNPACKEDSIZE));
      v.set("checksumOk", !kz::check_section(dat.k, s, false).checksum_differs);
      try {
        const kz::ByteArray bytes = dat.section(s, base_name(path));
        v.set("style", bytes.size() > 27 ? static_cast<long>(bytes[27]) : -1L);
      } catch (const std::exception& e) {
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
    const OpenDat dat(path);
    val files = val::array();
    for (const kz::SectionPlace& s : dat.walk.sections) {
      files.call<void>("push", file_value(KZC_PAD_STR(static_cast<float>(s.index), 3) + ".bin",
                                          dat.section(s, base_name(path))));
    }
    val result = val::object();
    result.set("files", files);
    return result;
  });
}

// Decodes every section once and gives the count: what dattool test does to a sound file.
long dat_decode_all(std::string path) {
  const OpenDat dat(path);
  for (const kz::SectionPlace& s : dat.walk.sections) dat.section(s, path);
  return static_cast<long>(dat.walk.sections.size());
}

// Replaces ("replace"), inserts before ("insert") or deletes ("delete") section INDEX of the DAT
// file at PATH, with the file at SOURCE packed, saves it and gives its new bytes.
val dat_edit(std::string path, std::string verb, long index, std::string source) {
  return guarded([&] {
    {
      const OpenDat dat(path);
      const long count = static_cast<long>(dat.walk.sections.size());
      if (index < 0 || index > count || (index == count && verb != "insert")) {
        throw kz::LimitError(base_name(path) + ": no section " + std::to_string(index) + "; not changed");
      }
      if (verb == "delete") {
        KZD_DELETE_SECTION(dat.k, static_cast<float>(index));
      } else {
        const float in = kz::open_existing_file(source);
        const kz::FileLease held{in};
        KZD_ENCODE_FILE(dat.k, static_cast<float>(index), in, verb == "replace" ? 1.0f : 0.0f);
      }
      KZC_SAVE_FILE(dat.k);
    }
    val result = val::object();
    result.set("bytes", bytes_value(kz::read_file_bytes(path)));
    return result;
  });
}

// A DAT file of two sections that holds a graphic set: the graphic-set file (the section of its
// 1,056 bytes) and the image data file; null when it is none.
val dat_graphic_set(std::string path) {
  return guarded([&] {
    const OpenDat dat(path);
    if (dat.walk.sections.size() != 2) return val::null();
    const std::string name = base_name(path);
    const kz::ByteArray first = dat.section(dat.walk.sections[0], name);
    const kz::ByteArray second = dat.section(dat.walk.sections[1], name);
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

// The palette and every record in use of the graphic-set file at SET (what gsettool show prints).
val set_records(std::string set) {
  return guarded([&] {
    const kz::SetRecords rec = kz::read_set_records(kz::read_file_bytes(set), base_name(set));
    val palette = val::array();
    for (const KZG_PALLETE_ENTRY& p : rec.palette) {
      val e = val::object();
      e.set("ega", static_cast<long>(p.EGA_VALUE));
      e.set("red", static_cast<long>(p.VGA_RED));
      e.set("green", static_cast<long>(p.VGA_GREEN));
      e.set("blue", static_cast<long>(p.VGA_BLUE));
      e.set("rgb", kz::rgb_text(p));
      palette.call<void>("push", e);
    }
    val objects = val::array();
    for (long i = 0; i < kz::kSetObjects; ++i) {
      const KZR_OBJECT_DATA& o = rec.objects[static_cast<std::size_t>(i)];
      if (kz::all_zero(o)) continue;
      val v = val::object();
      v.set("index", i);
      v.set("fields", fields_value(kz::object_fields(o)));
      objects.call<void>("push", v);
    }
    val terrain = val::array();
    for (long i = 0; i < kz::kSetTerrains; ++i) {
      const KZR_TERRAIN_DATA& t = rec.terrain[static_cast<std::size_t>(i)];
      if (kz::all_zero(t)) continue;
      val v = val::object();
      v.set("index", i);
      v.set("fields", fields_value(kz::terrain_fields(t)));
      terrain.call<void>("push", v);
    }
    val result = val::object();
    result.set("palette", palette);
    result.set("objects", objects);
    result.set("terrain", terrain);
    return result;
  });
}

// Every object's frames as RGBA pixels for a canvas (transparent where the object is not), with
// the delay between frames in milliseconds, as gsettool preview animates them.
val set_frames(std::string set, std::string data) {
  return guarded([&] {
    std::vector<std::string> warnings;
    const kz::UnpackedSet unpacked =
        kz::unpack_files({set, data, "unpacked"}, kz::ImageFormat::png, warnings);
    const kz::PreviewOptions options{1, 100};
    val objects = val::array();
    for (const kz::UnpackedObject& object : unpacked.objects) {
      if (object.image_name.empty()) continue;
      const kz::Animation a = kz::object_animation(unpacked, object, options);
      val frames = val::array();
      for (const std::vector<std::uint8_t>& entries : a.frames) {
        std::vector<std::uint8_t> rgba(entries.size() * 4);
        for (std::size_t i = 0; i < entries.size(); ++i) {
          const auto& c = a.palette[entries[i]];
          rgba[4 * i] = c[0], rgba[4 * i + 1] = c[1], rgba[4 * i + 2] = c[2];
          rgba[4 * i + 3] = static_cast<long>(entries[i]) == a.transparent ? 0 : 255;
        }
        frames.call<void>("push", bytes_value(rgba.data(), rgba.size()));
      }
      val v = val::object();
      v.set("index", object.index);
      v.set("width", a.width);
      v.set("height", a.height);
      v.set("delay", a.delay * 10);
      v.set("frames", frames);
      objects.call<void>("push", v);
    }
    val result = val::object();
    result.set("objects", objects);
    result.set("warnings", strings_value(warnings));
    return result;
  });
}

// The files gsettool unpack writes for SET and DATA, written into DIR and given back in its order,
// with its warnings.
val set_unpack(std::string set, std::string data, std::string dir) {
  return guarded([&] {
    std::vector<std::string> warnings;
    const kz::UnpackedSet unpacked = kz::unpack_files({set, data, dir}, kz::ImageFormat::png, warnings);
    const std::vector<std::string> paths = kz::unpacked_paths(unpacked, dir);
    kz::write_unpacked(unpacked, dir, true);
    val files = val::array();
    for (const std::string& p : paths)
      files.call<void>("push", file_value(base_name(p), kz::read_file_bytes(p)));
    val result = val::object();
    result.set("files", files);
    result.set("warnings", strings_value(warnings));
    return result;
  });
}

// The graphic set gsettool build makes of the unpacked files in DIR, as NAME.set and NAME.dat.
val set_build(std::string dir, std::string name) {
  return guarded([&] {
    const std::string out = dir + "-built";
    kz::platform::make_directories(out);
    const kz::SetNames names{out + "/" + name + ".set", out + "/" + name + ".dat", dir};
    const kz::BuiltSet built = kz::build_files(names, {});
    val files = val::array();
    files.call<void>("push", file_value(base_name(names.set), built.set));
    files.call<void>("push", file_value(base_name(names.data), built.data));
    val result = val::object();
    result.set("files", files);
    result.set("warnings", strings_value(built.moved));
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
      val f = file_value(d.name, kz::read_file_bytes(d.name));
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
  emscripten::function("setRecords", &set_records);
  emscripten::function("setFrames", &set_frames);
  emscripten::function("setUnpack", &set_unpack);
  emscripten::function("setBuild", &set_build);
  emscripten::function("packPlan", &pack_plan);
  emscripten::function("packLevels", &pack_levels);
  emscripten::function("zipFiles", &zip_files);
}
