/*
 * Puts song data on the system clipboard as a Standard MIDI File and pastes such data back.
 * PasteSMFFromClipboard fills the song's slots when given false and SongClipboard when given true.
 * Tests either copy from a prepared SongClipboard or place hand-made bytes with PutOnClipboard,
 * then look at the slots and at the messages gathered in Boxes and Flashes.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "core/message_catalogue.h"
#include "core/note_off_queue.h"
#include "song/song_clipboard.h"
#include "songfiles/midi_clipboard.h"
#include "songfiles/ui/smf_clipboard.h"
#include "tests/songfiles/smf_fixture.h"

namespace vx::test {
namespace {

using SmfClipboardTest = SmfTest;

// The clipboard takes ownership of the mime object, so nothing is deleted here. Passing the size
// keeps zero bytes inside the data.
void PutOnClipboard(const std::string& bytes) {
  auto* mime = new QMimeData;
  mime->setData(SMFClipboardMimeType(), QByteArray(bytes.data(), qsizetype(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
}

TEST_F(SmfClipboardTest, CopiedClipboardPastesBackWithNotesNamesTempoAndMeter) {
  // The header's chunk count comes from the clipboard's slot test the
  // program installs at start-up: events or a name make a slot count.
  InstallSongClipboardHooks();
  // The tick comes after key and velocity here, unlike in SlotEv, where it follows the status.
  EvPntr a = InsertEvent(1, 0x90, 60, 100, 0, 240, false);
  EvPntr b = InsertEvent(2, 0x91, 40, 90, 120, 480, false);
  InsertEvent(2, kSysexEventType, 0, 0, 0, 0, false);  // never copied
  // The system exclusive event is at tick 0 and so heads slot 2, ahead of the note at 120 that was
  // inserted earlier. The range from sx to b therefore covers both.
  EvPntr sx = Song.TrackEventHeads[2];
  SeqSetPayload(sx, {0xF0, 0x7E, 0xF7});
  SongClipboard.First[1] = SongClipboard.Last[1] = a;
  SongClipboard.First[2] = sx;
  SongClipboard.Last[2] = b;
  TrackNames[1] = "Lead";
  TrackNames[2] = "Bass";
  TrackNames[5] = "Named only";
  TempoHead->Tempo = 123.456;
  MeterHead->Numerator = 3;
  ClipboardFrom = 0;
  ASSERT_TRUE(CopySMFToClipboard(true, false, nullptr));
  const QByteArray data = QGuiApplication::clipboard()->mimeData()->data(SMFClipboardMimeType());
  ASSERT_GE(data.size(), 14);
  EXPECT_EQ(data.mid(10, 2), QByteArray("\0\x04", 2));  // conductor, two tracks and a name-only slot
  // The search covers the whole file, so no other value may encode to F0. The 240-tick length does
  // not: as a delta time it is 81 70.
  EXPECT_EQ(data.indexOf(QByteArray("\xF0", 1)), -1);
  // Other programs find the same Standard MIDI File under "audio/midi".
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("audio/midi"));
  const QByteArray desktop = QGuiApplication::clipboard()->mimeData()->data("audio/midi");
  EXPECT_EQ(desktop, data);
  EXPECT_TRUE(desktop.startsWith("MThd"));

  // The ranges point at the song's own events, so they are dropped before the event lists are
  // emptied.
  SongClipboard = TSongClipboard{};
  ResetEventLists();
  ResetTempoMap();
  ResetMeterMap();
  ResetSongTexts();
  ASSERT_TRUE(PasteSMFFromClipboard(false));
  EXPECT_EQ(SlotEvents(1), (std::vector<SlotEv>{{0x90, 0, 60, 100, 240}}));
  EXPECT_EQ(SlotEvents(2), (std::vector<SlotEv>{{0x91, 120, 40, 90, 480}}));
  EXPECT_EQ(TrackNames[2], "Bass");
  EXPECT_EQ(TrackNames[3], "Named only");  // the chunks fill the slots in order
  // Pasting yields a whole number of beats per minute: 123.456 comes back as 123.
  EXPECT_EQ(TempoHead->Tempo, 123);
  EXPECT_EQ(MeterHead->Numerator, 3);
  ClipboardSlotUsed = nullptr;
}

TEST_F(SmfClipboardTest, PasteReadsPastOddChunksAndLongHeaders) {
  // The header declares 10 bytes instead of 6, so "XXXX" belongs to it and must be skipped. The
  // unknown chunk has an odd length and no padding byte. The tempo chunk takes no slot, so the
  // note lands in slot 1.
  const std::string file = "MThd" + BE(10, 4) + BE(1, 2) + BE(3, 2) + BE(480, 2) + "XXXX" +
                           MTrk(Tempo(0, 500000)) + "JUNK" + BE(3, 4) + "abc" +
                           MTrk(MetaEv(0, 0x21, "\x40") + Ch(0, 0x90, 64, 80) + Ch(10, 0x80, 64, 0));
  PutOnClipboard(file);
  ASSERT_TRUE(PasteSMFFromClipboard(false));
  EXPECT_EQ(SlotEvents(1), (std::vector<SlotEv>{{0x90, 0, 64, 80, 10}}));
  EXPECT_EQ(Song.TrackVars->Port[1], 16);  // a pasted port stays within 1-16

  ASSERT_TRUE(PasteSMFFromClipboard(true));
  ASSERT_NE(SongClipboard.First[1], nullptr);
  EXPECT_EQ(SongClipboard.First[1]->Dur, 10);
  // This time the paste made the events, so the test frees them while SongClipboard still holds
  // the pointers.
  SeqFreeChain(SongClipboard.First[1], SongClipboard.Last[1]);
  SongClipboard = TSongClipboard{};
}

TEST_F(SmfClipboardTest, BadClipboardDataIsReported) {
  // Each case breaks a different thing: no bytes, "MThd" not at the start, format 2, and a track
  // that claims 100 bytes but holds one short event.
  const struct {
    std::string Bytes;
    int Message;
  } cases[] = {
      {"", 741},  // offered as MIDI, but empty
      {"RIFFMThd", 742},
      {MThd(2, 1, 480), 743},
      {MThd(1, 1, 480) + "MTrk" + BE(100, 4) + Ch(0, 0x90, 60, 1), 745},
  };
  for (const auto& c : cases) {
    Boxes.clear();
    PutOnClipboard(c.Bytes);
    EXPECT_FALSE(PasteSMFFromClipboard(true));
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back(), PS(c.Message));
  }
  // No MIDI offered at all.
  Boxes.clear();
  auto* text = new QMimeData;
  text->setText("not music");
  QGuiApplication::clipboard()->setMimeData(text);
  EXPECT_FALSE(PasteSMFFromClipboard(true));
  ASSERT_FALSE(Boxes.empty());
  EXPECT_EQ(Boxes.back(), PS(740));
}

TEST_F(SmfClipboardTest, SixtyChunksFillFortyEightSlots) {
  std::string file = MThd(1, 60, 480);
  // Each chunk holds one note, ended a tick later by a note-on with velocity 0, so a filled slot
  // has exactly one event.
  for (int i = 0; i < 60; ++i) file += MTrk(Ch(0, 0x90, uint8_t(i), 1) + Ch(1, 0x90, uint8_t(i), 0));
  PutOnClipboard(file);
  // Running out of slots does not fail the paste; it is reported by a single entry in Flashes.
  EXPECT_TRUE(PasteSMFFromClipboard(false));
  EXPECT_EQ(SlotEvents(48).size(), 1u);
  ASSERT_EQ(Flashes.size(), 1u);
  EXPECT_EQ(Flashes[0], PS(744));
}

}  // namespace
}  // namespace vx::test
