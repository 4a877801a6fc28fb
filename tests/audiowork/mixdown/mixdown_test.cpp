// The mixdown's failures and the track export, on a song in memory with no
// windows: a write that fails part-way keeps the earlier file and says so; a
// conversion that fails keeps the rendered WAV and names it, one that
// succeeds gives the MP3's name; the track export's targets, names and empty
// range, each WAV checked with sox against the track's regions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audiowork/editing/insert_wave.h"
#include "audiowork/mixdown/mixdown.h"
#include "audiowork/mixdown/track_export.h"
#include "core/dialog_globals.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/song_texts.h"
#include "song/event_list.h"
#include "songfiles/converter_client.h"
#include "tests/audiowork/editing/region_fixture.h"
#include "tests/support/error_box_stub.h"

namespace vx::test {
namespace {

std::vector<std::string> g_errors;
void RecordError(const std::string& text, const std::string&) { g_errors.push_back(text); }

// The converter's stand-in: the reply the test chose, and the target made
// when it says so.
std::string g_reply;
bool g_makeMp3 = false;
void StandInConverter() {
  std::ifstream in(ProgramFolderPath() + "INPUT.TXT");
  std::string line, output;
  while (std::getline(in, line))
    if (line.rfind("Output=1=", 0) == 0) output = line.substr(9);
  if (g_makeMp3) std::ofstream(output.substr(0, output.rfind('.')) + ".MP3") << "mp3";
  std::ofstream(ProgramFolderPath() + "OUTPUT.TXT") << g_reply;
}

class MixdownTest : public RegionFixture {
 public:
  void SetUp() override {
    RegionFixture::SetUp();
    g_errors.clear();
    old_ = SetErrorBoxHook(&RecordError);
    ConverterClientHooks.RunInProcessConverter = &StandInConverter;
    FlashMessageLog.clear();
    out_ = MakeTempDir("mixdown_out");
  }
  void TearDown() override {
    SetErrorBoxHook(old_);
    ConverterClientHooks = TConverterClientHooks{};
    MixdownHooks = TMixdownHooks{};
    RegionFixture::TearDown();
  }
  // A mono track 1 from tick 0 and a stereo track 2 (slots 2 and 50) from tick 240.
  void MakeSong() {
    Song.TrackVars->TrackType[1] = 2;
    Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
    mono_ = Ramp("mono", 44100, 1);
    left_ = Ramp("left", 22050, 7);
    right_ = Ramp("right", 33075, 11);
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, mono_, false, false, 0, false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(240, kInsertWaveOverwrite, 2, left_, false, false, 0, false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(240, kInsertWaveOverwrite, 50, right_, false, false, 0, false));
    FromValue = 0;
    ThruValue = 240 * 5;
  }
  // The newest flash message's text (the log adds a dash and the time).
  std::string LastFlash() const {
    if (FlashMessageLog.empty()) return {};
    std::string s = FlashMessageLog.front();
    if (s.rfind("- ", 0) == 0) s.erase(0, 2);
    const size_t stamp = s.rfind(" [");
    return stamp == std::string::npos ? s : s.substr(0, stamp);
  }

  TErrorBoxHook old_ = nullptr;
  std::string out_, mono_, left_, right_;
};

TEST_F(MixdownTest, WriteFailingPartWayKeepsTheOldFileAndReportsFailure) {
  MakeSong();
  const std::string target = out_ + "song.wav";
  WriteFileBytes(target, "the earlier file");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = MixdownSongToWaveQuietly(target);
    const bool told = g_errors.size() == 1;
    _exit(ok ? 1 : told ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as success, 2: no single message";
  EXPECT_EQ(ReadFileBytes(target), "the earlier file");
  for (const auto& e : std::filesystem::directory_iterator(out_))
    EXPECT_EQ(e.path().filename().string(), "song.wav") << "a temporary file was left";
}

// A song of MIDI tracks that no soft synth plays reaches no audio: the
// mixdown writes one block of silence, whole and without a message, as a new
// file or in place of an earlier one.
TEST_F(MixdownTest, ASongThatReachesNoAudioGivesOneBlockOfSilence) {
  Song.TrackVars->TrackType[1] = 1;
  InsertEvent(1, 0x90, 60, 100, 0, 480, false);
  InsertEvent(1, 0x90, 64, 100, 480, 480, false);
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
    g_errors.clear();
    const std::string target = out_ + (earlier ? "kept.wav" : "new.wav");
    if (earlier) WriteFileBytes(target, "the earlier file");
    std::string outName;
    EXPECT_TRUE(MixdownSongToAudioFile(false, false, false, outName, false, "~", target));
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    EXPECT_EQ(outName, target);
    const std::string bytes = ReadFileBytes(target);
    ASSERT_GT(bytes.size(), 46u);
    const std::string data = bytes.substr(bytes.size() - std::min<size_t>(bytes.size() - 46, 8192));
    EXPECT_EQ(data, std::string(data.size(), '\0')) << "silence";
  }
}

TEST_F(MixdownTest, CompressedMergeGivesTheMp3sNameOrKeepsTheWaveWhenConversionFails) {
  MakeSong();
  std::string outName;
  g_reply = "CompressionCodec=MPEG Layer-3\r\nSuccess=TRUE\r\n";
  g_makeMp3 = true;
  ASSERT_TRUE(MixdownSongToAudioFile(true, false, false, outName, false, "~", out_ + "a.mp3"));
  EXPECT_EQ(outName, out_ + "a.MP3");
  EXPECT_FALSE(std::filesystem::exists(TempFolderPath() + "TEMP1.WAV"));
  const std::string request = ReadFileBytes(ProgramFolderPath() + "INPUT.TXT");
  for (const char* line : {"Tool=3", "SongSamplingRate=44100", "SongBitResolution=16", "Output=1="})
    EXPECT_NE(request.find(line), std::string::npos) << line;

  // A failed conversion: the render is kept beside the target and named.
  g_reply = "Success=FALSE\r\n";
  g_makeMp3 = false;
  EXPECT_FALSE(MixdownSongToAudioFile(true, false, false, outName, false, "~", out_ + "b.mp3"));
  EXPECT_EQ(outName, out_ + "b.WAV");
  ASSERT_TRUE(std::filesystem::exists(out_ + "b.WAV"));
  EXPECT_EQ(Soxi("-c", out_ + "b.WAV"), 2);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(g_errors[0].find(out_ + "b.WAV"), std::string::npos) << g_errors[0];

  // The WMA tool's reply is read too.
  g_errors.clear();
  EXPECT_FALSE(MixdownSongToAudioFile(true, false, true, outName, false, "~", out_ + "c.wma"));
  EXPECT_EQ(g_errors.size(), 1u);
  EXPECT_NE(ReadFileBytes(ProgramFolderPath() + "INPUT.TXT").find("Tool=5"), std::string::npos);
}

TEST_F(MixdownTest, TrackExportTargets) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  MakeSong();
  // Mono to WAV: the region's samples from From on.
  Song.TrackVars->CurrentTrack = 1;
  ASSERT_TRUE(ExportAudioTrack(out_ + "mono.wav", false, true, false));
  EXPECT_EQ(Soxi("-c", out_ + "mono.wav"), 1);
  EXPECT_EQ(DataOf(out_ + "mono.wav"), DataOf(mono_));
  EXPECT_EQ(LastExportedAudioFile, out_ + "mono.wav");
  EXPECT_NE(LastFlash().find(PS(5356)), std::string::npos);

  // Stereo with Interleave: one stereo file, left then right sample.
  Song.TrackVars->CurrentTrack = 2;
  ASSERT_TRUE(ExportAudioTrack(out_ + "both.wav", false, true, false));
  EXPECT_EQ(Soxi("-c", out_ + "both.wav"), 2);
  const std::string l = dir_ + "l.wav", r = dir_ + "r.wav";
  RunCapture("sox '" + out_ + "both.wav' '" + l + "' remix 1");
  RunCapture("sox '" + out_ + "both.wav' '" + r + "' remix 2");
  EXPECT_EQ(DataOf(l), DataOf(left_) + std::string(DataOf(r).size() - DataOf(left_).size(), '\0'));
  EXPECT_EQ(DataOf(r), DataOf(right_));
  EXPECT_FALSE(std::filesystem::exists(TempFolderPath() + "TEMPL.WAV"));
  EXPECT_FALSE(std::filesystem::exists(TempFolderPath() + "TEMPR.WAV"));

  // Without Interleave: "_L" and "_R" beside the name.
  ASSERT_TRUE(ExportAudioTrack(out_ + "split.wav", false, false, false));
  EXPECT_EQ(DataOf(out_ + "split_L.wav"), DataOf(left_));
  EXPECT_EQ(DataOf(out_ + "split_R.wav"), DataOf(right_));
  EXPECT_FALSE(std::filesystem::exists(out_ + "split.wav"));

  // An empty range: the message for the track, no file.
  FromValue = ThruValue = 240 * 30;
  EXPECT_FALSE(ExportAudioTrack(out_ + "empty.wav", false, true, false));
  EXPECT_EQ(LastFlash(), PS(5349) + " " + PS(5163) + " 2");
  EXPECT_FALSE(std::filesystem::exists(out_ + "empty.wav"));
}

TEST_F(MixdownTest, CompressedTrackExportConvertsTheRenderedWave) {
  MakeSong();
  Song.TrackVars->CurrentTrack = 1;
  g_reply = "Success=TRUE\r\n";
  g_makeMp3 = true;
  ASSERT_TRUE(ExportAudioTrack(out_ + "take.mp3", false, true, false));
  EXPECT_NE(ReadFileBytes(ProgramFolderPath() + "INPUT.TXT").find("Input=1=" + TempFolderPath() + "TEMPL.WAV"),
            std::string::npos);
  EXPECT_EQ(LastFlash(), out_ + "take.mp3 " + PS(5357));
  EXPECT_FALSE(std::filesystem::exists(TempFolderPath() + "TEMPL.WAV"));
  // A failed one keeps the WAV and names it.
  g_reply = "Success=FALSE\r\n";
  ASSERT_TRUE(ExportAudioTrack(out_ + "take2.mp3", false, true, false));
  EXPECT_EQ(LastFlash(), PS(5359) + " " + TempFolderPath() + "TEMPL.WAV " + PS(5339) + " " + out_ + "take2.mp3 " +
                             PS(5360));
  EXPECT_TRUE(std::filesystem::exists(TempFolderPath() + "TEMPL.WAV"));
}

TEST_F(MixdownTest, DefaultExportNamesAreNumberedAndStayInTheFolder) {
  MakeSong();
  ASSERT_TRUE(SetCurrentFolder(out_));
  Song.TrackVars->CurrentTrack = 1;
  RememberExportExtension(".WAV");
  struct TCase {
    std::string name, want;
  } cases[] = {
      {"Lead: Vox", out_ + "Lead_ Vox_0.WAV"},
      {"../../x", out_ + "x_0.WAV"},
      {"", out_ + PS(474) + "_0.WAV"},
  };
  for (const TCase& c : cases) {
    TrackNames[1] = c.name;
    EXPECT_EQ(DefaultExportName(), c.want) << c.name;
  }
  TrackNames[1] = "Lead: Vox";
  WriteFileBytes(out_ + "Lead_ Vox_0.WAV", "taken");
  EXPECT_EQ(DefaultExportName(), out_ + "Lead_ Vox_1.WAV");
  // "*" proposes the default name in the dialog.
  static std::string proposed;
  MixdownHooks.AskSaveFileName = [](const std::string& p, const std::string&, const std::string&, const std::string&) {
    proposed = p;
    return p;
  };
  TrackNames[1] = "../../x";
  ASSERT_TRUE(ExportAudioTrack("*", false, true, false));
  EXPECT_EQ(proposed, out_ + "x_0.WAV");
  EXPECT_TRUE(std::filesystem::exists(out_ + "x_0.WAV"));
  TrackNames[1].clear();
}

}  // namespace
}  // namespace vx::test
