// set.ini: the settings of an unpacked set, written from it and read back with every refusal.
#include "kz/graphicset/graphic_set.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/graphics/palette_files.h"
#include "kz/graphicset/set_parts.h"

namespace kz {

using namespace set_parts;

namespace {

// --- set.ini ---------------------------------------------------------------------------------------

// TEXT with every byte that would not show in a message written as an escape: \t, \r, \n, \\ and
// \xNN for the others below 32 and from 127.
std::string visible(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : text) {
    // Plain char may be signed; without the cast a byte from 128 up could be negative, pass as
    // "below 32" and index kHex out of range.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      // A backslash is doubled so that a real one in the text cannot be mistaken for the start of
      // an escape.
      out += "\\\\";
    } else if (c < 32 || c >= 127) {
      // The high four bits give the first digit and the low four the second: byte 27 becomes \x1b.
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// A line of set.ini that holds "=", and its number as an editor counts lines (a line ends at
// 13 10, at 13 or at 10). The settings store fills one entry for each such line, in this order.
struct IniLine {
  // Counted from 1, over all lines, including those without "=" that get no entry.
  long number;
  std::string text;
};

std::vector<IniLine> lines_with_equals(const ByteArray& bytes) {
  std::vector<IniLine> lines;
  long number = 1;
  std::string text;
  // The number goes up for every line but only lines with "=" are kept, so "a=1", an empty line
  // and "b=2" give entries numbered 1 and 3.
  auto end_line = [&] {
    if (text.find('=') != std::string::npos) lines.push_back({number, text});
    text.clear();
    ++number;
  };
  const long length = static_cast<long>(bytes.size());
  for (long at = 0; at < length; ++at) {
    const std::uint8_t b = bytes[at];
    if (b == 13 || b == 10) {
      end_line();
      // Steps over the 10 of a 13 10 pair; otherwise each such line end would count as two lines
      // and the numbers in messages would be too high.
      if (b == 13 && at + 1 < length && bytes[at + 1] == 10) ++at;
    } else {
      text += static_cast<char>(b);
    }
  }
  // Takes in a last line that has no line end. When the file does end with one, the text is empty
  // here, holds no "=" and adds nothing.
  end_line();
  return lines;
}

// Refuses a line the settings store would read otherwise than it reads: a second "=" (the store
// keeps what follows the last), no key before "=" (the store drops the line), and a key holding
// anything but letters, digits, "." and "_" (a tab, say, which no message would show).
void check_line(const IniLine& line, const std::string& ini) {
  const std::string where =
      ini + ": line " + std::to_string(line.number) + " \"" + visible(line.text) + "\": ";
  const std::size_t equals = line.text.find('=');
  if (line.text.find('=', equals + 1) != std::string::npos) {
    throw LimitError(where +
                     "more than one \"=\"; a line is a key, \"=\" and a value, which holds no "
                     "\"=\"");
  }
  std::string key;
  for (const char c : line.text.substr(0, equals)) {
    // Spaces are left out before the key is judged, so "palette.image =" passes and a key of
    // spaces alone counts as no key.
    if (c != ' ') key += c;
  }
  if (key.empty()) throw LimitError(where + "no key before \"=\"");
  // A control byte in a value would end a file name early (NUL) or name a file no one can see.
  const std::string value = line.text.substr(equals + 1);
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    // Only bytes below 32 and 127 are refused; bytes from 128 up pass, so a file name may hold
    // UTF-8 letters. A tab in a value is refused too.
    if (c < 32 || c == 127) {
      throw LimitError(where + "the value holds the control byte " + visible(std::string(1, ch)) +
                       "; a value is text without control bytes");
    }
  }
  for (const char c : key) {
    // The cast matters here: std::isalnum is undefined for a negative char value.
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '_') {
      throw LimitError(where + "the key \"" + visible(key) +
                       "\" holds a character other than letters, digits, \".\" and \"_\"");
    }
  }
}

// "an 8-bit field", "a 16-bit field": a field of WIDTH bytes, with the article its number takes.
std::string bit_field_text(long width) {
  return (width == 1 ? "an " : "a ") + std::to_string(8 * width) + "-bit field";
}

std::string numbers_text(const std::vector<long>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::to_string(values[i]);
  }
  return text;
}

// A whole decimal number up to LIMIT, or a refusal naming the file, the key and the value.
long parse_value(const std::string& text, long limit, const std::string& ini, const std::string& key,
                 const std::string& what) {
  // Signs, spaces and points are refused along with letters, so only digits go on to std::stol,
  // and the later messages can show the text without escapes.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw LimitError(ini + ": " + key + "=" + visible(text) + ": \"" + visible(text) +
                     "\" is not a number (whole decimal numbers only)");
  }
  // Leading zeros change nothing: 0000000012 is 12.
  const std::size_t digits = text.find_first_not_of('0');
  const std::string significant = digits == std::string::npos ? "0" : text.substr(digits);
  // Nine digits fit even a 32-bit long. A longer number becomes 999999999, which is above the
  // limits used here (255 and 65535), so it is refused as too large instead of making std::stol
  // throw.
  const long v = significant.size() > 9 ? 999999999 : std::stol(significant);
  if (v > limit) {
    throw LimitError(ini + ": " + key + "=" + text + ": " + text + " does not fit " + what +
                     ", which holds 0 to " + std::to_string(limit));
  }
  return v;
}

std::vector<long> parse_list(const std::string& text, std::size_t count, long limit, const std::string& ini,
                             const std::string& key, const std::string& what) {
  // Starting with one empty part makes the count commas plus one. "1,,2" gives three parts and
  // "1," gives two; the empty ones pass the count but parse_value then refuses them.
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (parts.size() != count) {
    throw LimitError(ini + ": " + key + "=" + text + ": " + std::to_string(parts.size()) + " values; " +
                     std::to_string(count) + " numbers separated by commas are expected");
  }
  std::vector<long> values;
  for (const std::string& part : parts) {
    values.push_back(parse_value(part, limit, ini, key, what));
  }
  return values;
}

// "object07.frames" -> 7 and "frames"; "terrain12" -> 12. -1 when KEY does not start so.
long numbered(const std::string& key, const std::string& prefix, std::string& rest) {
  // Searching backwards from position 0 can match only at the start of the key. The prefix is in
  // lower case, so the key must be too.
  if (key.rfind(prefix, 0) != 0) return -1;
  std::size_t end = prefix.size();
  while (end < key.size() && std::isdigit(static_cast<unsigned char>(key[end])) != 0) ++end;
  // At least one digit is needed, and at most six, so std::stol cannot overflow.
  if (end == prefix.size() || end - prefix.size() > 6) return -1;
  // REST keeps what follows the digits, the dot included: ".frames" for "object07.frames". It is
  // left unchanged when -1 is returned, so callers look at the number first.
  rest = key.substr(end);
  return std::stol(key.substr(prefix.size(), end - prefix.size()));
}

// KEY, in lower case, as unpack writes it: "object7.frames" and "object007.frames" are
// "object07.frames", "terrain1" is "terrain01"; any other key as it is.
std::string spelled_as_unpack(const std::string& key) {
  std::string rest;
  // The test is n >= 0 because object 0 is a valid number and -1 means no match. REST goes back on
  // unchanged, so only the digits are respelled.
  if (const long n = numbered(key, "object", rest); n >= 0) return "object" + two_digits(n) + rest;
  if (const long t = numbered(key, "terrain", rest); t >= 0) return "terrain" + two_digits(t) + rest;
  return key;
}

}  // namespace

ByteArray set_ini_bytes(const UnpackedSet& unpacked, const std::string& ini) {
  const float h = KZC_NEW_INI();
  // -1 means that no settings handle is free, so it is tested before h is used for the lease or
  // any value.
  if (h == -1) throw LimitError(ini + ": " + kEverySettingsHandleInUse);
  const SettingsLease lease{h};
  KZC_SET_INI_VALUE(h, "palette.image", unpacked.palette_name);
  // palette.ega is written only when the set has EGA codes; read_set_ini likewise fills ega only
  // when the key is there.
  if (unpacked.ega) {
    KZC_SET_INI_VALUE(h, "palette.ega",
                      numbers_text(std::vector<long>(unpacked.ega->begin(), unpacked.ega->end())));
  }
  for (const UnpackedObject& o : unpacked.objects) {
    if (!o.image_name.empty()) KZC_SET_INI_VALUE(h, object_key(o.index, "image"), o.image_name);
    // frame_height follows frames, and preview_frame follows animation_flags.
    for (const ObjectField* f : keyed_object_fields()) {
      // An image gives width and height itself, and read_set_ini refuses these keys beside an
      // image, so writing them would make a file that cannot be read back.
      if (f->without_image_only && !o.image_name.empty()) continue;
      KZC_SET_INI_VALUE(h, object_key(o.index, f->key), std::to_string(field_value(o.fields, *f)));
      const long frames = o.fields.END_ANIMATION_FRAME_INDEX;
      // The member pointer identifies the frames row without comparing names; m8 is null in 16-bit
      // rows and so cannot match. The frames > 0 test also guards the division below.
      if (f->m8 == &KZR_OBJECT_DATA::END_ANIMATION_FRAME_INDEX && !o.image_name.empty() && frames > 0) {
        KZC_SET_INI_VALUE(h, object_key(o.index, "frame_height"),
                          std::to_string(o.frame_height.value_or(o.image.height / frames)));
      }
      if (f->m16 == &KZR_OBJECT_DATA::ANIMATION_FLAGS) {
        KZC_SET_INI_VALUE(h, object_key(o.index, "preview_frame"), std::to_string(o.preview_frame));
      }
    }
  }
  for (long i = 0; i < kSetTerrains; ++i) {
    const KZR_TERRAIN_DATA& t = unpacked.terrain[static_cast<std::size_t>(i)];
    // An all-zero record gets no line; when reading, a terrain number without a line is simply not
    // touched.
    if (all_zero(t)) continue;
    std::vector<long> values;
    // Values go out in table order, and read_set_ini assigns them by position, so reordering the
    // table would change the meaning of existing files.
    for (const TerrainField& f : kTerrainFieldTable) values.push_back(field_value(t, f));
    KZC_SET_INI_VALUE(h, "terrain" + two_digits(i), numbers_text(values));
  }
  return settings_bytes(h, ini);
}

UnpackedSet read_set_ini(const ByteArray& file_bytes, const std::string& ini) {
  // Windows editors start a UTF-8 file with a byte-order mark, which is no part of the first key.
  ByteArray text = file_bytes;
  // The size test comes first so that a file shorter than three bytes is not read past its end.
  // Left in place, the mark would become part of the first line's text.
  if (text.size() >= 3 && text[0] == 0xef && text[1] == 0xbb && text[2] == 0xbf) {
    text.vec().erase(text.vec().begin(), text.vec().begin() + 3);
  }
  const std::vector<IniLine> lines = lines_with_equals(text);
  // Every line is checked before the store sees the text. This refuses lines that the store would
  // drop, which keeps its entries in step with LINES for the lookup by index below.
  for (const IniLine& line : lines) check_line(line, ini);
  const float h = load_ini(text, ini);
  if (h == -1) throw LimitError(ini + ": " + kEverySettingsHandleInUse);
  const SettingsLease lease{h};

  UnpackedSet out;
  std::map<long, UnpackedObject> objects;
  std::map<long, std::map<std::string, std::string>> object_values;
  // The key as unpack spells it (lower case, two-digit numbers) -> the line that gave it.
  std::map<std::string, IniLine> seen;
  for (long e = 0; e < KZC_INI_ENTRIES; ++e) {
    const std::string key = KZC_INIDATA[whole(h)][e][0];
    // Entries that hold no setting have an empty key.
    if (key.empty()) continue;
    const std::string value = KZC_INIDATA[whole(h)][e][1];
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Entry e came from the e-th line with "=". at() throws if the two ever get out of step,
    // rather than naming a wrong line.
    const IniLine& line = lines.at(static_cast<std::size_t>(e));
    // emplace does not replace an existing entry, so on a repeat FIRST still holds the earlier
    // line. "Object7.frames" and "object07.frames" meet here as one key, and the message can quote
    // both lines.
    if (const auto [first, added] = seen.emplace(spelled_as_unpack(lower), line); !added) {
      throw LimitError(ini + ": " + first->first + " is given twice: line " +
                       std::to_string(first->second.number) + " \"" + visible(first->second.text) +
                       "\" and line " + std::to_string(line.number) + " \"" + visible(line.text) + "\"");
    }
    std::string rest;
    if (lower == "palette.image") {
      out.palette_name = value;
    } else if (lower == "palette.ega") {
      // The limit of 255 makes the narrowing to bytes below lossless, and the count of 16 matches
      // the array.
      const std::vector<long> codes = parse_list(value, 16, 255, ini, key, "an EGA code");
      std::array<std::uint8_t, 16> ega{};
      for (std::size_t i = 0; i < 16; ++i) ega[i] = static_cast<std::uint8_t>(codes[i]);
      out.ega = ega;
    } else if (const long n = numbered(lower, "object", rest); n >= 0 && rest.size() > 1 && rest[0] == '.') {
      if (n >= kSetObjects) {
        throw LimitError(ini + ": " + key + ": a graphic set holds 16 objects, numbered 00 to 15");
      }
      // The value is only stored for now. Whether an object has an image decides which keys are
      // allowed, and its image line may come after the others.
      object_values[n][rest.substr(1)] = value;
      // A single key is enough to create the object. Filling both maps together means that each
      // object has its values in the later loop.
      objects[n].index = n;
    } else if (const long t = numbered(lower, "terrain", rest); t >= 0 && rest.empty()) {
      if (t >= kSetTerrains) {
        throw LimitError(ini + ": " + key + ": a graphic set holds 64 terrain records, numbered 00 to 63");
      }
      const std::vector<long> v =
          parse_list(value, kTerrainFieldTable.size(), 65535, ini, key, "a terrain field");
      KZR_TERRAIN_DATA& record = out.terrain[static_cast<std::size_t>(t)];
      for (std::size_t f = 0; f < kTerrainFieldTable.size(); ++f) {
        const TerrainField& field = kTerrainFieldTable[f];
        // parse_list could apply only one limit to the whole list, the 16-bit one, so the 8-bit
        // fields are checked here: 256 for TERRAIN_BYTE0 is refused, where set_field would store
        // 0.
        if (v[f] > field.most()) {
          throw LimitError(ini + ": " + key + "=" + value + ": " + std::to_string(v[f]) + " does not fit " +
                           field.name + " (" + bit_field_text(field.width) + "), which holds 0 to " +
                           std::to_string(field.most()));
        }
        set_field(record, field, v[f]);
      }
    } else {
      throw LimitError(ini + ": unknown key " + key);
    }
  }
  // An empty value after "palette.image=" counts as missing as well.
  if (out.palette_name.empty()) {
    throw LimitError(ini + ": palette.image is missing (it names the palette's image)");
  }

  // The map yields objects in rising number order, whatever order the file gave them in.
  for (auto& [n, o] : objects) {
    const std::map<std::string, std::string>& values = object_values[n];
    // Defaults come before any key is applied, since they overwrite the whole record;
    // trigger_width and trigger_height stay 1 unless the file gives them.
    KZR_SET_DEFAULTS(o.fields);
    if (const auto image = values.find("image"); image != values.end()) o.image_name = image->second;
    // An image without a frames key counts as a single frame, an object without one as none. A
    // frames key replaces this in the loop below.
    o.fields.END_ANIMATION_FRAME_INDEX = o.image_name.empty() ? 0 : 1;
    // The keys come in alphabetical order, not file order. That does no harm, because each one
    // sets its own field and the image name is already known.
    for (const auto& [field, value] : values) {
      const std::string key = object_key(n, field);
      if (field == "image") continue;
      if (field == "preview_frame") {
        o.preview_frame = parse_value(value, 65535, ini, key, "a frame number");
        continue;
      }
      if (field == "frame_height") {
        if (o.image_name.empty()) {
          throw LimitError(ini + ": " + key + ": the object has no image; its frames' height is " +
                           object_key(n, "height"));
        }
        // The height is kept beside the record, not put into HEIGHT, so a caller can tell a given
        // height from none.
        o.frame_height = parse_value(value, 255, ini, key, "a frame's height (HEIGHT, an 8-bit field)");
        continue;
      }
      // Only keys from the table are found here, so naming a derived field such as
      // ANIMATION_FRAME_DATA_SIZE ends in the unknown key refusal.
      const ObjectField* known = object_field_keyed(field);
      if (known == nullptr) throw LimitError(ini + ": unknown key " + key);
      if (known->without_image_only && !o.image_name.empty()) {
        throw LimitError(ini + ": " + key + ": the object's image " + o.image_name + " gives its " +
                         known->key + "; leave the key out");
      }
      set_field(o.fields, *known,
                parse_value(value, known->most(), ini, key,
                            std::string(known->name) + " (" + bit_field_text(known->width) + ")"));
    }
    // The object is moved out, so the map must not be read for its contents after this loop.
    out.objects.push_back(std::move(o));
  }
  return out;
}

namespace {

struct PaletteSource {
  // The path of the file, which the messages use to say where a colour came from.
  std::string name;
  std::vector<RgbColour> colours;
};

std::string rgb_words(const RgbColour& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Every source must give each of the first 16 entries the same levels as the first source.
void check_sources_agree(const std::vector<PaletteSource>& sources) {
  // There must be at least one source. Comparing each with the first is enough, because sources
  // whose levels equal the first's also equal one another.
  const PaletteSource& first = sources.front();
  for (std::size_t s = 1; s < sources.size(); ++s) {
    const PaletteSource& other = sources[s];
    std::string differ;
    long count = 0;
    for (std::size_t e = 0; e < 16 && e < first.colours.size() && e < other.colours.size(); ++e) {
      const RgbColour& a = first.colours[e];
      const RgbColour& b = other.colours[e];
      // Dividing by 4 compares levels, not bytes: 252 and 255 are both 63 and agree, while 251 is
      // 62 and differs.
      if (a[0] / 4 == b[0] / 4 && a[1] / 4 == b[1] / 4 && a[2] / 4 == b[2] / 4) continue;
      // Counting goes on after the fourth difference, although only four are listed, so that the
      // message knows when to add "...".
      if (++count <= 4) {
        differ += (differ.empty() ? "" : ", ") + std::to_string(e) + " (" + rgb_words(a) + " against " +
                  rgb_words(b) + ")";
      }
    }
    if (count > 0) {
      throw LimitError(first.name + " and " + other.name + " give different colours to palette entr" +
                       (count == 1 ? "y " : "ies ") + differ + (count > 4 ? ", ..." : "") +
                       "; the folder's palette files must agree: after editing one, update the others "
                       "to match or delete them");
    }
  }
}

}  // namespace

UnpackedSet read_unpacked(const std::string& dir) {
  const std::string ini = joined(dir, "set.ini");
  UnpackedSet out = read_set_ini(read_file_bytes(ini), ini);
  for (UnpackedObject& o : out.objects) {
    // An object without an image keeps the width and height that set.ini gave, and has no file to
    // load.
    if (o.image_name.empty()) continue;
    ImageFileContents contents = load_image_contents(joined(dir, o.image_name));
    o.image = std::move(contents.picture);
    o.entries = std::move(contents.indexed);
  }
  auto present = [](const std::string& path) {
    return platform::status(path).kind != platform::FileKind::missing;
  };
  const std::string image = joined(dir, out.palette_name);
  std::vector<PaletteSource> sources;
  // The palette image may be absent as long as a text palette is there. When present it is the
  // first source, so the others are compared with it.
  if (present(image)) {
    out.palette = load_picture(image);
    sources.push_back({image, palette_colours(out.palette)});
  }
  for (const char* name : {kGimpPaletteName, kJascPaletteName}) {
    const std::string path = joined(dir, name);
    if (!present(path)) continue;
    PaletteSource source{path, read_palette_text(read_file_bytes(path), path)};
    // The loop over entries 0 to 15 below indexes these colours without a test, so a shorter list
    // has to be refused here. Extra colours are allowed and ignored.
    if (source.colours.size() < 16) {
      throw LimitError(path + ": " + std::to_string(source.colours.size()) +
                       " colours; the palette is 16 (and the key colour 255,0,255 after them)");
    }
    sources.push_back(source);
  }
  // check_sources_agree and the code after it take the first source, so an empty list must not get
  // that far.
  if (sources.empty()) check_input(image);  // refused: not there
  check_sources_agree(sources);
  // The sources agree in levels; the first that gives a channel off a multiple of 4 is named.
  for (std::size_t e = 0; e < 16; ++e) {
    for (const PaletteSource& source : sources) {
      const std::array<std::uint8_t, 3>& c = source.colours[e];
      // A colour made only of multiples of 4 comes back unchanged from its levels and needs no
      // note.
      if (c[0] % 4 == 0 && c[1] % 4 == 0 && c[2] % 4 == 0) continue;
      auto three = [&c](int over) {
        return "(" + std::to_string(c[0] / over) + ", " + std::to_string(c[1] / over) + ", " +
               std::to_string(c[2] / over) + ")";
      };
      // Whole division drops the remainder: (255, 0, 130) has the levels (63, 0, 32) and comes
      // back as (252, 0, 128).
      const std::string rounded = "(" + std::to_string(c[0] / 4 * 4) + ", " + std::to_string(c[1] / 4 * 4) +
                                  ", " + std::to_string(c[2] / 4 * 4) + ")";
      out.notes.push_back(source.name + ": palette entry " + std::to_string(e) + " is " + three(1) +
                          ", which the set holds as the VGA levels " + three(4) + ", the colour " + rounded +
                          ": a VGA level is the 8-bit level over 4");
      // One note for each entry is enough, so the remaining sources are skipped.
      break;
    }
  }
  // Width 0 means that no palette image was loaded. A picture 16 wide and 1 high is then built
  // from the first text palette, three bytes a pixel, so later users of the palette find a picture
  // in either case.
  if (out.palette.width == 0) {
    out.palette.width = 16;
    out.palette.height = 1;
    for (std::size_t e = 0; e < 16; ++e) {
      for (const std::uint8_t c : sources.front().colours[e]) out.palette.rgb.push_back(c);
    }
  }
  return out;
}

}  // namespace kz
