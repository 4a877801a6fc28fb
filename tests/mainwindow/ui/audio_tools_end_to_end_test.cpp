// The audio track tools through the program's start-up, offscreen, as a user
// meets them in the menus: Edit > Cut of a range inside a tone region leaves
// its head and tail on the track and the middle on the clipboard, Edit >
// Undo gives back the whole region; Track > Merge 2 Mono Audio Tracks to
// Stereo and Split a Stereo Track Into 2 Mono Tracks copy every sample; and
// Track > Consolidate Audio Region joins a track's regions into one; Track >
// Time Stretch doubles a range through the converter.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <set>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/crossfade_pieces.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/temp_wave_files.h"
#include "audiowork/editing/ui/file_copy_progress.h"
#include "audiowork/editing/ui/stereo_dialogs.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/progress_forms.h"
#include "editing/ui/marker_range_dialogs.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/ui/time_stretch_dialog.h"
#include "editing/clipboard_options.h"
#include "editing/undo_history.h"
#include "editing/volume_nodes.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_chordscope.h"
#include "platform/paths.h"
#include "plugins/plugin_host.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

struct TToolRegion {
  int32_t Tick;
  std::string Data;
  bool operator==(const TToolRegion&) const = default;
};

std::vector<TToolRegion> RegionsOf(EvPntr first, EvPntr last) {
  std::vector<TToolRegion> out;
  for (EvPntr e = first; e; e = e == last ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    const std::string bytes = ReadFileBytes(w->TempFileName);
    out.push_back({e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
  }
  return out;
}
std::vector<TToolRegion> ToolRegions(int slot) { return RegionsOf(Song.TrackEventHeads[slot], Song.TrackEventTails[slot]); }

std::string DataOf(const std::string& path) {
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(path, info)) return {};
  return ReadFileBytes(path).substr(size_t(info.DataOffset), size_t(info.DataSize));
}

class AudioToolsEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!HaveSox()) GTEST_SKIP() << "sox missing";
    ASSERT_TRUE(StartUp());
    SetSongAudioFormat(44100, 16);
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  template <typename Form>
  void Answer(std::function<void(Form*)> fill) {
    answers.push_back([fill](QDialog* d) {
      auto* f = qobject_cast<Form*>(d);
      if (!f) {
        d->reject();
        return;
      }
      fill(f);
      f->accept();
    });
  }
  std::string Tone(const std::string& name, double seconds, int hz) {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine " +
               std::to_string(hz) + " vol 0.4");
    return path;
  }
  void PlaceTone(int track, int32_t tick, const std::string& path) {
    Song.TrackVars->TrackType[track] = 2;
    ASSERT_TRUE(InsertWaveFileIntoTrack(tick, kInsertWaveOverwrite, track, path, false, false, 0, false));
  }
  std::string dir = MakeTempDir("audiotools_e2e");
};

TEST_F(AudioToolsEndToEnd, CutOfARangeInsideARegionThenUndo) {
  const std::string tone = Tone("t", 4.0, 440);
  PlaceTone(1, 0, tone);
  const std::string data = DataOf(tone);
  const int32_t from = MsToTicks(1000, false), thru = MsToTicks(2000, false) - 1;
  FromValue = from;
  ThruValue = thru;
  Song.TrackVars->CurrentTrack = 1;
  Answer<TCUT>([](TCUT*) {});
  Trigger("MenuCut");
  const size_t a = size_t(FileBytesAtTick(from)), b = size_t(FileBytesAtTick(thru + 1));
  EXPECT_EQ(ToolRegions(1), (std::vector<TToolRegion>{{0, data.substr(0, a)}, {thru + 1, data.substr(b)}}));
  EXPECT_EQ(RegionsOf(SongClipboard.First[1], SongClipboard.Last[1]),
            (std::vector<TToolRegion>{{0, data.substr(a, b - a)}}));
  Trigger("MenuUndo");
  EXPECT_EQ(ToolRegions(1), (std::vector<TToolRegion>{{0, data}}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > New: a clipboard holding audio (the old song's regions) is emptied
// with every other clipboard, one holding MIDI only is kept; the old song's
// chord-detection results go, and the new song's whole range is the newest
// recent range.
TEST_F(AudioToolsEndToEnd, NewSongEmptiesAnAudioClipboardAndKeepsAMidiOne) {
  const auto newSong = [this] {
    Song.SongModified = false;
    Trigger("MenuNew");
  };
  InsertEvent(3, 0x90, 60, 90, 0, 100, false);
  UpdateSongEnd();
  Song.TrackVars->CurrentTrack = 3;
  FromValue = 0;
  ThruValue = 479;
  Answer<TCOPY>([](TCOPY*) {});
  Trigger("MenuCopy");
  ASSERT_GT(ClipboardEventCount, 0);
  newSong();
  EXPECT_GT(ClipboardEventCount, 0) << "MIDI on the clipboard stays for the next song";

  PlaceTone(1, 0, Tone("t", 2.0, 440));
  Song.TrackVars->CurrentTrack = 1;
  FromValue = 0;
  ThruValue = 479;
  Answer<TCOPY>([](TCOPY*) {});
  Trigger("MenuCopy");
  ASSERT_NE(SongClipboard.First[1], nullptr);
  MainFormChordscopeVars.ChordscopeResultsPresent = true;
  newSong();
  EXPECT_EQ(SongClipboard.First[1], nullptr);
  EXPECT_EQ(ClipboardEventCount, 0);
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeResultsPresent);
  ASSERT_GT(ClipOpts.RecentRangeCount, 0);
  const TRecentRange& newest = ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1];
  EXPECT_EQ(newest.From, 0);
  EXPECT_EQ(newest.Thru, Song.TempoVars->PPQ * 4 * 999);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Chord interpretation is offered for a loaded song without chords only when
// it has MIDI notes: a song of audio alone opens without the question.
TEST_F(AudioToolsEndToEnd, AnAudioOnlySongIsNotOfferedChordInterpretation) {
  PlaceTone(1, 0, Tone("t", 1.0, 440));
  const std::string seq = dir + "audio_only.SEQ";
  AnswerFile(seq);
  Trigger("MenuSaveAs");
  MainOptions.SetByte(MainOpt::AutoInterpretChords, 1);  // ask
  Song.SongModified = false;
  Trigger("MenuNew");
  boxes.clear();
  AnswerFile(seq);
  Trigger("MenuOpen");
  ASSERT_EQ(Song.TrackVars->TrackType[1], 2);
  for (const std::string& b : boxes) EXPECT_EQ(b.find(PS(3401)), std::string::npos) << b;
  MainOptions.SetByte(MainOpt::AutoInterpretChords, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The long audio edits show a progress window over the disabled main window;
// its Cancel calls the edit off with message 2596, leaving the song, its
// region files, the clipboard and the undo history as they were.
TEST_F(AudioToolsEndToEnd, CancelInTheProgressWindowCallsTheEditOff) {
  const std::string tone = Tone("t", 8.0, 440);
  PlaceTone(1, 0, tone);
  PlaceTone(2, 0, tone);
  Song.TrackVars->Selected[1] = Song.TrackVars->Selected[2] = true;
  Song.TrackVars->CurrentTrack = 1;
  FromValue = MsToTicks(1000, false);
  ThruValue = MsToTicks(3000, false) - 1;
  Answer<TCOPY>([](TCOPY*) {});
  Trigger("MenuCopy");
  ASSERT_NE(SongClipboard.First[1], nullptr);
  const auto track1 = ToolRegions(1), track2 = ToolRegions(2);
  const auto clip = RegionsOf(SongClipboard.First[1], SongClipboard.Last[1]);
  const auto files = NumberedTempFiles();
  const uint8_t head = UndoVars.UndoHistory->Head, tail = UndoVars.UndoHistory->Tail;

  // Cancel is pressed as soon as the window shows; the main window is off meanwhile.
  int shown = 0;
  bool mainWasDisabled = false;
  QTimer presser;
  presser.setInterval(0);
  QObject::connect(&presser, &QTimer::timeout, [&] {
    TProgressForm* f = FileCopyProgressForm();
    if (!f || !f->AbortButton->isVisible() || f->WantToAbort) return;
    ++shown;
    mainWasDisabled = !form->isEnabled();
    f->AbortButton->click();
  });
  presser.start();
  // Opening a cut's undo level empties the clipboard (the cut replaces it),
  // so the cut comes last and leaves no clipboard to compare.
  struct TCase {
    const char* name;
    QAction* menu;
    std::function<void()> answer;
    bool keepsClipboard;
  };
  const TCase cases[] = {
      {"paste", form->MenuPaste,
       [&] {
         Answer<TPASTE>([](TPASTE* f) {
           f->MemoID200->setText("1");
           f->Creategaponalltracks->setChecked(true);
         });
       },
       true},
      {"insert bars", form->InsertorDeleteBarsfromsong1,
       [&] {
         answers.push_back([](QDialog* d) {
           d->findChild<QLineEdit*>("Edit1")->setText("2");
           d->findChild<QLineEdit*>("Edit2")->setText("1");
           qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
         });
       },
       true},
      {"cut", form->MenuCut, [&] { Answer<TCUT>([](TCUT*) {}); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = shown;
    c.answer();
    AnswerBox(QMessageBox::Ok);
    boxes.clear();
    ASSERT_NE(c.menu, nullptr);
    ASSERT_TRUE(c.menu->isEnabled());
    c.menu->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(shown, before + 1);
    EXPECT_TRUE(mainWasDisabled);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(FileCopyProgressForm(), nullptr);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("This edit canceled by user."), std::string::npos) << boxes.back();
    EXPECT_EQ(ToolRegions(1), track1);
    EXPECT_EQ(ToolRegions(2), track2);
    const auto now = NumberedTempFiles();
    EXPECT_TRUE(std::includes(files.begin(), files.end(), now.begin(), now.end())) << "a stray region file";
    if (c.keepsClipboard) {
      EXPECT_EQ(RegionsOf(SongClipboard.First[1], SongClipboard.Last[1]), clip);
      EXPECT_EQ(now, files);
    }
    EXPECT_EQ(UndoVars.UndoHistory->Head, head);
    EXPECT_EQ(UndoVars.UndoHistory->Tail, tail);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Edit > Paste with "Crossfade audio": once the option is on, Edit > Copy
// keeps the copied range's 10 ms edges, and the paste places a crossfaded
// region of its own before and after the pasted block; the destination's
// audio resumes after each. Edit > Undo gives the track back.
TEST_F(AudioToolsEndToEnd, PasteWithCrossfadeAudioPlacesFadedEdgeRegions) {
  const std::string tone = Tone("t", 6.0, 440);
  PlaceTone(1, 0, tone);
  Song.TrackVars->CurrentTrack = 1;
  const int32_t from = MsToTicks(3000, false), thru = MsToTicks(4000, false) - 1;
  const int32_t at = MsToTicks(1000, false);
  auto copy = [&] {
    FromValue = from;
    ThruValue = thru;
    Answer<TCOPY>([](TCOPY*) {});
    Trigger("MenuCopy");
  };
  auto paste = [&] {
    Answer<TPASTE>([&](TPASTE* f) {
      f->MemoID200->setText("1");
      f->Overwriteexistingdata->setChecked(true);
      f->CrossfadeCheckbox->setChecked(true);
    });
    Song.TimeVars->CurrentTick.store(at);
    Trigger("MenuPaste");
  };
  // The first paste turns the option on; the copy before it kept no edges.
  copy();
  const auto original = ToolRegions(1);
  paste();
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::CrossfadeWhenPasting));
  Trigger("MenuUndo");
  ASSERT_EQ(ToolRegions(1), original);
  copy();
  ASSERT_NE(CrossfadePiecesVars.SourceEdgePieces[kEdgeBefore][1], nullptr);
  ASSERT_NE(CrossfadePiecesVars.SourceEdgePieces[kEdgeAfter][1], nullptr);
  paste();
  const int32_t x = CrossfadeTicksAt(at), length = thru - from + 1;
  const auto regions = ToolRegions(1);
  ASSERT_EQ(regions.size(), 5u);
  const std::string data = DataOf(tone);
  EXPECT_EQ(regions[0], (TToolRegion{0, data.substr(0, size_t(FileBytesAtTick(at - x)))}));
  EXPECT_EQ(regions[1].Tick, at - x);
  EXPECT_NEAR(double(regions[1].Data.size()), double(FileBytesAtTick(at) - FileBytesAtTick(at - x)), 2.0);
  EXPECT_EQ(regions[2].Tick, at);
  EXPECT_EQ(regions[3].Tick, at + length);
  EXPECT_EQ(regions[4].Tick, at + length + x);
  // The before piece starts on the destination's sample and ends near the copy's pre-roll.
  EXPECT_EQ(regions[1].Data.substr(0, 2), data.substr(size_t(FileBytesAtTick(at - x)), 2));
  Trigger("MenuUndo");
  EXPECT_EQ(ToolRegions(1), original);
  MainOptions.SetBool(MainOpt::CrossfadeWhenPasting, false);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Edit > Copy and Edit > Paste with "Volume/Gain Nodes": the pasted block
// starts and ends at the volume levels the copied range had, the track's
// envelope arrives at the block and resumes after it at its own levels, and
// Edit > Undo gives back the old nodes.
TEST_F(AudioToolsEndToEnd, PasteWithNodesKeepsTheLevelsAtTheBlocksEdges) {
  PlaceTone(1, 0, Tone("t", 6.0, 440));
  Song.TrackVars->CurrentTrack = 1;
  const int32_t from = MsToTicks(1000, false), thru = MsToTicks(2000, false) - 1;
  const int32_t at = MsToTicks(4500, false), length = thru - from + 1;
  for (auto [ms, level] : {std::pair{0, 100}, {1500, 20}, {4000, 100}})
    InsertEvent(1, 0xB0, 87, uint8_t(level), MsToTicks(ms, false), 0, false);
  const int32_t sourceFrom = VolumeNodeLevelAt(1, from, false), sourceThru = VolumeNodeLevelAt(1, thru, false);
  ASSERT_NE(sourceFrom, 100);
  auto volumeNodes = [] {
    std::vector<std::pair<int32_t, int>> out;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if (e->EventType == 0xB0 && e->ByteB == 87) out.push_back({e->TimeStamp, e->ByteC});
    return out;
  };
  const auto oldNodes = volumeNodes();
  FromValue = from;
  ThruValue = thru;
  Answer<TCOPY>([](TCOPY* f) { f->NodeCheckBox->setChecked(true); });
  Trigger("MenuCopy");
  Answer<TPASTE>([&](TPASTE* f) {
    f->MemoID200->setText("1");
    f->Overwriteexistingdata->setChecked(true);
    f->NodeCheckBox->setChecked(true);
  });
  Song.TimeVars->CurrentTick.store(at);
  Trigger("MenuPaste");
  EXPECT_EQ(VolumeNodeLevelAt(1, at, false), 100) << "the track arrives at its own level";
  EXPECT_EQ(VolumeNodesVars.VolumeLevelAfterStep, sourceFrom);
  EXPECT_EQ(VolumeNodeLevelAt(1, at + length - 1, false), sourceThru);
  EXPECT_EQ(VolumeNodeLevelAt(1, at + length, false), 100) << "and resumes at it";
  Trigger("MenuUndo");
  EXPECT_EQ(volumeNodes(), oldNodes);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Save Scrap keeps copied audio in a file; Load Scrap into the song after
// its tempo has doubled puts the clipboard's region at the tick of its time
// under the new tempo, and Edit > Paste puts the copied samples there.
TEST_F(AudioToolsEndToEnd, LoadedScrapAudioPastesAtItsTimeUnderTheSongsTempo) {
  const std::string tone = Tone("t", 3.0, 440);
  PlaceTone(1, MsToTicks(1000, false), tone);
  const std::string data = DataOf(tone);
  Song.TrackVars->CurrentTrack = 1;
  FromValue = 0;
  ThruValue = MsToTicks(4000, false) - 1;
  Answer<TCOPY>([](TCOPY*) {});
  Trigger("MenuCopy");
  const std::string scrap = dir + "PART.SEQ";
  AnswerFile(scrap);
  Trigger("MenuSaveScrap");
  ASSERT_TRUE(std::filesystem::exists(scrap));
  TempoHead->Tempo *= 2;
  Song.TempoVars->BPM = TempoHead->Tempo;
  const int32_t second = MsToTicks(1000, false);
  AnswerFile(scrap);
  Trigger("MenuLoadScrap");
  EXPECT_EQ(RegionsOf(SongClipboard.First[1], SongClipboard.Last[1]), (std::vector<TToolRegion>{{second, data}}));
  Answer<TPASTE>([](TPASTE* f) {
    f->MemoID200->setText("1");
    f->Overwriteexistingdata->setChecked(true);
  });
  Song.TimeVars->CurrentTick.store(0);
  Trigger("MenuPaste");
  EXPECT_EQ(ToolRegions(1), (std::vector<TToolRegion>{{second, data}}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioToolsEndToEnd, MergeTwoMonoTracksToStereoAndSplitThemBack) {
  const std::string l = Tone("l", 2.0, 330), r = Tone("r", 2.0, 550);
  PlaceTone(2, 0, l);
  PlaceTone(3, 120, r);
  Song.TrackVars->Selected[2] = Song.TrackVars->Selected[3] = true;
  // With real-time effects each track's plug-in group follows its channels.
  MainOptions.SetByte(MainOpt::RealTimeEffects, 1);
  ASSERT_NE(DXPluginHostForm, nullptr);
  Answer<TMergeMonoAudioTracksToStereo>([](TMergeMonoAudioTracksToStereo* d) {
    EXPECT_EQ(d->Edit1->text(), "2");
    EXPECT_EQ(d->Edit2->text(), "3");
    d->Edit3->setText("5");
  });
  Trigger("MenuCombineTwoMonoAudioTrackstoStereo");
  EXPECT_EQ(Song.TrackVars->TrackType[5], 3);
  EXPECT_EQ(ToolRegions(5), (std::vector<TToolRegion>{{0, DataOf(l)}}));
  EXPECT_EQ(ToolRegions(5 + 48), (std::vector<TToolRegion>{{120, DataOf(r)}}));
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(5), 2);
  Answer<TSplitStereoToMono>([](TSplitStereoToMono* d) {
    d->Edit1->setText("6");
    d->Edit2->setText("7");
    d->Edit3->setText("5");
  });
  Trigger("MenuSplitStereoTrackToMono");
  EXPECT_EQ(Song.TrackVars->TrackType[6], 2);
  EXPECT_EQ(Song.TrackVars->TrackType[7], 2);
  EXPECT_EQ(ToolRegions(6), ToolRegions(5));
  EXPECT_EQ(ToolRegions(7), ToolRegions(5 + 48));
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(6), 1);
  EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(7), 1);
  MainOptions.SetByte(MainOpt::RealTimeEffects, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioToolsEndToEnd, ConsolidateAudioRegionJoinsATracksRegions) {
  const std::string a = Tone("a", 1.0, 440), b = Tone("b", 1.0, 660);
  PlaceTone(4, 0, a);
  const int32_t second = MsToTicks(2000, false);
  PlaceTone(4, second, b);
  Song.TrackVars->CurrentTrack = 4;
  FromValue = 0;
  ThruValue = MsToTicks(3000, false) - 1;
  Answer<TFromThruDialog>([](TFromThruDialog*) {});
  Trigger("MenuConsolidateAudioRegion");
  const auto regions = ToolRegions(4);
  ASSERT_EQ(regions.size(), 1u);
  const std::string gap(size_t(FileBytesAtTick(second)) - DataOf(a).size(), '\0');
  EXPECT_EQ(regions[0], (TToolRegion{0, DataOf(a) + gap + DataOf(b)}));
  Trigger("MenuUndo");
  EXPECT_EQ(ToolRegions(4).size(), 2u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Cancel keeps what the dialog's switches and amounts were set to for its next
// showing, and stretches nothing.
TEST_F(AudioToolsEndToEnd, TimeStretchCancelKeepsTheSettingsForTheNextShowing) {
  PlaceTone(2, 0, Tone("c", 1.0, 440));
  Song.TrackVars->CurrentTrack = 2;
  FromValue = 0;
  ThruValue = MsToTicks(1000, false) - 1;
  answers.push_back([](QDialog* d) {
    auto* f = qobject_cast<TTimeStretchDialog*>(d);
    if (!f) return d->reject();
    f->PitchShiftEnabledCheckBox->setChecked(false);
    f->SemitonesSpinEdit->setText("7");
    f->CentsSpinEdit->setText("-30");
    f->LengthSpinEdit.Edit->setText("125");
    f->reject();
  });
  Trigger("MenuTimeStretch");
  struct Shown {
    bool PitchOn = true;
    std::string Semitones, Cents, Length;
  } shown;
  answers.push_back([&shown](QDialog* d) {
    auto* f = qobject_cast<TTimeStretchDialog*>(d);
    if (!f) return d->reject();
    shown = {f->PitchShiftEnabledCheckBox->isChecked(), f->SemitonesSpinEdit->text().toStdString(),
             f->CentsSpinEdit->text().toStdString(), f->LengthSpinEdit.Edit->text().toStdString()};
    f->reject();
  });
  Trigger("MenuTimeStretch");
  EXPECT_TRUE(answers.empty()) << "both showings were answered";
  EXPECT_FALSE(shown.PitchOn);
  EXPECT_EQ(shown.Semitones, "7");
  EXPECT_EQ(shown.Cents, "-30");
  EXPECT_EQ(shown.Length, "125");
  EXPECT_EQ(ToolRegions(2).size(), 1u) << "nothing was stretched";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Track > Time Stretch and Pitch Shift Selected Audio Tracks: the dialog's
// 200 % length (its speed box follows at 50 %) runs the program's own
// converter; the region at From is twice as long and still a tone; Edit >
// Undo gives the old region back.
TEST_F(AudioToolsEndToEnd, TimeStretchDoublesTheRangeThroughTheConverterAndUndoes) {
  const std::string tone = Tone("s", 1.0, 440);
  PlaceTone(2, 0, tone);
  const std::string data = DataOf(tone);
  const int64_t frames = int64_t(data.size() / 2);
  // New length in percent and the stretch it gives.
  for (const auto& [length, ratio] : {std::pair<const char*, double>{"200", 2.0}, {"150", 1.5}}) {
    SCOPED_TRACE(length);
    Song.TrackVars->CurrentTrack = 2;
    FromValue = 0;
    ThruValue = MsToTicks(1000, false) - 1;
    static const char* typed;
    typed = length;
    Answer<TTimeStretchDialog>([](TTimeStretchDialog* d) {
      d->PitchShiftEnabledCheckBox->setChecked(false);
      d->LengthSpinEdit.Edit->setText(typed);
      d->UpdateRelatedValues(1);
      if (std::string(typed) == "200") EXPECT_EQ(d->SpeedSpinEdit.Edit->text(), "50");
    });
    Trigger("MenuTimeStretch");
    const auto regions = ToolRegions(2);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].Tick, 0);
    // The converter stretches the range offline: exactly the ratio's frames,
    // in the data and in the region file's header as soxi reads it.
    EXPECT_EQ(int64_t(regions[0].Data.size()), 2 * std::llround(ratio * double(frames)));
    const TWaveEvent* w = GetWaveEvent(Song.TrackEventHeads[2]);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Soxi("-s", w->TempFileName), std::llround(ratio * double(frames)));
    int32_t peak = 0;
    for (size_t i = 0; i + 1 < regions[0].Data.size(); i += 2)
      peak = std::max<int32_t>(peak, std::abs(int16_t(uint8_t(regions[0].Data[i]) | (uint8_t(regions[0].Data[i + 1]) << 8))));
    EXPECT_GT(peak, 6000) << "the stretched tone is not silence";
    EXPECT_TRUE(Song.SongModified);
    Trigger("MenuUndo");
    EXPECT_EQ(ToolRegions(2), (std::vector<TToolRegion>{{0, data}}));
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test
