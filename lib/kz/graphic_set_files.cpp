/*
 * Turns the bytes of a SET and a DATA file into a palette, objects and terrain records, and writes
 * them out again. open and build end in from_bytes, which copies the bytes and calls decode;
 * unpack and save start from those kept bytes, not from the decoded members. open, from_bytes,
 * build, unpack and save take TablesLock, while unpacked and decode rely on their caller to hold
 * it, because decode changes the shared active palette for a while.
 */
#include "kz/graphic_set_files.h"

#include "kz/core/images.h"
#include "kz/core/platform.h"
#include "kz/core/table.h"
#include "kz/graphics/planar_decode.h"
#include "kz/graphicset/set_parts.h"
#include "kz/held_file.h"
#include "kz/startup.h"

namespace kz {

namespace {

// A refusal of the graphic-set routines, whose message starts with the file it names when it
// names one of FILES, as the layer's kz::Error; else about FALLBACK.
Error refusal(const std::exception& e, const std::vector<std::string>& files, const std::string& fallback) {
  const std::string message = e.what();
  for (const std::string& file : files) {
    if (file.empty()) continue;
    // The first of FILES that the message is about wins, and the reason is kept without the name,
    // since Error puts the name in front again.
    if (std::optional<std::string> reason = reason_about(message, file)) {
      return Error(file, std::nullopt, std::move(*reason));
    }
  }
  return Error(fallback, std::nullopt, message);
}

// Runs WORK and turns the library's errors into the layer's: disk failures about the file they
// name (one of FILES, or FALLBACK) into kz::FileError, refusals and damage into kz::Error.
template <typename Work>
auto translated(const std::vector<std::string>& files, const std::string& fallback, Work work) {
  try {
    return work();
  } catch (const Error&) {
    // kz::Error is a std::runtime_error too; without this handler the last one would rebuild it
    // and lose its section number.
    throw;
  } catch (const OutputExists& e) {
    throw FileError(e.path, "exists; nothing unpacked", false);
  } catch (const DiskError& e) {
    const Error named = refusal(e, files, fallback);
    const platform::FileKind kind = platform::status(named.file()).kind;
    throw FileError(named.file(), named.reason(), kind == platform::FileKind::missing,
                    kind == platform::FileKind::directory);
  } catch (const SubscriptError& e) {
    throw Error(fallback, std::nullopt, "damaged: a value leads outside a table");
  } catch (const std::runtime_error& e) {
    throw refusal(e, files, fallback);
  }
}

ByteArray byte_array(const std::vector<std::uint8_t>& bytes) { return ByteArray(bytes); }

}  // namespace

std::vector<std::pair<std::string, long>> SetObject::settings() const {
  std::vector<std::pair<std::string, long>> out;
  for (const ObjectField* f : keyed_object_fields()) {
    out.emplace_back(f->key, field_value(record, *f));
    // preview_frame is kept beside the record, so it is slipped in after animation_flags to keep
    // set.ini's order.
    if (std::string(f->key) == "animation_flags") {
      out.emplace_back("preview_frame", static_cast<long>(preview_frame));
    }
  }
  return out;
}

GraphicSet GraphicSet::open(const std::string& set_path, const std::string& data_path) {
  const TablesLock lock;
  const HeldFile set(set_path);
  const HeldFile data(data_path);
  return from_bytes(set.bytes(), data.bytes(), set_path, data_path);
}

GraphicSet GraphicSet::from_bytes(std::span<const std::uint8_t> set, std::span<const std::uint8_t> data,
                                  std::string set_name, std::string data_name) {
  GraphicSet g;
  g.set_name_ = std::move(set_name);
  g.data_name_ = std::move(data_name);
  g.set_.assign(set.begin(), set.end());
  g.data_.assign(data.begin(), data.end());
  // open and build already hold the lock when they call this, so one thread must be able to take
  // it more than once.
  const TablesLock lock;
  g.decode();
  return g;
}

GraphicSet GraphicSet::build(const std::string& folder, const BuildOptions& options) {
  const TablesLock lock;
  const BuiltSet built = translated({}, folder, [&] {
    const UnpackedSet unpacked = read_unpacked(folder);
    return build_set(unpacked, folder, options);
  });
  // The built bytes are decoded like files read from disk, so a built set is filled in the same
  // way as an opened one; FOLDER serves as both file names.
  return from_bytes(built.set.vec(), built.data.vec(), folder, folder);
}

UnpackedSet GraphicSet::unpacked(ImageFormat format, const std::string& dir) const {
  // Dropped on return: decode has already gathered the set's warnings in warnings_.
  std::vector<std::string> warnings;
  return translated({set_name_, data_name_}, set_name_, [&] {
    return unpack_set(byte_array(set_), byte_array(data_), SetNames{set_name_, data_name_, dir}, format,
                      warnings);
  });
}

// Decodes the files' bytes into the palette, objects and terrain. The caller holds the lock.
void GraphicSet::decode() {
  const std::vector<std::string> names = {set_name_, data_name_};
  warnings_.clear();
  const UnpackedSet u = translated(names, set_name_, [&] {
    return unpack_set(byte_array(set_), byte_array(data_),
                      SetNames{set_name_, data_name_, "the unpacked folder"}, ImageFormat::png, warnings_);
  });
  const SetRecords rec =
      translated(names, set_name_, [&] { return read_set_records(byte_array(set_), set_name_); });
  palette_ = rec.palette;

  // Entry numbers: the frames decoded again with a palette whose entry e is coloured 4e, 0, 0, so
  // that each pixel's red channel / 4 is its entry; the key colour stays the key colour.
  const HeldFile data(data_name_, data_, data_name_);
  for (long e = 0; e < 16; ++e) {
    // Entry 5 shows as red 20, and 20 / 4 gives 5 back. Entry 15 reaches only red 60, so no
    // numbering colour can be mistaken for the key colour 255, 0, 255.
    KZG_ACTIVE_PALLETE[e] = KZG_PALLETE_ENTRY{0, static_cast<std::uint8_t>(e), 0, 0};
  }
  for (const UnpackedObject& o : u.objects) {
    const std::size_t i = static_cast<std::size_t>(o.index);
    SetObject& object = objects_[i].emplace();
    object.index = i;
    object.record = rec.objects[i];
    object.preview_frame = static_cast<std::size_t>(o.preview_frame);
    // An object without pixels keeps frame_count, width and height at 0 and both vectors empty.
    if (o.image_name.empty()) continue;
    const KZR_OBJECT_DATA& r = object.record;
    object.frame_count = r.END_ANIMATION_FRAME_INDEX;
    object.width = r.WIDTH;
    object.height = r.HEIGHT;
    // The frames follow one another in a single run of pixels: 2 frames of 32 x 16 make 1024
    // pixels, 4096 bytes of rgba and 1024 of indices, and frame 1 starts at pixel 512.
    const std::size_t pixels = object.frame_count * object.width * object.height;
    object.rgba.reserve(pixels * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::uint8_t* rgb = &o.image.rgb[p * 3];
      const bool key = rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255;
      object.rgba.insert(object.rgba.end(),
                         {rgb[0], rgb[1], rgb[2], static_cast<std::uint8_t>(key ? 0 : 255)});
    }
    float POSIT = r.ANIMATION_FRAMES_BASE_LOC;
    const float T = KZG_EXTRACT_IMAGE_MULTI(r.WIDTH, r.HEIGHT, data.handle(), POSIT, r.MASK_OFFSET_FROM_IMAGE,
                                            r.ANIMATION_FRAME_DATA_SIZE, r.END_ANIMATION_FRAME_INDEX,
                                            set_parts::kObjectPlanes);
    if (T == -1) throw Error(set_name_, std::nullopt, kEveryImageHandleInUse);
    // Made after the -1 test, so only a real handle is leased, and ended with each pass of the
    // loop, before the next object asks for a handle.
    const set_parts::ImageLease image{T};
    const Picture numbered = picture_of(T);
    object.indices.reserve(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::uint8_t* rgb = &numbered.rgb[p * 3];
      const bool key = rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255;
      object.indices.push_back(key ? kTransparentEntry : static_cast<std::uint8_t>(rgb[0] / 4));
    }
  }
  // Puts the set's own colours back in the shared palette, which held the numbering colours during
  // the loop.
  for (long e = 0; e < 16; ++e) KZG_ACTIVE_PALLETE[e] = rec.palette[static_cast<std::size_t>(e)];
  for (std::size_t t = 0; t < terrain_.size(); ++t) {
    if (!all_zero(rec.terrain[t])) terrain_[t] = SetTerrain{t, rec.terrain[t]};
  }
}

std::array<std::array<std::uint8_t, 3>, 16> GraphicSet::palette() const {
  std::array<std::array<std::uint8_t, 3>, 16> colours{};
  for (std::size_t e = 0; e < 16; ++e) colours[e] = entry_rgb(palette_[e]);
  return colours;
}

const SetObject* GraphicSet::object(std::size_t i) const {
  if (i >= objects_.size())
    throw IndexError(set_name_, static_cast<long>(i), static_cast<long>(objects_.size()));
  // The pointer leads into this GraphicSet, so it is good only while the set lives and is not
  // assigned to.
  return objects_[i] ? &*objects_[i] : nullptr;
}

void GraphicSet::unpack(const std::string& folder, const UnpackOptions& options) const {
  const TablesLock lock;
  UnpackedSet u = unpacked(options.format, folder);
  u.truecolor = options.truecolor;
  translated({}, folder, [&] {
    write_unpacked(u, folder, options.replace);
    return 0;
  });
}

void GraphicSet::save(const std::string& set_path, const std::string& data_path) const {
  const TablesLock lock;
  translated({set_path, data_path}, set_path, [&] {
    // Equal spellings are caught by the comparison; same_file is asked about paths spelled
    // differently.
    if (set_path == data_path || platform::same_file(set_path, data_path)) {
      throw Error(set_path, std::nullopt,
                  quoted(data_path) + " names the same file; SET and DATA must be two files");
    }
    set_parts::Staging staging(SaveRules{});
    // Both files are staged before the commit, so a failure while writing either one is thrown
    // before commit() is reached.
    set_parts::save_bytes(byte_array(data_), staging.stage(data_path));
    set_parts::save_bytes(byte_array(set_), staging.stage(set_path));
    staging.commit();
    return 0;
  });
}

}  // namespace kz
