#include "views/midi/ui/piano_roll_paint.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/tempo_map.h"
#include "settings/main_options.h"

namespace vx {
namespace {

class PianoRollPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    TempoVars->PPQ = 120;
    MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 0);
    roll.TrackNumber = 1;
    roll.HorzTickPixelsPerScreen = 400;
    roll.VertNotePixelsPerScreen = 210;
    roll.VertPixelsPerNote = 7;
    roll.VertTopNote = 84;
    roll.TicksPerPixel = 2;
    roll.SetUpNoteDispVars();
  }
  EvPntr AddNote(uint8_t chan, uint8_t pitch, int32_t t, uint16_t dur, bool selected = false) {
    EvRec e{};
    e.EventType = static_cast<uint8_t>(0x90 | chan);
    e.ByteB = pitch;
    e.ByteC = 100;
    e.TimeStamp = t;
    e.Dur = dur;
    SetBitinLong(e.ScoreBits, kPianoRollSelectBit, selected);
    roll.InsertEvt(1, e);
    for (EvPntr p = TrackEventHeads[1]; p; p = p->next)
      if (p->TimeStamp == t && p->ByteB == pitch) return p;
    return nullptr;
  }
  QImage Render(const std::set<const EvRec*>& lit = {}) {
    QImage img(400, 210, QImage::Format_RGB32);
    QPainter p(&img);
    PaintNotesPane(p, roll, img.size(), lit);
    return img;
  }
  TPianoRollCore roll;
};

TEST_F(PianoRollPaint, NoteRectangleSitsAtItsPixelsInItsColour) {
  // Pitch 80 is row 4 (y 28..35); ticks 100..300 at 2 ticks per pixel: x 50..150.
  EvPntr plain = AddNote(0, 80, 100, 200);
  EvPntr sel = AddNote(0, 77, 400, 100, true);  // row 7, x 200..250
  QImage img = Render();
  EXPECT_EQ(img.pixel(100, 31), QColor(159, 159, 159).rgb());  // inside: note grey
  EXPECT_EQ(img.pixel(50, 31), QColor(Qt::black).rgb());       // left frame
  EXPECT_EQ(img.pixel(100, 28), QColor(Qt::black).rgb());      // top frame
  EXPECT_NE(img.pixel(100, 37), QColor(159, 159, 159).rgb());  // below the row: not the note
  EXPECT_EQ(img.pixel(225, 52), QColor(Qt::red).rgb());        // selected
  img = Render({plain, sel});
  EXPECT_EQ(img.pixel(100, 31), QColor(Qt::green).rgb());  // lit while the song plays it
  EXPECT_EQ(img.pixel(225, 52), QColor(Qt::green).rgb());

  // Another channel's notes are hidden in a one-channel view.
  roll.EventViewChannel = 1;
  img = Render();
  EXPECT_NE(img.pixel(100, 31), QColor(159, 159, 159).rgb());
  EXPECT_NE(img.pixel(225, 52), QColor(Qt::red).rgb());
}

TEST_F(PianoRollPaint, LongNoteFromLeftOfTheViewIsDrawnClipped) {
  AddNote(0, 80, 0, 60000);
  roll.SetLeftSideTick(59000);
  QImage img = Render();
  EXPECT_EQ(img.pixel(100, 31), QColor(159, 159, 159).rgb());
  TPianoRollCore::TcursNoteInfo hit;
  hit.CurCursX = 100;
  hit.CurCursY = 31;
  EXPECT_TRUE(roll.IsCursorOverNote(hit));
}

// Columns of x where a grid line of colour c crosses row y of an empty note pane.
std::vector<int> LinesOf(const QImage& img, int y, QColor c) {
  std::vector<int> xs;
  for (int x = 0; x < img.width(); ++x)
    if (img.pixel(x, y) == c.rgb()) xs.push_back(x);
  return xs;
}

TEST_F(PianoRollPaint, StraightAndTripletGrid) {
  // 120 PPQ, 1 tick per pixel: a beat is 120 px.
  roll.TicksPerPixel = 1;
  roll.SetUpNoteDispVars();
  const int y = 3;  // a white-key row (pitch 84)
  QImage img = Render();
  EXPECT_EQ(LinesOf(img, y, Qt::black), (std::vector<int>{0}));
  EXPECT_EQ(LinesOf(img, y, QColor(159, 159, 159)), (std::vector<int>{60, 180, 300}));
  EXPECT_EQ(LinesOf(img, y, QColor(127, 127, 127)), (std::vector<int>{120, 240, 360}));
  EXPECT_EQ(LinesOf(img, y, QColor(191, 191, 191)), (std::vector<int>{30, 90, 150, 210, 270, 330, 390}));
  roll.SetSnapIndex(12);  // eighth triplets: beats in three
  img = Render();
  EXPECT_EQ(LinesOf(img, y, QColor(159, 159, 159)), (std::vector<int>{40, 80, 160, 200, 280, 320}));
  EXPECT_EQ(LinesOf(img, y, QColor(127, 127, 127)), (std::vector<int>{120, 240, 360}));
}

}  // namespace
}  // namespace vx
