// Audio regions through the program's start-up, offscreen: stale region files
// of an earlier run are erased at start-up (and nothing else of the folder),
// and a song with a mono and a stereo audio track keeps every sample through
// Insert Blank Bars, Save As, New and reopening, with no temporary region
// file left once its regions live in the song file, and plays each region
// at its time from the reopened song.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "editing/meter_edits.h"
#include "editing/range_helpers.h"
#include "mainwindow/ui/main_form.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "transport/transport.h"

namespace vx::test {
namespace {

struct TRegionView {
  int32_t Slot;
  int32_t Tick;
  std::string Data;
  bool operator==(const TRegionView&) const = default;
};

std::vector<TRegionView> SongRegions() {
  std::vector<TRegionView> out;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      const std::string bytes = ReadFileBytes(w->TempFileName);
      out.push_back({s, e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    }
  return out;
}

class AudioRegionsEndToEnd : public ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string Tone(const std::string& name, double seconds, int hz) {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine " +
               std::to_string(hz) + " vol 0.4");
    return path;
  }
  std::string dir = MakeTempDir("regions_e2e");
};

TEST_F(AudioRegionsEndToEnd, StaleRegionFilesAreErasedAtStartUpAndOthersKept) {
  const std::string folder = AudioTempFolderPath();
  WriteFileBytes(folder + "#7.WAV", "stale");
  WriteFileBytes(folder + "#7.OVU", "stale");
  WriteFileBytes(folder + "#notes.txt", "mine");
  ASSERT_TRUE(StartUp());
  EXPECT_FALSE(std::filesystem::exists(folder + "#7.WAV"));
  EXPECT_FALSE(std::filesystem::exists(folder + "#7.OVU"));
  EXPECT_EQ(ReadFileBytes(folder + "#notes.txt"), "mine");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(RecoverySongPath(), folder + "#RECOVER.SEQ");
  std::filesystem::remove(folder + "#notes.txt");
}

// Power of a frequency in frames [from, from + count) of one channel of
// interleaved 16-bit stereo (Goertzel), relative to full scale.
double ChannelPower(const std::vector<int16_t>& v, int channel, int64_t from, int64_t count, double hz) {
  const double w = 2 * M_PI * hz / 44100.0, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int64_t i = from; i < from + count; ++i) {
    const size_t at = size_t(2 * i + channel);
    const double x = at < v.size() ? v[at] / 32768.0 : 0.0;
    const double s0 = x + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(count * count);
}

TEST_F(AudioRegionsEndToEnd, ANewOrOpenedSongDoesNotKeepTheOldSongsAudioEnd) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  // Twenty seconds of audio: about ten bars at 120.
  AnswerFile(Tone("long", 20.0, 440));
  Trigger(form->MenuOpen);
  ASSERT_GT(Song.TimeVars->AudioEndTick, 4000);

  // File > New: the fast-forward button goes to the new song's end, not to
  // where the old song's audio ended.
  AnswerBox(QMessageBox::No);
  Trigger(form->MenuNew);
  form->FastFwdButtonClick();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  ASSERT_TRUE(answers.empty());

  // Reopen the audio, then a one-bar MIDI file: its chorus ends by its own
  // length (bar 1), not by the audio before it.
  AnswerFile(Tone("long", 20.0, 440));
  Trigger(form->MenuOpen);
  ASSERT_GT(Song.TimeVars->AudioEndTick, 4000);
  const std::string mid = dir + "one_bar.mid";
  const std::vector<uint8_t> smf = SmfTestFile();
  WriteFileBytes(mid, std::string(smf.begin(), smf.end()));
  AnswerBox(QMessageBox::No);
  AnswerFile(mid);
  Trigger(form->MenuOpen);
  ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_LT(Song.TimeVars->AudioEndTick, 1) << "a MIDI song has no audio";
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 1);
  form->FastFwdButtonClick();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), Song.TimeVars->EndTick);
}

// File > Open of a WAV whose header states no data, too little, or more than
// the file holds (a recorder stopped before finishing its header): the
// header is mended and every sample reaches the song. A ".WAV" that is no
// wave file is said so, naming the file, and adds no audio.
TEST_F(AudioRegionsEndToEnd, OpeningAWavWithAWrongDataSizeMendsItsHeaderAndKeepsEverySample) {
  ASSERT_TRUE(StartUp());
  const std::string samples = NoiseBytes(22050, 1, 7, 8000);
  const std::string whole = MakeWav(1, 44100, 16, samples);
  const std::string path = dir + "take.wav";
  for (const uint32_t stated : {0u, uint32_t(samples.size() / 3 / 2 * 2), 0xFFFFFFFFu}) {
    SCOPED_TRACE(stated);
    std::string broken = whole;
    PutLE32At(broken, 40, stated);
    WriteFileBytes(path, broken);
    Song.SongModified = false;  // nothing to keep from the case before
    AnswerFile(path);
    Trigger(form->MenuOpen);
    ASSERT_TRUE(WaitFor([] { return !SongRegions().empty(); }));
    const std::vector<TRegionView> regions = SongRegions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].Data.size(), samples.size());
    EXPECT_TRUE(regions[0].Data == samples);
    EXPECT_TRUE(ReadFileBytes(path) == whole);  // the header states the data again
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  const std::string notWave = dir + "notes.wav";
  WriteFileBytes(notWave, std::string("RIFF\x04\0\0\0AVI ", 12));
  Song.SongModified = false;
  boxes.clear();
  AnswerFile(notWave);
  AnswerBox(QMessageBox::Ok);
  Trigger(form->MenuOpen);
  const std::string said = notWave + ": " + PS(990);
  EXPECT_TRUE(WaitFor([&] { return std::find(boxes.begin(), boxes.end(), said) != boxes.end(); })) << said;
  EXPECT_EQ(ReadFileBytes(notWave), std::string("RIFF\x04\0\0\0AVI ", 12));
}

TEST_F(AudioRegionsEndToEnd, RegionsKeepEverySampleThroughInsertBarsSaveAndReopen) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  // Track 1 mono, track 2 stereo (slots 2 and 50).
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->TrackType[2] = 3;
  Song.TrackVars->TrackType[50] = 3;
  Song.TrackVars->PlayState[1] = Song.TrackVars->PlayState[2] = 2;  // playing, as a new audio track is
  ASSERT_TRUE(InsertWaveFileIntoTrack(240, kInsertWaveOverwrite, 1, Tone("m", 3.0, 440), false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2, Tone("l", 3.0, 330), false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 50, Tone("r", 3.0, 550), false, false, 0, false));
  const auto before = SongRegions();
  ASSERT_EQ(before.size(), 3u);

  // Track > Insert Blank Bars: one bar at bar 2 (ticks 480 .. 959 at 120 PPQ).
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("Edit1")->setText("2");
    d->findChild<QLineEdit*>("Edit2")->setText("1");
    qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
  });
  Trigger(form->InsertorDeleteBarsfromsong1);
  const auto inserted = SongRegions();
  ASSERT_EQ(inserted.size(), 6u);  // the mono region and both stereo sides cut at bar 2
  const int64_t cutMono = FileBytesAtTick(480) - FileBytesAtTick(240);
  EXPECT_EQ(inserted[0], (TRegionView{1, 240, before[0].Data.substr(0, size_t(cutMono))}));
  EXPECT_EQ(inserted[1], (TRegionView{1, 960, before[0].Data.substr(size_t(cutMono))}));
  const int64_t cutStereo = FileBytesAtTick(480);
  EXPECT_EQ(inserted[2], (TRegionView{2, 0, before[1].Data.substr(0, size_t(cutStereo))}));
  EXPECT_EQ(inserted[3], (TRegionView{2, 960, before[1].Data.substr(size_t(cutStereo))}));
  EXPECT_EQ(inserted[4], (TRegionView{50, 0, before[2].Data.substr(0, size_t(cutStereo))}));
  EXPECT_EQ(inserted[5], (TRegionView{50, 960, before[2].Data.substr(size_t(cutStereo))}));

  const std::string seq = dir + "audio.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(seq));
  for (int s : {1, 2, 50})
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next)
      EXPECT_EQ(GetWaveEvent(e)->TempFileName, seq);
  EXPECT_EQ(SongRegions(), inserted);

  Trigger(form->MenuNew);
  EXPECT_TRUE(NumberedTempFiles().empty()) << *NumberedTempFiles().begin();
  AnswerFile(seq);
  Trigger(form->MenuOpen);
  EXPECT_EQ(SongRegions(), inserted);
  EXPECT_TRUE(NumberedTempFiles().empty());

  // Play the reopened song from its start on the null device: each tone is
  // heard on its side exactly while a region of it lies there (mono 440 Hz
  // 1..2 s and 4..6 s on both sides; stereo 330 Hz left and 550 Hz right
  // 0..2 s and 4..5 s), read back from the song file.
  ASSERT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  form->PlayButtonClick();
  QElapsedTimer t;
  t.start();
  int64_t frames = 0, last = -1;
  QElapsedTimer still;
  while (t.elapsed() < 30000) {
    Pump();
    QThread::msleep(20);
    std::error_code ec;
    frames = std::filesystem::exists(played) ? int64_t(std::filesystem::file_size(played, ec) / 4) : 0;
    if (frames != last) still.start(), last = frames;
    if (frames > 44100 * 13 / 2 || (t.elapsed() > 3000 && !Song.Switches->ClockRunning.load())) break;
    if (frames >= 44100 * 6 && still.elapsed() > 1000) break;  // the device has stopped after the audio end
  }
  form->StopButtonClick();
  for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);
  unsetenv("VXW_AUDIO_WAV");
  ASSERT_GE(frames, 44100 * 6) << "the song did not play to its end";
  const std::string raw = dir + "played.raw";
  RunCapture("sox '" + played + "' -t raw -e signed -b 16 -c 2 '" + raw + "'");
  const std::string bytes = ReadFileBytes(raw);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  struct TTone {
    double hz;
    int channel;
    std::vector<std::pair<double, double>> spans;  // seconds
  } tones[] = {
      {440, 0, {{1, 2}, {4, 6}}}, {440, 1, {{1, 2}, {4, 6}}},
      {330, 0, {{0, 2}, {4, 5}}}, {550, 1, {{0, 2}, {4, 5}}},
      {330, 1, {}}, {550, 0, {}},
  };
  const int64_t window = 4410;  // 100 ms
  for (const TTone& tone : tones)
    for (double at = 0; at + 0.1 <= std::min(6.5, double(frames) / 44100); at += 0.1) {
      bool inside = false, edge = false;
      for (const auto& [a, b] : tone.spans) {
        inside |= at >= a && at + 0.1 <= b;
        edge |= (at < a + 0.05 && at + 0.15 > a) || (at < b + 0.05 && at + 0.15 > b);
      }
      if (edge) continue;
      const double p = ChannelPower(v, tone.channel, int64_t(std::llround(at * 44100)), window, tone.hz);
      if (inside) EXPECT_GT(p, 1e-3) << tone.hz << " Hz, channel " << tone.channel << ", at " << at << " s";
      else EXPECT_LT(p, 1e-5) << tone.hz << " Hz, channel " << tone.channel << ", at " << at << " s";
    }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Inserting bars before a meter change: the new bars take the meter in force
// before them and the music after them stays on its bar lines.
TEST_F(AudioRegionsEndToEnd, InsertedBarsTakeTheMeterBeforeThemAndTheMusicStaysOnItsBars) {
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(InsertMeter(3, 3, 4, false));  // 4/4, then 3/4 from bar 3
  Song.TrackVars->TrackType[1] = 1;
  const int32_t bar2 = MeasureToTick(2), bar3 = MeasureToTick(3);
  InsertEvent(1, 0x90, 60, 100, bar2, 10, false);
  InsertEvent(1, 0x90, 62, 100, bar3, 10, false);
  RecountAllTrackEvents();
  // Track > Insert Blank Bars: two bars at bar 2.
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("Edit1")->setText("2");
    d->findChild<QLineEdit*>("Edit2")->setText("2");
    qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
  });
  Trigger(form->InsertorDeleteBarsfromsong1);
  std::vector<int32_t> notes;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) notes.push_back(e->TimeStamp);
  // The meter change is now at bar 5; the notes open bars 4 and 5.
  const MeterRec* m = MeterHead;
  while (m && m->next && m->Numerator != 3) m = m->next;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Measure, 5);
  EXPECT_EQ(notes, (std::vector<int32_t>{MeasureToTick(4), MeasureToTick(5)}));
  EXPECT_EQ(MeasureToTick(4) - bar2, 2 * (bar3 - bar2)) << "the inserted bars are not two 4/4 bars";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test
