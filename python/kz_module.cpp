// The Python module kz: a thin layer over the object-style C++ layer (kz/dat_file.h,
// kz/graphic_set_files.h, kz/level_pack.h). Bytes come in as any contiguous buffer of bytes and go
// out as bytes; pictures go out as numpy arrays. The library's errors become kz.Error, OSError
// (FileNotFoundError for a missing file, IsADirectoryError for a folder), IndexError and ValueError. The GIL
// is released while the library works; the library's own lock keeps its tables whole.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "kz/core/image_formats.h"
#include "kz/core/table.h"
#include "kz/core/version.h"
#include "kz/dat_file.h"
#include "kz/graphic_set_files.h"
#include "kz/level_pack.h"

namespace py = pybind11;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a contiguous buffer (bytes, bytearray, memoryview, a numpy array of uint8), held
// for as long as the view lives.
class ByteView {
 public:
  // Asks Python for the object's buffer and keeps that request open in info_. A rejected layout
  // throws TypeError, and the buffer is given back as info_ is destroyed.
  explicit ByteView(const py::buffer& buffer) : info_(buffer.request()) {
    if (info_.itemsize != 1 || (info_.ndim > 1 && info_.strides.back() != 1)) {
      throw py::type_error("expected a contiguous buffer of bytes");
    }
    // Checks that the dimensions lie in row-major order without gaps: each stride must equal the
    // next dimension's length times its stride. A shape of (2, 3, 4) needs strides (12, 4, 1),
    // since 12 = 3 * 4 and 4 = 4 * 1.
    for (py::ssize_t i = 0; i + 1 < info_.ndim; ++i) {
      if (info_.strides[static_cast<std::size_t>(i)] !=
          info_.shape[static_cast<std::size_t>(i) + 1] * info_.strides[static_cast<std::size_t>(i) + 1]) {
        throw py::type_error("expected a contiguous buffer of bytes");
      }
    }
  }
  // Borrows the memory without copying, so the span must not outlive this ByteView. The size
  // counts items, which are bytes here because the constructor accepts only an item size of 1.
  std::span<const std::uint8_t> span() const {
    return {static_cast<const std::uint8_t*>(info_.ptr), static_cast<std::size_t>(info_.size)};
  }

 private:
  // Its destructor releases the Python buffer and needs the GIL. Callers therefore declare the
  // view before gil_scoped_release: locals are destroyed in reverse order, so the GIL is held
  // again by the time the view goes.
  py::buffer_info info_;
};

// Copies into a new bytes object with the length given, so zero bytes inside the data are kept. It
// creates a Python object and must run with the GIL held.
py::bytes to_bytes(const Bytes& b) { return py::bytes(reinterpret_cast<const char*>(b.data()), b.size()); }

// os.fspath accepts path objects as well as strings and raises TypeError for things like None or a
// number, which str() alone would turn into text. It runs Python code, so callers convert their
// paths before they release the GIL.
std::string path_text(const py::object& path) {
  return py::str(py::module_::import("os").attr("fspath")(path));
}

// A Python index (negative from the end) as a whole-number index of COUNT items; END allows COUNT
// itself (an insertion at the end).
std::size_t index_of(py::ssize_t i, std::size_t count, bool end = false) {
  // The count is made signed first, because adding a negative index to an unsigned count would
  // wrap round to a huge number.
  const auto n = static_cast<py::ssize_t>(count);
  // With 5 items, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and is refused below. Index 5
  // passes only when end is set. With no items, only an insertion at 0 is accepted.
  const py::ssize_t at = i < 0 ? i + n : i;
  if (at < 0 || at > n || (at == n && !end)) {
    // The message shows the index as the caller wrote it, not the converted one. An IndexError is
    // also what Python expects from an index out of range.
    throw py::index_error("index " + std::to_string(i) + " is out of range for " + std::to_string(count) +
                          (count == 1 ? " item" : " items"));
  }
  return static_cast<std::size_t>(at);
}

// Without a base object pybind11 copies the values, so the array owns its memory and may outlive
// the vector. The product of the shape must match the number of values, since the copy reads as
// many bytes as the shape asks for.
py::array_t<std::uint8_t> array_of(const std::vector<std::uint8_t>& values, std::vector<py::ssize_t> shape) {
  return py::array_t<std::uint8_t>(shape, values.data());
}

// A text that should be UTF-8; when it is not, its bytes replaced where they do not decode.
py::str text_of(const std::string& s) {
  // The decoder returns a new reference, which reinterpret_steal takes over without counting it
  // again; borrowing it instead would leak the string.
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "replace"));
}

// Uses the same decoder as text_of, but strict, so it returns false just where text_of would have
// to replace something.
bool is_utf8(const std::string& s) {
  PyObject* decoded = PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "strict");
  if (decoded == nullptr) {
    // The failed decode leaves a Python error pending. It is cleared because false is an ordinary
    // answer here, and a pending error would disturb the Python calls that follow.
    PyErr_Clear();
    return false;
  }
  Py_DECREF(decoded);
  return true;
}

// Builds the nested lists and dicts of the report from Python objects throughout, so the GIL must
// be held. Keys are set in the order of the JSON report, which a dict keeps.
py::dict report_dict(const kz::LevelPackReport& report) {
  py::list dats;
  for (const kz::PackedDatFile& dat : report.dat_files) {
    py::dict entry;
    entry["name"] = text_of(dat.name);
    // As packbuilder's JSON report: a name that is not UTF-8 comes with its bytes.
    if (!is_utf8(dat.name)) {
      py::list bytes;
      // The cast makes each byte a number from 0 to 255, so byte 0xE9 arrives as 233. A plain char
      // would be turned into a one-character string by pybind11.
      for (const char c : dat.name) bytes.append(static_cast<unsigned char>(c));
      entry["name_bytes"] = bytes;
    }
    py::list levels;
    for (const kz::PackedLevelFile& l : dat.levels) {
      py::dict level;
      level["rank"] = l.rank;
      level["level"] = l.level;
      level["file"] = l.file;
      level["packed"] = l.packed;
      levels.append(level);
    }
    entry["levels"] = levels;
    dats.append(entry);
  }
  py::dict out;
  out["style_counts"] = py::cast(report.style_counts);
  out["dat_files"] = dats;
  return out;
}

// Looks the word up in the library's table of formats that can be written, so a format added there
// is accepted here and named in the error. With the words png and bmp the error reads: format must
// be "png" or "bmp", not "gif".
kz::ImageFormat format_of(const std::string& format) {
  if (const kz::ImageFormatRow* row = kz::writing_format(format)) return row->kind;
  throw py::value_error("format must be \"" + kz::writing_format_words("\" or \"") + "\", not \"" + format +
                        "\"");
}

}  // namespace

PYBIND11_MODULE(kz, m) {
  m.doc() =
      "Game data files: DAT files of compressed sections, graphic sets and level packs.\n\n"
      "DatFile reads and edits a DAT file as dattool does; GraphicSet decodes a graphic set into\n"
      "numpy pictures and unpacks and builds it as gsettool does; pack_levels packs a folder of\n"
      "level files as packbuilder does. Errors: kz.Error for damaged or refused content, OSError\n"
      "for files that cannot be read or written, IndexError and ValueError for bad arguments.";
  m.attr("__version__") = std::string(kz::version);

  // Static because the translator below is a lambda without captures, as pybind11 wants a plain
  // function there, and it still has to reach this object whenever a later call fails.
  static py::exception<kz::Error> error(m, "Error");
  error.doc() =
      "A file's content is damaged or refused, or an edit would pass a limit of its format. The\n"
      "message names the file (and section); the attributes file, section (None when there is\n"
      "none) and reason hold its parts.";
  // Turns the library's exceptions into Python ones. The first matching handler wins, so a type
  // has to stand before any base class of it. An exception that matches none leaves the lambda,
  // and pybind11 passes it to the translators registered earlier, its own included;
  // py::index_error and py::value_error take that way.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const kz::FileError& e) {
      // The exception is made by calling its type with number, reason and file name, which fills
      // errno, strerror and filename for Python code to read. A message alone would leave these
      // three as None.
      if (e.missing()) {
        py::object exc =
            py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(ENOENT, e.reason(), e.file());
        PyErr_SetObject(PyExc_FileNotFoundError, exc.ptr());
      } else if (e.directory()) {
        // As Python's open() says of a folder: "[Errno 21] REASON: 'NAME'".
        py::object exc =
            py::reinterpret_borrow<py::object>(PyExc_IsADirectoryError)(EISDIR, e.reason(), e.file());
        PyErr_SetObject(PyExc_IsADirectoryError, exc.ptr());
      } else {
        // No error number to give: the message is the library's, which names the file.
        PyErr_SetString(PyExc_OSError, e.what());
      }
    } catch (const kz::Error& e) {
      // An instance is made first, rather than a message set, so that the attributes can be
      // attached before it is raised.
      py::object exc = py::handle(error.ptr())(e.what());
      exc.attr("file") = e.file();
      // The test asks whether there is a section, not whether its number is nonzero: section 0
      // gives 0, and only an error without a section gives None.
      exc.attr("section") = e.section() ? py::cast(*e.section()) : py::none();
      exc.attr("reason") = e.reason();
      PyErr_SetObject(error.ptr(), exc.ptr());
    } catch (const kz::SubscriptError& e) {
      PyErr_SetString(error.ptr(), e.what());
    } catch (const kz::IndexError& e) {
      PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });

  // Has no constructor for Python and only read-only fields. section_info returns its own copy, so
  // an object obtained earlier keeps its old offset and sizes after the DatFile is edited.
  py::class_<kz::SectionInfo>(
      m, "SectionInfo",
      "A section's header and place: offset (of its header in the file), packed_size\n"
      "(SECTIONSIZE, the 10 header bytes included), unpacked_size (UNPACKEDSIZE),\n"
      "lastbits, checksum, reserved1, reserved2 as stored, and checksum_ok.")
      .def_readonly("index", &kz::SectionInfo::index, "The section's index, from 0.")
      .def_readonly("offset", &kz::SectionInfo::offset, "Where its header starts in the file.")
      .def_readonly("packed_size", &kz::SectionInfo::packed_size, "SECTIONSIZE: header and packed stream.")
      .def_readonly("unpacked_size", &kz::SectionInfo::unpacked_size, "UNPACKEDSIZE: the decoded bytes.")
      .def_readonly("lastbits", &kz::SectionInfo::lastbits, "LASTBITS: stream bits in the last data byte.")
      .def_readonly("checksum", &kz::SectionInfo::checksum, "CHECKSUM as stored.")
      .def_readonly("reserved1", &kz::SectionInfo::reserved1, "RESERVED1 as stored.")
      .def_readonly("reserved2", &kz::SectionInfo::reserved2, "RESERVED2 as stored.")
      .def_readonly("checksum_ok", &kz::SectionInfo::checksum_ok,
                    "Whether CHECKSUM is the XOR of the data bytes.")
      .def("__repr__", [](const kz::SectionInfo& s) {
        // Leaves out lastbits, the stored checksum and the reserved fields to stay short. The flag
        // is spelled out as True or False, as Python writes it.
        return "SectionInfo(index=" + std::to_string(s.index) + ", offset=" + std::to_string(s.offset) +
               ", packed_size=" + std::to_string(s.packed_size) +
               ", unpacked_size=" + std::to_string(s.unpacked_size) +
               ", checksum_ok=" + (s.checksum_ok ? "True" : "False") + ")";
      });

  // The methods share one pattern. Arguments that are Python objects are converted first, with the
  // GIL held; then the library runs without it; results become Python objects only once it is held
  // again. Edits change the object in memory, and a file changes only through save.
  py::class_<kz::DatFile>(
      m, "DatFile",
      "A DAT file held in memory: a list of compressed sections, each read decoded.\n\n"
      "DatFile(path) reads a file (never creating it); DatFile() is empty. dat[i] is section\n"
      "i decoded; dat[i] = data, del dat[i], insert, append pack and edit as dattool's verbs\n"
      "do, and save(path) writes the file atomically.")
      .def(py::init<>(), "An empty DAT file.")
      .def(py::init([](const py::object& path) {
             const std::string p = path_text(path);
             // From here to the end of the lambda no Python object may be touched. The DatFile
             // returned is plain C++ and is wrapped by pybind11 after the GIL is back.
             py::gil_scoped_release release;
             return kz::DatFile::open(p);
           }),
           py::arg("path"),
           "Reads the DAT file at path. OSError when it cannot be read, kz.Error when its sections do\n"
           "not lie back to back to its end or it is larger than a DAT file can be.")
      .def_static(
          "from_bytes",
          [](const py::buffer& data, const std::string& name) {
            // The view keeps the caller's buffer open while the library reads it without the GIL;
            // a bytearray, for one, cannot be resized during that time.
            const ByteView view(data);
            py::gil_scoped_release release;
            return kz::DatFile::from_bytes(view.span(), name);
          },
          py::arg("data"), py::arg("name") = "",
          "The DAT file whose bytes are data; name is named in errors.")
      .def_property_readonly("name", &kz::DatFile::name, "The path it was read from, or the name given.")
      .def("__len__", &kz::DatFile::size, "The number of sections.")
      .def(
          "__getitem__",
          [](const kz::DatFile& dat, py::ssize_t i) {
            // The IndexError for an index past the end also makes "for section in dat" work: the
            // class defines no iterator, so Python counts up from 0 until that error comes.
            const std::size_t at = index_of(i, dat.size());
            // Declared outside the block below so that the decoded data survives it: the block's
            // end takes the GIL back, and to_bytes needs that.
            Bytes bytes;
            {
              py::gil_scoped_release release;
              bytes = dat.section(at);
            }
            return to_bytes(bytes);
          },
          py::arg("index"),
          "Section index decoded (negative counts from the end). kz.Error naming the section when\n"
          "it is damaged.")
      .def(
          "__setitem__",
          [](kz::DatFile& dat, py::ssize_t i, const py::buffer& data) {
            // The index is resolved before the buffer is opened, so a bad index is reported ahead
            // of a buffer with an unsuitable layout, and the section is left as it was in both
            // cases.
            const std::size_t at = index_of(i, dat.size());
            const ByteView view(data);
            py::gil_scoped_release release;
            dat.replace(at, view.span());
          },
          py::arg("index"), py::arg("data"), "Packs data in place of section index (dattool replace).")
      .def(
          "__delitem__",
          [](kz::DatFile& dat, py::ssize_t i) {
            // A negative index is resolved against the size before the deletion: with 4 sections,
            // -1 removes section 3.
            const std::size_t at = index_of(i, dat.size());
            py::gil_scoped_release release;
            dat.erase(at);
          },
          py::arg("index"), "Removes section index (dattool delete).")
      .def(
          "insert",
          [](kz::DatFile& dat, py::ssize_t i, const py::buffer& data) {
            // Passing true allows the index just past the last section. With 3 sections, 3 adds at
            // the end while -1 becomes 2 and inserts before the last one. Unlike list.insert, an
            // index further out is refused rather than clamped.
            const std::size_t at = index_of(i, dat.size(), true);
            const ByteView view(data);
            py::gil_scoped_release release;
            dat.insert(at, view.span());
          },
          py::arg("index"), py::arg("data"),
          "Packs data as a new section index, 0 to len(dat); the sections from there move up one\n"
          "(dattool insert). An index past the end raises IndexError.")
      .def(
          "append",
          [](kz::DatFile& dat, const py::buffer& data) {
            // Needs no index, so the only errors before the library call are those of the buffer
            // itself.
            const ByteView view(data);
            py::gil_scoped_release release;
            dat.append(view.span());
          },
          py::arg("data"), "Packs data as a new last section (dattool pack). At most 65,535 bytes.")
      .def(
          "section_info",
          [](const kz::DatFile& dat, py::ssize_t i) { return dat.info(index_of(i, dat.size())); },
          py::arg("index"), "The header and place of section index, as a SectionInfo.")
      .def(
          "save",
          [](const kz::DatFile& dat, const py::object& path) {
            const std::string p = path_text(path);
            py::gil_scoped_release release;
            dat.save(p);
          },
          py::arg("path"),
          "Writes the file to path as dattool saves: to a new file beside it, flushed, then renamed\n"
          "over it. OSError when it cannot be written.")
      .def(
          "to_bytes", [](const kz::DatFile& dat) { return to_bytes(dat.bytes()); }, "The whole file's bytes.")
      .def("__repr__", [](const kz::DatFile& dat) {
        // A name is put in quotes, while the words for an unnamed DatFile have none, so the two
        // cannot be confused.
        return "<kz.DatFile " + (dat.name().empty() ? std::string("(in memory)") : "'" + dat.name() + "'") +
               ", " + std::to_string(dat.size()) + " sections>";
      });

  py::class_<kz::SetObject>(m, "SetObject",
                            "An object of a graphic set: its frames as pictures and its fields as set.ini\n"
                            "names them (frames is the pictures; frame_count is set.ini's frames).")
      .def_readonly("index", &kz::SetObject::index, "The object's number, 0 to 15.")
      .def_property_readonly(
          "frames",
          [](const kz::SetObject& o) {
            // Each access copies the pixels into a new array, so writing to it leaves the set
            // unchanged, and a loop does better to keep the array in a variable. Two frames 16
            // wide and 8 high give the shape (2, 8, 16, 4), which is 1,024 bytes.
            return array_of(o.rgba,
                            {static_cast<py::ssize_t>(o.frame_count), static_cast<py::ssize_t>(o.height),
                             static_cast<py::ssize_t>(o.width), 4});
          },
          "numpy uint8 array (frames, height, width, 4): RGBA, transparent pixels 255, 0, 255, 0.")
      .def_property_readonly(
          "indices",
          [](const kz::SetObject& o) {
            // One byte per pixel, in the same order as frames and copied in the same way. The
            // value 16 lies outside the 16 palette entries, so transparent pixels must be masked
            // before the array is used to index palette.
            return array_of(o.indices,
                            {static_cast<py::ssize_t>(o.frame_count), static_cast<py::ssize_t>(o.height),
                             static_cast<py::ssize_t>(o.width)});
          },
          "numpy uint8 array (frames, height, width): palette entry numbers, 16 where transparent.")
      .def_readonly("frame_count", &kz::SetObject::frame_count, "The number of frames (set.ini's frames).")
      .def_readonly("width", &kz::SetObject::width, "A frame's width in pixels.")
      .def_readonly("height", &kz::SetObject::height, "A frame's height in pixels.")
      .def_readonly("preview_frame", &kz::SetObject::preview_frame,
                    "The frame PREVIEW_IMAGE_INDEX points at.")
      .def_property_readonly(
          "settings",
          [](const kz::SetObject& o) {
            // A new dict on each access, in the order settings() gives the fields; changing it
            // does not change the object.
            py::dict d;
            for (const auto& [key, value] : o.settings()) d[py::str(key)] = value;
            return d;
          },
          "The fields as set.ini names them: {'frames': ..., 'start_frame': ..., ...}.")
      .def_property_readonly(
          "record",
          [](const kz::SetObject& o) {
            // Also a fresh dict, but filled from the stored record, so its names and values can
            // differ from those of settings.
            py::dict d;
            for (const auto& [name, value] : kz::object_fields(o.record)) d[py::str(name)] = value;
            return d;
          },
          "The record as the SET file holds it, by field name (ANIMATION_FLAGS, ...).")
      .def("__getattr__",
           [](const kz::SetObject& o, const std::string& name) -> py::object {
             // Python calls __getattr__ only after the normal lookup has failed, so bound
             // attributes such as width come first and the other settings are found here by name.
             // The exclusion of frames keeps the count from being returned under the name that
             // stands for the pictures.
             for (const auto& [key, value] : o.settings()) {
               if (key == name && key != "frames") return py::cast(value);
             }
             // It has to be an AttributeError: hasattr and getattr with a default take that as
             // "not there" and would let another error through.
             throw py::attribute_error("SetObject has no attribute '" + name + "'");
           })
      .def("__repr__", [](const kz::SetObject& o) {
        // Gives text such as "<kz.SetObject 3: 4 frames of 16x24>", width before height, whereas
        // the arrays have the height first.
        return "<kz.SetObject " + std::to_string(o.index) + ": " + std::to_string(o.frame_count) +
               " frames of " + std::to_string(o.width) + "x" + std::to_string(o.height) + ">";
      });

  // The five values lie in a nested record, which def_readonly cannot reach with a member pointer,
  // so each has a small getter. None has a setter.
  py::class_<kz::SetTerrain>(m, "Terrain", "A terrain record in use, with set.ini's five fields.")
      .def_readonly("index", &kz::SetTerrain::index, "The record's number, 0 to 63.")
      .def_property_readonly(
          "byte0", [](const kz::SetTerrain& t) { return t.record.TERRAIN_BYTE0; }, "TERRAIN_BYTE0.")
      .def_property_readonly(
          "byte1", [](const kz::SetTerrain& t) { return t.record.TERRAIN_BYTE1; }, "TERRAIN_BYTE1.")
      .def_property_readonly(
          "word2", [](const kz::SetTerrain& t) { return t.record.TERRAIN_WORD2; }, "TERRAIN_WORD2.")
      .def_property_readonly(
          "word4", [](const kz::SetTerrain& t) { return t.record.TERRAIN_WORD4; }, "TERRAIN_WORD4.")
      .def_property_readonly(
          "word6", [](const kz::SetTerrain& t) { return t.record.TERRAIN_WORD6; }, "TERRAIN_WORD6.")
      .def("__repr__", [](const kz::SetTerrain& t) {
        // Prints the five values in the order of the properties, for example "<kz.Terrain 5:
        // 1,0,2,3,4>".
        return "<kz.Terrain " + std::to_string(t.index) + ": " + std::to_string(t.record.TERRAIN_BYTE0) +
               "," + std::to_string(t.record.TERRAIN_BYTE1) + "," + std::to_string(t.record.TERRAIN_WORD2) +
               "," + std::to_string(t.record.TERRAIN_WORD4) + "," + std::to_string(t.record.TERRAIN_WORD6) +
               ">";
      });

  // Read-only from Python: the properties have no setters and the methods take the set as const. A
  // changed set comes from unpacking to a folder, editing the files there and calling build.
  py::class_<kz::GraphicSet>(m, "GraphicSet",
                             "A graphic set: the SET file (records and palette) and the DATA file (frames),\n"
                             "decoded. GraphicSet(set_path, data_path) reads both files.")
      .def(py::init([](const py::object& set_path, const py::object& data_path) {
             // Both paths are converted before the release, so a path of the wrong type raises
             // TypeError before either file is opened.
             const std::string s = path_text(set_path);
             const std::string d = path_text(data_path);
             py::gil_scoped_release release;
             return kz::GraphicSet::open(s, d);
           }),
           py::arg("set_path"), py::arg("data_path"),
           "Reads and decodes a graphic set. OSError when a file cannot be read, kz.Error when its\n"
           "content is refused as gsettool refuses it.")
      .def_static(
          "from_bytes",
          [](const py::buffer& set, const py::buffer& data) {
            // Both views must live until from_bytes returns, because it reads the two spans while
            // the GIL is released.
            const ByteView s(set);
            const ByteView d(data);
            py::gil_scoped_release release;
            return kz::GraphicSet::from_bytes(s.span(), d.span());
          },
          py::arg("set"), py::arg("data"), "The graphic set whose two files hold these bytes.")
      .def_static(
          "build",
          [](const py::object& folder, bool nearest, bool remap_palette) {
            const std::string f = path_text(folder);
            py::gil_scoped_release release;
            // The two flags fill BuildOptions by position. Swapping them would still compile and
            // would exchange their effects without notice.
            return kz::GraphicSet::build(f, kz::BuildOptions{nearest, remap_palette});
          },
          py::arg("folder"), py::arg("nearest") = false, py::arg("remap_palette") = false,
          "Builds a set from a folder as gsettool build does (set.ini, the palette, the images),\n"
          "writing nothing; nearest and remap_palette are gsettool build's --nearest and\n"
          "--remap-palette.")
      .def_property_readonly(
          "palette",
          [](const kz::GraphicSet& g) {
            // Flattens the colours entry by entry into the 48 bytes that the shape (16, 3) calls
            // for; the green of entry 2 lands at 2 * 3 + 1 = 7.
            const auto colours = g.palette();
            Bytes flat;
            for (const auto& c : colours) flat.insert(flat.end(), c.begin(), c.end());
            return array_of(flat, {16, 3});
          },
          "numpy uint8 array (16, 3): each entry's red, green and blue as the frames show them.")
      .def_property_readonly(
          "ega",
          [](const kz::GraphicSet& g) {
            // Collects one code per entry; the fixed shape relies on there being 16 palette
            // entries.
            Bytes codes;
            for (const KZG_PALLETE_ENTRY& e : g.palette_entries()) codes.push_back(e.EGA_VALUE);
            return array_of(codes, {16});
          },
          "numpy uint8 array (16,): each entry's EGA code.")
      .def_property_readonly(
          "objects",
          [](const kz::GraphicSet& g) {
            // Unused places are filled with None so that the position in the list stays the
            // object's number. Each object is copied into Python, so it remains usable after the
            // GraphicSet is gone, and each access makes new copies.
            py::list out;
            for (const auto& o : g.objects()) out.append(o ? py::cast(*o) : py::none());
            return out;
          },
          "16 entries: a SetObject for each object in use, None for the others.")
      .def_property_readonly(
          "terrain",
          [](const kz::GraphicSet& g) {
            // Works as objects does: copies for the records in use and None elsewhere, so that
            // terrain[i] is record i.
            py::list out;
            for (const auto& t : g.terrain()) out.append(t ? py::cast(*t) : py::none());
            return out;
          },
          "64 entries: a Terrain for each record in use, None for the others.")
      .def_property_readonly("warnings", &kz::GraphicSet::warnings,
                             "What a build from the unpacked folder would change, as gsettool unpack warns.")
      .def(
          "unpack",
          [](const kz::GraphicSet& g, const py::object& folder, const std::string& format, bool truecolor,
             bool replace) {
            const std::string f = path_text(folder);
            // format_of throws on an unknown format, so a wrong word raises ValueError before the
            // library is called and before anything is written. The two flags after it are set by
            // position, truecolor first.
            const kz::UnpackOptions options{format_of(format), truecolor, replace};
            py::gil_scoped_release release;
            g.unpack(f, options);
          },
          py::arg("folder"), py::arg("format") = "png", py::arg("truecolor") = false,
          py::arg("replace") = false,
          "Writes set.ini, the palette and the images into folder, the files gsettool unpack writes\n"
          "(format 'png' or 'bmp', truecolor and replace as --truecolor and --force). Without\n"
          "replace, a file of one of those names already there raises OSError and nothing is written.")
      .def(
          "save",
          [](const kz::GraphicSet& g, const py::object& set_path, const py::object& data_path) {
            // The SET path comes first here too, the same order as in the constructor, so the pair
            // used to open a set can be passed on unchanged.
            const std::string s = path_text(set_path);
            const std::string d = path_text(data_path);
            py::gil_scoped_release release;
            g.save(s, d);
          },
          py::arg("set_path"), py::arg("data_path"), "Writes both files as gsettool build writes them.")
      .def(
          "set_bytes", [](const kz::GraphicSet& g) { return to_bytes(g.set_bytes()); },
          "The SET file's bytes.")
      .def(
          "data_bytes", [](const kz::GraphicSet& g) { return to_bytes(g.data_bytes()); },
          "The DATA file's bytes.")
      .def("__repr__", [](const kz::GraphicSet& g) { return "<kz.GraphicSet '" + g.set_name() + "'>"; });

  // Everything after folder must be named by the caller, which keeps the four whole-number answers
  // from being mixed up. The call packs without the GIL, then emits the warnings, then returns the
  // report.
  m.def(
      "pack_levels",
      [](const py::object& folder, const std::string& base, long ranks, long levels, long per_dat,
         long styles, const std::optional<std::vector<long>>& levels_per_rank) {
        const std::string f = path_text(folder);
        // The fields are filled by position, so this order has to follow PackAnswers; the numbers
        // share one type and the compiler would not notice a swap. A levels_per_rank of None
        // becomes an empty list.
        kz::PackAnswers answers{base,    ranks,  levels,
                                per_dat, styles, levels_per_rank.value_or(std::vector<long>{})};
        kz::LevelPackReport report;
        {
          py::gil_scoped_release release;
          report = kz::pack_levels(f, answers);
        }
        // Warnings are Python calls, so they wait until the GIL is back and the packing is over.
        // If a filter turns warnings into errors, the first one is raised from here with the
        // packing already done.
        py::object warn = py::module_::import("warnings").attr("warn");
        for (const std::string& line : report.warnings)
          warn(line, py::reinterpret_borrow<py::object>(PyExc_UserWarning), 2);
        return report_dict(report);
      },
      py::arg("folder"), py::kw_only(), py::arg("base"), py::arg("ranks"), py::arg("levels"),
      py::arg("per_dat"), py::arg("styles"), py::arg("levels_per_rank") = py::none(),
      "Packs the level files of folder into DAT files there, as packbuilder -C folder does with\n"
      "these answers, and returns the report packbuilder --report json prints, as a dict. With\n"
      "levels=-1, levels_per_rank gives each rank's count. Missing levels are said as warnings.\n"
      "ValueError for answers packbuilder refuses; OSError for a folder that cannot be entered or\n"
      "holds none of the level files.");

  m.def(
      "compress",
      [](const py::buffer& data) {
        // The view stays outside the block below, so the buffer is given back only after the GIL
        // has been taken again.
        const ByteView view(data);
        Bytes section;
        {
          py::gil_scoped_release release;
          section = kz::compress(view.span());
        }
        return to_bytes(section);
      },
      py::arg("data"),
      "One section: its 10-byte header and the packed stream of data (at most 65,535 bytes).");
  m.def(
      "decompress",
      [](const py::buffer& section) {
        const ByteView view(section);
        Bytes data;
        {
          // If the library throws here, leaving the block takes the GIL back before the translator
          // builds the kz.Error, so a damaged section needs no handling of its own.
          py::gil_scoped_release release;
          data = kz::decompress(view.span());
        }
        return to_bytes(data);
      },
      py::arg("section"),
      "The decoded bytes of one section (header and packed stream); kz.Error when damaged.");
}
