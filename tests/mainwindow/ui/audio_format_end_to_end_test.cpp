// The song's audio format changed in Options > Preferences with audio in the
// song, through the program's start-up offscreen on the null audio device:
// Yes to the question converts the audio through the program's own converter
// (length and pitch kept: it matches sox's rate conversion of the same tone)
// and the song plays at the new rate; with a full disk the change is refused
// with a message and the song keeps its format and its audio. Each region is
// converted on its own and keeps its place, and the tracks' volume nodes
// stay. A scrap saved from a song of another format is converted when Load
// Scrap puts it into the clipboard, and pastes at the song's rate; the tracks
// of such a song join the song converted when File > Import appends them.
// New and Open return a song of another format to the preferred one.
#include <sys/resource.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "audiowork/editing/insert_wave.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audioengine/wave_devices.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/volume_nodes.h"
#include "platform/devices/audio.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/preferences_dialog.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/clipboard_contents.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "songfiles/seq_writer.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// The Preferences' song format item for 16 bits at 48 kHz.
constexpr int kFormat16At48k = 5;

std::vector<int16_t> FormatTestSamples(const std::string& bytes) {
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

// The best normalised correlation of got with want over lags -64..64,
// taken over want's middle (the converters' edges differ).
double FormatChangeBestCorrelation(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
  double best = -1;
  const size_t from = want.size() / 10, to = want.size() - want.size() / 10;
  for (int lag = -64; lag <= 64; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = from; i < to; ++i) {
      const int64_t j = int64_t(i) + lag;
      const double x = j >= 0 && j < int64_t(got.size()) ? got[size_t(j)] : 0.0, y = want[i];
      xy += x * y, xx += x * x, yy += y * y;
    }
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

class AudioFormatEndToEnd : public ProgramTest {
 protected:
  // Options > Preferences, the audio page's song format set to item, OK.
  void ChangeSongFormat(int item) {
    answers.push_front([item](QDialog* d) {
      auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
      if (!p) {
        d->reject();
        return;
      }
      p->PageControl1->setCurrentIndex(kPrefAudio);
      p->AudioFrame1->FileTypeCombo->setCurrentIndex(item);
      p->OKButton->click();
      if (p->isVisible()) p->reject();
    });
    QAction* a = form->findChild<QAction*>("MenuTabbedPreferences");
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Region (tick, data bytes) of track 1.
  static std::vector<std::pair<int32_t, std::string>> TrackRegions() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if (const TWaveEvent* w = e->EventType == kAudioEventType ? GetWaveEvent(e) : nullptr)
        out.push_back({e->TimeStamp, ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    return out;
  }
  // Answers the next box with the button, keeping a picture of it first.
  void AnswerShot(QMessageBox::StandardButton button, const char* picture) {
    answers.push_back([button, picture](QDialog* d) {
      SaveScreenshot(d, picture);
      Press(d, button);
    });
  }
  bool Told(int id) const { return std::find(boxes.begin(), boxes.end(), PS(id)) != boxes.end(); }
  bool Told(const std::string& text) const { return std::find(boxes.begin(), boxes.end(), text) != boxes.end(); }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string Tone(const std::string& name, int rate, double seconds, int hz, const std::string& effects = "") {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r " + std::to_string(rate) + " -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) +
               " sine " + std::to_string(hz) + " vol 0.5 " + effects);
    return path;
  }
  // sox's rate conversion of a WAV, as 16-bit samples.
  std::vector<int16_t> SoxAtRate(const std::string& wav, int rate) {
    const std::string raw = wav + "." + std::to_string(rate) + ".raw";
    RunCapture("sox '" + wav + "' -r " + std::to_string(rate) + " -t raw -e signed -b 16 '" + raw + "' rate");
    return FormatTestSamples(ReadFileBytes(raw));
  }
  std::string dir = MakeTempDir("format_e2e");
};

// A region of a list as its file states it: tick, rate, bits and samples.
struct TFormatRegion {
  int32_t Tick = 0, Rate = 0, Bits = 0;
  std::vector<int16_t> Samples;
};
std::vector<TFormatRegion> FormatRegionsOf(EvPntr first, EvPntr last) {
  std::vector<TFormatRegion> out;
  for (EvPntr e = first; e; e = e == last ? nullptr : e->next) {
    const TWaveEvent* w = e->EventType == kAudioEventType ? GetWaveEvent(e) : nullptr;
    if (!w) continue;
    WaveFileInfoRec info{};
    EXPECT_TRUE(ReadWaveFileInfo(w->TempFileName, info, w->FileOffset)) << w->TempFileName;
    const std::string bytes = ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize));
    out.push_back({e->TimeStamp, int32_t(info.SampleRate), int32_t(info.Bits), FormatTestSamples(bytes)});
  }
  return out;
}

double Rms(const std::vector<int16_t>& v, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < v.size(); ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(std::max<size_t>(count, 1)));
}

TEST_F(AudioFormatEndToEnd, ANewFormatConvertsTheSongsAudioAndAFullDiskRefusesIt) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(SongSampleRate, 44100);
  ASSERT_EQ(SongFileBits, 16);
  const std::string tone = dir + "tone.wav", reference = dir + "reference.wav";
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 2.0 sine 440 vol 0.5");
  RunCapture("sox '" + tone + "' -r 48000 '" + reference + "' rate");
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  const auto before = TrackRegions();
  ASSERT_EQ(before.size(), 1u);

  {
    SCOPED_TRACE("a full disk: files stop growing at 64 KB");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &lim);
    AnswerShot(QMessageBox::Yes, "format_change_question");  // convert the song's audio?
    for (int i = 0; i < 3; ++i) AnswerShot(QMessageBox::Ok, "format_change_refused");
    ChangeSongFormat(kFormat16At48k);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(Told(1987));
    EXPECT_TRUE(Told(1813)) << "the refusal was not told";
    EXPECT_EQ(SongSampleRate, 44100);
    EXPECT_EQ(SongFileBits, 16);
    EXPECT_EQ(TrackRegions(), before);
  }

  boxes.clear();
  answers.clear();
  unexpected.clear();
  AnswerBox(QMessageBox::Yes);
  ChangeSongFormat(kFormat16At48k);
  EXPECT_TRUE(Told(1987));
  EXPECT_FALSE(Told(1813));
  ASSERT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 16);
  const auto after = TrackRegions();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].first, 0);
  const std::vector<int16_t> got = FormatTestSamples(after[0].second);
  RunCapture("sox '" + reference + "' -t raw -e signed -b 16 '" + reference + ".raw'");
  const std::vector<int16_t> want = FormatTestSamples(ReadFileBytes(reference + ".raw"));
  ASSERT_EQ(want.size(), 96000u);
  // Length kept: 2 s at the new rate, give or take the converter's edges.
  EXPECT_NEAR(double(got.size()), 96000.0, 960.0);
  EXPECT_GT(FormatChangeBestCorrelation(got, want), 0.99) << "the converted tone is not sox's";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // The converted song plays at 48 kHz.
  ASSERT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  form->PlayButtonClick();
  WaitFor([&] {
    std::error_code ec;
    return std::filesystem::exists(played) && std::filesystem::file_size(played, ec) > 4 * 48000;
  });
  form->StopButtonClick();
  for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);
  unsetenv("VXW_AUDIO_WAV");
  EXPECT_EQ(Soxi("-r", played), 48000);
  EXPECT_GE(Soxi("-s", played), 48000);
}

// Two regions with a gap between them, the first fading in, and a volume
// node on the track, beside a stereo track: the new format converts each
// region on its own at its tick (the fade comes along), both halves of the
// stereo track, and the node stays where it was.
TEST_F(AudioFormatEndToEnd, EachRegionIsConvertedInPlaceAndTheTracksVolumeNodeStays) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(SongSampleRate, 44100);
  const std::string a = Tone("a", 44100, 1.0, 440, "fade t 0.3"), b = Tone("b", 44100, 0.5, 660);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  const int32_t later = MsToTicks(2000, false), node = MsToTicks(1500, false);
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, a, false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(later, kInsertWaveOverwrite, 1, b, false, false, 0, false));
  ASSERT_NE(InsertEvent(1, 0xB0, kVolumeNodeController, 90, node, 0, false), nullptr);
  // A stereo track's right half lives in its partner slot.
  Song.TrackVars->TrackType[2] = 3;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2, b, false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2 + 48, a, false, false, 0, false));

  AnswerBox(QMessageBox::Yes);
  ChangeSongFormat(kFormat16At48k);
  EXPECT_FALSE(Told(1813)) << "the change was refused";
  ASSERT_EQ(SongSampleRate, 48000);
  const auto after = FormatRegionsOf(Song.TrackEventHeads[1], Song.TrackEventTails[1]);
  ASSERT_EQ(after.size(), 2u) << "the regions were not kept apart";
  const struct {
    int32_t Tick;
    std::string Source;
    size_t Samples;
  } want[] = {{0, a, 48000}, {later, b, 24000}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(want[i].Source);
    EXPECT_EQ(after[i].Tick, want[i].Tick);
    EXPECT_EQ(after[i].Rate, 48000);
    EXPECT_EQ(after[i].Bits, 16);
    EXPECT_NEAR(double(after[i].Samples.size()), double(want[i].Samples), 480.0);
    EXPECT_GT(FormatChangeBestCorrelation(after[i].Samples, SoxAtRate(want[i].Source, 48000)), 0.99);
  }
  for (int slot : {2, 2 + 48}) {
    const auto half = FormatRegionsOf(Song.TrackEventHeads[slot], Song.TrackEventTails[slot]);
    ASSERT_EQ(half.size(), 1u) << slot;
    EXPECT_EQ(half[0].Rate, 48000) << slot;
    EXPECT_NEAR(double(half[0].Samples.size()), slot == 2 ? 24000.0 : 48000.0, 480.0) << slot;
  }
  // The fade-in: quiet in its first 20 ms, full in the middle.
  EXPECT_LT(Rms(after[0].Samples, 0, 960), 0.1 * Rms(after[0].Samples, 24000, 4800));
  std::vector<std::pair<int32_t, int>> nodes;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if (IsVolumeNode(e)) nodes.push_back({e->TimeStamp, e->ByteC});
  EXPECT_EQ(nodes, (std::vector<std::pair<int32_t, int>>{{node, 90}}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A scrap saved from a 22,050 Hz song, loaded into the clipboard of a
// 44,100 Hz song: with a full disk the conversion fails, the clipboard stays
// empty and the file is named; then it is converted on loading and pastes at
// the song's rate, its length in time kept.
TEST_F(AudioFormatEndToEnd, AScrapOfAnotherFormatIsConvertedWhenLoadedIntoTheClipboard) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(22050, 16);
  const std::string tone = Tone("low", 22050, 1.0, 440);
  const int32_t at = MsToTicks(500, false);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(at, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->CurrentTrack = 1;
  FromValue = 0;
  ThruValue = MsToTicks(2000, false) - 1;
  answers.push_back([](QDialog* d) { d->accept(); });  // Copy's dialog
  Trigger("MenuCopy");
  const std::string scrap = dir + "LOW.SEQ";
  AnswerFile(scrap);
  Trigger("MenuSaveScrap");
  ASSERT_TRUE(std::filesystem::exists(scrap));
  FreeTrackEvents(1);
  SetSongAudioFormat(44100, 16);

  {
    SCOPED_TRACE("a full disk: files stop growing at 64 KB");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &lim);
    AnswerFile(scrap);
    for (int i = 0; i < 3; ++i) AnswerBox(QMessageBox::Ok);
    Trigger("MenuLoadScrap");
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(Told(PS(1565) + " " + scrap)) << "the file was not named";
    EXPECT_EQ(ClipboardEventCount, 0);
    EXPECT_TRUE(FormatRegionsOf(SongClipboard.First[1], SongClipboard.Last[1]).empty());
  }

  boxes.clear();
  answers.clear();
  unexpected.clear();
  AnswerFile(scrap);
  Trigger("MenuLoadScrap");
  const auto clip = FormatRegionsOf(SongClipboard.First[1], SongClipboard.Last[1]);
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0].Tick, at);
  EXPECT_EQ(clip[0].Rate, 44100);
  EXPECT_EQ(ClipboardContents.SampleRate, 44100);
  EXPECT_NEAR(double(clip[0].Samples.size()), 44100.0, 441.0);
  EXPECT_GT(FormatChangeBestCorrelation(clip[0].Samples, SoxAtRate(tone, 44100)), 0.99);

  answers.push_back([](QDialog* d) {
    if (auto* f = qobject_cast<TPASTE*>(d)) {
      f->MemoID200->setText("1");
      f->Overwriteexistingdata->setChecked(true);
      f->accept();
    } else {
      d->reject();
    }
  });
  Song.TimeVars->CurrentTick.store(0);
  Trigger("MenuPaste");
  const auto pasted = FormatRegionsOf(Song.TrackEventHeads[1], Song.TrackEventTails[1]);
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0].Tick, at);
  EXPECT_EQ(pasted[0].Rate, 44100);
  EXPECT_EQ(pasted[0].Samples.size(), clip[0].Samples.size());
  EXPECT_TRUE(pasted[0].Samples == clip[0].Samples);
  EXPECT_GT(FormatChangeBestCorrelation(pasted[0].Samples, SoxAtRate(tone, 44100)), 0.99);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Import of a song saved at 22,050 Hz into a 44,100 Hz song: with a
// full disk nothing joins and the file is named; then its audio track joins
// converted, its region at its own tick.
TEST_F(AudioFormatEndToEnd, ImportedTracksOfAnotherFormatJoinTheSongConverted) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(22050, 16);
  const std::string tone = Tone("low", 22050, 1.0, 440);
  const int32_t at = MsToTicks(500, false);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(at, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  const std::string song = dir + "LOWSONG.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  FreeTrackEvents(1);
  SetSongAudioFormat(44100, 16);
  auto songRegions = [] {
    std::vector<TFormatRegion> all;
    for (int s = 1; s <= 96; ++s)
      for (TFormatRegion& r : FormatRegionsOf(Song.TrackEventHeads[s], Song.TrackEventTails[s])) all.push_back(std::move(r));
    return all;
  };

  {
    SCOPED_TRACE("a full disk: files stop growing at 64 KB");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &lim);
    AnswerFile(song);
    for (int i = 0; i < 3; ++i) AnswerBox(QMessageBox::Ok);
    Trigger("MenuImport");
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(Told(PS(1565) + " " + song)) << "the file was not named";
    EXPECT_TRUE(songRegions().empty());
  }

  boxes.clear();
  answers.clear();
  unexpected.clear();
  AnswerFile(song);
  Trigger("MenuImport");
  EXPECT_EQ(SongSampleRate, 44100);
  const auto joined = songRegions();
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].Tick, at);
  EXPECT_EQ(joined[0].Rate, 44100);
  EXPECT_NEAR(double(joined[0].Samples.size()), 44100.0, 441.0);
  EXPECT_GT(FormatChangeBestCorrelation(joined[0].Samples, SoxAtRate(tone, 44100)), 0.99);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// After a song of its own format (48 kHz, 24 bits, with the preferred
// format 44.1 kHz, 16 bits): File > New and File > Open of a MIDI file
// give the new song the preferred format; File > Import keeps the song's.
TEST_F(AudioFormatEndToEnd, NewAndOpenReturnToThePreferredFormatAndImportKeepsTheSongs) {
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(Ini.PreferredSamplingRate, 44100);
  ASSERT_EQ(Ini.PreferredBitResolution, 16);
  SetSongAudioFormat(48000, 24);
  const std::string wav = dir + "high.wav";
  WriteFileBytes(wav, MakeWav(1, 48000, 24, std::string(3 * 24000, '\x20')));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, wav, false, false, 0, false));
  const std::string high = dir + "HIGH.SEQ";
  ASSERT_TRUE(SaveSEQFile(high, false));
  const std::string mid = dir + "plain.mid";
  const auto smf = SmfTestFile();
  WriteFileBytes(mid, std::string(smf.begin(), smf.end()));

  struct TCase {
    const char* What;
    const char* Item;
    bool ChoosesFile;
    int32_t Rate;
    int Bits;
  };
  const TCase cases[] = {{"File > New", "MenuNew", false, 44100, 16},
                         {"File > Open of a MIDI file", "MenuOpen", true, 44100, 16},
                         {"File > Import of a MIDI file", "MenuImport", true, 48000, 24}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Song.SongModified = false;
    AnswerFile(high);
    Trigger("MenuOpen");
    ASSERT_EQ(SongSampleRate, 48000) << "the song names its own format";
    ASSERT_EQ(SongFileBits, 24);
    if (c.ChoosesFile) AnswerFile(mid);
    Trigger(c.Item);
    EXPECT_EQ(SongSampleRate, c.Rate);
    EXPECT_EQ(SongFileBits, c.Bits);
    EXPECT_EQ(MonoFileBytesPerSecond, c.Bits / 8 * c.Rate);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// An output device that takes the song's format in neither the plain nor the
// extensible record: Play says the device cannot play this format, opens no
// device and leaves the transport stopped.
TEST_F(AudioFormatEndToEnd, PlayOnADeviceThatTakesNeitherFormatRecordSaysSo) {
  TNullAudioSettings fixed;
  fixed.FixedRate = 48000;
  SetNullAudioSettings(fixed);
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(SongSampleRate, 44100);
  const std::vector<int16_t> samples(44100, 8000);
  const std::string wav = dir + "plain.wav";
  WriteFileBytes(wav, MakeWav(1, 44100, 16, Int16Bytes(samples.data(), samples.size())));
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, wav, false, false, 0, false));
  boxes.clear();
  form->PlayButtonClick();
  WaitFor([&] { return Told(1002); }, 5000);
  EXPECT_TRUE(Told(1002)) << "told: " << (boxes.empty() ? std::string("nothing") : boxes.front());
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  for (const auto& h : WaveDev.WaveOutHandles) EXPECT_EQ(h.load(), 0u) << "a device stayed open";
  SetNullAudioSettings(TNullAudioSettings{});
}

}  // namespace
}  // namespace vx::test
