// Recording audio through the program's own start-up, offscreen, on the null
// audio device whose input plays a WAV the test writes: Record on an audio
// track, Stop, and the take holds exactly that input from its first frame,
// in the format the song and the track ask for; losses and failures keep
// the take and say so.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "core/message_catalogue.h"
#include "core/ui/progress_forms.h"
#include "mainwindow/ui/main_form_services.h"
#include "platform/devices/audio.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"

namespace vx {
namespace {

using test::TWav;

// 16-bit stereo noise at 44.1 kHz, a fixed draw, loud enough to count as signal.
std::string NoiseWav(const std::string& path, double seconds, bool silent = false) {
  const std::string data = test::NoiseBytes(size_t(seconds * 44100), 2, 1234, 20000, silent);
  test::WriteFileBytes(path, test::MakeWav(2, 44100, 16, data));
  return data;
}

// The channel c (0, 1; -1 both) of 16-bit stereo data, as the song stores it.
std::string Expected(const std::string& stereo, int c, int bits) {
  std::string out;
  for (size_t f = 0; f + 3 < stereo.size(); f += 4)
    for (int k = 0; k < 2; ++k) {
      if (c >= 0 && k != c) continue;
      if (bits == 24) out += '\0';
      out += stereo[f + size_t(2 * k)];
      out += stereo[f + size_t(2 * k) + 1];
    }
  return out;
}

class AudioRecordingEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    inWav_ = test::TestHome() + "in.wav";
    setenv("VXW_AUDIO_IN_WAV", inWav_.c_str(), 1);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    unsetenv("VXW_AUDIO_IN_WAV");
    SetNullAudioSettings(TNullAudioSettings{});
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Pumps until done() holds or ms have passed, resting 2 ms between pumps
  // as ProgramTest::WaitFor does, so a wait leaves the processor to others.
  static void WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      Pump();
      QThread::msleep(2);
    }
  }
  // Record starts after the count-in (the Metronome dialog's count-in bars,
  // one 2 s bar by default), the main thread held meanwhile. A test's first
  // recording keeps it, as a user meets it; the later ones, which check
  // other things, record without one.
  static void NoMoreCountIn() { ConfigVars.CountInBarCount = 0; }
  // Records on the current track for about ms of the device's input, then stops.
  void Record(int ms) {
    Trigger(form->MenuRecord);
    WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
    ASSERT_TRUE(WaveDev.AudioRecording.load()) << "the input was not recording";
    WaitFor([] { return false; }, ms);
    AnswerBox(QMessageBox::Yes);  // keep the take
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
    for (int i = 0; i < 10; ++i) Pump();
  }
  // The take must be this prefix of the expected data, and soxi must read it.
  void ExpectTake(const std::string& path, int channels, int bits, const std::string& expected, size_t minBytes) {
    TWav w;
    std::string why;
    ASSERT_TRUE(test::ParseWav(test::ReadFileBytes(path), w, why)) << path << ": " << why;
    EXPECT_EQ(w.Channels, channels);
    EXPECT_EQ(w.Rate, 44100);
    EXPECT_EQ(w.Bits, bits);
    ASSERT_GE(w.Data.size(), minBytes) << "the take is short";
    ASSERT_LE(w.Data.size(), expected.size());
    EXPECT_TRUE(w.Data == expected.substr(0, w.Data.size())) << "the take differs from the input";
    if (std::system("command -v soxi >/dev/null 2>&1") == 0) {
      EXPECT_EQ(test::Soxi("-s", path), int64_t(w.Data.size() / size_t(channels * bits / 8)));
    }
  }
  std::string inWav_;
};

struct TRecordCase {
  const char* Name;
  uint8_t TrackType;  // 2 mono, 3 stereo
  uint8_t MonoChannel;
  bool Stereo;        // "STEREORECORDING"
  uint8_t SongBits;
  int Channels, Bits, Source;  // the take; Source: channel of the input, -1 both
};

// The take of each pass, as its backup VXABAK1.WAV keeps it whole.
TEST_F(AudioRecordingEndToEnd, TakesHoldTheInputInTheSongsFormat) {
  const TRecordCase cases[] = {
      {"mono track, left input", 2, 0, false, 16, 1, 16, 0},
      {"mono track, right input", 2, 1, false, 16, 1, 16, 1},
      {"stereo track", 3, 0, false, 16, 2, 16, -1},
      {"mono track with STEREORECORDING", 2, 0, true, 16, 2, 16, -1},
      {"24-bit song, 16-bit I/O", 2, 0, false, 24, 1, 24, 0},
  };
  const std::string input = NoiseWav(inWav_, 4.0);
  ASSERT_TRUE(StartUp());
  for (const TRecordCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ini.MonoInputChannel = c.MonoChannel;
    Ini.StereoRecording = c.Stereo ? 1 : 0;
    SetSongAudioFormat(44100, c.SongBits);
    MainOptions.SetBool(MainOpt::Force16BitAudio, c.SongBits == 24);
    MainOptions.SetBool(MainOpt::BackupPreviousTake, true);
    Song.TrackVars->TrackType[1] = c.TrackType;
    Song.TrackVars->CurrentTrack = 1;
    Song.TimeVars->CurrentTick.store(0);
    std::error_code ec;
    std::filesystem::remove(TakeFilePath("VXABAK", 1), ec);
    Record(1200);
    NoMoreCountIn();
    // The backup of the pass: the take itself may become a region's file.
    const std::string take = TakeFilePath("VXABAK", 1);
    const std::string expected = Expected(input, c.Source, c.Bits);
    for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
    unexpected.clear();
    ExpectTake(take, c.Channels, c.Bits, expected, size_t(0.8 * 44100) * size_t(c.Channels * c.Bits / 8));
    if (HasFatalFailure()) return;
    // The take is placed on the track as a region where the recording began.
    if (c.TrackType == 2 && !c.Stereo) {
      const EvRec* region = Song.TrackEventHeads[1];
      ASSERT_NE(region, nullptr) << "no region on the track";
      EXPECT_EQ(region->EventType, kAudioEventType);
      EXPECT_EQ(region->TimeStamp, 0);
      const TWaveEvent* w = GetWaveEventOf(region);
      ASSERT_NE(w, nullptr);
      EXPECT_GE(w->WaveDataSize, int64_t(0.8 * 44100) * (c.Bits / 8));
    }
  }
  Ini.StereoRecording = 0;
  Ini.MonoInputChannel = 0;
  SetSongAudioFormat(44100, 16);
}

// Placing a take builds its waveform overview from the take's file under a
// gauge captioned "Generating Waveform Overview..." without a Cancel button,
// which closes when the overview is done.
TEST_F(AudioRecordingEndToEnd, ATakesOverviewIsBuiltUnderItsProgressWindow) {
  NoiseWav(inWav_, 4.0);
  ASSERT_TRUE(StartUp());
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->CurrentTrack = 1;
  Song.TimeVars->CurrentTick.store(0);
  std::set<std::string> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* g = qobject_cast<TGaugeDialog*>(w); g && g->isVisible())
        seen.insert(g->windowTitle().toStdString() + (g->Button1->isVisible() ? " with Cancel" : ""));
  });
  watch.start(0);
  Record(1200);
  watch.stop();
  ASSERT_NE(Song.TrackEventHeads[1], nullptr) << "no region on the track";
  EXPECT_EQ(seen, std::set<std::string>{PS(1694)});
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* g = qobject_cast<TGaugeDialog*>(w)) EXPECT_FALSE(g->isVisible()) << "the gauge stayed";
}

// With stereo recording on, a take on a mono audio track pairs the next track
// for the right channel: that track is a mono audio track while the take
// records, when it is empty or already mono audio.
TEST_F(AudioRecordingEndToEnd, StereoTakeOnAMonoTrackPairsTheNextTrack) {
  struct TCase {
    const char* Name;
    int Track;
    bool Stereo, NextHasNotes;
    uint8_t NextTypeWhileRecording;
  } cases[] = {
      {"empty MIDI track next", 1, true, false, 2},
      {"MIDI track with notes next", 5, true, true, 1},
      {"stereo recording off", 9, false, false, 1},
      {"track 48 has no next track", 48, true, false, 0},
  };
  NoiseWav(inWav_, 4.0);
  ASSERT_TRUE(StartUp());
  NoMoreCountIn();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ini.StereoRecording = c.Stereo ? 1 : 0;
    for (int t = 1; t <= 48; ++t) Song.TrackVars->TrackType[t] = 1;
    Song.TrackVars->TrackType[c.Track] = 2;
    if (c.NextHasNotes) {
      InsertEvent(c.Track + 1, 0x90, 60, 90, 0, 50, false);
      UpdateSongEnd();
    }
    Song.TrackVars->CurrentTrack = uint8_t(c.Track);
    Song.TimeVars->CurrentTick.store(0);
    Trigger(form->MenuRecord);
    WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
    ASSERT_TRUE(WaveDev.AudioRecording.load()) << "the input was not recording";
    if (c.Track < 48) EXPECT_EQ(Song.TrackVars->TrackType[c.Track + 1], c.NextTypeWhileRecording);
    for (int t = 1; t <= 48; ++t)
      if (t != c.Track && t != c.Track + 1) EXPECT_EQ(Song.TrackVars->TrackType[t], 1) << "track " << t;
    AnswerBox(QMessageBox::No);  // the take is not kept
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
    for (int i = 0; i < 10; ++i) Pump();
  }
  Ini.StereoRecording = 0;
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The regions a pass leaves: each placed take starts at the record tick (the
// punch-in tick with punch-in) and holds the input from the frame heard there.
struct TPlaceCase {
  const char* Name;
  int32_t Track;
  uint8_t TrackType;
  int32_t StartTick;
  int32_t PunchIn;  // -1: no punch-in
};

// Where the region's bytes sit in the expected data: the search starts at
// the frame the tick is heard at and allows a few frames of rounding.
int64_t FindRegionAt(const std::string& expected, const std::string& region, int64_t frame, int frameBytes) {
  const std::string head = region.substr(0, std::min<size_t>(region.size(), 256));
  const int64_t from = std::max<int64_t>(0, frame - 4) * frameBytes;
  const size_t at = expected.find(head, size_t(from));
  if (at == std::string::npos || int64_t(at) > (frame + 4) * frameBytes) return -1;
  return int64_t(at);
}

TEST_F(AudioRecordingEndToEnd, TakesArePlacedAtTheRecordTick) {
  const TPlaceCase cases[] = {
      {"mono track from tick 960", 1, 2, 960, -1},
      {"stereo track from tick 480", 2, 3, 480, -1},
      {"mono track from tick 0, punch-in at tick 240 (1 s)", 3, 2, 0, 240},
  };
  const std::string input = NoiseWav(inWav_, 5.0);
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::AskKeepPunchIn, false);
  MainOptions.SetByte(MainOpt::PunchFromFromThru, 0);
  for (const TPlaceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Song.TrackVars->TrackType[c.Track] = c.TrackType;
    Song.TrackVars->CurrentTrack = uint8_t(c.Track);
    Song.TimeVars->CurrentTick.store(c.StartTick);
    Song.Switches->PunchOn.store(c.PunchIn >= 0);
    if (c.PunchIn >= 0) {
      Song.TimeVars->PunchIn = c.PunchIn;
      Song.TimeVars->PunchOut = 100000;
    }
    Record(2500);
    NoMoreCountIn();
    Song.Switches->PunchOn.store(false);
    for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
    unexpected.clear();
    const int32_t placedAt = c.PunchIn >= 0 ? c.PunchIn : c.StartTick;
    // Frames of the input before the placed tick: the pass began at StartTick.
    const int64_t skip = std::llround((MsAtTick(placedAt) - MsAtTick(c.StartTick)) * 44.1);
    const int halves = c.TrackType == 3 ? 2 : 1;
    for (int h = 0; h < halves; ++h) {
      const int32_t slot = c.Track + 48 * h;
      const EvRec* region = Song.TrackEventHeads[slot];
      ASSERT_NE(region, nullptr) << "no region on slot " << slot << " (punch " << Song.TimeVars->PunchIn << ".."
                                 << Song.TimeVars->PunchOut << ", start " << Song.RecordStartTick << ")";
      EXPECT_EQ(region->EventType, kAudioEventType);
      EXPECT_EQ(region->TimeStamp, placedAt);
      EXPECT_EQ(Song.TrackVars->TrackType[slot], c.TrackType);
      const TWaveEvent* w = GetWaveEventOf(region);
      ASSERT_NE(w, nullptr);
      const std::string bytes = test::ReadFileBytes(w->TempFileName);
      ASSERT_GE(bytes.size(), size_t(w->FileDataOffset) + size_t(w->WaveDataSize));
      const std::string data = bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize));
      ASSERT_GE(data.size(), size_t(0.8 * 44100) * 2) << "the region is short";
      const std::string expected = Expected(input, halves == 2 ? h : 0, 16);
      const int64_t at = FindRegionAt(expected, data, skip, 2);
      ASSERT_GE(at, 0) << "the region's first frame is not the input heard at its tick (frame " << skip << ")";
      ASSERT_LE(size_t(at) + data.size(), expected.size());
      EXPECT_TRUE(data == expected.substr(size_t(at), data.size())) << "the region differs from the input";
      if (c.PunchIn < 0) {
        EXPECT_EQ(at, 0) << "a take without punch-in starts with the input's first frame";
      }
    }
  }
}

// Always-record-audio on a MIDI track with a silent input: no take to place,
// and the silent pass becomes VXABAK1.WAV.
TEST_F(AudioRecordingEndToEnd, SilentPassOnAMidiTrackBecomesTheBackupTake) {
  const std::string silent = NoiseWav(inWav_, 3.0, true);
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, true);
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->CurrentTrack = 1;
  std::error_code ec;
  std::filesystem::remove(TakeFilePath("VXABAK", 1), ec);
  Record(800);
  EXPECT_FALSE(std::filesystem::exists(TakeFilePath("VXATMP", 1)));
  EXPECT_FALSE(WaveInVars.AudioTakePending);
  ExpectTake(TakeFilePath("VXABAK", 1), 1, 16, Expected(silent, 0, 16), size_t(0.5 * 44100) * 2);
}

// A link left at the take file's fixed name is not written through: the
// take goes to a new file of that name and the link's target is unchanged.
TEST_F(AudioRecordingEndToEnd, ALinkAtTheTakeFilesNameIsNotFollowed) {
  const std::string input = NoiseWav(inWav_, 3.0);
  ASSERT_TRUE(StartUp());
  NoMoreCountIn();
  MainOptions.SetBool(MainOpt::BackupPreviousTake, true);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->CurrentTrack = 1;
  Song.TimeVars->CurrentTick.store(0);
  const std::string victim = test::MakeTempDir("takelink") + "victim.txt";
  test::WriteFileBytes(victim, "not a take");
  std::error_code ec;
  std::filesystem::remove(TakeFilePath("VXABAK", 1), ec);
  std::filesystem::remove(TakeFilePath("VXATMP", 1), ec);
  std::filesystem::create_symlink(victim, TakeFilePath("VXATMP", 1));
  Record(800);
  EXPECT_EQ(test::ReadFileBytes(victim), "not a take");
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
  ExpectTake(TakeFilePath("VXABAK", 1), 1, 16, Expected(input, 0, 16), size_t(0.5 * 44100) * 2);
}

// Record MIDI Only (the record button's menu) records MIDI alone even with
// "always record audio" on: an empty audio track becomes a MIDI track, an
// audio track holding audio has the user pick a MIDI or empty track (again
// after a wrong pick; Cancel records nothing). The next plain Record opens
// the input again.
TEST_F(AudioRecordingEndToEnd, RecordMidiOnlyOpensNoInput) {
  NoiseWav(inWav_, 3.0);
  ASSERT_TRUE(StartUp());
  QMenu* recordMenu = form->findChild<QMenu*>("RecordMenu");
  ASSERT_NE(recordMenu, nullptr);
  QAction* midiOnly = form->findChild<QAction*>("RecordMIDIOnly1");
  QAction* always = form->findChild<QAction*>("MenuAlwaysRecordAudioAndMidi");
  ASSERT_TRUE(midiOnly && always);
  EXPECT_TRUE(recordMenu->actions().contains(midiOnly));
  EXPECT_TRUE(recordMenu->actions().contains(always));
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, false);
  Trigger(always);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::AlwaysRecordAudio));
  EXPECT_TRUE(always->isChecked());

  // Audio on track 2.
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, false);
  Song.TrackVars->TrackType[2] = 2;
  Song.TrackVars->CurrentTrack = 2;
  Record(800);
  NoMoreCountIn();
  ASSERT_NE(Song.TrackEventHeads[2], nullptr) << "no audio was recorded";
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, true);
  const auto stop = [this] {
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
    for (int i = 0; i < 10; ++i) Pump();
  };

  {
    SCOPED_TRACE("an empty stereo audio track");
    Song.TrackVars->TrackType[6] = 3;
    Song.TrackVars->CurrentTrack = 6;
    Trigger(midiOnly);
    ASSERT_TRUE(Song.Switches->ClockRunning.load() && Song.Switches->Recording.load());
    EXPECT_EQ(Song.TrackVars->TrackType[6], 1);
    EXPECT_EQ(Song.TrackVars->RecordTrack, 6);
    EXPECT_FALSE(WaveInDevicesOpen()) << "the input opened";
    stop();
    EXPECT_FALSE(Song.RecordMidiOnly);
  }
  {
    SCOPED_TRACE("an audio track holding audio: a wrong pick, then Cancel");
    Song.TrackVars->CurrentTrack = 2;
    std::vector<std::string> titles;
    const auto pick = [&titles](int track) {
      return [&titles, track](QDialog* d) {
        titles.push_back(d->windowTitle().toStdString());
        d->findChild<QListWidget*>("ListBoxID101")->setCurrentRow(track - 1);
        d->accept();
      };
    };
    answers.push_back(pick(2));
    answers.push_back([&titles](QDialog* d) {
      titles.push_back(d->windowTitle().toStdString());
      d->reject();
    });
    Trigger(midiOnly);
    EXPECT_EQ(titles.size(), 2u);
    EXPECT_FALSE(Song.Switches->ClockRunning.load());
    EXPECT_EQ(Song.TrackVars->TrackType[2], 2);
    EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);

    SCOPED_TRACE("then an empty mono audio track");
    Song.TrackVars->TrackType[9] = 2;
    answers.push_back(pick(9));
    Trigger(midiOnly);
    ASSERT_TRUE(Song.Switches->ClockRunning.load());
    EXPECT_EQ(Song.TrackVars->TrackType[9], 1);
    EXPECT_EQ(Song.TrackVars->CurrentTrack, 9);
    EXPECT_EQ(Song.TrackVars->RecordTrack, 9);
    EXPECT_FALSE(WaveInDevicesOpen());
    stop();
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Choose either a MIDI or blank track to record a MIDI onto");
  }
  {
    SCOPED_TRACE("a plain Record afterwards");
    NoiseWav(inWav_, 3.0, true);
    Trigger(form->MenuRecord);
    ASSERT_TRUE(Song.Switches->ClockRunning.load());
    EXPECT_TRUE(WaveInDevicesOpen()) << "always record audio opens the input again";
    stop();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// An audio track leaves through the audio export: Save all tracks writes it
// as "<n> - <name>.WAV" beside the MIDI files, listed in SongInfo.txt, and
// Save Track to File asks for the file name and writes it there.
TEST_F(AudioRecordingEndToEnd, SavedTracksIncludeTheAudioTrack) {
  const std::string input = NoiseWav(inWav_, 3.0);
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, false);
  Song.TrackVars->TrackType[3] = 2;
  Song.TrackVars->CurrentTrack = 3;
  Record(800);
  ASSERT_NE(Song.TrackEventHeads[3], nullptr) << "no audio was recorded";
  const auto checkWave = [](const std::string& path) {
    TWav w;
    std::string why;
    ASSERT_TRUE(test::ParseWav(test::ReadFileBytes(path), w, why)) << path << ": " << why;
    EXPECT_EQ(w.Channels, 1);
    EXPECT_GE(w.Data.size(), size_t(0.5 * 44100) * 2) << "the file is short";
    EXPECT_NE(w.Data.find_first_not_of('\0'), std::string::npos) << "the file is silent";
  };

  const std::string folder = ProgramFolderPath() + PS(2296) + " " + PS(3241) + "/";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  AnswerBox(QMessageBox::Yes);
  QAction* saveAll = form->findChild<QAction*>("SavealltrackstoindividualfilesWAVMID1");
  Trigger(saveAll);
  const std::string wave = folder + "3 - " + PS(3248) + ".WAV";
  ASSERT_TRUE(std::filesystem::exists(wave)) << wave;
  checkWave(wave);
  EXPECT_NE(test::ReadFileBytes(folder + "SongInfo.txt").find(PS(3249) + " " + wave), std::string::npos);
  std::filesystem::remove_all(folder, ec);

  const std::string single = test::TestHome() + "track3.wav";
  std::filesystem::remove(single, ec);
  Song.TrackVars->CurrentTrack = 3;
  AnswerBox(QMessageBox::Yes);  // "This highlights the current track..."
  AnswerFile(single);
  Trigger(form->findChild<QAction*>("MenuSaveTracktoFile"));
  ASSERT_TRUE(std::filesystem::exists(single)) << single;
  checkWave(single);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The main thread held up longer than the input buffers cover loses nothing:
// the audio thread writes the take. With the completion side held beyond
// the device's reserve too, the lost span is silent, later input is in time
// and the loss is reported with its length.
TEST_F(AudioRecordingEndToEnd, AHeldUpProgramLosesNoInput) {
  const std::string input = NoiseWav(inWav_, 6.0);
  ASSERT_TRUE(StartUp());
  // The audio thread takes the completions (the "Audio I/O Thread" choice).
  MainOptions.SetByte(MainOpt::AudioThread, 1);
  ApplyAudioThreadChoice();
  MainOptions.SetBool(MainOpt::BackupPreviousTake, true);
  MainOptions.SetByte(MainOpt::AudioInputBufferSeconds, 1);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->CurrentTrack = 1;
  Trigger(form->MenuRecord);
  WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
  ASSERT_TRUE(WaveDev.AudioRecording.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the main thread does nothing
  AnswerBox(QMessageBox::Yes);
  Trigger(form->MenuStop);
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });
  for (int i = 0; i < 10; ++i) Pump();
  ExpectTake(TakeFilePath("VXABAK", 1), 1, 16, Expected(input, 0, 16), size_t(2.3 * 44100) * 2);
  for (const std::string& b : boxes) EXPECT_EQ(b.find("could not keep up"), std::string::npos) << b;
}

// A device failing part-way and a take write failing part-way (a file-size
// limit) each end the recording with a message and leave a complete,
// readable take of what came before.
TEST_F(AudioRecordingEndToEnd, FailuresKeepTheTakeAndSaySo) {
  const std::string input = NoiseWav(inWav_, 4.0);
  ASSERT_TRUE(StartUp());
  MainOptions.SetBool(MainOpt::BackupPreviousTake, true);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->CurrentTrack = 1;
  {
    SCOPED_TRACE("the device fails after 700 ms");
    TNullAudioSettings s;
    s.FailAfterMs = 700;
    SetNullAudioSettings(s);
    AnswerBox(QMessageBox::Yes);
    Trigger(form->MenuRecord);
    WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
    WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 8000);
    EXPECT_FALSE(Song.Switches->ClockRunning.load()) << "the recording did not end";
    for (int i = 0; i < 10; ++i) Pump();
    SetNullAudioSettings(TNullAudioSettings{});
    bool told = false;
    for (const std::string& b : boxes) told = told || b.find("input device stopped") != std::string::npos;
    EXPECT_TRUE(told);
    ExpectTake(TakeFilePath("VXABAK", 1), 1, 16, Expected(input, 0, 16), size_t(0.5 * 44100) * 2);
  }
  NoMoreCountIn();
  {
    SCOPED_TRACE("the take file reaches a size limit");
    boxes.clear();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 100000;  // about a second of mono input
    setrlimit(RLIMIT_FSIZE, &lim);
    AnswerBox(QMessageBox::Yes);
    Trigger(form->MenuRecord);
    WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
    WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 8000);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(Song.Switches->ClockRunning.load()) << "the recording did not end";
    for (int i = 0; i < 10; ++i) Pump();
    bool told = false;
    for (const std::string& b : boxes) told = told || b.find(PS(1162)) != std::string::npos;
    EXPECT_TRUE(told);
    ExpectTake(TakeFilePath("VXABAK", 1), 1, 16, Expected(input, 0, 16), size_t(0.5 * 44100) * 2);
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// While a take records, the song position follows the input device's clock,
// so what was recorded lines up with the song when it plays back: with the
// sound card's clock 3 % fast (or slow) the position runs 3 % ahead of (or
// behind) the wall clock.
TEST_F(AudioRecordingEndToEnd, ThePositionFollowsTheInputDevicesClockWhileRecording) {
  NoiseWav(inWav_, 20.0);
  ASSERT_TRUE(StartUp());
  NoMoreCountIn();
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->CurrentTrack = 1;
  for (const double factor : {1.03, 0.97}) {
    SCOPED_TRACE("device clock x " + std::to_string(factor));
    Song.TimeVars->CurrentTick.store(0);
    TNullAudioSettings clock;
    clock.ClockFactor = factor;
    SetNullAudioSettings(clock);
    Trigger(form->MenuRecord);
    WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
    ASSERT_TRUE(WaveDev.AudioRecording.load()) << "the input was not recording";
    // (wall ms, song ms) pairs through 7 s of recording.
    std::vector<std::pair<double, double>> seen;
    QElapsedTimer wall;
    wall.start();
    WaitFor(
        [&] {
          seen.emplace_back(double(wall.nsecsElapsed()) / 1e6, double(EngineTicksToMs(Song.TimeVars->CurrentTick.load())));
          return wall.elapsed() > 7000;
        },
        9000);
    AnswerBox(QMessageBox::Yes);
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
    for (int i = 0; i < 10; ++i) Pump();
    SetNullAudioSettings(TNullAudioSettings{});
    // The median rate over samples at least 4 s apart, so a pump held up by
    // a busy machine moves no result: the device's rate when following it,
    // 1.0 when the position kept to the wall clock.
    std::vector<double> rates;
    for (size_t i = 0; i < seen.size(); i += 8)
      for (size_t j = i + 1; j < seen.size(); j += 8)
        if (seen[j].first - seen[i].first >= 4000)
          rates.push_back((seen[j].second - seen[i].second) / (seen[j].first - seen[i].first));
    ASSERT_GT(rates.size(), 10u);
    std::nth_element(rates.begin(), rates.begin() + long(rates.size() / 2), rates.end());
    EXPECT_NEAR(rates[rates.size() / 2], factor, 0.01);
    for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
    unexpected.clear();
  }
}

}  // namespace
}  // namespace vx
