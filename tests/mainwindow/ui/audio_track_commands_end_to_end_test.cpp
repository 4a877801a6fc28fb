// Whole audio tracks through the program's start-up, offscreen, played on the
// null device recording to WAV: Track > Duplicate of a stereo track with two
// regions gives a track that sounds the same from region files of its own;
// Track > Merge of two audio tracks gives one audio track holding their mix;
// Key Signature with audio transposition moves an audio track's pitch by the
// key change at the same length; the Tracks window's track menu, opened by a
// right press on a track's picture, names the category chosen for a vocal, a
// percussion and a harmony track.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "editing/key_change.h"
#include "editing/ui/key_merge_dialogs.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "mixer/ui/new_mixer_form.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/track_strip.h"

namespace vx::test {
namespace {

// A snapshot of one audio region, taken by value so that it can still be compared after a command
// has changed the track's events.
struct TRegionCopy {
  int32_t Tick;
  std::string File, Data;
};

// Walks the slot's event list in order and stops by comparing with the tail, so it does not depend
// on what the tail's next pointer holds. An empty slot has a null head and gives an empty vector.
std::vector<TRegionCopy> Regions(int slot) {
  std::vector<TRegionCopy> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    // The whole file is read and the region's bytes are cut out by offset and size, so header
    // bytes never take part in a comparison of two regions.
    const std::string bytes = ReadFileBytes(w->TempFileName);
    out.push_back({e->TimeStamp, w->TempFileName, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
  }
  return out;
}

std::vector<int16_t> Samples(const std::string& data) {
  std::vector<int16_t> v(data.size() / 2);
  std::memcpy(v.data(), data.data(), v.size() * 2);
  return v;
}

// Normalised correlation at zero shift over the shorter length, so both recordings must start at
// the same point. Level drops out: if b is twice a, ab is 2S, aa is S and bb is 4S, giving 2S / 2S
// = 1. Callers that care about loudness must compare Rms as well. Silence on either side gives 0,
// which fails the thresholds instead of dividing by zero.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Level in 16-bit sample units. A Tone sine at volume 0.3 peaks near 9830 and has an RMS near 6950
// in its file, so a threshold of 1000 separates sound from silence with a wide margin.
double Rms(const std::vector<int16_t>& a) {
  double s = 0;
  for (int16_t x : a) s += double(x) * x;
  return a.empty() ? 0 : std::sqrt(s / double(a.size()));
}

// Starts the whole program for each test and supplies the steps they share: make a tone, place it
// on a slot, trigger a main-window action, record a solo playback and measure pitch.
class AudioTrackCommandsEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // A skip here keeps the test body from running, but TearDown still runs, with the program not
    // started. That is why TearDown checks form before using it.
    if (!HaveSox()) GTEST_SKIP() << "sox missing";
    ASSERT_TRUE(StartUp());
    // The divisions by 44100 and by 2 bytes per sample further down rest on this format.
    SetSongAudioFormat(44100, 16);
  }
  void TearDown() override {
    if (form) form->StopButtonClick();
    // The environment belongs to the process and outlives the test, so the recording path is
    // cleared here as well as in PlaySolo.
    unsetenv("VXW_AUDIO_WAV");
    ProgramTest::TearDown();
  }
  // Looks an action up by object name and requires it to be enabled, since triggering a disabled
  // action does nothing. Answers to the dialogs it opens must be queued before the call. A failed
  // assertion leaves only this helper, and the calling test goes on.
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Writes a mono 16-bit tone. At volume 0.3, two tones sounding together peak at 0.6 of full
  // scale, so their sum does not clip.
  std::string Tone(const std::string& name, double seconds, const std::string& wave, int hz) {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " " + wave + " " +
               std::to_string(hz) + " vol 0.3");
    return path;
  }
  void Place(int slot, int32_t tick, const std::string& path) {
    ASSERT_TRUE(InsertWaveFileIntoTrack(tick, kInsertWaveOverwrite, slot, path, false, false, 0, false));
  }
  // Plays the song from its start with only `tracks` heard (solo) until the
  // device has written `seconds` of audio; the interleaved stereo samples.
  std::vector<int16_t> PlaySolo(const std::vector<int>& tracks, double seconds, const std::string& name) {
    // Sets every track's flag, not just the listed ones, so a solo left from elsewhere cannot add
    // to the recording.
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Solo[t] = std::find(tracks.begin(), tracks.end(), t) != tracks.end();
    const std::string wav = dir + name + ".wav";
    // The path has to be in the environment before playback starts.
    setenv("VXW_AUDIO_WAV", wav.c_str(), 1);
    Song.TimeVars->CurrentTick.store(0);
    form->PlayButtonClick();
    // Counted in frames, one sample per channel: 2.4 s is 105840 frames.
    const int64_t want = int64_t(seconds * 44100);
    QElapsedTimer t, still;
    t.start();
    still.start();
    int64_t last = -1;
    while (t.elapsed() < 30000) {
      Pump();
      QThread::msleep(20);
      std::error_code ec;
      // A frame is two 16-bit samples, 4 bytes. The size includes the file's header, so this only
      // measures progress; callers check the number of samples actually read.
      const int64_t frames = std::filesystem::exists(wav) ? int64_t(std::filesystem::file_size(wav, ec) / 4) : 0;
      if (frames > want) break;
      // Each growth of the file restarts the stall timer, so it measures the time since the last
      // new audio.
      if (frames != last) still.start(), last = frames;
      // Requiring some audio first keeps a slow start of the device from being taken for the end
      // of the song.
      if (frames > 0 && still.elapsed() > 2000) break;  // the device stopped at the song's end
    }
    form->StopButtonClick();
    // At least 200 ms of event handling, giving the stop time to finish before the recording is
    // read.
    for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);
    unsetenv("VXW_AUDIO_WAV");
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Solo[t] = false;
    std::vector<int16_t> v = PlayedSamples(wav);
    // Cuts to the exact length so two recordings compare over the same span. A short recording is
    // left short, for the caller's size check to catch.
    if (v.size() > size_t(want) * 2) v.resize(size_t(want) * 2);
    return v;
  }
  // The median pitch in Hz aubiopitch hears in a mono 16-bit region.
  double MedianPitch(const std::string& data) {
    const std::string wav = dir + "pitch.wav";
    // The pitch tool reads a file, so the bare sample bytes are wrapped in a mono WAV first.
    WriteFileBytes(wav, MakeWav(1, 44100, 16, data));
    std::vector<double> hz;
    FILE* p = popen(("aubiopitch -i '" + wav + "' 2>/dev/null").c_str(), "r");
    if (!p) return 0;
    double at = 0, f = 0;
    // Each output line holds a time and a pitch. Values of 50 Hz or less, such as the 0 reported
    // where no pitch is found, are dropped so they cannot pull the median down.
    while (std::fscanf(p, "%lf %lf", &at, &f) == 2)
      if (f > 50) hz.push_back(f);
    pclose(p);
    // The 0 returned on failure makes the callers' pitch checks fail, as it is far from 220 Hz and
    // its logarithm is minus infinity.
    if (hz.empty()) return 0;
    std::sort(hz.begin(), hz.end());
    // The median ignores a few stray readings, such as octave jumps, that would shift a mean.
    return hz[hz.size() / 2];
  }
  std::string dir = MakeTempDir("audio_track_commands_e2e");
};

TEST_F(AudioTrackCommandsEndToEnd, DuplicateOfAStereoTrackSoundsTheSameFromFilesOfItsOwn) {
  // Track 2 stereo: two regions a side, the second 1.5 s after the song's start.
  Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
  Song.TrackVars->PlayState[2] = Song.TrackVars->PlayState[50] = 2;
  // The first regions last 1 s, so this start leaves half a second of silence between the two on
  // each side.
  const int32_t second = MsToTicks(1500, false);
  // The right side of a stereo track lies 48 slots above the left: 2 pairs with 50, and 5 with 53.
  // All four tones differ, so swapped sides or regions would show up in the byte comparison.
  Place(2, 0, Tone("l1", 1.0, "sine", 330));
  Place(50, 0, Tone("r1", 1.0, "square", 550));
  Place(2, second, Tone("l2", 1.0, "sawtooth", 220));
  Place(50, second, Tone("r2", 1.0, "sine", 880));
  const auto left = Regions(2), right = Regions(50);
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(right.size(), 2u);

  // Track > Duplicate of the current track alone, destination track 5.
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Song.TrackVars->CurrentTrack = 2;
  // Runs when the command opens its dialog. Rejecting a dialog without a line edit closes it, so
  // the command returns and the checks below fail instead of the test hanging.
  answers.push_back([](QDialog* d) {
    auto* edit = d->findChild<QLineEdit*>();
    if (!edit) return d->reject();
    edit->setText("5");
    d->accept();
  });
  Trigger("MenuDuplicate");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_TRUE(answers.empty()) << "the destination was not asked for";
  EXPECT_EQ(Song.TrackVars->TrackType[5], 3);
  for (const auto& [source, copy] : {std::pair{2, 5}, std::pair{50, 53}}) {
    SCOPED_TRACE(copy);
    const auto from = Regions(source), to = Regions(copy);
    ASSERT_EQ(to.size(), from.size());
    for (size_t i = 0; i < to.size(); ++i) {
      EXPECT_EQ(to[i].Tick, from[i].Tick);
      // A plain comparison prints only the region's index on failure, where an equality macro
      // would print both blocks of 88200 bytes.
      EXPECT_TRUE(to[i].Data == from[i].Data) << "region " << i;
      EXPECT_NE(to[i].File, from[i].File) << "the copy owns a file of its own";
    }
  }
  EXPECT_EQ(TrackNames[5], TrackNames[2]);

  // Each played alone: the same audio.
  const std::vector<int16_t> original = PlaySolo({2}, 2.4, "original");
  const std::vector<int16_t> duplicate = PlaySolo({5}, 2.4, "duplicate");
  ASSERT_GE(original.size(), size_t(2.4 * 44100) * 2);
  ASSERT_GE(duplicate.size(), size_t(2.4 * 44100) * 2);
  EXPECT_GT(Rms(original), 1000) << "the original was heard";
  EXPECT_GT(Correlation(original, duplicate), 0.999);
  // Correlation is blind to level, so this check is what catches a copy that plays louder or
  // softer.
  EXPECT_NEAR(Rms(duplicate) / Rms(original), 1.0, 0.01);

  // The source keeps its own files: erasing the copy leaves them.
  for (const TRegionCopy& r : left) EXPECT_TRUE(std::filesystem::exists(r.File));
}

// Track > Duplicate of a MIDI track in a song that holds audio keeps the
// recovery song up to date, as every edit of such a song does.
TEST_F(AudioTrackCommandsEndToEnd, DuplicateOfAMidiTrackInASongWithAudioSavesTheRecoverySong) {
  Song.TrackVars->TrackType[1] = 2;
  Place(1, 0, Tone("a", 0.5, "sine", 330));
  // A one-beat note, which makes track 2 a track with MIDI events only.
  InsertEvent(2, 0x90, 60, 100, 0, uint16_t(Song.TempoVars->PPQ), false);
  std::error_code ec;
  // Removed after the audio and the note are in place, so a file found later can only come from
  // the duplicate. The error code absorbs the case where there was none.
  std::filesystem::remove(RecoverySongPath(), ec);
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  Song.TrackVars->CurrentTrack = 2;
  answers.push_back([](QDialog* d) {
    auto* edit = d->findChild<QLineEdit*>();
    if (!edit) return d->reject();
    edit->setText("6");
    d->accept();
  });
  Trigger("MenuDuplicate");
  EXPECT_TRUE(answers.empty()) << "the destination was not asked for";
  EXPECT_NE(Song.TrackEventHeads[6], nullptr);
  EXPECT_TRUE(std::filesystem::exists(RecoverySongPath())) << "no recovery song after the duplicate";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioTrackCommandsEndToEnd, MergeOfTwoAudioTracksGivesOneTrackHoldingTheirMix) {
  Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[2] = 2;
  Song.TrackVars->PlayState[1] = Song.TrackVars->PlayState[2] = 2;
  Place(1, 0, Tone("a", 2.0, "sine", 440));
  // Starts at 0.5 s and ends at 2.0 s together with the first tone, so the mix is right only if
  // the merge keeps each region's position.
  Place(2, MsToTicks(500, false), Tone("b", 1.5, "sawtooth", 275));
  const auto one = Regions(1), two = Regions(2);

  answers.push_back([](QDialog* d) {
    auto* m = qobject_cast<TMergeTracks*>(d);
    if (!m) return d->reject();
    m->MemoID101->setText("1-2");
    m->MemoID103->setText("6");
    m->CheckBox4->setChecked(false);
    m->accept();
  });
  Trigger("MenuMerge");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  ASSERT_EQ(Song.TrackVars->TrackType[6], 3) << "a stereo audio track";
  ASSERT_GT(Song.TrackVars->EventCount[6], 0);
  EXPECT_EQ(Regions(1).size(), one.size()) << "the sources keep their audio";
  EXPECT_EQ(Regions(2).size(), two.size());

  // Soloing both sources records the program's own live mix as the reference. The 1.9 s stay
  // inside the 2 s of audio.
  const std::vector<int16_t> sources = PlaySolo({1, 2}, 1.9, "sources");
  const std::vector<int16_t> merged = PlaySolo({6}, 1.9, "merged");
  ASSERT_GE(sources.size(), size_t(1.9 * 44100) * 2);
  ASSERT_GE(merged.size(), size_t(1.9 * 44100) * 2);
  EXPECT_GT(Rms(sources), 1000);
  // Losing a source would fail this: with the sine alone, the correlation with the mix falls to
  // about 0.82, the root of its share of the energy.
  EXPECT_GT(Correlation(sources, merged), 0.95);
}

TEST_F(AudioTrackCommandsEndToEnd, KeySignatureUpTwoSemitonesShiftsAudioTwoHundredCentsAtTheSameLength) {
  if (std::system("command -v aubiopitch >/dev/null 2>&1") != 0) GTEST_SKIP() << "aubio-tools missing";
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  Place(1, 0, Tone("k", 2.0, "sawtooth", 220));
  const auto before = Regions(1);
  ASSERT_EQ(before.size(), 1u);
  const double f0 = MedianPitch(before[0].Data);
  // The measured pitch, not the nominal 220, is the base for the cents below, so a constant error
  // of the detector cancels out.
  ASSERT_NEAR(f0, 220, 3);

  // Options > Key Signature: C to D, audio only, "Yes" for up 2 semitones.
  ASSERT_EQ(SongKeySig, 0);
  answers.push_back([](QDialog* d) {
    auto* k = qobject_cast<TKEY*>(d);
    if (!k) return d->reject();
    k->ComboBoxID105->setCurrentIndex(9);
    k->RadioButton3->setChecked(true);
    k->accept();
  });
  AnswerBox(QMessageBox::Yes);
  Trigger("KeySignature1");
  EXPECT_EQ(SongKeySig, 2);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  const auto after = Regions(1);
  ASSERT_FALSE(after.empty());
  std::string data;
  // The shifted audio may come back as more than one region, so all are joined in track order
  // before length and pitch are measured.
  for (const TRegionCopy& r : after) data += r.Data;
  EXPECT_EQ(after[0].Tick, 0);
  // Two seconds are 176400 bytes, or 88200 samples; the tolerance allows 441 samples.
  EXPECT_NEAR(double(data.size()) / 2 / 44100, double(before[0].Data.size()) / 2 / 44100, 0.01) << "the same length";
  // An octave is 1200 cents, so two semitones are 200: 220 Hz should become about 246.9 Hz, and
  // the tolerance of 10 cents allows roughly 245.5 to 248.4.
  const double cents = 1200 * std::log2(MedianPitch(data) / f0);
  EXPECT_NEAR(cents, 200, 10);
}

TEST_F(AudioTrackCommandsEndToEnd, RightPressOnThePictureOpensTheTrackMenuAndItsCategoriesNameTheTrack) {
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  // A vocal, a percussion and a harmony track: audio tracks 1..3.
  const struct {
    int track, entry;
    const char* name;
  } cases[] = {{1, 16, "Vocals - Female"}, {2, 26, "Percussion - Drum Kit"}, {3, 49, "Harmonizer - MIDI Harmony"}};
  for (const auto& c : cases) Song.TrackVars->TrackType[c.track] = 2;
  tracks->show();
  SendMessage(tracks->Handle(), WM_USER + 1, 0, 0);
  for (int i = 0; i < 5; ++i) Pump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(c.track);
    ASSERT_NE(strip, nullptr);
    // One menu serves all the strips, so each round must hide it before the next can show that its
    // own click opened it.
    QMenu* menu = tracks->InstImagePopupMenuFrame1;
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->isVisible());
    QTest::mouseClick(strip->InstrumentImage, Qt::RightButton, Qt::NoModifier, strip->InstrumentImage->rect().center());
    ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 5000)) << "the track menu did not open";
    // The click is a press followed by a release; pumping lets the release take effect before the
    // menu is checked again.
    for (int i = 0; i < 5; ++i) Pump();
    ASSERT_TRUE(menu->isVisible()) << "the release closed the menu";
    QAction* item = nullptr;
    // Both tag and text must match, so an item with the right caption but another category number
    // is not accepted.
    for (QAction* a : menu->findChildren<QAction*>())
      if (a->property("tag").toInt() == c.entry && a->text() == c.name) item = a;
    ASSERT_NE(item, nullptr) << "no category item " << c.name;
    item->trigger();
    // Triggering the action from code does not close the popup as a real click would.
    menu->hide();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(strip->PatchNameLabel->text().toStdString(), c.name);
  }
  // The middle button opens it too.
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(1);
  QTest::mouseClick(strip->InstrumentImage, Qt::MiddleButton, Qt::NoModifier, strip->InstrumentImage->rect().center());
  EXPECT_TRUE(WaitFor([tracks] { return tracks->InstImagePopupMenuFrame1->isVisible(); }, 5000));
  tracks->InstImagePopupMenuFrame1->hide();
  // Every main-window command the menu forwards exists in the main window.
  for (QAction* a : tracks->InstImagePopupMenuFrame1->findChildren<QAction*>()) {
    const QString name = a->objectName();
    if (!name.startsWith("Tracks")) continue;
    // The first six letters, "Tracks", are cut off and the rest must be the object name of an
    // action in the main form.
    EXPECT_FALSE(form->findChildren<QAction*>(name.mid(6)).isEmpty()) << name.toStdString();
  }
}

// The track menu's Generate submenu offers what its host offers: opened from
// a Tracks window strip, only Generate Audio Harmony and, on a track of a
// generated part other than the drums, the Vivolead choice; opened from a
// Mixer strip, every generation item, the Vivolead choice by the same rule.
TEST_F(AudioTrackCommandsEndToEnd, TheGenerateSubmenuOffersWhatTheMenusHostOffers) {
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  QAction* launch = form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)];
  ASSERT_NE(launch, nullptr);
  // The mixer window is opened through its own launcher before it is fetched; otherwise the cast
  // below could yield null.
  launch->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  const int32_t ppq = Song.TempoVars->PPQ;
  GiveTrackAccompPart(1, 3);  // the generated piano part
  GiveTrackAccompPart(2, 2);  // the generated drums part
  // All three tracks get a note, but track 3 gets no generated part, so it is the case where the
  // Vivolead choice must be absent.
  for (int t = 1; t <= 3; ++t) InsertEvent(t, 0x90, 60, 100, 0, uint16_t(ppq), false);
  tracks->show();
  mixer->show();
  SendMessage(tracks->Handle(), WM_USER + 1, 0, 0);
  SendMessage(mixer->Handle(), WM_USER + 1, 0, 0);
  for (int i = 0; i < 5; ++i) Pump();
  QMenu* menu = tracks->InstImagePopupMenuFrame1;
  ASSERT_NE(menu, nullptr);
  // The visible items of the Generate submenu, by name.
  const auto offered = [menu] {
    std::vector<std::string> names;
    QMenu* g = menu->findChild<QMenu*>("Generate1");
    if (!g) return names;
    // Only direct entries are listed. An entry that opens a submenu is reported by the submenu's
    // object name, not the action's.
    for (QAction* a : g->actions())
      if (a->isVisible() && !a->isSeparator())
        names.push_back((a->menu() ? a->menu()->objectName() : a->objectName()).toStdString());
    return names;
  };
  const std::vector<std::string> harmonyOnly = {"GenerateAudioHarmony"};
  // Kept in alphabetical order, because the names found are sorted before the comparison.
  const std::vector<std::string> withVivolead = {"ChooseVivoleadforHNVivopart1", "GenerateAudioHarmony"};
  struct TCase {
    int Track;
    bool FromMixer;
  };
  // Tracks 1 and 3 are opened from both hosts, so a difference between the lists comes from the
  // host. The Mixer cases come last and show that items hidden for the Tracks window return in the
  // shared menu.
  for (const TCase c : {TCase{1, false}, TCase{2, false}, TCase{3, false}, TCase{1, true}, TCase{3, true}}) {
    SCOPED_TRACE("track " + std::to_string(c.Track) + (c.FromMixer ? " from the Mixer" : " from the Tracks window"));
    if (c.FromMixer) {
      TMixerStripFrame* strip = mixer->StripOfTrack(c.Track);
      ASSERT_NE(strip, nullptr);
      // Keeps the click at height 284 inside the strip.
      ASSERT_GT(strip->height(), 285);
      QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->width() / 2, 284));
    } else {
      TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(c.Track);
      ASSERT_NE(strip, nullptr);
      QTest::mouseClick(strip->InstrumentImage, Qt::RightButton, Qt::NoModifier, strip->InstrumentImage->rect().center());
    }
    ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 5000)) << "the track menu did not open";
    // Read before the menu is hidden, so the list belongs to this opening.
    std::vector<std::string> names = offered();
    menu->hide();
    for (int i = 0; i < 3; ++i) Pump();
    std::sort(names.begin(), names.end());
    if (!c.FromMixer) {
      EXPECT_EQ(names, c.Track == 1 ? withVivolead : harmonyOnly);
      continue;
    }
    // For the Mixer only selected entries are checked, present or absent, not the full list.
    EXPECT_NE(std::find(names.begin(), names.end(), "SelectandGenerateaVivopart1"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "MenuRegenerateAll"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "MenuVPUseShotsAndHolds"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "ChooseVivoleadforHNVivopart1") != names.end(), c.Track == 1);
  }
}

}  // namespace
}  // namespace vx::test
