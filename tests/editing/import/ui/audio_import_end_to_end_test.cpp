// Audio files into the song through the program as a user meets it: the
// program's own install routine and start-up, offscreen; files chosen in the
// file dialogs, dropped onto the main window or named on the command line;
// questions answered in their boxes. Fixtures are made by sox and ffmpeg.
#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "editing/import/audio_import.h"
#include "mainwindow/load_a_file.h"
#include "platform/paths.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "tests/editing/import/ui/placed_regions.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/kxm_builder.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The samples of a PCM WAV as numbers (16 or 24 bit, interleaved).
struct TSamples {
  int32_t Channels = 0, Rate = 0, Bits = 0;
  std::vector<int32_t> Data;
  size_t Frames() const { return Channels ? Data.size() / static_cast<size_t>(Channels) : 0; }
};

TSamples ReadSamples(const std::string& path) {
  TSamples s;
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(path, info)) return s;
  s.Channels = info.Channels;
  s.Rate = info.SampleRate;
  s.Bits = info.Bits;
  std::ifstream in(path, std::ios::binary);
  in.seekg(info.DataOffset);
  std::vector<uint8_t> bytes(static_cast<size_t>(info.DataSize));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  const size_t width = static_cast<size_t>(info.Bits / 8);
  for (size_t i = 0; i + width <= bytes.size(); i += width) {
    int32_t v = 0;
    for (size_t b = 0; b < width; ++b) v |= static_cast<int32_t>(bytes[i + b]) << (8 * b);
    const int shift = 32 - 8 * static_cast<int>(width);
    s.Data.push_back((v << shift) >> shift);
  }
  return s;
}

// Channel c of an interleaved set as its own list.
std::vector<int32_t> Channel(const TSamples& s, int c) {
  std::vector<int32_t> out;
  for (size_t i = static_cast<size_t>(c); i < s.Data.size(); i += static_cast<size_t>(s.Channels)) out.push_back(s.Data[i]);
  return out;
}

double Rms(const std::vector<int32_t>& v) {
  double sum = 0;
  for (int32_t x : v) sum += static_cast<double>(x) * x;
  return v.empty() ? 0 : std::sqrt(sum / static_cast<double>(v.size()));
}

int32_t MaxDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  int32_t worst = a.size() == b.size() ? 0 : 1 << 20;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

class AudioImportEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("audio_import");
  }

  bool Start() { return StartUp(); }

  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The file dialog comes first, before the answers already scripted.
  void Open(const std::string& path) {
    AnswerFile(path);
    answers.push_front(std::move(answers.back()));
    answers.pop_back();
    Trigger(form->MenuOpen);
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(name); }

  // Answers the song-format box with the button whose caption starts with
  // `press`, and keeps the two captions.
  void AnswerFormat(const std::string& press) {
    answers.push_back([this, press](QDialog* d) {
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->isVisible()) captions.push_back(b->text().toStdString());
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().toStdString().rfind(press, 0) == 0) {
          b->click();
          return;
        }
      d->reject();
    });
  }

  void Drop(const std::string& path, bool ctrl) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                          ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                    ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    for (int i = 0; i < 5; ++i) Pump();
  }

  std::string dir;
  std::vector<std::string> captions;
};

TEST_F(AudioImportEndToEnd, Stereo24BitWavConvertedGoesToOneStereoTrackAtTheSongFormat) {
  const std::string wav = dir + "tone.wav";
  ASSERT_EQ(Shell("sox -n -r 48000 -b 24 -c 2 " + wav + " synth 0.5 sine 440 sine 660 gain -6"), 0);
  const std::string expected = dir + "expected.wav";
  ASSERT_EQ(Shell("sox " + wav + " -b 16 -r 44100 " + expected + " remix 1"), 0);
  ASSERT_TRUE(Start());
  SongSampleRate = 44100;
  SongFileBits = 16;
  AnswerFormat("Convert to");
  Open(wav);

  EXPECT_EQ(captions, (std::vector<std::string>{"Convert to 16 bit,44100", "Keep as 24 bit,48000"}));
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(SongFileBits, 16);
  EXPECT_EQ(Song.TrackVars->TrackType[1], 3);
  const auto placed = test::PlacedRegions();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].Track, 1);
  EXPECT_EQ(placed[1].Track, 49);
  const TSamples oracle = ReadSamples(expected);
  for (const auto& p : placed) {
    EXPECT_EQ(p.Tick, 0);
    const TSamples got = ReadSamples(p.File);
    EXPECT_EQ(got.Channels, 1);
    EXPECT_EQ(got.Rate, 44100);
    EXPECT_EQ(got.Bits, 16);
    EXPECT_NEAR(static_cast<double>(got.Frames()), static_cast<double>(oracle.Frames()), 2.0);
  }
  // The left region is the left channel at the new rate: its level is sox's.
  const double level = 20 * std::log10(Rms(ReadSamples(placed[0].File).Data) / Rms(oracle.Data));
  EXPECT_NEAR(level, 0.0, 0.1);
  EXPECT_TRUE(form->SongFileName().empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioImportEndToEnd, MonoWavKeptAsItIsChangesTheSongFormatAndGoesInUnconverted) {
  const std::string wav = dir + "mono.wav";
  ASSERT_EQ(Shell("sox -n -r 48000 -b 24 -c 1 " + wav + " synth 0.3 sine 300 gain -3"), 0);
  ASSERT_TRUE(Start());
  SongSampleRate = 44100;
  SongFileBits = 16;
  AnswerFormat("Keep as");
  Open(wav);

  EXPECT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 24);
  EXPECT_EQ(MonoFileBytesPerSecond, 3 * 48000);
  const auto placed = test::PlacedRegions();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].Track, 1);
  EXPECT_EQ(Song.TrackVars->TrackType[1], 2);
  EXPECT_EQ(ReadSamples(placed[0].File).Data, ReadSamples(wav).Data);
  EXPECT_EQ(TrackNames[1], "mono");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Insert Wave File (Ctrl+F3) of a file kept in its own format: the song and
// the audio devices take that format.
TEST_F(AudioImportEndToEnd, InsertWaveFileKeptAsItIsGivesTheDevicesTheNewFormat) {
  const std::string wav = dir + "insert.wav";
  ASSERT_EQ(Shell("sox -n -r 48000 -b 24 -c 1 " + wav + " synth 0.3 sine 300 gain -3"), 0);
  ASSERT_TRUE(Start());
  SetSongAudioFormat(44100, 16);
  ASSERT_EQ(IOBits, 16);
  Song.TrackVars->CurrentTrack = 2;
  AnswerFile(wav);
  // The format question ("Keep as ...") and the time location (OK), in either order.
  for (int i = 0; i < 2; ++i)
    answers.push_back([](QDialog* d) {
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().startsWith("Keep as")) {
          b->click();
          return;
        }
      d->accept();
    });
  QAction* insert = form->findChild<QAction*>("InsertWaveFile");
  ASSERT_NE(insert, nullptr);
  insert->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 24);
  EXPECT_EQ(IOBits, 24);
  EXPECT_EQ(test::PlacedRegions().size(), 1u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Compressed files at the song's rate: the regions hold ffmpeg's own decode.
TEST_F(AudioImportEndToEnd, CompressedFilesOpenIntoStereoTracksHoldingTheDecodedSamples) {
  struct TCase {
    const char* name;
    const char* codec;
  };
  ResetFlashMessageLog();
  for (const TCase& c : {TCase{"tone.mp3", "libmp3lame"}, TCase{"tone.wma", "wmav2"}, TCase{"tone.m4a", "aac"}}) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + c.name;
    ASSERT_EQ(Shell("ffmpeg -y -f lavfi -i sine=frequency=500:duration=0.6:sample_rate=44100 -f lavfi -i "
                  "sine=frequency=800:duration=0.6:sample_rate=44100 -filter_complex amerge=inputs=2 -c:a " +
                  std::string(c.codec) + " -b:a 128k " + file),
              0);
    const std::string decoded = dir + std::string(c.name) + ".ref.wav";
    ASSERT_EQ(Shell("ffmpeg -y -i " + file + " -c:a pcm_s16le " + decoded), 0);
    if (!form) ASSERT_TRUE(Start());
    SongSampleRate = 44100;
    SongFileBits = 16;
    Song.SongModified = false;  // each file opens into a fresh song without the save question
    Open(file);
    const auto placed = test::PlacedRegions();
    ASSERT_EQ(placed.size(), 2u) << testing::PrintToString(boxes);
    EXPECT_EQ(placed[0].Track, 1);
    EXPECT_EQ(placed[1].Track, 49);
    EXPECT_EQ(Song.TrackVars->TrackType[1], 3);
    const TSamples ref = ReadSamples(decoded);
    EXPECT_LE(MaxDifference(ReadSamples(placed[0].File).Data, Channel(ref, 0)), 1);
    EXPECT_LE(MaxDifference(ReadSamples(placed[1].File).Data, Channel(ref, 1)), 1);
  }
  // MPEG-4 audio is first decoded to the program folder's scratch WAV under
  // the "loading file..." notice; the scratch file does not stay.
  std::string log;
  for (const std::string& line : FlashMessageLog) log += line + "\n";
  EXPECT_NE(log.find(PS(5476)), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(ProgramFolderPath() + "TempLoad1234.wav"));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The same file dropped twice onto the current track: without Ctrl the second
// region replaces the first, with Ctrl the first moves back behind it.
TEST_F(AudioImportEndToEnd, ADropWithCtrlHeldInsertsAndWithoutItReplaces) {
  const std::string wav = dir + "drop.wav";
  ASSERT_EQ(Shell("sox -n -r 44100 -b 16 -c 1 " + wav + " synth 0.2 sine 440"), 0);
  ASSERT_TRUE(Start());
  SongSampleRate = 44100;
  SongFileBits = 16;
  for (bool ctrl : {false, true}) {
    SCOPED_TRACE(ctrl);
    Drop(wav, false);
    const auto first = test::PlacedRegions();
    ASSERT_FALSE(first.empty()) << testing::PrintToString(boxes);
    const size_t before = first.size();
    Drop(wav, ctrl);
    const auto placed = test::PlacedRegions();
    ASSERT_EQ(placed.size(), ctrl ? before + 1 : before);
    EXPECT_EQ(placed[0].Tick, 0);
    if (ctrl) EXPECT_GT(placed.back().Tick, 0);
    // A fresh song for the next round.
    Song.SongModified = false;
    Trigger(form->MenuNew);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioImportEndToEnd, AMidiFileBringsItsCompanionWaveIntoTheTrackAfterTheHighestUsedOne) {
  const std::string midi = dir + "song.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  const std::string wav = dir + "song.WAV";
  ASSERT_EQ(Shell("sox -n -r 44100 -b 16 -c 1 " + wav + " synth 0.2 sine 440"), 0);
  ASSERT_TRUE(Start());
  SongSampleRate = 44100;
  SongFileBits = 16;
  AnswerBox(QMessageBox::Yes);
  Open(midi);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("Import " + wav + " as audio into next empty track"), std::string::npos) << boxes.back();
  const auto placed = test::PlacedRegions();
  ASSERT_EQ(placed.size(), 1u);
  int highest = 0;
  for (int t = 1; t <= 48; ++t)
    if (t != placed[0].Track && Song.TrackVars->EventCount[t] > 0) highest = t;
  EXPECT_EQ(placed[0].Track, highest + 1);
  EXPECT_EQ(placed[0].Tick, 0);
  EXPECT_EQ(TrackNames[placed[0].Track], "Audio");
  EXPECT_EQ(form->SongFileName(), midi);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// An accompaniment song file with a stereo wave of its name beside it (the
// program's own rendering): without a question, track 8 becomes a stereo
// audio track holding the wave's two channels from tick 0.
TEST_F(AudioImportEndToEnd, AnAccompanimentSongBringsItsCompanionWaveOntoTrack8) {
  const std::string song = dir + "tune.KXM";
  const std::vector<uint8_t> bytes = test::TKxmBuilder("Tune").Finish();
  test::WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  const std::string wav = dir + "tune.WAV";
  ASSERT_EQ(Shell("sox -n -r 44100 -b 16 -c 2 " + wav + " synth 0.3 sine 300 sine 500 gain -3"), 0);
  ASSERT_TRUE(Start());
  SongSampleRate = 44100;
  SongFileBits = 16;
  Open(song);
  ASSERT_EQ(form->SongFileName(), song);
  EXPECT_EQ(boxes.size(), 1u) << "no question after the file dialog: " << boxes.back();
  EXPECT_EQ(Song.TrackVars->TrackType[8], 3);
  const auto placed = test::PlacedRegions();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].Track, 8);
  EXPECT_EQ(placed[1].Track, 56);
  const TSamples source = ReadSamples(wav);
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(placed[static_cast<size_t>(side)].Tick, 0);
    EXPECT_EQ(ReadSamples(placed[static_cast<size_t>(side)].File).Data, Channel(source, side)) << "channel " << side;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioImportEndToEnd, ADamagedAudioFileIsReportedAndTheSongStaysAsItWas) {
  const std::string midi = dir + "keep.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  const std::string good = dir + "good.wav";
  ASSERT_EQ(Shell("sox -n -r 44100 -b 16 -c 1 " + good + " synth 0.2 sine 440"), 0);
  const std::string cut = dir + "cut.wav";
  test::WriteFileBytes(cut, test::ReadFileBytes(good).substr(0, 30));
  const std::string junk = dir + "junk.mp3";
  test::WriteFileBytes(junk, std::string(4000, 'x'));
  ASSERT_TRUE(Start());
  Open(midi);
  const int32_t events = TotalEventCount;
  ASSERT_GT(events, 0);
  for (const std::string& bad : {cut, junk}) {
    SCOPED_TRACE(bad);
    boxes.clear();
    AnswerBox(QMessageBox::Ok);
    Open(bad);
    // The file dialog, then the message that says why.
    ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
    EXPECT_FALSE(boxes[1].empty());
    EXPECT_EQ(TotalEventCount, events);
    EXPECT_EQ(form->SongFileName(), midi);
    EXPECT_TRUE(test::PlacedRegions().empty());
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A video's sound is extracted to the program folder's scratch name: what an
// earlier load left there is erased first (and nothing else), the track is
// named after the video and no scratch file stays behind.
TEST_F(AudioImportEndToEnd, AVideosSoundGoesOntoATrackNamedAfterTheVideo) {
  const std::string video = dir + "clip.mkv";
  ASSERT_EQ(Shell("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10:duration=0.5 -f lavfi -i "
                  "sine=frequency=440:duration=0.5:sample_rate=44100 -c:v ffv1 -c:a pcm_s16le -ac 1 " + video),
            0);
  ASSERT_TRUE(Start());
  const std::string folder = ProgramFolderPath();
  for (const char* left : {"TempLoad1234.wav", "TempLoad1234_3.wav"}) test::WriteFileBytes(folder + left, "RIFF");
  test::WriteFileBytes(folder + "TempLoad1234.txt", "kept");
  SongSampleRate = 44100;
  SongFileBits = 16;
  Song.SongModified = false;
  Open(video);
  const auto placed = test::PlacedRegions();
  ASSERT_FALSE(placed.empty()) << testing::PrintToString(boxes);
  EXPECT_EQ(TrackNames[placed[0].Track], "clip");
  EXPECT_GT(Rms(ReadSamples(placed[0].File).Data), 1000.0);
  std::vector<std::string> scratch;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().rfind("TempLoad1234", 0) == 0) scratch.push_back(e.path().filename().string());
  EXPECT_EQ(scratch, std::vector<std::string>{"TempLoad1234.txt"});
}

// A video's sound track becomes the track's audio, decoded whole; Escape held
// during the decode stops it: no region, no error message, no scratch file.
TEST_F(AudioImportEndToEnd, AVideosSoundOpensIntoATrackAndEscapeStopsTheDecode) {
  const std::string video = dir + "clip.avi";
  ASSERT_EQ(Shell("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i "
                  "sine=frequency=600:duration=1:sample_rate=44100 -c:v mpeg4 -c:a pcm_s16le " + video),
            0);
  const std::string decoded = dir + "clip.ref.wav";
  ASSERT_EQ(Shell("ffmpeg -y -i " + video + " -vn -c:a pcm_s16le " + decoded), 0);
  ASSERT_TRUE(Start());
  SongSampleRate = 44100;
  SongFileBits = 16;
  const auto savedKeys = UiServices.KeyIsDown;
  struct TCase {
    const char* what;
    bool escape;
  };
  for (const TCase& c : {TCase{"escape held", true}, TCase{"left to run", false}}) {
    SCOPED_TRACE(c.what);
    Song.SongModified = false;
    ResetFlashMessageLog();
    UiServices.KeyIsDown = c.escape ? [](int vk) { return vk == VK_ESCAPE; } : [](int) { return false; };
    Open(video);
    UiServices.KeyIsDown = savedKeys;
    const auto placed = test::PlacedRegions();
    std::string log;
    for (const std::string& line : FlashMessageLog) log += line + "\n";
    if (c.escape) {
      EXPECT_TRUE(placed.empty());
      EXPECT_EQ(log.find(PS(1565)), std::string::npos) << log;
      for (const auto& e : std::filesystem::directory_iterator(ProgramFolderPath()))
        EXPECT_NE(e.path().filename().string().rfind("TempLoad1234", 0), 0u) << e.path();
      continue;
    }
    ASSERT_EQ(placed.size(), 1u) << log << testing::PrintToString(boxes);
    const TSamples ref = ReadSamples(decoded);
    ASSERT_GT(ref.Frames(), 40000u);
    EXPECT_LE(MaxDifference(ReadSamples(placed[0].File).Data, ref.Data), 1);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
