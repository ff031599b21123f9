/*
 * Exercises settings sets: loading key=value text into a table of entries, looking keys up,
 * changing them, and saving them again. Text comes from a file, through a virtual file that is
 * given back afterwards, or straight from bytes in memory. There are two set handles, 0 and 1, and
 * a set holds at most 300 entries. Tables are global and the tests name exact handles and entries,
 * so the order of opening and closing matters. An entry with an empty key counts as free, which
 * decides where new keys go and what is saved.
 */
#include "kz/core/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"

namespace {

using kz::test::expect_subscript_error;
using kz::test::read_text;
using kz::test::text_bytes;
using kz::test::write_file;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Settings = kz::test::FreshState;

// Passes on one byte per character, so bytes above 0x7F and the line ends written out in the tests
// stay as given.
void write_text(const std::string& name, const std::string& text) {
  write_file(name, std::vector<unsigned char>(text.begin(), text.end()));
}

// Reads the table directly instead of through the lookup functions, so tests can see which entry a
// key sits in, and what is left in freed entries or closed sets.
std::string key(float set, long entry) { return KZC_INIDATA[kz::whole(set)][entry][0]; }
std::string value(float set, long entry) { return KZC_INIDATA[kz::whole(set)][entry][1]; }

TEST_F(Settings, HandlesAreTakenLowestFirstAndANewSetIsEmpty) {
  EXPECT_EQ(KZC_NEW_INI(), 0);
  // Leaves something behind for the next user of handle 0 to be cleared of.
  KZC_SET_INI_VALUE(0, "left", "over");
  EXPECT_EQ(KZC_NEW_INI(), 1);
  // With both handles taken, asking for a free one and opening a new set both answer -1.
  EXPECT_EQ(KZC_FREEINI(), -1);
  EXPECT_EQ(KZC_NEW_INI(), -1);

  KZC_CLOSE_INI(0);
  EXPECT_EQ(key(0, 0), "left");  // closing leaves the entries; the next new set empties them
  EXPECT_EQ(KZC_NEW_INI(), 0);
  EXPECT_EQ(key(0, 0), "");
  EXPECT_EQ(value(0, 0), "");
  // The lowest free entry is 0, so the reused set is empty from its start.
  EXPECT_EQ(KZC_FREE_KEY(0), 0);
}

TEST_F(Settings, LinesAreReadIntoKeysAndValues) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  // Spaces go from inside keys and values too, so "12 0" becomes "120". In "a=b=c" the key ends at
  // the first = and the value starts after the last, which drops the b. Carriage return and line
  // feed, alone or paired in either order, end a line.
  const Case cases[] = {
      {"spaces dropped everywhere", "max speed = 12 0", {{"maxspeed", "120"}}},
      {"key before the first =, value after the last", "a=b=c", {{"a", "c"}}},
      {"lines without = use no entry", "[Options]\r\n\r\njust text\r\nx=1\r\n", {{"x", "1"}}},
      {"empty key fills an entry", "=5\r\ny=2", {{"", "5"}, {"y", "2"}}},
      {"last line without line end", "a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"line ends 10", "a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}},
      {"line ends 13", "a=1\rb=2\r", {{"a", "1"}, {"b", "2"}}},
      {"line ends 13 10", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"line ends 10 13", "a=1\n\rb=2\n\r", {{"a", "1"}, {"b", "2"}}},
      {"tabs and other bytes stay", "k\t=v\x01\xff", {{"k\t", "v\x01\xff"}}},
      {"empty value", "b=\r\n", {{"b", ""}}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text("in.ini", c.text);
    const float set = KZC_LOAD_INI("in.ini");
    ASSERT_EQ(set, 0);
    for (std::size_t x = 0; x < c.entries.size(); ++x) {
      EXPECT_EQ(key(set, static_cast<long>(x)), c.entries[x].first);
      EXPECT_EQ(value(set, static_cast<long>(x)), c.entries[x].second);
    }
    // The entry after the last expected one must be blank, which shows that lines without = added
    // nothing and that the previous case, which used the same handle, left nothing.
    EXPECT_EQ(key(set, static_cast<long>(c.entries.size())), "");
    EXPECT_EQ(value(set, static_cast<long>(c.entries.size())), "");
    KZC_CLOSE_INI(set);
    EXPECT_EQ(KZC_FREEFILE(), 0);  // the virtual file was given back
  }
}

TEST_F(Settings, AMissingFileIsCreatedAndGivesAnEmptySet) {
  EXPECT_EQ(KZC_LOAD_INI("none.ini"), 0);
  // Loading a missing file has an effect on disk: an empty file of that name appears.
  EXPECT_TRUE(std::filesystem::exists("none.ini"));
  EXPECT_EQ(KZC_FREE_KEY(0), 0);
}

TEST_F(Settings, AnEntryWithAnEmptyKeyIsFreeAndNotSaved) {
  write_text("in.ini", "=5\r\nkept=1\r\n");
  const float set = KZC_LOAD_INI("in.ini");
  // The line "=5" fills entry 0 with an empty key, so searching for the empty key finds it.
  EXPECT_EQ(KZC_LOCATE_KEY(set, ""), 0);
  // Saving skips entry 0, so just "kept=1" and its two line end bytes are written: 6 + 2 = 8, the
  // length returned.
  EXPECT_EQ(KZC_SAVE_INI(set, "out.ini"), 8);
  EXPECT_EQ(read_text("out.ini"), "kept=1\r\n");
  KZC_SET_INI_VALUE(set, "new", "2");
  // The new key goes into entry 0 and replaces the leftover value 5, since an empty key marks the
  // entry as free.
  EXPECT_EQ(key(set, 0), "new");
  EXPECT_EQ(value(set, 0), "2");
}

TEST_F(Settings, SavingWritesKeyEqualsValueAndCarriageReturnLineFeed) {
  const float set = KZC_NEW_INI();
  // A set without entries still creates its file, with 0 bytes.
  EXPECT_EQ(KZC_SAVE_INI(set, "empty.ini"), 0);
  EXPECT_TRUE(std::filesystem::exists("empty.ini"));
  EXPECT_EQ(std::filesystem::file_size("empty.ini"), 0u);

  KZC_SET_INI_VALUE(set, "a", "1");
  KZC_SET_INI_VALUE(set, "b", "");
  // An empty value is saved, unlike an empty key: "a=1" with its line end is 5 bytes and "b=" with
  // its own is 4.
  EXPECT_EQ(KZC_SAVE_INI(set, "two.ini"), 9);
  EXPECT_EQ(read_text("two.ini"), std::string("a=1\r\nb=\r\n"));
  EXPECT_EQ(KZC_FREEFILE(), 0);
}

TEST_F(Settings, LookupsIgnoreAsciiCaseAndSettingTakesTheCallersCase) {
  const float set = KZC_NEW_INI();
  KZC_SET_INI_VALUE(set, "other", "x");
  KZC_SET_INI_VALUE(set, "speed", "3");
  EXPECT_EQ(KZC_GET_INI_VALUE(set, "SPEED"), "3");
  EXPECT_EQ(KZC_LOCATE_KEY(set, "Speed"), 1);
  KZC_SET_INI_VALUE(set, "SPEED", "4");
  // Setting under another case reuses the entry and replaces the stored spelling, and the free
  // entry stays 2 because no third one was taken.
  EXPECT_EQ(key(set, 1), "SPEED");
  EXPECT_EQ(value(set, 1), "4");
  EXPECT_EQ(KZC_FREE_KEY(set), 2);

  // Only A-Z fold: a key with a non-ASCII byte in another case is a different key.
  KZC_SET_INI_VALUE(set, "\xc4", "upper");
  EXPECT_EQ(KZC_LOCATE_KEY(set, "\xe4"), -1);
  // A missing key reads as an empty string, just as a key with an empty value does; KZC_LOCATE_KEY
  // tells them apart with -1.
  EXPECT_EQ(KZC_GET_INI_VALUE(set, "missing"), "");
  EXPECT_EQ(KZC_LOCATE_KEY(set, "missing"), -1);
}

TEST_F(Settings, KeysDifferingOnlyInCaseAreBothKeptAndTheLowerIndexWins) {
  // Loading gives each line its own entry, even though setting MODE after Mode would overwrite the
  // first. Lookup then stops at the lower index, and both 8-byte lines are saved.
  write_text("in.ini", "Mode=a\r\nMODE=b\r\n");
  const float set = KZC_LOAD_INI("in.ini");
  EXPECT_EQ(KZC_GET_INI_VALUE(set, "mode"), "a");
  EXPECT_EQ(KZC_SAVE_INI(set, "out.ini"), 16);
  EXPECT_EQ(read_text("out.ini"), "Mode=a\r\nMODE=b\r\n");
}

TEST_F(Settings, ANewKeyTakesTheEntryADeleteFreed) {
  const float set = KZC_NEW_INI();
  for (const char* k : {"a", "b", "c", "d", "e"}) KZC_SET_INI_VALUE(set, k, "1");
  KZC_DELETE_KEY(set, "C");
  // Deleting ignores case and blanks the entry in place; d and e keep entries 3 and 4.
  EXPECT_EQ(key(set, 2), "");
  EXPECT_EQ(value(set, 2), "");
  KZC_DELETE_KEY(set, "nothing");  // a missing key changes nothing
  KZC_SET_INI_VALUE(set, "f", "2");
  EXPECT_EQ(KZC_LOCATE_KEY(set, "f"), 2);
  KZC_SAVE_INI(set, "out.ini");
  // Lines are saved in entry order, so f appears where c was and not at the end.
  EXPECT_EQ(read_text("out.ini"), "a=1\r\nb=1\r\nf=2\r\nd=1\r\ne=1\r\n");
}

TEST_F(Settings, SpacesAndEqualsSignsInValuesDoNotSurviveASaveAndLoad) {
  const float set = KZC_NEW_INI();
  // The set itself holds these values unchanged. They are altered by the load, which drops spaces
  // and keeps what follows the last =, so "sum=1+1=2" comes back as 2.
  KZC_SET_INI_VALUE(set, "name", "two words");
  KZC_SET_INI_VALUE(set, "sum", "1+1=2");
  KZC_SAVE_INI(set, "out.ini");
  const float back = KZC_LOAD_INI("out.ini");
  EXPECT_EQ(KZC_GET_INI_VALUE(back, "name"), "twowords");
  EXPECT_EQ(KZC_GET_INI_VALUE(back, "sum"), "2");
}

TEST_F(Settings, SavedSetsLoadBackEqual) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  std::vector<std::pair<std::string, std::string>> full;
  for (int x = 0; x < 300; ++x) full.emplace_back("key" + std::to_string(x), std::to_string(x * 7));
  // None of these entries contains a space or =, which would not survive the trip. A key in
  // brackets is an ordinary key once its line has an =.
  const Case cases[] = {
      {"empty", {}},
      {"one entry", {{"only", "1"}}},
      {"empty value and odd bytes", {{"Gamma", ""}, {"path", "C:\\x\t\x80"}, {"[s]", "]"}}},
      {"all 300 entries", full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float set = KZC_NEW_INI();
    for (const auto& [k, v] : c.entries) KZC_SET_INI_VALUE(set, k, v);
    KZC_SAVE_INI(set, "round.ini");
    const float back = KZC_LOAD_INI("round.ini");
    ASSERT_EQ(back, 1);
    // Runs over the whole table, so unused entries must be blank in both sets too.
    for (long x = 0; x < KZC_INI_ENTRIES; ++x) {
      EXPECT_EQ(key(back, x), key(set, x));
      EXPECT_EQ(value(back, x), value(set, x));
    }
    KZC_CLOSE_INI(set);
    KZC_CLOSE_INI(back);
  }
}

TEST_F(Settings, AFullSetRefusesANewKeyAndKeepsItsEntries) {
  const float set = KZC_NEW_INI();
  for (int x = 0; x < 300; ++x) KZC_SET_INI_VALUE(set, "k" + std::to_string(x), "v");
  // K7 matches k7 in entry 7 and so needs no free entry, which is why a full set accepts it.
  KZC_SET_INI_VALUE(set, "K7", "changed");  // an existing key is still set
  EXPECT_EQ(value(set, 7), "changed");
  EXPECT_THAT([&] { KZC_SET_INI_VALUE(set, "extra", "1"); },
              ThrowsMessage<kz::LimitError>(
                  StrEq("settings set 0 is full: it holds at most 300 entries, so \"extra\" was not added")));
  EXPECT_EQ(key(set, 299), "k299");
  EXPECT_EQ(KZC_LOCATE_KEY(set, "extra"), -1);
}

TEST_F(Settings, AFileWithMoreThan300SettingsLinesIsRefusedWholly) {
  std::string text;
  for (int x = 0; x < 300; ++x) text += "k" + std::to_string(x) + "=v\r\n";
  write_text("full.ini", text + "[no entry]\r\n");
  EXPECT_EQ(KZC_LOAD_INI("full.ini"), 0);  // 300 is allowed, and a heading adds nothing
  KZC_CLOSE_INI(0);

  write_text("over.ini", text + "=");  // the 301st line with "=" needs an entry too
  EXPECT_THAT([] { KZC_LOAD_INI("over.ini"); },
              ThrowsMessage<kz::LimitError>(StrEq("\"over.ini\" has more than 300 lines with "
                                                  "\"=\"; a settings set holds at most 300 entries")));
  // The refused load gives back the handle it would have used, and its virtual file, even though
  // it ends by throwing.
  EXPECT_EQ(KZC_INI[0], 0);
  EXPECT_EQ(KZC_FREEINI(), 0);
  EXPECT_EQ(KZC_FREEFILE(), 0);
}

TEST_F(Settings, NoFreeHandleOrVirtualFileGivesMinusOneAndTouchesNoFile) {
  for (int k = 0; k < 8; ++k) KZC_NEW_FILE("slot" + std::to_string(k));
  // All eight virtual files are taken, so the load gives up before the missing file would be
  // created, and takes no set.
  EXPECT_EQ(KZC_LOAD_INI("absent.ini"), -1);
  EXPECT_FALSE(std::filesystem::exists("absent.ini"));
  EXPECT_EQ(KZC_FREEINI(), 0);

  const float set = KZC_NEW_INI();
  KZC_SET_INI_VALUE(set, "a", "1");
  write_text("keep.ini", "old=1\r\n");
  EXPECT_EQ(KZC_SAVE_INI(set, "keep.ini"), -1);
  // The failed save must leave the earlier contents alone.
  EXPECT_EQ(read_text("keep.ini"), "old=1\r\n");
  // Frees a virtual file, so the next -1 can come just from the lack of a settings handle.
  KZC_CLOSE_FILE(4);

  KZC_NEW_INI();
  EXPECT_EQ(KZC_LOAD_INI("absent.ini"), -1);  // both handles in use
  EXPECT_FALSE(std::filesystem::exists("absent.ini"));
}

TEST_F(Settings, TextInMemoryLoadsAndSavesAsFilesDoAndTakesNoVirtualFile) {
  // Mixes the line end forms, an empty key, a double = and a heading. The entries are Name, the
  // empty key, sum and last, at 0 to 3; the heading takes none.
  const std::string text = "Name = two words\r\n=5\n\rsum=1=2\r\r\n[none]\nlast=x";
  write_text("in.ini", text);
  const float from_file = KZC_LOAD_INI("in.ini");
  // Fills the virtual file table after the file load, which needed a slot, so what follows has to
  // work without one.
  for (int k = 0; k < 8; ++k) KZC_NEW_FILE("slot" + std::to_string(k));

  const float from_bytes = kz::load_ini(text_bytes(text), "in.ini");
  ASSERT_EQ(from_bytes, 1);
  for (long x = 0; x < KZC_INI_ENTRIES; ++x) {
    EXPECT_EQ(key(from_bytes, x), key(from_file, x));
    EXPECT_EQ(value(from_bytes, x), value(from_file, x));
  }
  const kz::ByteArray saved = kz::settings_bytes(from_bytes, "out.ini");
  // The entry with the empty key is left out, and the mixed line ends all become carriage return
  // and line feed.
  EXPECT_EQ(std::string(saved.vec().begin(), saved.vec().end()), "Name=twowords\r\nsum=2\r\nlast=x\r\n");
  EXPECT_EQ(kz::load_ini(kz::ByteArray(), "empty.ini"), -1);  // both handles in use

  // Frees handle 0, so the next load has a set to take and reaches the entry limit instead of
  // returning -1.
  KZC_CLOSE_INI(from_file);
  std::string over;
  // Runs to 300 inclusive, which is 301 lines. They all have the same key, so the limit counts
  // lines and not distinct keys.
  for (int x = 0; x <= 300; ++x) over += "k=v\n";
  EXPECT_THAT([&] { kz::load_ini(text_bytes(over), "over.ini"); },
              ThrowsMessage<kz::LimitError>(StrEq("\"over.ini\" has more than 300 lines with "
                                                  "\"=\"; a settings set holds at most 300 entries")));
  EXPECT_EQ(KZC_FREEINI(), 0);
}

TEST_F(Settings, ATextTooLongForAVirtualFileIsRefusedBeforeWriting) {
  const float set = KZC_NEW_INI();
  const std::string big(1000, 'v');
  // The keys k0 to k261 take 10 * 2 + 90 * 3 + 162 * 4 = 938 bytes, and the values, equals signs
  // and line ends take 262 * 1003 = 262,786, together 263,724.
  for (int x = 0; x < 262; ++x) KZC_SET_INI_VALUE(set, "k" + std::to_string(x), big);
  write_text("keep.ini", "old=1\r\n");
  // 262 lines of 1000 value bytes plus key, "=" and line end: 263,724 bytes.
  EXPECT_THAT([&] { KZC_SAVE_INI(set, "keep.ini"); },
              ThrowsMessage<kz::LimitError>(StrEq("settings for \"keep.ini\" come to 263724 bytes; "
                                                  "a virtual file holds at most 262145 bytes")));
  // The size is checked before the file is opened for writing, so the old text is still there.
  EXPECT_EQ(read_text("keep.ini"), "old=1\r\n");
  EXPECT_EQ(KZC_FREEFILE(), 0);
  EXPECT_THAT([&] { kz::settings_bytes(set, "keep.ini"); },
              ThrowsMessage<kz::LimitError>(StrEq("settings for \"keep.ini\" come to 263724 bytes; "
                                                  "a virtual file holds at most 262145 bytes")));
}

TEST_F(Settings, AHandleOutsideTheTableIsASubscriptError) {
  // Valid handles are 0 and 1, so 2 and -1 are the nearest ones outside on either side.
  expect_subscript_error([] { KZC_GET_INI_VALUE(2, "a"); });
  expect_subscript_error([] { KZC_CLOSE_INI(-1); });
}

}  // namespace
