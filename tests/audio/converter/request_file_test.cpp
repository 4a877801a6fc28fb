/*
 * Tests the text files through which a client and the converter talk. The reader turns INPUT.TXT
 * in the program folder into global settings, the writer builds such a file from keys and values,
 * and the reply code writes OUTPUT.TXT and reads its success back. Because the settings are
 * globals, a test has to look at them before the next read, which puts the defaults back but keeps
 * the stored file names. A failed read is judged by its messages as well as by its return value.
 */
#include "audio/converter/request_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "audio/converter/converter_support.h"
#include "platform/paths.h"
#include "tests/audio/converter/converter_fixture.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx::conv {
namespace {

using test::MessageCatcher;

void WriteRequest(const std::string& text) { test::WriteFileBytes(ProgramFolderPath() + "INPUT.TXT", text); }

// One request text and what reading it must lead to. check runs after the read and looks at the
// globals, which differ in type from case to case, hence a function instead of an expected value.
// messages leaves out the closing "Problem interpreting" text, which the loop adds for every case
// with readOk false.
struct TRequestCase {
  const char* name;
  std::string text;
  bool readOk;
  std::vector<std::string> messages;  // shown in this order
  std::function<void()> check;
};

TEST(RequestReader, TableOfCases) {
  const std::vector<TRequestCase> cases = {
      {"name holding '=' keeps its case",
       "Tool=1\r\nInput=3=/A/Tea=B.Wav\r\nOutput=3=/x/Out=1.WAV\r\n", true, {},
       [] {
         // Just the first two '=' separate key, item number and value; a third belongs to the file
         // name.
         EXPECT_EQ(GetaInputName(3), "/A/Tea=B.Wav");
         EXPECT_EQ(GetaOutputName(3), "/x/Out=1.WAV");
       }},
      {"LF line ends read like CR LF", "Tool=2\nNumberOfInputFiles=7\n", true, {},
       [] {
         EXPECT_EQ(ReqFile.InputData->Tool, 2);
         EXPECT_EQ(ReqFile.InputData->NumberOfInputFiles, 7);
       }},
      {"tag texts keep '=' and case", "SongTitle=Tea = Time\r\nCopyright=(c) Me\r\nComposer=Ann\r\n", true, {},
       [] {
         EXPECT_EQ(TitleMeta, "Tea = Time");
         EXPECT_EQ(CopyrightMeta, "(c) Me");
         EXPECT_EQ(AuthorMeta, "Ann");
         // No Style line was given, so the description still has its default text.
         EXPECT_EQ(DescriptionMeta, "Description");
       }},
      {"COMPOSER2 joins a set author, replaces the default", "Composer=Ann\r\nComposer2=Bob\r\n", true, {},
       [] { EXPECT_EQ(AuthorMeta, "Ann and Bob"); }},
      {"COMPOSER2 alone replaces the default author", "Composer2=Bob\r\n", true, {},
       [] { EXPECT_EQ(AuthorMeta, "Bob"); }},
      {"STYLE clears the default description then appends", "Style=Jazz\r\nStyle2=Swing\r\n", true, {},
       [] { EXPECT_EQ(DescriptionMeta, " Jazz Swing"); }},
      {"a remark after ';' is dropped", "Tool=2 ; a remark\r\n", true, {},
       [] { EXPECT_EQ(ReqFile.InputData->Tool, 2); }},
      {"a brace comment stays open to the next '}'", "{ a comment }\r\nTool=3\r\n} Tool=4\r\n", true, {},
       [] { EXPECT_EQ(ReqFile.InputData->Tool, 4); }},
      {"a brace comment hides the following lines", "{ note }\r\nTool=3\r\n", true, {},
       [] { EXPECT_EQ(ReqFile.InputData->Tool, 1); }},
      {"lines without '=' and unknown keys are ignored", "just text\r\nColour=blue\r\nVXWTicks=1=960\r\n", true, {},
       [] { EXPECT_EQ(ReqFile.InputData->Tool, 1); }},
      {"cents fold once beyond +-1300", "PITCH_SHIFT_CENTS=2600\r\n", true, {},
       [] { EXPECT_EQ(PitchShiftCents, 1400); }},
      {"negative cents fold", "PITCH_SHIFT_CENTS=-1350\r\n", true, {}, [] { EXPECT_EQ(PitchShiftCents, -150); }},
      {"1300 cents stay", "PITCH_SHIFT_CENTS=1300\r\n", true, {}, [] { EXPECT_EQ(PitchShiftCents, 1300); }},
      {"ratio below 0.5 clamps", "TIMESTRETCH_DURATION_RATIO=0.1\r\n", true, {},
       [] { EXPECT_DOUBLE_EQ(ReqFile.TimeStretchDurationRatio, 0.5); }},
      {"ratio above 4 clamps", "TIMESTRETCH_DURATION_RATIO=9\r\n", true, {},
       [] { EXPECT_DOUBLE_EQ(ReqFile.TimeStretchDurationRatio, 4.0); }},
      {"ratio 4.0 stays", "TimeStretch_Duration_Ratio=4.0\r\n", true, {},
       [] { EXPECT_DOUBLE_EQ(ReqFile.TimeStretchDurationRatio, 4.0); }},
      {"numbers in float syntax round to even", "SongSamplingRate=4.41E4\r\nSongBitResolution=24.5\r\n", true, {},
       [] {
         // 24.5 lies halfway between two whole numbers and goes to the even one, 24; rounding
         // halves up would give 25.
         EXPECT_EQ(ReqFile.DASamplingRate, 44100);
         EXPECT_EQ(ReqFile.DABitResolution, 24);
       }},
      {"per-item values", "StartFrame=2=100\r\nEndFrame=2=199\r\nFileOffset=9999=5000\r\nTrackNumber=1=3\r\n", true,
       {},
       [] {
         // Item numbers run from 0 to 9999, so FileOffset is tried at its last slot; the cases
         // with 10000 and -1 below are refused as bad numbers.
         EXPECT_EQ(StartFrame[2], 100);
         EXPECT_EQ(ENdFrame[2], 199);
         EXPECT_EQ(FileOffset[9999], 5000);
         EXPECT_EQ(TrackNumber[1], 3);
       }},
      {"compression method upper-cased", "CompressionMethod=mp3\r\nAudioBatchIsFirstSong=1\r\n", true, {},
       [] {
         EXPECT_EQ(CompressionMethodStr, "MP3");
         EXPECT_EQ(AudioBatchIsFirstSong, 1);
       }},
      {"tool 7 stops with 3030/3033", "NumberOfInputFiles=1\r\nTool=7\r\nTool=2\r\n", false,
       {"Error in Input.txt file at line 2 Invalid Tool Number"}, [] {}},
      {"tools 0 and below are accepted", "Tool=0\r\n", true, {}, [] { EXPECT_EQ(ReqFile.InputData->Tool, 0); }},
      {"a negative tool is accepted", "Tool=-2\r\n", true, {}, [] { EXPECT_EQ(ReqFile.InputData->Tool, -2); }},
      {"too many items", "NumberOfInputFiles=10001\r\n", false,
       {"Error in Input.txt file at line 1Too Many Input Files"}, [] {}},
      {"a number that is not one", "Tool=\r\nTool=two\r\n", false,
       {"Error in Input.txt file at line 1. Expecting number, but got \"\""}, [] {}},
      {"a Boolean that is not one", "Tool=1\r\n\r\n\r\n\r\nOutputToSingleWav=yes\r\n", false,
       {"Error in Input.txt file at line 5, expecting TRUE or FALSE, but got \"YES\""}, [] {}},
      {"a per-item index outside 0..9999", "StartFrame=10000=5\r\n", false,
       {"Error in Input.txt file at line 1. Expecting number, but got \"10000\""}, [] {}},
      {"a negative per-item index", "FileOffset=-1=5\r\n", false,
       {"Error in Input.txt file at line 1. Expecting number, but got \"-1\""}, [] {}},
      {"hexadecimal is not a number", "SongSamplingRate=0x10\r\n", false,
       {"Error in Input.txt file at line 1. Expecting number, but got \"0X10\""}, [] {}},
  };
  // Nothing is reset between the cases: each read has to put the defaults back itself, or the
  // values of one case would show up in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRequest(c.text);
    MessageCatcher catcher;
    EXPECT_EQ(ReadInputTxtFile(), c.readOk);
    std::vector<std::string> expected = c.messages;
    // A failed read ends with this message naming the request file, after the one that gives the
    // line and the cause.
    if (!c.readOk) expected.push_back("Problem interpreting Input.txt, quitting. " + ProgramFolderPath() + "INPUT.TXT");
    EXPECT_EQ(MessageCatcher::Texts(), expected);
    c.check();
  }
}

// The first request moves many settings off their defaults; the second sets one input name and
// nothing else. What is checked afterwards is therefore either a restored default or a name, and
// the name from the first run is still there.
TEST(RequestReader, DefaultsComeBackForEveryRun) {
  WriteRequest(
      "Tool=4\r\nNumberOfInputFiles=2\r\nSongSamplingRate=48000\r\nSongBitResolution=24\r\nPITCH_SHIFT_CENTS=300\r\n"
      "TIMESTRETCH_DURATION_RATIO=2\r\nStartFrame=1=5\r\nCompressionMethod=MP3\r\nSongTitle=X\r\nInput=1=a.wav\r\n");
  ASSERT_TRUE(ReadInputTxtFile());
  WriteRequest("Input=2=b.wav\r\n");
  ASSERT_TRUE(ReadInputTxtFile());
  EXPECT_EQ(ReqFile.InputData->Tool, 1);
  EXPECT_EQ(ReqFile.InputData->NumberOfInputFiles, 1);
  EXPECT_EQ(ReqFile.DASamplingRate, 44100);
  EXPECT_EQ(ReqFile.DABitResolution, 16);
  EXPECT_EQ(PitchShiftCents, 0);
  EXPECT_DOUBLE_EQ(ReqFile.TimeStretchDurationRatio, 1.0);
  EXPECT_EQ(StartFrame[1], 0);
  EXPECT_EQ(CompressionMethodStr, "PENDING");
  EXPECT_EQ(TitleMeta, "Song Title");
  // Names are not cleared between runs; every client writes the names it uses.
  EXPECT_EQ(GetaInputName(1), "a.wav");
  EXPECT_EQ(GetaInputName(2), "b.wav");
}

// Without a file there is no line to blame, so the closing message stands alone.
TEST(RequestReader, MissingRequestGives3036Only) {
  std::remove((ProgramFolderPath() + "INPUT.TXT").c_str());
  MessageCatcher catcher;
  EXPECT_FALSE(ReadInputTxtFile());
  EXPECT_EQ(MessageCatcher::Texts(),
            std::vector<std::string>{"Problem interpreting Input.txt, quitting. " + ProgramFolderPath() + "INPUT.TXT"});
}

// Names have slots 0 to 11999, more than the 10000 item numbers a request line can address.
// Storing at 12000 or -1 is harmless to the caller but keeps nothing: reading there gives an empty
// name, the same as a slot nobody has set.
TEST(RequestNames, StoreAndLimits) {
  SetaInputName(11999, "last");
  EXPECT_EQ(GetaInputName(11999), "last");
  SetaInputName(12000, "beyond");
  EXPECT_EQ(GetaInputName(12000), "");
  SetaOutputName(-1, "neg");
  EXPECT_EQ(GetaOutputName(-1), "");
  EXPECT_EQ(GetaOutputName(7777), "");
}

// The request is read line by line, so a line break inside a value would start a new setting: here
// the file name would bring in "Tool=5". One refused value spoils the whole request. Write then
// returns false and creates no file, although the Tool line before it was accepted.
TEST(RequestWriter, RefusesLineBreaksInValues) {
  TConverterRequest r;
  EXPECT_TRUE(r.Add("Tool", 2));
  EXPECT_FALSE(r.AddItem("Input", 1, "a.wav\r\nTool=5"));
  EXPECT_FALSE(r.Add("SongTitle", "x\ny"));
  EXPECT_TRUE(r.Refused());
  const std::string folder = test::MakeTempDir("req");
  EXPECT_FALSE(r.Write(folder));
  EXPECT_FALSE(FileExistsForTest(folder + "INPUT.TXT"));
}

TEST(RequestWriter, WritesCRLFLinesTheReaderReadsBack) {
  TConverterRequest r;
  r.Add("Tool", 2);
  r.Add("NumberOfInputFiles", 1);
  r.AddItem("Input", 1, "/music/My=Song.wav");
  r.AddItem("Output", 1, "/tracks/VXATMP5.WAV");
  r.AddDouble("TIMESTRETCH_DURATION_RATIO", 1.25);
  // A reply from an earlier run, claiming success. Write must delete it, or a client could take it
  // for the answer to the new request.
  test::WriteFileBytes(ProgramFolderPath() + "OUTPUT.TXT", "Success=TRUE\r\n");
  ASSERT_TRUE(r.Write());
  EXPECT_FALSE(FileExistsForTest(ProgramFolderPath() + "OUTPUT.TXT"));
  EXPECT_EQ(test::ReadFileBytes(ProgramFolderPath() + "INPUT.TXT"),
            "Tool=2\r\nNumberOfInputFiles=1\r\nInput=1=/music/My=Song.wav\r\nOutput=1=/tracks/VXATMP5.WAV\r\n"
            "TIMESTRETCH_DURATION_RATIO=1.25\r\n");
  // Reading the written file back shows that both sides agree on the format, including a path with
  // '=' in it and a ratio with a fraction.
  ASSERT_TRUE(ReadInputTxtFile());
  EXPECT_EQ(ReqFile.InputData->Tool, 2);
  EXPECT_EQ(GetaInputName(1), "/music/My=Song.wav");
  EXPECT_DOUBLE_EQ(ReqFile.TimeStretchDurationRatio, 1.25);
}

TEST(Reply, LinesForSuccessAndFailure) {
  WriteRequest("Tool=1\r\n");
  ASSERT_TRUE(ReadInputTxtFile());
  // The outcome is set by hand because no tool runs here; the reply is written from ReqFile as it
  // stands.
  ReqFile.PlugSuccess = false;
  // A failing run deletes what its last item had written.
  const std::string partial = test::MakeTempDir("reply") + "partial.wav";
  test::WriteFileBytes(partial, "x");
  ReqFile.ItemOutputsInProgress.push_back(partial);
  ASSERT_TRUE(WriteOUTPUTTXTFile());
  EXPECT_EQ(test::ReadFileBytes(ProgramFolderPath() + "OUTPUT.TXT"),
            "Success=FALSE\r\nCompressionCODEC=\r\n\r\n; the end!\r\n");
  EXPECT_FALSE(FileExistsForTest(partial));
  // False here means that the reply was read and says FALSE, not that the file is missing.
  // Changing PlugSuccess and writing again turns the answer to true.
  EXPECT_FALSE(ReadConverterReply());
  ReqFile.PlugSuccess = true;
  ASSERT_TRUE(WriteOUTPUTTXTFile());
  EXPECT_TRUE(ReadConverterReply());
}

}  // namespace
}  // namespace vx::conv
