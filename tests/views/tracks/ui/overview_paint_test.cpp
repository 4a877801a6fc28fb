// The lanes drawn offscreen from a song built in memory: MIDI note bars at
// their rectangles and pitch scale, audio region backgrounds and waveform
// peaks of sox tones (mono and stereo), the node band of tall rows, scheme
// and own colours, and tables that grow instead of overflowing.
#include "views/tracks/ui/track_overview_paint.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/base/audio_module.h"
#include "audio/formats/ovu_file.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "tests/support/test_home.h"
#include "views/tracks/track_colors.h"

namespace vx {
namespace {

QRgb Rgb(uint32_t colorRef) { return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF).rgb(); }

class OverviewPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetAudioModule();
    InitMixerTable();
    ResetEventLists();
    ResetSchemeDefaults();
    Song.TempoVars->PPQ = 1000;
    ASSERT_TRUE(InsertTempo(0, false, 60.0));  // a tick is a millisecond
    ChaseTempoToTick(0);
    Song.TimeVars->EndTick = 20000;
    for (int t = 1; t <= 48; ++t) Song.TrackVars->TrackType[t] = 1;
    c.ClientWidth = 397 + 999 + c.VScrollWidth;
    c.ClientHeight = 700;
    c.TopMargin = 44;
    c.ZoomOutLevel = 1;  // 256 samples a pixel
    c.CalcWindowSizes();
    c.CalcThruValues();
    dir = test::MakeTempDir("ovu");
  }
  void TearDown() override { ResetEventLists(); }

  void Note(int t, uint8_t pitch, int32_t tick, uint16_t dur) { InsertEvent(t, 0x90, pitch, 100, tick, dur, false); }

  // A sox tone as a region of the slot, with its overview.
  void Tone(int slot, int32_t tick, double seconds, double volume, uint8_t type) {
    const std::string base = dir + "tone" + std::to_string(slot);
    const std::string cmd = "sox -n -r 44100 -b 16 -c 1 " + base + ".WAV synth " + std::to_string(seconds) +
                            " sine 440 vol " + std::to_string(volume) + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = test::ReadFileBytes(base + ".WAV");
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    TWaveEvent* w = NewWaveEvent();
    w->TempFileName = base + ".WAV";
    w->FileDataOffset = static_cast<int32_t>(data + 8);
    std::memcpy(&w->WaveDataSize, bytes.data() + data + 4, 4);
    w->FileSize = static_cast<int32_t>(bytes.size());
    int32_t size = 0;
    w->OvuPtr = LoadOrBuildOvuFile(base, size, 0);
    w->OvuSize = size;
    ASSERT_NE(w->OvuPtr, nullptr);
    EvPntr e = InsertEvent(slot, 126, 0, 0, tick, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
    const int t = slot > 48 ? slot - 48 : slot;
    Song.TrackVars->TrackType[t] = type;
  }

  QImage Draw(int track) {
    QImage img(c.ClientWidth, c.ClientHeight, QImage::Format_RGB32);
    img.fill(Qt::darkGray);
    QPainter p(&img);
    DrawTrack(p, c, track, state);
    DrawOVULines(p, state);
    return img;
  }

  TArrangerCore c;
  TOverviewPaintState state;
  std::string dir;
};

TEST_F(OverviewPaint, NoteBarsSitAtTheirTicksAndPitchScale) {
  Note(1, 60, 0, 1000);
  Note(1, 72, 2000, 500);
  const QImage img = Draw(1);
  ASSERT_EQ(state.VisibleNotes.size(), 2u);
  EXPECT_EQ(state.LastLowNote, 60);
  EXPECT_EQ(state.LastHighNote, 72);
  // Row 1: content y 45..87 (bottom 88); 44 / 13 pixels a semitone.
  const QRect low = state.VisibleNotes[0].Bar, high = state.VisibleNotes[1].Bar;
  EXPECT_EQ(low, QRect(QPoint(397, 86), QPoint(397 + 172, 88)));
  EXPECT_EQ(high, QRect(QPoint(397 + 345, 45), QPoint(397 + 431, 47)));
  EXPECT_EQ(img.pixel(500, 87), Rgb(MidiNoteColor(1)));
  EXPECT_EQ(img.pixel(800, 46), Rgb(MidiNoteColor(1)));
  // Between the notes: the MIDI background up to the last note's end, silver after it.
  EXPECT_EQ(img.pixel(600, 60), Rgb(MidiBackColor(1)));
  EXPECT_EQ(img.pixel(397 + 600, 60), QColor(192, 192, 192).rgb());
}

TEST_F(OverviewPaint, OnePitchIsShownInARangeOfTwelve) {
  const struct {
    uint8_t pitch;
    int low, high;
  } table[] = {{127, 116, 127}, {0, 0, 11}, {60, 54, 66}};
  for (const auto& row : table) {
    ResetEventLists();
    state.Clear();
    Note(2, row.pitch, 100, 100);
    Draw(2);
    EXPECT_EQ(state.LastLowNote, row.low) << int(row.pitch);
    EXPECT_EQ(state.LastHighNote, row.high) << int(row.pitch);
  }
}

TEST_F(OverviewPaint, NodeBandOnlyInRowsOfNinetyPixels) {
  Note(1, 60, 0, 1000);
  c.TrackRowHeight[1] = 89;
  EXPECT_FALSE(RowRectsOf(c, 1).HasNodeBand);
  QImage img = Draw(1);
  EXPECT_EQ(img.pixel(1200, 44 + 70), QColor(192, 192, 192).rgb());
  c.TrackRowHeight[1] = 90;
  const TRowRects rr = RowRectsOf(c, 1);
  ASSERT_TRUE(rr.HasNodeBand);
  EXPECT_EQ(rr.Content.height(), 45 - 2);
  img = Draw(1);
  EXPECT_EQ(img.pixel(1200, 44 + 70), QColor(212, 208, 200).rgb());  // the (empty) node band
}

TEST_F(OverviewPaint, OwnColoursGoBeforeTheScheme) {
  Note(1, 60, 0, 4000);
  Note(1, 72, 0, 4000);
  SetTrackBackColor(1, 0x0000FF);  // red as a Windows colour value
  SetTrackForeColor(1, 0xFF0000);  // blue
  const QImage img = Draw(1);
  EXPECT_EQ(img.pixel(600, 66), QColor(255, 0, 0).rgb());
  EXPECT_EQ(img.pixel(600, 87), QColor(0, 0, 255).rgb());
  SetTrackBackColor(1, kNoTrackColour);
  SetSchemeElementColor(15, 0x00FF00);  // odd MIDI background
  state.Clear();
  EXPECT_EQ(Draw(1).pixel(600, 66), QColor(0, 255, 0).rgb());
}

TEST_F(OverviewPaint, MonoRegionShowsItsBackgroundAndPeaksWhereItLies) {
  Tone(3, 1000, 2.0, 0.5, 2);
  const QImage img = Draw(3);
  ASSERT_EQ(state.AudioRectArray.size(), 1u);
  const QRect r = state.AudioRectArray[0].Rect;
  EXPECT_EQ(r.left(), c.TickToX(1000));
  EXPECT_EQ(r.right(), c.TickToX(3000));
  EXPECT_EQ(state.AudioRectArray[0].TrNum, 3);
  // Row 3: y 134..178, content 135..177, centre 157; peaks of half scale reach about 10 pixels.
  const int centre = 135 + (177 + 1 - 135 + 1) / 2;
  const int mid = (r.left() + r.right()) / 2;
  EXPECT_EQ(img.pixel(mid, 137), Rgb(AudioBackColor(3)));
  EXPECT_EQ(img.pixel(mid, centre + 6), Rgb(AudioWaveColor(3)));
  EXPECT_EQ(img.pixel(mid, centre - 6), Rgb(AudioWaveColor(3)));
  EXPECT_EQ(img.pixel(mid, centre + 14), Rgb(AudioBackColor(3)));
  // Before the region: the silver band with the blue centre line.
  EXPECT_EQ(img.pixel(r.left() - 20, centre + 6), QColor(192, 192, 192).rgb());
  EXPECT_EQ(img.pixel(r.left() - 20, centre), QColor(0, 0, 255).rgb());
  // The region's edges are grey lines.
  EXPECT_EQ(img.pixel(r.left(), 140), QColor(128, 128, 128).rgb());
}

TEST_F(OverviewPaint, DetailModeDrawsSamplesFromTheWaveFile) {
  c.ZoomOutLevel = -8;  // 8 samples a pixel: the file's samples, not the overview
  c.CalcWindowSizes();
  c.CalcThruValues();
  Tone(3, 0, 0.5, 0.5, 2);
  const QImage img = Draw(3);
  const int centre = 135 + (177 + 1 - 135 + 1) / 2;
  // A 440 Hz sine at half scale: 12.5 pixels a cycle, peaks of about 10.5 pixels.
  int reached = 0, beyond = 0;
  for (int x = 400; x < 900; ++x) {
    reached += img.pixel(x, centre + 8) == Rgb(AudioWaveColor(3)) || img.pixel(x, centre - 8) == Rgb(AudioWaveColor(3));
    beyond += img.pixel(x, centre + 13) == Rgb(AudioWaveColor(3)) || img.pixel(x, centre - 13) == Rgb(AudioWaveColor(3));
  }
  EXPECT_GT(reached, 100);
  EXPECT_EQ(beyond, 0);
}

TEST_F(OverviewPaint, StereoTrackDrawsBothChannelsInTheirHalves) {
  Tone(4, 0, 2.0, 0.5, 3);
  Tone(4 + 48, 0, 2.0, 0.9, 3);
  const QImage img = Draw(4);
  ASSERT_EQ(state.AudioRectArray.size(), 2u);
  EXPECT_EQ(state.AudioRectArray[1].TrNum, 52);
  // Row 4: y 179; H 45: left centre 179 + 11 = 190, right centre 179 + 33 = 212, q = 10.
  EXPECT_EQ(img.pixel(500, 190 + 4), Rgb(AudioWaveColor(4)));
  EXPECT_EQ(img.pixel(500, 212 + 6), Rgb(AudioWaveColor(4)));
  EXPECT_EQ(img.pixel(500, 201), QColor(192, 192, 192).rgb());  // between the channels
  // Only the right slot holding audio still gives both channel centre lines.
  ResetEventLists();
  state.Clear();
  Tone(5 + 48, 0, 1.0, 0.5, 3);
  const QImage right = Draw(5);
  EXPECT_EQ(right.pixel(1200, 224 + 11), QColor(0, 0, 255).rgb());
  EXPECT_EQ(right.pixel(1200, 224 + 33), QColor(0, 0, 255).rgb());
  EXPECT_EQ(right.pixel(500, 224 + 33 + 4), Rgb(AudioWaveColor(5)));
}

TEST_F(OverviewPaint, WaveformsWrittenIntoAnImageEqualTheFilledColumns) {
  // Mono and stereo rows of regions that start and end on the page, one of
  // random peaks, and a detail-mode row from a file's samples.
  Tone(3, 1000, 2.0, 0.5, 2);
  Tone(4, 300, 3.0, 0.8, 3);
  Tone(4 + 48, 2500, 1.5, 0.3, 3);
  TWaveEvent* w = NewWaveEvent();
  w->WaveDataSize = 3 * 44100 * 2;
  w->OvuSize = w->WaveDataSize / 2 / 256 + 1;
  auto* ovu = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w->OvuSize)));
  uint32_t seed = 3;
  for (int i = 0; i < w->OvuSize; ++i) ovu[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  w->OvuPtr = ovu;
  ASSERT_TRUE(SetEventPayload(InsertEvent(6, 126, 0, 0, 700, 0, false), w));
  Song.TrackVars->TrackType[6] = 2;
  // The same drawing on an image (its pixels written) and on a pixmap (the
  // painter fills the columns), with the painter as the lanes and the row
  // pictures use it: clipped to a band, moved.
  auto draw = [&](QPaintDevice& d, const QRect& clip, QPoint shift) {
    QPainter p(&d);
    p.fillRect(QRect(0, 0, d.width(), d.height()), Qt::darkGray);
    p.translate(shift);
    if (!clip.isNull()) p.setClipRect(clip);
    TOverviewPaintState s;
    for (int t : {3, 4, 6}) DrawTrack(p, c, t, s);
  };
  const struct {
    const char* name;
    int zoom;
    QRect clip;
    QPoint shift;
    QImage::Format format;
  } cases[] = {
      {"whole lanes", 1, QRect(), QPoint(), QImage::Format_RGB32},
      {"a band through the regions", 1, QRect(600, 150, 333, 80), QPoint(), QImage::Format_RGB32},
      {"moved as a row picture", 4, QRect(420, 130, 700, 200), QPoint(-397, -40), QImage::Format_RGB32},
      {"premultiplied", 2, QRect(), QPoint(3, 5), QImage::Format_ARGB32_Premultiplied},
      {"detail mode", -8, QRect(500, 0, 200, 700), QPoint(), QImage::Format_RGB32},
  };
  for (const auto& k : cases) {
    c.ZoomOutLevel = static_cast<int8_t>(k.zoom);
    c.CalcWindowSizes();
    c.CalcThruValues();
    QImage written(c.ClientWidth, c.ClientHeight, k.format);
    QPixmap filled(written.size());
    draw(written, k.clip, k.shift);
    draw(filled, k.clip, k.shift);
    const QImage expected = filled.toImage().convertToFormat(QImage::Format_RGB32);
    const QImage got = written.convertToFormat(QImage::Format_RGB32);
    int wave = 0;
    const QRgb waves[] = {Rgb(AudioWaveColor(3)), Rgb(AudioWaveColor(4)), Rgb(AudioWaveColor(6))};
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) {
        ASSERT_EQ(got.pixel(x, y), expected.pixel(x, y)) << k.name << " at " << x << "," << y;
        for (QRgb w : waves) wave += got.pixel(x, y) == w;
      }
    EXPECT_GT(wave, 500) << k.name << ": no waveform drawn";
  }
}

TEST_F(OverviewPaint, LinesOnAPainterOfTwoDevicePixelsAPixel) {
  // The painter draws the lines itself: twice as wide, where they lie.
  Note(1, 60, 0, 1000);
  QImage img(2 * c.ClientWidth, 2 * c.ClientHeight, QImage::Format_RGB32);
  img.setDevicePixelRatio(2);
  img.fill(Qt::darkGray);
  {
    QPainter p(&img);
    DrawTimeLines(p, c);
    DrawTrack(p, c, 1, state);
  }
  EXPECT_EQ(img.pixel(2 * 900, 2 * 42), QColor(Qt::black).rgb());  // the ruler's bottom line
  EXPECT_EQ(img.pixel(2 * 900, 2 * 88 + 1), QColor(128, 128, 128).rgb());  // the row's dark separator
}

TEST_F(OverviewPaint, TablesGrowPastTheirOldLimits) {
  // 12,000 notes on one page and 6,000 regions: every one is kept.
  c.ZoomOutLevel = 32;
  c.CalcWindowSizes();
  c.CalcThruValues();
  for (int i = 0; i < 12000; ++i) Note(1, static_cast<uint8_t>(40 + i % 40), i * 10, 5);
  Draw(1);
  EXPECT_EQ(state.VisibleNotes.size(), 12000u);
  Song.TrackVars->TrackType[2] = 2;
  for (int i = 0; i < 6000; ++i) {
    TWaveEvent* w = NewWaveEvent();
    w->WaveDataSize = 882;  // 10 ms
    EvPntr e = InsertEvent(2, 126, 0, 0, i * 20, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
  }
  Draw(2);
  EXPECT_EQ(state.AudioRectArray.size(), 6000u);
}

}  // namespace
}  // namespace vx
