// One request of the accompaniment program from its request file to its
// reply: the files of each mode and the failures it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "accompaniment/generator/picker_modes.h"
#include "accompaniment/generator/request.h"
#include "accompaniment/generator/request_run.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/trk_file.h"
#include "songfiles/accomp_song.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::gen {
namespace {

class RequestRunTest : public ::testing::Test {
 protected:
  TRunOutcome Run(const std::string& request) {
    test::WriteFileBytes(dir + "HNInput.Txt", request);
    return RunRequest(dir, hn, 77);
  }
  std::string Reply() { return test::ReadFileBytes(dir + "HNOutput.txt"); }
  std::string dir = test::MakeTempDir("run");
  std::string hn = std::string(VX_BUILD_DIR) + "/HN/";
  std::string sheet = "ChorusEnd=4\r\nchord=1,1,C\r\nchord=2,1,F\r\nchord=3,1,G7\r\nchord=4,1,C\r\n";
};

// A chord line's symbol keeps its chord whatever marks surround it: pushes
// before, rest, shot or hold dots and the excepted instruments' letters after.
TEST(RequestChord, MarksAroundTheSymbolLeaveTheChord) {
  uint16_t plain = 0, sus = 0;
  ASSERT_TRUE(ParseRequestChord("Ebm7", plain));
  ASSERT_TRUE(ParseRequestChord("Csus", sus));
  const std::pair<const char*, uint16_t> cases[] = {
      {"^Ebm7", plain}, {"^^Ebm7.", plain}, {"Ebm7...", plain}, {"Ebm7..dgs", plain},
      {"^Ebm7.b", plain}, {"Csus", sus}, {"Csus.s", sus}, {"Csus ...", sus},
  };
  for (const auto& [text, want] : cases) {
    uint16_t code = 0;
    EXPECT_TRUE(ParseRequestChord(text, code)) << text;
    EXPECT_EQ(code, want) << text;
  }
  uint16_t code = 0;
  EXPECT_FALSE(ParseRequestChord("^..", code));
}

TEST_F(RequestRunTest, SongModeWritesOneFilePerPart) {
  const TRunOutcome out = Run("Mode=Song\r\nMIDIStyle=swing.sty\r\n" + sheet);
  ASSERT_TRUE(out.Ok) << Reply();
  EXPECT_EQ(out.Reply[0], "Error=0");
  EXPECT_EQ(out.Reply[1], "HNHandle=77");
  for (const char* key : {"HNBass", "HNDrums", "HNPiano", "HNGuitar", "HNStrings"}) {
    const std::string line = std::string(key) + "=" + dir + key + ".TRK";
    EXPECT_NE(Reply().find(line + "\r\n"), std::string::npos) << key;
    std::vector<TTrkRecord> records;
    ASSERT_TRUE(ReadTrkFile(dir + key + ".TRK", records));
    EXPECT_FALSE(records.empty()) << key;
  }
  EXPECT_NE(Reply().find("Patch=0,33\r\n"), std::string::npos) << Reply();
}

// The riffs of a wave-instruction record: name, source start and end, destination.
struct TRiffRead {
  std::string Name;
  int32_t Start, End, Dest;
};
std::vector<TRiffRead> ReadRiffs(const std::string& bytes) {
  std::vector<TRiffRead> out;
  int32_t count = 0;
  std::memcpy(&count, bytes.data() + 256, 4);
  for (int32_t i = 0; i < count; ++i) {
    const size_t a = 271 + size_t(i) * 412;
    TRiffRead r;
    r.Name = bytes.substr(a + 1, uint8_t(bytes[a]));
    std::memcpy(&r.Start, bytes.data() + a + 274, 4);
    std::memcpy(&r.End, bytes.data() + a + 282, 4);
    std::memcpy(&r.Dest, bytes.data() + a + 294, 4);
    out.push_back(r);
  }
  return out;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A style that gives its guitar to a Vivopart answers with audio when the
// request allows Vivoparts: the volume table first, then the part's wave
// instructions, a riff per chord named with its transposition from C.
TEST_F(RequestRunTest, VivopartPartsComeBackAsWaveInstructions) {
  ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nVivopartsOK=0\r\n" + sheet).Ok) << Reply();
  EXPECT_NE(Reply().find("HNGuitar=" + dir + "HNGuitar.TRK"), std::string::npos);
  EXPECT_EQ(Reply().find("_WI.BIN"), std::string::npos);

  ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nVivopartsOK=1\r\nGenerateSongEndingBars=0\r\n" + sheet).Ok)
      << Reply();
  const std::string reply = Reply();
  EXPECT_EQ(reply.find("\nHNGuitar="), std::string::npos) << reply;
  EXPECT_NE(reply.find("HNBass=" + dir + "HNBass.TRK"), std::string::npos);
  const size_t vba = reply.find("VBA=" + dir + "VBA.BIN\r\n");
  const size_t guitar = reply.find("VivoHNGuitar=" + dir + "VivoHNGuitar_WI.BIN\r\n");
  ASSERT_NE(vba, std::string::npos) << reply;
  ASSERT_NE(guitar, std::string::npos) << reply;
  EXPECT_LT(vba, guitar);
  EXPECT_NE(reply.find("TotalVivopartsWritten=1\r\n"), std::string::npos) << "the guitar is the one audio part";
  EXPECT_EQ(test::ReadFileBytes(dir + "VBA.BIN").size(), 32032u);
  const std::string bytes = test::ReadFileBytes(dir + "VivoHNGuitar_WI.BIN");
  ASSERT_EQ(bytes.size(), 858717u);
  EXPECT_EQ(bytes[270], 1) << "stereo";
  const std::vector<TRiffRead> riffs = ReadRiffs(bytes);
  ASSERT_EQ(riffs.size(), 4u);
  const char* names[] = {"Phrase_Maj.wav", "Phrase_Maj+5.wav", "Phrase_Maj-5.wav", "Phrase_Maj.wav"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(FileName(riffs[i].Name), names[i]) << i;
    EXPECT_NE(riffs[i].Name.find("/Vivoparts/361 Acoustic Strum/"), std::string::npos) << riffs[i].Name;
    EXPECT_EQ(riffs[i].Start, 0);
    EXPECT_EQ(riffs[i].End, 4800);
    EXPECT_EQ(riffs[i].Dest, 2 * 4800 + int32_t(i) * 4800) << "after two lead-in bars";
  }

  // A Vivopart forced on the bass; a minor chord and a chord on beat 3 of a
  // bar: two riffs in that bar, the second from the phrase's third beat.
  ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=swing.sty\r\nVivopartsOK=1\r\nGenerateSongEndingBars=0\r\n"
                  "ForceHNVivopart=0,362,0,0,0,0\r\nChorusEnd=2\r\nchord=1,1,Am\r\nchord=1,3,D\r\nchord=2,1,Bb\r\n")
                  .Ok)
      << Reply();
  EXPECT_EQ(Reply().find("\nHNBass="), std::string::npos) << Reply();
  const std::vector<TRiffRead> bass = ReadRiffs(test::ReadFileBytes(dir + "VivoHNBass_WI.BIN"));
  ASSERT_EQ(bass.size(), 3u);
  EXPECT_EQ(FileName(bass[0].Name), "Phrase_Min-3.wav");
  EXPECT_NE(bass[0].Name.find("362 Nylon Picking"), std::string::npos);
  EXPECT_EQ(bass[0].End, 2400);
  EXPECT_EQ(FileName(bass[1].Name), "Phrase_Maj+2.wav");
  EXPECT_EQ(bass[1].Start, 2400);
  EXPECT_EQ(bass[1].Dest, 2 * 4800 + 2400);
  EXPECT_EQ(FileName(bass[2].Name), "Phrase_Maj-2.wav");
}

// A Selfpart or loop request and a single Vivopart come back as one audio
// part each and nothing else: the recording looped over the song's bars, or
// the Vivopart's phrases on the soloist's key; a name without a recording
// is an error.
TEST_F(RequestRunTest, SelfpartsLoopsAndASingleVivopart) {
  struct {
    std::string line;
    const char* key;
    const char* file;
  } cases[] = {{"SelfpartsName=Jazz\\Options.txt", "VivoHNBass", "Selfparts/Jazz/Part.wav"},
               {"AnyLoopName=Shaker Loop", "VivoHNBass", "Vivoparts/loops/Shaker Loop/Loop.wav"},
               {"VivopartsSoloistOnlyNumber=363,0,0,0,0", "VivoHNSoloist", "Vivoparts/363 Funk Guitar/Phrase_Maj.wav"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nGenerateSongEndingBars=0\r\n" + c.line + "\r\n" + sheet).Ok)
        << Reply();
    const std::string reply = Reply();
    EXPECT_EQ(reply.find(".TRK"), std::string::npos) << reply;
    EXPECT_NE(reply.find("VBA=" + dir + "VBA.BIN"), std::string::npos) << reply;
    const std::string path = dir + c.key + "_WI.BIN";
    ASSERT_NE(reply.find(std::string(c.key) + "=" + path), std::string::npos) << reply;
    const std::string bytes = test::ReadFileBytes(path);
    const std::vector<TRiffRead> riffs = ReadRiffs(bytes);
    ASSERT_FALSE(riffs.empty()) << c.line;
    EXPECT_EQ(riffs[0].Name, hn + c.file) << c.line;
    EXPECT_EQ(riffs[0].Dest, 2 * 4800) << "the song's first bar";
    if (std::string(c.key) == "VivoHNBass") {
      ASSERT_EQ(riffs.size(), 1u);
      EXPECT_EQ(bytes[271 + 326], 1) << "the whole file";
      EXPECT_EQ(bytes[271 + 327], 1) << "looped";
      EXPECT_EQ(riffs[0].End, 4 * 4800) << "the length of the song's four bars";
    }
  }
  EXPECT_FALSE(Run("Mode=Song\r\nAnyLoopName=No Such Loop\r\n" + sheet).Ok);
  EXPECT_NE(Reply().find("Error=-8"), std::string::npos) << Reply();
}

// Asked for Vivosheets, each Vivopart's audio line is followed by its
// Vivosheet line: the Vivopart's name, number, whether a sheet exists and
// the notes it plays; the style's parts give their Vivolead number first. A
// Vivopart whose Style.txt says "Vivosheet=0" answers with none.
TEST_F(RequestRunTest, VivosheetsFollowTheirVivoparts) {
  const std::string also = "WhenGeneratingVivopartsAlsoGenerateVivosheet=1\r\n";
  ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nVivopartsOK=1\r\nGenerateSongEndingBars=0\r\n" + also + sheet)
                  .Ok)
      << Reply();
  const TRunOutcome song = RunRequest(dir, hn, 77);
  const auto at = [&](const std::string& line) {
    return std::find(song.Reply.begin(), song.Reply.end(), line) - song.Reply.begin();
  };
  const std::string guitarSheet = dir + "VivoHNGuitar_VS.TRK";
  const auto number = at("VivoleadNumber=361"), audio = at("VivoHNGuitar=" + dir + "VivoHNGuitar_WI.BIN"),
             sheetLine = at("Vivosheets=Acoustic Strum,361,1," + guitarSheet);
  ASSERT_LT(sheetLine, static_cast<long>(song.Reply.size())) << Reply();
  EXPECT_LT(number, audio);
  EXPECT_LT(audio, sheetLine);
  std::vector<TTrkRecord> notes;
  ASSERT_TRUE(ReadTrkFile(guitarSheet, notes));
  ASSERT_EQ(notes.size(), 3u * 4) << "a triad for each of the four chords";
  EXPECT_EQ(notes[0].Time, 2 * 480) << "the song's first bar";

  // Not asked: no Vivosheet lines.
  ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nVivopartsOK=1\r\n" + sheet).Ok);
  EXPECT_EQ(Reply().find("Vivosheets="), std::string::npos) << Reply();

  // A single Vivopart without notation.
  const std::string own = test::MakeTempDir("own_vivoparts");
  std::filesystem::copy(hn + "Vivoparts/363 Funk Guitar", own + "365 Brass Hits");
  test::WriteFileBytes(own + "365 Brass Hits/Style.txt", "Tempo=120\nBeats=4\nVivosheet=0\n");
  ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nCustomDirectoryForVivoparts=" + own +
                  "\r\nVivopartsSoloistOnlyNumber=365,0,0,0,0\r\n" + also + sheet)
                  .Ok)
      << Reply();
  EXPECT_NE(Reply().find("Vivosheets=Brass Hits,365,0," + dir + "VivoHNSoloist_VS.TRK\r\n"), std::string::npos)
      << Reply();
  EXPECT_FALSE(std::filesystem::exists(dir + "VivoHNSoloist_VS.TRK"));
}

// The user's own Selfparts (in the user's data folder) are found by every
// form of name callers send, before a shipped one of the same name; the
// chooser lists them beside the shipped ones; a name that leads out of the
// Selfparts folders finds nothing.
TEST_F(RequestRunTest, TheUsersSelfpartsComeBeforeTheShippedOnes) {
  const std::string own = UserSelfpartsFolder();
  const std::string silence(44100 * 4, '\0');
  for (const char* name : {"Mine", "Jazz"}) {
    std::filesystem::create_directories(own + name);
    test::WriteFileBytes(own + name + "/" + name + "_0.WAV", test::MakeWav(2, 44100, 16, silence));
    test::WriteFileBytes(own + name + "/Options.txt", "Tempo=100\r\nDrums=false\r\n");
  }
  struct {
    const char* name;
    std::string file;  // "" for none
  } cases[] = {{"Mine", own + "Mine/Mine_0.WAV"},
               {"Mine\\Options.txt", own + "Mine/Mine_0.WAV"},
               {"Selfparts/Mine/Options.txt", own + "Mine/Mine_0.WAV"},
               {"Selfparts\\Mine\\Options.txt", own + "Mine/Mine_0.WAV"},
               {"Jazz\\Options.txt", own + "Jazz/Jazz_0.WAV"},
               {"Latin\\Options.txt", hn + "Selfparts/Latin/Part.wav"},
               {"..\\..\\Selfparts\\Mine", ""},
               {"Selfparts/../../HN/Selfparts/Latin", ""},
               {"Nobody\\Options.txt", ""}};
  for (const auto& c : cases) {
    const bool ok = Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nGenerateSongEndingBars=0\r\nSelfpartsName=" +
                        std::string(c.name) + "\r\n" + sheet)
                        .Ok;
    if (c.file.empty()) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(Reply().find("Error=-8"), std::string::npos) << c.name << ": " << Reply();
      continue;
    }
    ASSERT_TRUE(ok) << c.name << ": " << Reply();
    const std::vector<TRiffRead> riffs = ReadRiffs(test::ReadFileBytes(dir + "VivoHNBass_WI.BIN"));
    ASSERT_EQ(riffs.size(), 1u) << c.name;
    EXPECT_EQ(riffs[0].Name, c.file) << c.name;
  }
  std::vector<std::string> listed;
  for (const TChoiceItem& i : SelfpartCatalogue(hn)) listed.push_back(i.Name);
  EXPECT_EQ(listed, (std::vector<std::string>{"Jazz", "Latin", "Mine"}));
  std::filesystem::remove_all(own);
}

// A Motivset: "SameButDifferent=7" with a single Vivopart answers with
// seven riffs, each a Vivolead number, a name, its own wave instructions and
// its Vivosheet's notes. The riffs differ: each starts the phrase a beat
// later than the one before, and from the fifth on only the first beat of a
// chord plays.
TEST_F(RequestRunTest, AMotivsetAnswersSevenDifferentRiffs) {
  ASSERT_TRUE(Run("Mode=Song\r\nMIDIStyle=BRISKSTD.STY\r\nGenerateSongEndingBars=0\r\n"
                  "VivopartsSoloistOnlyNumber=361,0,0,0,0\r\nSameButDifferent=7\r\n" +
                  sheet)
                  .Ok)
      << Reply();
  const TRunOutcome& out = RunRequest(dir, hn, 77);
  ASSERT_EQ(out.Reply.size(), 2u + 7 * 4) << Reply();
  EXPECT_EQ(Reply().find("HNBass="), std::string::npos) << "no MIDI parts";
  std::vector<std::vector<TRiffRead>> all;
  for (int n = 1; n <= 7; ++n) {
    const size_t at = 2 + size_t(n - 1) * 4;
    const std::string wave = dir + "RIFF" + std::to_string(n) + "_WI.BIN", sheetFile = dir + "RIFF" + std::to_string(n) + "_VivoHNSoloist_VS.TRK";
    EXPECT_EQ(out.Reply[at], "VivoleadNumber=361");
    EXPECT_EQ(out.Reply[at + 1], "VivoleadName=Acoustic Strum (take " + std::to_string(n) + ")");
    EXPECT_EQ(out.Reply[at + 2], "VivoHNSoloist=" + wave);
    EXPECT_EQ(out.Reply[at + 3], "Vivosheets=" + std::to_string(n) + ",1,361," + sheetFile);
    all.push_back(ReadRiffs(test::ReadFileBytes(wave)));
    // A phrase a bar; a phrase started late is completed by its start.
    const size_t perBar = n == 1 || n == 5 ? 1 : 2;
    ASSERT_EQ(all.back().size(), 4 * perBar) << n;
    std::vector<TTrkRecord> notes;
    ASSERT_TRUE(ReadTrkFile(sheetFile, notes));
    ASSERT_EQ(notes.size(), 3 * all.back().size()) << "a triad a phrase";
    EXPECT_EQ(notes[0].Data1, 48) << "C3 under the C chord";
    EXPECT_EQ(notes[0].Time, 2 * 480) << "the song's first bar";
    for (const TTrkRecord& r : notes)
      if (r.Time == 3 * 480) EXPECT_TRUE(r.Data1 == 53 || r.Data1 == 57 || r.Data1 == 60) << "the F triad";
  }
  for (int n = 0; n < 7; ++n) {
    const TRiffRead& first = all[size_t(n)][0];
    EXPECT_EQ(first.Dest, 2 * 4800) << n;
    EXPECT_EQ(first.Start, (n % 4) * 1200) << n;
    EXPECT_EQ(first.End - first.Start, n < 4 ? (4 - n) * 1200 : 1200) << n;
  }
}

TEST_F(RequestRunTest, SoloistAndHarmonyModes) {
  ASSERT_TRUE(Run("Mode=GenerateMIDISoloistNumber\r\nMIDISoloistNumber=2\r\n" + sheet).Ok);
  EXPECT_NE(Reply().find("MIDISoloistTrack=" + dir + "HNSoloist.TRK"), std::string::npos);
  ASSERT_TRUE(Run("Mode=GenerateMIDIHarmonyNumber\r\nMIDIHarmonyNumber=1\r\nM=5,960,144,72,100,0,240,0\r\n" + sheet).Ok);
  EXPECT_NE(Reply().find("MIDIHarmonyTrack=" + dir + "HNHarmony.TRK"), std::string::npos);
}

TEST_F(RequestRunTest, SongFileModeWritesTheSongFileOurReaderReads) {
  const TRunOutcome out = Run("Mode=MakeKXMSongFile\r\nDestinationMakeKXMSongFileName=" + dir +
                              "tune.txt\r\nSongTitle=Tune\r\nKey=G\r\nTempo=132\r\n" + sheet +
                              "M=5,960,144,67,100,0,240,0\r\n");
  ASSERT_TRUE(out.Ok) << Reply();
  EXPECT_NE(Reply().find("FileSaved=" + dir + "tune.KXM"), std::string::npos);
  const std::string bytes = test::ReadFileBytes(dir + "tune.KXM");
  TAccompSongRecord song;
  std::string error;
  ASSERT_TRUE(ParseAccompanimentSong(std::vector<uint8_t>(bytes.begin(), bytes.end()), dir + "tune.KXM", song, error))
      << error;
  EXPECT_EQ(song.Title, "Tune");
  EXPECT_EQ(song.Tempo, 132);
  EXPECT_EQ(song.Key, 8);
  EXPECT_EQ(song.ChorusLast, 4);
  ASSERT_EQ(song.Events[kAccompMelodyTable].size(), 1u);
  EXPECT_EQ(song.Events[kAccompMelodyTable][0].Time, 0);
  EXPECT_FALSE(song.Events[0].empty());
  // Selfparts get the ".KXS" form.
  ASSERT_TRUE(Run("Mode=MakeKXMSongFile\r\nDestinationMakeKXMSongFileName=" + dir + "loop.txt\r\nSelfpartsName=Mine\r\n" +
                  sheet)
                  .Ok);
  EXPECT_TRUE(std::filesystem::exists(dir + "loop.KXS"));
}

TEST_F(RequestRunTest, Failures) {
  struct Case {
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"Mode=Song\r\nMIDIStyle=NOSUCH.STY\r\n" + sheet, "Error=-5\r\n"},
      {"Tempo=120\r\n", "Error=-2\r\n"},
      {"Mode=Dance\r\n" + sheet, "Error=-4\r\n"},
      {"Mode=MakeKXMSongFile\r\n" + sheet, "Error=-2\r\n"},
      {"Mode=MakeKXMSongFile\r\nDestinationMakeKXMSongFileName=" + dir + "long.txt\r\nChorusEnd=300\r\n", "Error=-7\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Run(c.request).Ok) << c.request;
    EXPECT_EQ(Reply().rfind(c.status, 0), 0u) << Reply();
    EXPECT_NE(Reply().find("HNHandle=77\r\n"), std::string::npos);
    EXPECT_EQ(Reply().find("Error", 3), std::string::npos) << "no further error line: " << Reply();
  }
}

}  // namespace
}  // namespace vx::gen
