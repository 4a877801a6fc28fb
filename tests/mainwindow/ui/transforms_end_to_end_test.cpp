// The range transforms as a user meets them: the program's own start-up
// offscreen, a MIDI file opened from the File menu, Quantize, Pitch Transpose,
// Change Velocities, Rechannel and Fill run from the Edit menu through their
// dialogs, the result heard on the capture device, each step undone from the
// Edit menu until the original song plays again; and a type-0 file split into
// one track per channel when it is opened.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/transform_dialogs.h"
#include "platform/devices/midi.h"
#include "notation/engine/notation_settings.h"
#include "settings/ini_variables.h"
#include "mainwindow/ui/tool_bars.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/mainwindow/ui/told_windows.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using TEvent = std::tuple<int, int32_t, int, int, int, int>;

std::vector<TEvent> TransformedEvents() {
  std::vector<TEvent> out;
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      out.emplace_back(t, e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->EventType == 127 ? 0 : e->Dur);
  return out;
}

std::string SongChunk(const std::vector<uint8_t>& body) {
  std::string s = "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
  s.append(body.begin(), body.end());
  return s;
}

void VarLen(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) b.push_back(bytes[--n] | 0x80);
  b.push_back(bytes[0]);
}

// Six notes in bar 1, 40 ticks off the sixteenth grid at 480 ticks per quarter, 120 BPM.
const int32_t kStarts[] = {40, 280, 520, 680, 1000, 1160};
const int32_t kQuantized[] = {0, 240, 480, 720, 960, 1200};
const uint8_t kPitches[] = {60, 62, 64, 65, 67, 69};

std::string OffGridFile() {
  std::string f = std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14);
  f += SongChunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> b;
  int32_t now = 0;
  std::vector<std::tuple<int32_t, uint8_t, uint8_t, uint8_t>> msgs;
  for (int i = 0; i < 6; ++i) {
    msgs.emplace_back(kStarts[i], 0x90, kPitches[i], 100);
    msgs.emplace_back(kStarts[i] + 100, 0x80, kPitches[i], 0);
  }
  std::sort(msgs.begin(), msgs.end());
  for (auto [t, s, n, v] : msgs) {
    VarLen(b, static_cast<uint32_t>(t - now));
    now = t;
    b.insert(b.end(), {s, n, v});
  }
  b.insert(b.end(), {0x00, 0xFF, 0x2F, 0x00});
  return f + SongChunk(b);
}

// Format 0: notes on channels 1, 3 and 10.
std::string TypeZeroFile() {
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14);
  f += SongChunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 60, 100, 0x00, 0x92, 64, 100, 0x00, 0x99, 36,
              100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0x82, 64, 0, 0x00, 0x89, 36, 0, 0x00, 0xFF, 0x2F, 0x00});
  return f;
}

// A piano part: a low chord, a middle-C chord, then a high note (format 1).
std::string PianoFile() {
  std::string f = std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14);
  f += SongChunk({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  f += SongChunk({0x00, 0x90, 40, 90, 0x00, 0x90, 43, 90, 0x00, 0x90, 47, 90, 0x83, 0x60, 0x80, 40, 0, 0x00, 0x80, 43, 0,
              0x00, 0x80, 47, 0, 0x00, 0x90, 60, 90, 0x00, 0x90, 64, 90, 0x00, 0x90, 67, 90, 0x83, 0x60, 0x80, 60, 0,
              0x00, 0x80, 64, 0, 0x00, 0x80, 67, 0, 0x00, 0x90, 72, 90, 0x83, 0x60, 0x80, 72, 0, 0x00, 0xFF, 0x2F,
              0x00});
  return f;
}

struct THeard {
  int64_t Us;
  std::vector<uint8_t> Bytes;
};

class TransformsEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("transforms_e2e");
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The next dialog is a range dialog of the given type; fill it and press OK.
  template <typename Dialog>
  void AnswerRange(const char* shot, std::function<void(Dialog*)> fill) {
    answers.push_back([shot, fill](QDialog* d) {
      auto* dialog = qobject_cast<Dialog*>(d);
      if (!dialog) {
        d->reject();
        return;
      }
      fill(dialog);
      test::SaveScreenshot(dialog, QString::fromLatin1(shot));
      dialog->OK->click();
    });
  }
  static void Type(QWidget* d, int tag, const char* text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(QString::fromUtf8(text));
  }
  // Bars 1 to 4 in the From and Thru fields.
  static void BarsOneToFour(QWidget* d) {
    for (auto [tag, text] : {std::pair{205, "1"}, std::pair{207, "1"}, std::pair{209, "0"}, std::pair{211, "4"},
                             std::pair{213, "4"}, std::pair{215, "479"}})
      Type(d, tag, text);
  }
  // Plays the song from the start until the last note-on expected was heard.
  std::vector<THeard> Play(size_t notes) {
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
    Song.TimeVars->CurrentTick = 0;
    form->PlayButtonClick();
    std::vector<THeard> heard;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
      heard.clear();
      size_t on = 0;
      for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
        for (const CapturedMidiRec& r : CapturedMidiOut(d))
          if (r.Bytes.size() == 3 && r.Bytes[0] >= 0x90 && r.Bytes[0] <= 0xBF && r.Bytes[0] != 0xB0 + 15) {
            if ((r.Bytes[0] & 0xF0) == 0xB0 && r.Bytes[1] != 7) continue;
            if ((r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0) ++on;
            heard.push_back({r.TimeUs, r.Bytes});
          }
      if (on >= notes) break;
      Pump();
      QThread::msleep(5);
    }
    form->StopButtonClick();
    Pump();
    return heard;
  }
  std::string dir;
};

TEST_F(TransformsEndToEnd, QuantizeTransposeVelocityRechannelFillThenUndoEachStep) {
  const std::string midi = dir + "offgrid.mid";
  test::WriteFileBytes(midi, OffGridFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e && !slot; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) slot = t;
  ASSERT_GT(slot, 0);
  Song.TrackVars->CurrentTrack = slot;
  // The track plays its events' own channels (no forced channel), so the
  // rechannelled events are heard on their new channel.
  Song.TrackVars->Channel[slot] = 0;
  const std::vector<TEvent> opened = TransformedEvents();

  AnswerRange<TQUANTIZE>("quantize_dialog", [](TQUANTIZE* d) {
    Type(d, 101, "100");
    d->ComboBoxID104->setCurrentIndex(6);
    BarsOneToFour(d);
  });
  Trigger("MenuQuantize");
  AnswerRange<TTRANSPOSE>("transpose_dialog", [](TTRANSPOSE* d) {
    Type(d, 101, "3");
    BarsOneToFour(d);
  });
  Trigger("MenuPitchTranspose");
  AnswerRange<TCHANGEVEL>("change_velocities_dialog", [](TCHANGEVEL* d) {
    Type(d, 101, "50");
    BarsOneToFour(d);
  });
  Trigger("MenuChangeVelocities");
  AnswerRange<TRECHANNEL>("rechannel_dialog", [](TRECHANNEL* d) {
    Type(d, 101, "1");
    Type(d, 102, "16");
    Type(d, 103, "2");
    Type(d, 104, "2");
    BarsOneToFour(d);
  });
  Trigger("MenuRechannel");
  // Fill: controller 7 from 0 to 127 over bar 1 on channel 2, then the controller number.
  AnswerRange<TFILL>("fill_dialog", [](TFILL* d) {
    d->Controller->click();
    Type(d, 104, "0");
    Type(d, 105, "127");
    Type(d, 106, "2");
    BarsOneToFour(d);
    Type(d, 211, "1");
  });
  answers.push_back([](QDialog* d) {
    auto* number = qobject_cast<TINTEGEREDIT*>(d);
    if (!number) {
      d->reject();
      return;
    }
    number->MemoID217->setText("7");
    test::SaveScreenshot(number, "fill_controller_number");
    number->OKButton->click();
  });
  Trigger("MenuFill");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_EQ(form->MenuUndo->text().toStdString().find("(Fill)") != std::string::npos, true)
      << form->MenuUndo->text().toStdString();

  // The song: notes on the grid, 3 higher, at half velocity, on channel 2, and the ramp.
  std::vector<std::tuple<int32_t, int, int, int>> notes;
  int ramp = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if ((e->EventType & 0xF0) == 0x90) notes.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC);
    if (e->EventType == 0xB1 && e->ByteB == 7) ++ramp;
  }
  ASSERT_EQ(notes.size(), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(notes[i], std::make_tuple(kQuantized[i], 0x91, kPitches[i] + 3, 50)) << i;
  EXPECT_EQ(ramp, 128);

  // Heard: the engine sends in tick order, so the ramp's events heard before
  // each note tell its tick (ramp event j lies at Round(j x 1919 / 127);
  // at equal ticks the ramp's event goes first). The original ticks lie 40
  // ticks (two or three ramp events) away from the quantized ones.
  auto heard = Play(6);
  std::vector<int> rampValues;
  std::vector<std::pair<int, std::vector<uint8_t>>> ons;  // ramp events heard before, bytes
  for (const THeard& h : heard) {
    if (h.Bytes[0] == 0xB1)
      rampValues.push_back(h.Bytes[2]);
    else if ((h.Bytes[0] & 0xF0) == 0x90 && h.Bytes[2] > 0)
      ons.emplace_back(static_cast<int>(rampValues.size()), h.Bytes);
  }
  ASSERT_EQ(ons.size(), 6u);
  EXPECT_TRUE(std::is_sorted(rampValues.begin(), rampValues.end()));
  EXPECT_EQ(rampValues.front(), 0);
  auto rampBefore = [](int32_t tick) {
    int n = 0;
    for (int j = 0; j < 128; ++j) n += static_cast<int>(std::nearbyint(j * 1919.0 / 127)) <= tick;
    return n;
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ons[i].second, (std::vector<uint8_t>{0x91, static_cast<uint8_t>(kPitches[i] + 3), 50})) << i;
    EXPECT_EQ(ons[i].first, rampBefore(kQuantized[i])) << i;
    EXPECT_NE(ons[i].first, rampBefore(kStarts[i])) << i;
  }

  // Undo each of the five steps from the Edit menu: the song is the opened one again.
  for (int i = 0; i < 5; ++i) Trigger("MenuUndo");
  EXPECT_EQ(TransformedEvents(), opened);
  heard = Play(6);
  std::vector<std::vector<uint8_t>> notesHeard;
  for (const THeard& h : heard) {
    EXPECT_NE(h.Bytes[0], 0xB1);
    if ((h.Bytes[0] & 0xF0) == 0x90 && h.Bytes[2] > 0) notesHeard.push_back(h.Bytes);
  }
  ASSERT_EQ(notesHeard.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(notesHeard[i], (std::vector<uint8_t>{0x90, kPitches[i], 100})) << i;
}

TEST_F(TransformsEndToEnd, TypeZeroFileWithSeveralChannelsIsSplitWhenTheUserSaysYes) {
  const std::string midi = dir + "type0.mid";
  test::WriteFileBytes(midi, TypeZeroFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  AnswerBox(QMessageBox::Yes);
  Trigger("MenuOpen");
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("File is Type 0"), std::string::npos) << boxes[1];
  std::map<int, std::vector<int>> channelsByTrack;
  for (const TEvent& e : TransformedEvents())
    if ((std::get<2>(e) & 0xF0) == 0x90) channelsByTrack[std::get<0>(e)].push_back(std::get<2>(e) & 0x0F);
  EXPECT_EQ(channelsByTrack, (std::map<int, std::vector<int>>{{1, {0}}, {3, {2}}, {10, {9}}}));
  EXPECT_EQ(Song.TrackVars->Channel[3], 3);
  EXPECT_EQ(Song.TrackVars->Channel[10], 10);

  // No: the file stays one track.
  AnswerFile(midi);
  AnswerBox(QMessageBox::No);
  Trigger("MenuOpen");
  channelsByTrack.clear();
  for (const TEvent& e : TransformedEvents())
    if ((std::get<2>(e) & 0xF0) == 0x90) channelsByTrack[std::get<0>(e)].push_back(std::get<2>(e) & 0x0F);
  ASSERT_EQ(channelsByTrack.size(), 1u);
  EXPECT_EQ(channelsByTrack.begin()->second.size(), 3u);
}

TEST_F(TransformsEndToEnd, SplitPianoTrackSavedAsMidiShowsBothHandsChannels) {
  const std::string midi = dir + "piano.mid";
  test::WriteFileBytes(midi, PianoFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackEventHeads[t] && (Song.TrackEventHeads[t]->EventType & 0xF0) == 0x90) slot = t;
  ASSERT_GT(slot, 0);
  Song.TrackVars->CurrentTrack = slot;
  Song.TrackVars->Channel[slot] = 0;  // the events keep their own channels in the file
  AnswerRange<TSPLITPIANOHANDS>("split_piano_dialog", [](TSPLITPIANOHANDS* d) { BarsOneToFour(d); });
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuHandSplit");
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_NE(boxes.back().find("8/9"), std::string::npos) << boxes.back();
  EXPECT_EQ(HandSplitting, 1);

  const std::string saved = dir + "split.mid";
  AnswerFile(saved);
  form->MenuSaveAs->trigger();
  Pump();
  ASSERT_TRUE(std::filesystem::exists(saved));
  std::string csv;
  if (FILE* p = popen(("midicsv '" + saved + "'").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) csv += buf;
    pclose(p);
  }
  // midicsv counts channels from 0: channel 8 is 7, channel 9 is 8.
  for (int n : {40, 43, 47}) EXPECT_NE(csv.find("Note_on_c, 7, " + std::to_string(n) + ", 90"), std::string::npos) << n << csv;
  for (int n : {60, 64, 67, 72})
    EXPECT_NE(csv.find("Note_on_c, 8, " + std::to_string(n) + ", 90"), std::string::npos) << n << csv;
  // Undo puts the notes back on channel 1.
  Trigger("MenuUndo");
  EXPECT_EQ(Song.TrackEventHeads[slot]->EventType, 0x90);
}

TEST_F(TransformsEndToEnd, ResolutionMenuRescalesTheSongAndClearsUndo) {
  const std::string midi = dir + "offgrid.mid";
  test::WriteFileBytes(midi, OffGridFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackEventHeads[t] && (Song.TrackEventHeads[t]->EventType & 0xF0) == 0x90) slot = t;
  ASSERT_GT(slot, 0);
  Song.TrackVars->CurrentTrack = slot;
  AnswerRange<TTRANSPOSE>("transpose_before_resolution", [](TTRANSPOSE* d) { Type(d, 101, "1"); });
  Trigger("MenuPitchTranspose");
  ASSERT_TRUE(form->MenuUndo->isEnabled());
  auto* res960 = form->findChild<QAction*>("MenuRes960");
  ASSERT_NE(res960, nullptr);
  // Opening the Options menu shows the song's resolution.
  emit form->OptionsMenu->aboutToShow();
  EXPECT_TRUE(form->findChild<QAction*>("MenuRes480")->isChecked());
  EXPECT_NE(form->findChild<QAction*>("MenuResolution")->text().toStdString().find("[480]"), std::string::npos);
  Trigger("MenuRes960");
  EXPECT_EQ(Song.TempoVars->PPQ, 960);
  EXPECT_TRUE(res960->isChecked());
  EXPECT_EQ(Song.TrackEventHeads[slot]->TimeStamp, 80);  // 40 at 480 per quarter
  // Undo would have put back lists at 480 per quarter: there is nothing to undo.
  EXPECT_FALSE(form->MenuUndo->isEnabled());
  // A resolution no item offers leaves every item unticked.
  Song.TempoVars->PPQ = 100;
  emit form->OptionsMenu->aboutToShow();
  for (QAction* a : form->findChild<QAction*>("MenuResolution")->menu()->actions())
    EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
  Song.TempoVars->PPQ = 960;
}

TEST_F(TransformsEndToEnd, GuitarCleanupReportsWhatItDid) {
  const std::string midi = dir + "offgrid.mid";
  test::WriteFileBytes(midi, OffGridFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackEventHeads[t] && (Song.TrackEventHeads[t]->EventType & 0xF0) == 0x90) slot = t;
  ASSERT_GT(slot, 0);
  Song.TrackVars->CurrentTrack = slot;
  const int32_t before = Song.TrackVars->EventCount[slot];
  // Notes on channel 1 (string 1) softer than 101 are glitches.
  answers.push_back([](QDialog* d) {
    auto* g = qobject_cast<TMIDIGuitUtilsDlg*>(d);
    if (!g) {
      d->reject();
      return;
    }
    BarsOneToFour(g);
    g->SpinEdit1->setText("101");
    test::SaveScreenshot(g, "guitar_cleanup_dialog");
    g->Button2->click();
  });
  AnswerBox(QMessageBox::Ok);
  Trigger("MIDIGuitarCleanupBtn");
  EXPECT_TRUE(unexpected.empty());
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_NE(boxes.back().find("6 glitches were removed."), std::string::npos) << boxes.back();
  EXPECT_NE(boxes.back().find("Latency adjustment was not enabled"), std::string::npos) << boxes.back();
  EXPECT_EQ(Song.TrackVars->EventCount[slot], before - 6);
  Trigger("MenuUndo");
  EXPECT_EQ(Song.TrackVars->EventCount[slot], before);

  // The toolbar's clean-up button runs the same command: the track sheet,
  // the Bars and Tracks windows show the cleaned track.
  answers.push_back([](QDialog* d) {
    auto* g = qobject_cast<TMIDIGuitUtilsDlg*>(d);
    if (!g) {
      d->reject();
      return;
    }
    BarsOneToFour(g);
    g->SpinEdit1->setText("101");
    g->Button2->click();
  });
  AnswerBox(QMessageBox::Ok);
  test::TToldWindows told;
  form->ToolBars->ButtonsByKey.at("utilities_cleanup")->click();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(Song.TrackVars->EventCount[slot], before - 6);
  for (const char* w : {"track sheet", "bars", "tracks"})
    EXPECT_TRUE(told.Told(w, WM_USER + 1)) << w << ": " << told.List();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
