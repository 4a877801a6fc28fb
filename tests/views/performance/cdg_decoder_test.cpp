// The CD+G decoder instruction by instruction: presets, tiles (also XOR and
// at the clamped edge), colour tables widened from 4 to 8 bits, scrolls with
// their precedence and offsets, the transparent colour and the outline rule;
// and the player: catching up, reading ahead to the first colour table,
// rewinding when the song goes back, a cut last packet.
#include "views/performance/cdg_decoder.h"

#include <gtest/gtest.h>

#include "tests/support/test_home.h"
#include "tests/views/performance/cdg_test_writer.h"

namespace vx {
namespace {

TCdgPacket CdgPacketOf(uint8_t instruction, std::initializer_list<uint8_t> data, uint8_t command = 9) {
  test::TCdgWriter w;
  TCdgPacket p = w.Add(instruction, data);
  p.Command = command;
  return p;
}

TEST(CdgDecoder, PresetsAndTiles) {
  TCdgDecoder d;
  d.Process(CdgPacketOf(1, {0x37}));  // only the low four bits count
  EXPECT_EQ(d.MemoryPreset, 7);
  EXPECT_EQ(d.Pixel(150, 100), 7);
  d.Process(CdgPacketOf(2, {3}));
  EXPECT_EQ(d.BorderPreset, 3);
  struct Case {
    int x, y, colour;
  } border[] = {{0, 100, 3}, {5, 100, 3}, {6, 100, 7}, {293, 100, 7}, {294, 100, 3}, {299, 0, 3},
                {100, 11, 3}, {100, 12, 7}, {100, 203, 7}, {100, 204, 3}, {100, 215, 3}};
  for (const Case& c : border) EXPECT_EQ(d.Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;

  // A tile: rows alternate between the two colours' patterns.
  test::TCdgWriter w;
  w.Tile(1, 2, 2, 3, {0b100001, 0b011110, 0b111111, 0, 0, 0, 0, 0, 0, 0, 0, 0b000001});
  d.Process(w.packets.back());
  const int left = 18, top = 24;
  EXPECT_EQ(d.Pixel(left, top), 2);
  EXPECT_EQ(d.Pixel(left + 1, top), 1);
  EXPECT_EQ(d.Pixel(left + 5, top), 2);
  EXPECT_EQ(d.Pixel(left, top + 1), 1);
  EXPECT_EQ(d.Pixel(left + 2, top + 1), 2);
  EXPECT_EQ(d.Pixel(left + 5, top + 11), 2);
  EXPECT_EQ(d.Pixel(left + 6, top), 7) << "outside the tile";
  // XOR with the same tile: the pattern's pixels become c1 ^ c1 = 0, the others c0 ^ c0.
  w.Tile(1, 2, 2, 3, {0b100001}, true);
  d.Process(w.packets.back());
  EXPECT_EQ(d.Pixel(left, top), 0);
  EXPECT_EQ(d.Pixel(left + 1, top), 0);
  EXPECT_EQ(d.Pixel(left, top + 2), 2 ^ 1) << "row 3 was all c1, XORed with c0";
  // Row 20 and column 60 lie beyond the screen: the tile lands at top 204, left 294.
  w.Tile(4, 9, 20, 60, std::vector<uint8_t>(12, 0b111111));
  d.Process(w.packets.back());
  EXPECT_EQ(d.Pixel(294, 204), 9);
  EXPECT_EQ(d.Pixel(299, 215), 9);
  EXPECT_EQ(d.Pixel(293, 204), 3) << "the border beside it";
  // Not a graphics packet (command 8): nothing.
  d.Process(CdgPacketOf(1, {5}, 8));
  EXPECT_EQ(d.MemoryPreset, 7);
}

TEST(CdgDecoder, ColourTablesWidenFourBitsToEight) {
  TCdgDecoder d;
  EXPECT_FALSE(d.ColourTableLoaded);
  test::TCdgWriter w;
  w.Colours(0, {{15, 0, 0}, {0, 15, 0}, {0, 0, 15}, {1, 2, 3}, {15, 15, 15}});
  w.Colours(8, {{8, 4, 2}});
  for (const TCdgPacket& p : w.packets) d.Process(p);
  EXPECT_TRUE(d.ColourTableLoaded);
  EXPECT_EQ(d.Colours[0], (TCdgColour{255, 0, 0}));
  EXPECT_EQ(d.Colours[1], (TCdgColour{0, 255, 0}));
  EXPECT_EQ(d.Colours[2], (TCdgColour{0, 0, 255}));
  EXPECT_EQ(d.Colours[3], (TCdgColour{17, 34, 51}));
  EXPECT_EQ(d.Colours[4], (TCdgColour{255, 255, 255}));
  EXPECT_EQ(d.Colours[5], (TCdgColour{0, 0, 0}));
  EXPECT_EQ(d.Colours[8], (TCdgColour{136, 68, 34}));
  d.Process(CdgPacketOf(28, {0x1C}));
  EXPECT_EQ(d.Transparent, 12);
}

TEST(CdgDecoder, ScrollPrecedenceOffsetsAndBands) {
  struct Case {
    const char* what;
    uint8_t h, v;
    bool copy;
    int dx, dy;  // the movement that wins
    int hOff, vOff;
  } cases[] = {
      {"right", 0x10, 0x00, true, 6, 0, 0, 0},
      {"left", 0x20, 0x00, true, -6, 0, 0, 0},
      {"down", 0x00, 0x10, false, 0, 12, 0, 0},
      {"up beats left", 0x20, 0x20, true, 0, -12, 0, 0},
      {"down beats right", 0x10, 0x10, true, 0, 12, 0, 0},
      {"offsets only; horizontal 7 gives 5", 0x07, 0x0F, true, 0, 0, 5, 11},
      {"offsets within range", 0x03, 0x09, false, 0, 0, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCdgDecoder d;
    // A marker pixel of colour 5 at (10, 20), and the border columns marked 9.
    d.SetPixel(10, 20, 5);
    for (int y = 0; y < kCdgHeight; ++y) d.SetPixel(kCdgWidth - 1, y, 9);
    d.Process(CdgPacketOf(c.copy ? 24 : 20, {2, c.h, c.v}));
    EXPECT_EQ(d.HOffset, c.hOff);
    EXPECT_EQ(d.VOffset, c.vOff);
    EXPECT_EQ(d.Pixel(10 + c.dx, 20 + c.dy), 5);
    if (c.dx == 6) {
      EXPECT_EQ(d.Pixel(5, 50), c.copy ? 9 : 2) << "the band that left comes back (copy) or is filled";
    }
    if (c.dy == 12 && !c.copy) {
      EXPECT_EQ(d.Pixel(100, 0), 2) << "the uncovered band takes the preset colour";
    }
  }
}

TEST(CdgDecoder, OutlineKeepsBackgroundPixelsBesideGraphics) {
  TCdgDecoder d;
  d.Process(CdgPacketOf(1, {1}));  // memory preset 1
  d.Process(CdgPacketOf(2, {2}));  // border 2
  d.Process(CdgPacketOf(28, {3}));  // transparent 3
  d.SetPixel(50, 50, 7);       // one drawn pixel
  d.SetPixel(60, 60, 3);       // transparent: background too
  EXPECT_TRUE(d.OutlinedAt(49, 49));
  EXPECT_TRUE(d.OutlinedAt(51, 51));
  EXPECT_FALSE(d.OutlinedAt(50, 49)) << "only diagonal neighbours count";
  EXPECT_FALSE(d.OutlinedAt(50, 50)) << "a drawn pixel is no outline";
  EXPECT_FALSE(d.OutlinedAt(59, 59)) << "the transparent colour is background";
  // Neighbours in row 0 or column 0 are not looked at.
  d.SetPixel(0, 30, 7);
  EXPECT_FALSE(d.OutlinedAt(1, 31));
}

TEST(CdgPlayer, CatchesUpReadsAheadRewindsAndStopsAtACutPacket) {
  const std::string dir = test::MakeTempDir("cdg_player");
  test::TCdgWriter w;
  w.MemoryPreset(1);
  w.PadTo(2000);  // the first colour table comes after 2 s of packets
  w.Colours(0, {{0, 0, 0}, {15, 0, 0}, {0, 15, 0}});
  w.Tile(1, 2, 5, 5, std::vector<uint8_t>(12, 0b111111));  // at 2.003 s
  w.PadTo(60000);
  w.Tile(1, 1, 5, 5, std::vector<uint8_t>(12, 0));  // erased at 60 s
  w.PadTo(61000);
  ASSERT_TRUE(w.Write(dir + "song.cdg", 10));  // the last packet is cut short
  TCdgPlayer p;
  EXPECT_FALSE(p.Open(dir + "missing.cdg"));
  ASSERT_TRUE(p.Open(dir + "song.cdg"));
  // The first call reads ahead to the colour table.
  EXPECT_TRUE(p.Advance(10));
  EXPECT_TRUE(p.Decoder.ColourTableLoaded);
  EXPECT_EQ(p.PacketsDone, 601);
  EXPECT_EQ(p.Decoder.Pixel(30, 60), 1);
  EXPECT_TRUE(p.Advance(10000));
  EXPECT_EQ(p.PacketsDone, 3000);
  EXPECT_EQ(p.Decoder.Pixel(30, 60), 2);
  EXPECT_TRUE(p.Advance(60500));
  EXPECT_EQ(p.Decoder.Pixel(30, 60), 1);
  // Back to 10 s: the file is replayed from its start, 3,000 packets.
  EXPECT_TRUE(p.Advance(10000));
  EXPECT_EQ(p.PacketsDone, 3000);
  EXPECT_EQ(p.Decoder.Pixel(30, 60), 2);
  // Past the end: decoding stops at the last whole packet, the picture stays.
  EXPECT_TRUE(p.Advance(90000));
  EXPECT_TRUE(p.AtEnd);
  EXPECT_EQ(p.PacketsDone, static_cast<double>(w.packets.size() - 1));
  EXPECT_EQ(p.Decoder.Pixel(30, 60), 1);
}

TEST(CdgPlayer, CdgFileBesideTheAudioFileInEitherCase) {
  const std::string dir = test::MakeTempDir("cdg_beside");
  test::TCdgWriter w;
  ASSERT_TRUE(w.Write(dir + "upper.CDG"));
  ASSERT_TRUE(w.Write(dir + "lower.cdg"));
  EXPECT_EQ(CdgFileBeside(dir + "upper.wav"), dir + "upper.CDG");
  EXPECT_EQ(CdgFileBeside(dir + "lower.mp3"), dir + "lower.cdg");
  EXPECT_EQ(CdgFileBeside(dir + "none.wav"), "");
}

}  // namespace
}  // namespace vx
