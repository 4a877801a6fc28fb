// The add-on records at their fixed offsets: every copy into a fixed field is
// cut to the field, and a field without its terminator is never read past.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mainwindow/addon_records.h"

namespace vx {
namespace {

TEST(AddOnRecords, TextsAreCutToTheirFields) {
  struct Case {
    std::string text;
    size_t size;
    std::string stored;
  } cases[] = {{"song.seq", 256, "song.seq"},
               {std::string(300, 'a'), 256, std::string(255, 'a')},
               {"abc", 1, ""},
               {"name", 5, "name"},
               {"names", 5, "name"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> field(c.size + 4, 0xEE);
    WriteFieldText(field.data(), c.size, c.text);
    EXPECT_EQ(field[c.size], 0xEE) << "nothing written past the field";
    EXPECT_EQ(ReadFieldText(field.data(), c.size), c.stored);
  }
  // A field filled to its end without NUL reads as size - 1 bytes.
  std::vector<uint8_t> full(16, 'x');
  EXPECT_EQ(ReadFieldText(full.data(), full.size()), std::string(15, 'x'));
}

TEST(AddOnRecords, IndexedMidiDataKeepsItsOffsetsAndCutsTheText) {
  std::vector<uint8_t> rec(kIndexedMidiDataSize + 2, 0xEE);
  TIndexedMidiData d;
  d.Index = 7;
  d.Message = 0x12403C90;
  d.Time = 960;
  d.Duration = 240;
  d.Text = std::u16string(100, u'x');
  WriteIndexedMidiData(rec.data(), d);
  EXPECT_EQ(rec[kIndexedMidiDataSize], 0xEE);
  EXPECT_EQ(rec[0], 7);
  EXPECT_EQ(rec[4], 0x90);
  EXPECT_EQ(rec[5], 0x3C);
  EXPECT_EQ(rec[8] | rec[9] << 8, 960);
  EXPECT_EQ(rec[12], 240);
  const TIndexedMidiData back = ReadIndexedMidiData(rec.data());
  EXPECT_EQ(back.Index, 7);
  EXPECT_EQ(back.Message, d.Message);
  EXPECT_EQ(back.Time, 960);
  EXPECT_EQ(back.Text, std::u16string(74, u'x'));
  // A surrogate pair at the cut is dropped whole.
  d.Text = std::u16string(73, u'y') + u"\U0001F3B5";
  WriteIndexedMidiData(rec.data(), d);
  EXPECT_EQ(ReadIndexedMidiData(rec.data()).Text, std::u16string(73, u'y'));
}

TEST(AddOnRecords, TrackInfoLeavesTheReservedBytes) {
  std::vector<uint8_t> rec(kTrackInfoSize, 0xAB);
  TTrackInfo t;
  t.PlayState = 2;
  t.Name = std::string(200, 'n');
  t.Channel = 10;
  t.Transpose = -12;
  t.Port = 3;
  t.Patch = -1;
  t.Bank = 5;
  t.LoopRepeats = 998;
  WriteTrackInfo(rec.data(), t);
  for (int i = 138; i < kTrackInfoSize; ++i) EXPECT_EQ(rec[i], 0xAB) << i;
  const TTrackInfo back = ReadTrackInfo(rec.data());
  EXPECT_EQ(back.Name, std::string(128, 'n'));
  EXPECT_EQ(back.Channel, 10);
  EXPECT_EQ(back.Transpose, -12);
  EXPECT_EQ(back.Port, 3);
  EXPECT_EQ(back.Patch, -1);
  EXPECT_EQ(back.Bank, 5);
  EXPECT_EQ(back.LoopRepeats, 998);
}

}  // namespace
}  // namespace vx
