// The Tracks window's kept row pictures never show a stale or misplaced
// lane: after each step (scrolls by a column band, by pages and back, zoom,
// rows, edits in place and by count, an edit taken back, colours, tempo and
// a new song) the lanes it paints equal, pixel by pixel, the lanes drawn
// whole from the song. The song has tempo changes and meters other than 4/4
// mid-song, where pixel positions are easiest to get wrong.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "audio/base/audio_module.h"
#include "core/dialog_globals.h"
#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "platform/messages.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/track_settings.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {
namespace {

class LanePictures : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetAudioModule();
    InitMixerTable();
    ResetEventLists();
    ResetSchemeDefaults();
    ClickTrack = 0;
    MainOptions.SetShortInt(857, 1);  // 256 samples a pixel
    BuildSong(1);
    w = std::make_unique<TArrangerWindow>();
    w->resize(1100, 560);
    w->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    w.reset();
    ResetEventLists();
  }

  static void AddMeter(uint16_t measure, uint8_t numerator, uint8_t denominator) {
    MeterRec* r = AllocMeterRec();
    ASSERT_NE(r, nullptr);
    r->Measure = measure;
    r->Time = MeasureToTick(measure);
    r->Numerator = numerator;
    r->Denominator = denominator;
    r->last = MeterTail;
    MeterTail->next = r;
    MeterTail = r;
  }

  // Twelve MIDI tracks of notes of all lengths (some as long as a note can
  // be), from a seed, under 3/4 then 7/8 then 5/4 and four tempos.
  static void BuildSong(uint32_t seed) {
    ResetEventLists();
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    TempoVars->PPQ = 480;
    ASSERT_TRUE(InsertTempo(0, false, 97.3 + seed));
    ASSERT_TRUE(InsertTempo(7 * 1440 + 17, false, 143.17));
    ASSERT_TRUE(InsertTempo(30011, false, 61.0));
    ASSERT_TRUE(InsertTempo(52000, false, 180.5));
    ChaseTempoToTick(0);
    MeterHead->Numerator = 3;
    MeterHead->Denominator = 4;
    AddMeter(9, 7, 8);
    AddMeter(21, 5, 4);
    ChaseMeterToTick(0);
    const int32_t end = 90000;
    TimeVars->EndTick = TimeVars->AudioEndTick = end;
    auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int t = 1; t <= 12; ++t) {
      TrackVars->TrackType[t] = 1;
      for (int32_t tick = static_cast<int32_t>(rnd() % 300); tick < end; tick += 60 + static_cast<int32_t>(rnd() % 400)) {
        const uint16_t dur = rnd() % 50 == 0 ? 65535 : static_cast<uint16_t>(1 + rnd() % 1500);
        InsertEvent(t, 0x90, static_cast<uint8_t>(30 + rnd() % (t * 5 + 8)), 90, tick, dur, false);
      }
      InsertEvent(t, 0xB0, 7, 100, 10, 0, false);
    }
    // A track of controllers only and an empty one between the notes.
    InsertEvent(13, 0xB0, 10, 64, 500, 0, false);
    TrackVars->TrackType[13] = TrackVars->TrackType[14] = 1;
  }

  // The edit notice every command and undo sends the window.
  void Notice() { SendMessage(w->Handle(), WM_USER + 1, 0, 0); }

  // The lanes as the window paints them against the lanes drawn whole.
  void ExpectFresh(const std::string& step) {
    // The kept lanes are painted over a colour the window never uses: a
    // pixel the painting skips (the background goes only where no row
    // picture lands) shows.
    QImage kept(w->size(), QImage::Format_RGB32), fresh;
    kept.fill(QColor(255, 0, 255));
    w->PaintLanes(kept);
    w->PaintLanesUncached(fresh);
    ASSERT_EQ(kept.size(), fresh.size()) << step;
    for (int y = 0; y < kept.height(); ++y)
      for (int x = 0; x < kept.width(); ++x)
        ASSERT_EQ(kept.pixel(x, y), fresh.pixel(x, y)) << step << " at " << x << "," << y << " (track "
                                                       << w->WindowYPosToTrackNum(y) << ")";
    // What the window shows is what it painted (but the time marker's column).
    const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = w->TopMargin; y < w->LanesBottom(); ++y)
      for (int x = w->OVULeftMargin; x < w->AdjustedClientWidth(); ++x)
        if (x != w->LastTimeXLoc) {
          ASSERT_EQ(shown.pixel(x, y), fresh.pixel(x, y)) << step << " shown at " << x << "," << y;
        }
  }

  void Scroll(QAbstractSlider::SliderAction a) {
    w->OvuScrollBar->triggerAction(a);
    QApplication::processEvents();
  }

  std::unique_ptr<TArrangerWindow> w;
};

TEST_F(LanePictures, ScrollsAndZoomsShowTheSongAsDrawnWhole) {
  FromValue = ThruValue = 0;
  w->SetNow(0);
  ExpectFresh("first paint");
  ExpectFresh("second paint");
  const struct {
    const char* name;
    std::function<void(LanePictures&)> act;
  } steps[] = {
      {"a column band right", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"another band right", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"a band left", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderSingleStepSub); }},
      {"a page right", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderPageStepAdd); }},
      {"bands over the 7/8 and the tempo change",
       [](LanePictures& f) {
         for (int i = 0; i < 5; ++i) f.Scroll(QAbstractSlider::SliderSingleStepAdd);
       }},
      {"a page left", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderPageStepSub); }},
      {"zoom in", [](LanePictures& f) { f.w->ZoomInButtonClick(); }},
      {"a band right zoomed in", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"zoom out twice",
       [](LanePictures& f) {
         f.w->ZoomOutButtonClick();
         f.w->ZoomOutButtonClick();
       }},
      {"a band left zoomed out", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderSingleStepSub); }},
      {"rows down", [](LanePictures& f) { f.w->NewTopTrack(4); }},
      {"rows back up", [](LanePictures& f) { f.w->NewTopTrack(1); }},
      {"the song's end", [](LanePictures& f) { f.w->OvuScrollBar->setValue(f.w->OvuScrollBar->maximum()); }},
      {"a band back from the end", [](LanePictures& f) { f.Scroll(QAbstractSlider::SliderSingleStepSub); }},
      {"deep zoom", [](LanePictures& f) {
         for (int i = 0; i < 12; ++i) f.w->ZoomInButtonClick();
         f.Scroll(QAbstractSlider::SliderSingleStepSub);
       }},
  };
  for (const auto& s : steps) {
    s.act(*this);
    ExpectFresh(s.name);
  }
}

TEST_F(LanePictures, EditNoticesLeaveNoStalePicture) {
  FromValue = ThruValue = 0;
  w->SetNow(0);
  ExpectFresh("first paint");
  w->OvuScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  ExpectFresh("scrolled");
  auto firstNoteOnPage = [this](int t) {
    for (EvPntr e = TrackEventHeads[t]; e; e = e->next) {
      if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp > w->ScreenFrom + 2000) return e;
      if (e == TrackEventTails[t]) break;
    }
    return EvPntr{};
  };
  EvPntr moved = nullptr;
  int32_t movedFrom = 0;
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      // Nothing about the list's length or ends changes: only the notice tells.
      {"a note transposed in place",
       [&] {
         EvPntr e = firstNoteOnPage(2);
         ASSERT_NE(e, nullptr);
         e->ByteB = static_cast<uint8_t>(e->ByteB + 7);
         Notice();
       }},
      {"a note lengthened in place",
       [&] {
         EvPntr e = firstNoteOnPage(3);
         ASSERT_NE(e, nullptr);
         e->Dur = static_cast<uint16_t>(e->Dur + 900);
         Notice();
       }},
      {"a note moved later in place",
       [&] {
         moved = firstNoteOnPage(5);
         ASSERT_NE(moved, nullptr);
         movedFrom = moved->TimeStamp;
         moved->TimeStamp = std::min(moved->TimeStamp + 40, moved->next ? moved->next->TimeStamp : moved->TimeStamp);
         Notice();
       }},
      {"the move taken back",
       [&] {
         moved->TimeStamp = movedFrom;
         Notice();
       }},
      {"a note added", [&] {
         InsertEvent(6, 0x90, 20, 90, w->ScreenFrom + 5000, 3000, false);
         Notice();
       }},
      {"the track's own colours", [&] {
         SetTrackForeColor(7, 0x00FF00);
         SetTrackBackColor(7, 0x202020);
         w->NotifyArrangerThatTrkInfoChanged(7, kTrkRedraw);
       }},
      {"a tempo change on the page", [&] {
         ASSERT_TRUE(InsertTempo(w->ScreenFrom + 3000, false, 75.0));
         Notice();
       }},
      {"a band right after the edits", [&] { w->OvuScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
      {"another song", [&] {
         BuildSong(99);
         Notice();
       }},
      {"a band left in the new song", [&] { w->OvuScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub); }},
  };
  for (const auto& s : steps) {
    s.act();
    QApplication::processEvents();
    ExpectFresh(s.name);
  }
}

}  // namespace
}  // namespace vx
