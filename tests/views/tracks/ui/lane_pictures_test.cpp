// The Tracks window's kept row pictures never show a stale or misplaced
// lane: after each step (scrolls by a column band, by pages and back, zoom,
// rows, edits in place and by count, an edit taken back, colours, tempo and
// a new song; for audio rows region moves, audio edits and a recording's
// overview) the lanes it paints equal, pixel by pixel, the lanes drawn
// whole from the song. The song has tempo changes and meters other than 4/4
// mid-song, where pixel positions are easiest to get wrong. The strips'
// kept pictures equal the strips drawn whole after each change they show,
// and the strips a row scroll keeps with their tracks equal strips filled
// anew.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "audio/base/audio_module.h"
#include "core/dialog_globals.h"
#include "platform/messages.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/track_vu.h"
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
    Song.TempoVars->PPQ = 480;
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
    Song.TimeVars->EndTick = Song.TimeVars->AudioEndTick = end;
    auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int t = 1; t <= 12; ++t) {
      Song.TrackVars->TrackType[t] = 1;
      for (int32_t tick = static_cast<int32_t>(rnd() % 300); tick < end; tick += 60 + static_cast<int32_t>(rnd() % 400)) {
        const uint16_t dur = rnd() % 50 == 0 ? 65535 : static_cast<uint16_t>(1 + rnd() % 1500);
        InsertEvent(t, 0x90, static_cast<uint8_t>(30 + rnd() % (t * 5 + 8)), 90, tick, dur, false);
      }
      InsertEvent(t, 0xB0, 7, 100, 10, 0, false);
    }
    // A track of controllers only and an empty one between the notes.
    InsertEvent(13, 0xB0, 10, 64, 500, 0, false);
    Song.TrackVars->TrackType[13] = Song.TrackVars->TrackType[14] = 1;
  }

  // An overview of random peaks for a region of so many milliseconds
  // (44.1 kHz, 16 bits: a byte per 256 samples).
  static void FillOverview(TWaveEvent* w, uint32_t seed) {
    w->OvuSize = w->WaveDataSize / 2 / 256 + 1;
    auto* ovu = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w->OvuSize)));
    for (int i = 0; i < w->OvuSize; ++i) ovu[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    w->OvuPtr = ovu;
  }
  static EvPntr Region(int slot, int32_t tick, int ms, uint32_t seed, bool overview = true) {
    TWaveEvent* w = NewWaveEvent();
    w->WaveDataSize = static_cast<int32_t>(static_cast<int64_t>(ms) * 44100 / 1000 * 2);
    if (overview) FillOverview(w, seed);
    EvPntr e = InsertEvent(slot, 126, 0, 0, tick, 0, false);
    SetEventPayload(e, w);
    return e;
  }

  // Audio rows on tracks 15..19 (mono, stereo, a stereo row tall enough for
  // the node band), the click track on 16 and an empty audio track 20.
  static void AddAudioAndClicks() {
    Song.TrackVars->TrackType[15] = 2;
    Song.TrackVars->TrackType[17] = Song.TrackVars->TrackType[18] = 3;
    Song.TrackVars->TrackType[19] = 2;
    Song.TrackVars->TrackType[20] = 2;
    uint32_t seed = 5;
    for (int slot : {15, 17, 17 + 48, 18, 18 + 48, 19})
      for (int32_t tick = 300 + slot * 37; tick < 80000; tick += 9000 + slot * 11) Region(slot, tick, 5000 + slot * 29, ++seed);
    Song.TrackVars->TrackType[16] = 1;
    ClickTrack = 16;
    const uint8_t pitches[] = {40, 36, 42, 43, 36, 61};
    int i = 0;
    for (int32_t tick = 0; tick < 80000; tick += 463, ++i) InsertEvent(16, 0x90, pitches[i % 6], 90, tick, 60, false);
    RowHeights[18] = 100;
  }

  // The edit notice every command and undo sends the window.
  void Notice() { SendMessage(w->Handle(), WM_USER + 1, 0, 0); }

  // The lanes as the window paints them against the lanes drawn whole (and
  // what the window shows, with shown).
  void ExpectFresh(const std::string& step, bool shown = true) {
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
    if (!shown) return;
    // What the window shows is what it painted (but the time marker's column).
    const QImage window = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = w->TopMargin; y < w->LanesBottom(); ++y)
      for (int x = w->OVULeftMargin; x < w->AdjustedClientWidth(); ++x)
        if (x != w->LastTimeXLoc) {
          ASSERT_EQ(window.pixel(x, y), fresh.pixel(x, y)) << step << " shown at " << x << "," << y;
        }
  }

  // The strips as the window shows them, once the event loop has run,
  // against the strips drawn whole.
  void ExpectStripsFresh(const std::string& step) {
    QApplication::processEvents();
    const QImage kept = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int pictures = 0;
    for (int t = w->TopTrack; t <= w->BottomTrack; ++t)
      if (TTrkInfoCompositeFrame* s = w->StripOfTrack(t)) pictures += s->PictureValid() ? 1 : 0;
    EXPECT_GT(pictures, 0) << step << ": no strip shown from its picture";
    TTrkInfoCompositeFrame::PicturesKept = false;
    const QImage fresh = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TTrkInfoCompositeFrame::PicturesKept = true;
    ASSERT_EQ(kept.size(), fresh.size()) << step;
    for (int y = w->TopMargin; y < w->LanesBottom(); ++y)
      for (int x = 0; x < w->OVULeftMargin; ++x)
        ASSERT_EQ(kept.pixel(x, y), fresh.pixel(x, y)) << step << " at " << x << "," << y << " (track "
                                                       << w->WindowYPosToTrackNum(y) << ")";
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
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) {
      if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp > w->ScreenFrom + 2000) return e;
      if (e == Song.TrackEventTails[t]) break;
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

TEST_F(LanePictures, AudioClickAndTallRowsShowTheSongAsDrawnWhole) {
  AddAudioAndClicks();
  FromValue = ThruValue = 0;
  w->SetNow(0);
  w->AdjustTrackInfoSpacing(true);
  w->NewTopTrack(13);
  QApplication::processEvents();
  ExpectFresh("first paint");
  ExpectFresh("second paint");
  // The region of a slot shown at the page's end (the last one starting
  // before it; the regions are longer than a page).
  auto regionOnPage = [this](int slot) {
    EvPntr found = nullptr;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e->next) {
      if (e->EventType == kAudioEventType && e->TimeStamp < w->ScreenThru) found = e;
      if (e == Song.TrackEventTails[slot]) break;
    }
    return found;
  };
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"a band right", [&] { Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"a band left", [&] { Scroll(QAbstractSlider::SliderSingleStepSub); }},
      {"a page right", [&] { Scroll(QAbstractSlider::SliderPageStepAdd); }},
      {"another current track", [&] { w->SelectCurrentTrack(17); }},
      {"a region moved later",
       [&] {
         EvPntr e = regionOnPage(15);
         ASSERT_NE(e, nullptr);
         e->TimeStamp += 700;
         Notice();
       }},
      {"an audio edit in place",
       [&] {
         EvPntr e = regionOnPage(17 + 48);
         ASSERT_NE(e, nullptr);
         TWaveEvent* wave = GetWaveEvent(e);
         auto* ovu = static_cast<uint8_t*>(wave->OvuPtr);
         for (int i = 0; i < wave->OvuSize; ++i) ovu[i] = static_cast<uint8_t>(ovu[i] / 3);
         Notice();
       }},
      {"an edit's new overview",
       [&] {
         EvPntr e = regionOnPage(18);
         ASSERT_NE(e, nullptr);
         TWaveEvent* wave = GetWaveEvent(e);
         std::free(wave->OvuPtr);
         FillOverview(wave, 4242);
         Notice();
       }},
      {"a recording without its overview yet",
       [&] {
         Region(20, w->ScreenFrom + 1000, 4000, 0, false);
         Notice();
       }},
      {"the recording's overview",
       [&] {
         FillOverview(GetWaveEvent(Song.TrackEventHeads[20]), 99);
         Notice();
       }},
      {"the click track's clicks moved",
       [&] {
         for (EvPntr e = Song.TrackEventHeads[16]; e; e = e->next) {
           if (e->TimeStamp >= w->ScreenFrom && e->TimeStamp < w->ScreenThru) e->ByteB = e->ByteB == 36 ? 40 : 36;
           if (e == Song.TrackEventTails[16]) break;
         }
         Notice();
       }},
      {"zoom in", [&] { w->ZoomInButtonClick(); }},
      {"a band right zoomed in", [&] { Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"zoom out twice",
       [&] {
         w->ZoomOutButtonClick();
         w->ZoomOutButtonClick();
       }},
      {"a row made tall",
       [&] {
         RowHeights[15] = 96;
         w->NotifyArrangerThatTrkInfoChanged(15, kTrkRowSpacing);
       }},
      {"a row down", [&] { w->NewTopTrack(14); }},
      {"the audio colours", [&] {
         SetTrackForeColor(19, 0x3050F0);
         SetTrackBackColor(19, 0x101010);
         w->NotifyArrangerThatTrkInfoChanged(19, kTrkRedraw);
       }},
  };
  for (const auto& s : steps) {
    s.act();
    QApplication::processEvents();
    ExpectFresh(s.name);
  }
}

TEST_F(LanePictures, AudioRowsOnScrollsShowTheSongAsDrawnWhole) {
  // Rows of audio only (mono, stereo, one tall) under the song's tempo
  // changes, their regions straddling the page's edges, and the click track:
  // the rows whose columns share out the page's part of each region.
  ResetEventLists();
  for (int t = 1; t <= 14; ++t) Song.TrackVars->TrackType[t] = 0;
  uint32_t seed = 11;
  for (int t = 1; t <= 9; ++t) {
    if (t == 5) continue;
    Song.TrackVars->TrackType[t] = t % 3 == 0 ? 3 : 2;
    for (int slot : {t, t + 48}) {
      if (slot > 48 && t % 3 != 0) continue;
      for (int32_t tick = 97 * t; tick < 85000; tick += 9000 + 13 * t) Region(slot, tick, 7000 + 31 * t, ++seed);
    }
  }
  Song.TrackVars->TrackType[5] = 1;
  ClickTrack = 5;
  const uint8_t pitches[] = {40, 36, 42, 43, 36, 61};
  int i = 0;
  // Clicks long enough that the page's edges mostly fall inside one (its
  // mark is then drawn at the lane's edge).
  for (int32_t tick = 0; tick < 85000; tick += 463, ++i) InsertEvent(5, 0x90, pitches[i % 6], 90, tick, 400, false);
  RowHeights[4] = 100;
  FromValue = ThruValue = 0;
  w->SetNow(0);
  w->AdjustTrackInfoSpacing(true);
  w->NewTopTrack(1);
  QApplication::processEvents();
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"a page right", [&] { Scroll(QAbstractSlider::SliderPageStepAdd); }},
      {"another page right", [&] { Scroll(QAbstractSlider::SliderPageStepAdd); }},
      {"a page back left", [&] { Scroll(QAbstractSlider::SliderPageStepSub); }},
      {"the same page again", [&] { w->RepaintLanes(); }},
      {"an arrow step right", [&] { Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"another arrow step right", [&] { Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"an arrow step left", [&] { Scroll(QAbstractSlider::SliderSingleStepSub); }},
      {"a row down", [&] { w->NewTopTrack(2); }},
      {"a row back up", [&] { w->NewTopTrack(1); }},
      {"a row down after a page", [&] {
         Scroll(QAbstractSlider::SliderPageStepAdd);
         w->NewTopTrack(2);
       }},
      {"an arrow step right a row down", [&] { Scroll(QAbstractSlider::SliderSingleStepAdd); }},
      {"a page left a row down", [&] { Scroll(QAbstractSlider::SliderPageStepSub); }},
      {"a row up on that page", [&] { w->NewTopTrack(1); }},
  };
  // At 768 samples a pixel (an overview entry's peaks shared out over the
  // columns) and at 1024 (four entries a column).
  for (int level : {3, 4}) {
    while (w->ZoomOutLevel < level) w->ZoomOutButtonClick();
    w->OvuScrollBar->setValue(w->OvuScrollBar->maximum() / 3);
    QApplication::processEvents();
    const std::string zoom = std::to_string(level * 256) + " samples a pixel: ";
    ExpectFresh(zoom + "first paint");
    for (const auto& s : steps) {
      // The first paint after the move on a canvas of its own (the window's
      // own paint would go over what the last one left), then the window's.
      w->setUpdatesEnabled(false);
      s.act();
      ExpectFresh(zoom + s.name + " (first paint)", false);
      w->setUpdatesEnabled(true);
      QApplication::processEvents();
      ExpectFresh(zoom + s.name);
    }
  }
}

TEST_F(LanePictures, StripsShowWhatTheyShowDrawnWhole) {
  FromValue = ThruValue = 0;
  ExpectStripsFresh("first paint");
  ExpectStripsFresh("second paint");
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"another current track", [&] { w->SelectCurrentTrack(3); }},
      {"tracks added to the selection", [&] { w->SelectNewTrack(6, true, true); }},
      {"renamed",
       [&] {
         w->EnterTrackNameEditing(w->mapToGlobal(QPoint(80, 100)), 2);
         w->TrackNameEdit->setText("Bass line");
         w->ExitTrackNameEditing();
       }},
      {"muted", [&] { w->StripOfTrack(4)->MuteLKBMSpdBut->OnMouseDown(); }},
      {"soloed elsewhere",
       [&] {
         Song.TrackVars->Solo[7] = true;
         w->UpdateAllSoloButtons();
         w->UpdateAllMuteButtons();
       }},
      {"a meter",
       [&] {
         AddAMidiVULevel(1, 110, 0);
         w->StripOfTrack(1)->DrawTheVuMeters(VURingIndexOfTick(0), false);
       }},
      {"a volume from the mixer",
       [&] {
         Song.MixerTable.Volume[2] = 40;
         Song.MixerTable.Pan[5] = 10;
         w->UpdateAllControllerValues();
       }},
      {"the window resized", [&] { w->resize(1000, 600); }},
      {"a row taller",
       [&] {
         RowHeights[4] = 94;
         w->NotifyArrangerThatTrkInfoChanged(4, kTrkRowSpacing);
       }},
      {"a row shorter",
       [&] {
         RowHeights[5] = 30;
         w->NotifyArrangerThatTrkInfoChanged(5, kTrkRowSpacing);
       }},
      {"rows down", [&] { w->NewTopTrack(3); }},
      {"an edit notice", [&] { Notice(); }},
  };
  for (const auto& s : steps) {
    s.act();
    QApplication::processEvents();
    ExpectStripsFresh(s.name);
  }
}

// While the pictures are held (the program's start-up) changes take no
// picture: the strips a change reaches draw themselves, as drawn whole; the
// release takes each stale picture, once the event loop runs, and the strips
// show what they show drawn whole. A strip deleted while held is passed over.
TEST_F(LanePictures, HeldPicturesAreTakenAtTheRelease) {
  FromValue = ThruValue = 0;
  ExpectStripsFresh("first paint");
  TTrkInfoCompositeFrame::HoldPictures(true);
  w->SelectCurrentTrack(3);
  Song.MixerTable.Volume[2] = 40;
  w->UpdateAllControllerValues();
  w->resize(1000, 600);
  QApplication::processEvents();
  int stale = 0;
  for (int t = w->TopTrack; t <= w->BottomTrack; ++t)
    if (TTrkInfoCompositeFrame* s = w->StripOfTrack(t)) stale += s->PictureValid() ? 0 : 1;
  EXPECT_GT(stale, 0) << "a picture was taken while held";
  const QImage held = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  TTrkInfoCompositeFrame::PicturesKept = false;
  const QImage fresh = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  TTrkInfoCompositeFrame::PicturesKept = true;
  ASSERT_EQ(held.size(), fresh.size());
  for (int y = w->TopMargin; y < w->LanesBottom(); ++y)
    for (int x = 0; x < w->OVULeftMargin; ++x) ASSERT_EQ(held.pixel(x, y), fresh.pixel(x, y)) << "held, at " << x << "," << y;
  {
    // A strip that goes while its picture waits.
    auto* gone = new TTrkInfoCompositeFrame(w.get(), w.get());
    gone->show();
    gone->InvalidatePicture();
    delete gone;
  }
  TTrkInfoCompositeFrame::HoldPictures(false);
  QApplication::processEvents();
  for (int t = w->TopTrack; t <= w->BottomTrack; ++t)
    if (TTrkInfoCompositeFrame* s = w->StripOfTrack(t)) EXPECT_TRUE(s->PictureValid()) << "track " << t;
  ExpectStripsFresh("released");
}

// A row scroll moves the strips of the tracks still shown with their rows
// and fills only the strips of the rows new to the page: after each scroll
// (rows of other heights, a partly shown last row, a track changed while off
// the page) every strip shows what a strip filled anew shows.
TEST_F(LanePictures, RowScrollsShowTheStripsAsFilledAnew) {
  FromValue = ThruValue = 0;
  RowHeights[3] = 94;
  RowHeights[6] = 30;
  RowHeights[9] = 61;
  w->AdjustTrackInfoSpacing(true);
  auto strips = [&] {
    QApplication::processEvents();
    return w->grab(QRect(0, w->TopMargin, w->OVULeftMargin, w->LanesBottom() - w->TopMargin))
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  const struct {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"a row down", [&] { w->NewTopTrack(2); }},
      {"three rows down", [&] { w->NewTopTrack(5); }},
      {"a track changed off the page",
       [&] {
         for (int t : {1, 2}) {
           Song.MixerTable.Volume[t] = 12;
           Song.TrackVars->Selected[t] = true;
           w->NotifyArrangerThatTrkInfoChanged(t, kTrkVolume);
         }
       }},
      {"back to the top", [&] { w->NewTopTrack(1); }},
      {"a row down again", [&] { w->NewTopTrack(2); }},
      {"a page of rows down", [&] { w->NewTopTrack(w->BottomTrack); }},
      {"to the last rows", [&] { w->NewTopTrack(40); }},
      {"a row up", [&] { w->NewTopTrack(39); }},
  };
  for (const auto& s : steps) {
    const int kept = std::min(w->BottomTrack, 9);
    TTrkInfoCompositeFrame* before = w->StripOfTrack(kept);
    s.act();
    const QImage shown = strips();
    for (int t = w->TopTrack; t <= w->BottomTrack; ++t) {
      ASSERT_NE(w->StripOfTrack(t), nullptr) << s.name << ": track " << t;
      EXPECT_EQ(w->StripOfTrack(t)->TrackNumber, t) << s.name;
    }
    // A track shown before and after keeps its strip.
    if (before && kept >= w->TopTrack && kept <= w->BottomTrack) EXPECT_EQ(w->StripOfTrack(kept), before) << s.name;
    w->AdjustTrackInfoSpacing(false);
    const QImage filled = strips();
    ASSERT_EQ(shown.size(), filled.size()) << s.name;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        ASSERT_EQ(shown.pixel(x, y), filled.pixel(x, y)) << s.name << " at " << x << "," << y + w->TopMargin
                                                         << " (track " << w->WindowYPosToTrackNum(y + w->TopMargin) << ")";
  }
}

}  // namespace
}  // namespace vx
