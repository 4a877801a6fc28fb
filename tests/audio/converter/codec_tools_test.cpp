// The converter's codec paths through its tools: compressed sources decoded
// as ffmpeg decodes them, compression to a chosen format (raw MP3, MP3 and
// ADPCM in WAV with "fact"), WMA with tags, batches that ask once, the MP3
// decoder's format table, and CD tracks ripped from a cue/bin image.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/converter/codec_calls.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/request_file.h"
#include "audio/converter/tools_3_to_6.h"
#include "core/input_state.h"
#include "core/ui_services.h"
#include "platform/media/media_codec_list.h"
#include "platform/media/media_decoder.h"
#include "platform/paths.h"
#include "tests/audio/codec_test_helpers.h"
#include "tests/audio/converter/converter_fixture.h"

namespace vx::conv {
namespace {

namespace fs = std::filesystem;
using test::MessageCatcher;

// Builds the key=value text that RunRequest takes, for one input and one output at 44,100 Hz and
// 16 bits. The inner 1 in Input=1= numbers the file. Extra lines are appended at the end, so each
// must bring its own CRLF.
std::string Request(int tool, const std::string& in, const std::string& out, const std::string& extra = "") {
  return "Tool=" + std::to_string(tool) + "\r\nNumberOfInputFiles=1\r\nInput=1=" + in + "\r\nOutput=1=" + out +
         "\r\nSongSamplingRate=44100\r\nSongBitResolution=16\r\n" + extra;
}

// Deinterleaves one channel.
std::vector<int16_t> Channel(const std::vector<int16_t>& v, int channels, int c) {
  std::vector<int16_t> out;
  for (size_t i = static_cast<size_t>(c); i < v.size(); i += static_cast<size_t>(channels)) out.push_back(v[i]);
  return out;
}

// Finds an encoder's position in the list the chooser's codec index refers to, or -1. With
// mp3Only, entries of other formats are not counted, so the result is a position among the MPEG
// Layer-3 encoders (tag 0x55) alone.
int IndexOfTag(uint16_t tag, bool mp3Only) {
  int i = 0;
  for (const auto& e : media::ListWaveEncoders()) {
    if (mp3Only && e.FormatTag != 0x55) continue;
    if (e.FormatTag == tag) return i;
    ++i;
  }
  return -1;
}
// The index counts within one encoder's own Formats, so it belongs together with the IndexOfTag
// result for the same tag. The name must match exactly; -1 means there is no such format.
int IndexOfFormat(uint16_t tag, const std::string& name) {
  for (const auto& e : media::ListWaveEncoders())
    if (e.FormatTag == tag)
      for (size_t i = 0; i < e.Formats.size(); ++i)
        if (e.Formats[i].Name == name) return static_cast<int>(i);
  return -1;
}

// The dialogs answered by the test.
struct TAnswers {
  // The lambdas that Install sets up read these when a dialog is called, so a test may change an
  // answer after Install, as the raw-MP3 test does.
  static inline int codec = 0, format = 0, chooserCalls = 0, wmaCalls = 0, wmaItem = 7;
  static inline bool rawMp3 = true;
  static inline std::string chooserTitle;
  static void Install(bool standalone) {
    CodecVars.ConverterIsStandalone = standalone;
    // Only the counters are cleared; codec, format, wmaItem, rawMp3 and the last title carry over
    // from earlier tests, so a test has to set the answers it depends on.
    chooserCalls = wmaCalls = 0;
    TCodecDialogs d;
    d.ChooseFormat = [](const std::string& title, bool, int& c, int& f) {
      ++chooserCalls;
      chooserTitle = title;
      c = codec;
      f = format;
      return true;
    };
    d.AskYesNo = [](const std::string&) { return rawMp3; };
    // The form does the encoding itself: it calls WMAEncode with the chosen item, here without the
    // batch flag and in the batch form below with it.
    d.RunWMAForm = [] {
      ++wmaCalls;
      std::string label;
      WMAEncode(wmaItem, label, false);
    };
    d.RunWMABatchForm = [] {
      ++wmaCalls;
      std::string label;
      WMAEncode(wmaItem, label, true);
    };
    SetCodecDialogs(d);
  }
};

// Makes the compressed and plain sources once for the suite, in one shared folder. File names are
// joined to dir directly, so it must end with a separator. Most outputs go to the same folder and
// outlast their test, so a check that a file is absent needs a name of its own or a removal first.
class CodecTools : public ::testing::Test {
 protected:
  static std::string dir;
  static void SetUpTestSuite() {
    dir = test::MakeTempDir("codectools");
    // amerge joins two mono tones into stereo, 440 Hz on the left and 660 Hz on the right, so
    // swapped channels would show in the comparisons.
    const std::string tones = "-f lavfi -i sine=f=440:d=2 -f lavfi -i sine=f=660:d=2 -filter_complex amerge ";
    test::Ffmpeg(tones + "-c:a libmp3lame -b:a 128k", dir + "s.mp3");
    test::Ffmpeg(tones + "-c:a wmav2 -b:a 128k", dir + "s.wma");
    test::Ffmpeg(tones + "-c:a aac", dir + "s.m4a");
    test::Ffmpeg("-f lavfi -i testsrc=d=2:s=64x48 " + tones + "-map 0:v -map 1:a -c:v wmv2 -c:a wmav2 -shortest", dir + "s.wmv");
    test::SoxTone(dir + "src.wav", 44100, 2, 2.0);
    test::Ffmpeg("-f lavfi -i sine=f=300:d=2 -ar 22050 -c:a libmp3lame -b:a 64k", dir + "m.mp3");
    // An MP3 cut off inside a frame.
    const std::string whole = test::ReadFileBytes(dir + "s.mp3");
    test::WriteFileBytes(dir + "cut.mp3", whole.substr(0, whole.size() / 2 + 77));
  }
  // Puts default dialogs back, so one test's answers are not used by the next.
  void TearDown() override { SetCodecDialogs(TCodecDialogs{}); }
};
std::string CodecTools::dir;

TEST_F(CodecTools, Tool1DecodesCompressedSourcesAsFfmpeg) {
  for (const char* name : {"s.mp3", "s.wma", "s.m4a", "s.wmv"}) {
    SCOPED_TRACE(name);
    MessageCatcher quiet;
    ASSERT_TRUE(RunRequest(Request(1, dir + name, dir + "VXATMP5.WAV")));
    std::vector<int16_t> theirs = test::FfmpegDecode(dir + name);
    ASSERT_FALSE(theirs.empty());
    // Tool 1 puts the left channel in the file the request names and the right one in a second
    // file whose number is one higher. A difference of one 16-bit step is allowed; MaxDiff stops
    // at the shorter vector, so the lengths are compared separately.
    const char* outs[2] = {"VXATMP5.WAV", "VXATMP6.wav"};
    for (int c = 0; c < 2; ++c) {
      std::vector<int16_t> ours = test::WavData(test::ReadFileBytes(dir + outs[c]));
      std::vector<int16_t> expect = Channel(theirs, 2, c);
      EXPECT_EQ(ours.size(), expect.size()) << outs[c];
      EXPECT_LE(test::MaxDiff(ours, expect), 1) << outs[c];
    }
  }
}

// A compressed source is decoded while it is converted; what tools 1 and 2
// write from it is byte for byte what they write from its decoded WAV:
// split or mixed, every target width, a rate change, a range, mono, a cut
// file.
TEST_F(CodecTools, CompressedSourcesConvertAsTheirDecodedWave) {
  struct TCase {
    const char* source;
    int tool, rate, bits;
    const char* extra;
  } cases[] = {
      {"s.mp3", 1, 44100, 16, ""},
      {"s.mp3", 1, 44100, 8, ""},
      {"s.wma", 1, 44100, 24, ""},
      {"s.wma", 1, 48000, 16, ""},
      {"s.wma", 2, 44100, 16, ""},
      {"s.m4a", 2, 32000, 24, ""},
      {"m.mp3", 1, 22050, 16, ""},
      {"m.mp3", 1, 44100, 8, ""},
      {"cut.mp3", 1, 44100, 16, ""},
      {"s.mp3", 1, 44100, 16, "StartFrame=1=1000\r\nEndFrame=1=30000\r\n"},
      {"s.wma", 2, 48000, 24, "StartFrame=1=70000\r\n"},
      {"m.mp3", 1, 22050, 16, "StartFrame=1=999999\r\n"},
  };
  // The frame ranges cover a closed range, a start with no end, and a start at 999,999, far past
  // the two-second mono source of about 44,100 frames. The decoded WAV's result is the yardstick
  // in each case.
  for (const auto& c : cases) {
    const std::string extra = c.extra;
    SCOPED_TRACE(std::string(c.source) + " tool " + std::to_string(c.tool) + " " + std::to_string(c.rate) + " Hz " +
                 std::to_string(c.bits) + " bits " + extra);
    const std::string wav = dir + "decoded.wav";
    ASSERT_EQ(media::DecodeFileToWav(dir + c.source, wav), 0);
    const std::string a = test::MakeTempDir("fromcompressed"), b = test::MakeTempDir("fromwav");
    auto request = [&](const std::string& in, const std::string& out) {
      return "Tool=" + std::to_string(c.tool) + "\r\nNumberOfInputFiles=1\r\nInput=1=" + in + "\r\nOutput=1=" + out +
             "\r\nSongSamplingRate=" + std::to_string(c.rate) + "\r\nSongBitResolution=" + std::to_string(c.bits) +
             "\r\n" + extra;
    };
    MessageCatcher quiet;
    ASSERT_TRUE(RunRequest(request(dir + c.source, a + "T5.WAV")));
    ASSERT_TRUE(RunRequest(request(wav, b + "T5.WAV")));
    EXPECT_TRUE(MessageCatcher::Texts().empty());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(b)) names.push_back(e.path().filename().string());
    // Tool 1 gives four files for a stereo source; tool 2, or the mono source m.mp3, gives two.
    EXPECT_EQ(names.size(), c.tool == 1 && std::string(c.source) != "m.mp3" ? 4u : 2u);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // EXPECT_TRUE on the comparison keeps a mismatch from printing whole binary files, as
      // EXPECT_EQ would.
      EXPECT_TRUE(test::ReadFileBytes(a + name) == test::ReadFileBytes(b + name));
    }
    // The loop walks the files of b, so this count catches a file that only the compressed run
    // left.
    EXPECT_EQ(std::distance(fs::directory_iterator(a), fs::directory_iterator{}), static_cast<long>(names.size()));
  }
}

// A source whose packets turn out damaged part way through fails as before:
// the decoded-file way reports it, the outputs being written are removed and
// an earlier output of the same name stays as it was.
TEST_F(CodecTools, DamagedCompressedSourceFailsWithoutOutput) {
  std::string bytes = test::ReadFileBytes(dir + "s.wma");
  // The first 6,000 bytes stay intact so that the headers still parse and Open succeeds; after
  // that one byte in 37 is altered, since XOR with a non-zero value changes it whatever it was.
  for (size_t i = 6000; i < bytes.size(); i += 37) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  const std::string damaged = dir + "damaged.wma";
  test::WriteFileBytes(damaged, bytes);
  {
    // The damage must be one the decoder meets after opening the file.
    media::TMediaDecoder dec;
    ASSERT_EQ(dec.Open(damaged), 0);
    std::vector<int16_t> block;
    int32_t n;
    // Read gives a positive count while there is audio, 0 at the end and a negative value on an
    // error. Ending on 0 means the decoder got over the damage, and then there is no failure to
    // test.
    while ((n = dec.Read(block)) > 0) {
    }
    if (n == 0) GTEST_SKIP() << "this FFmpeg decodes the damaged file to its end";
  }
  const std::string out = test::MakeTempDir("damaged");
  // The failed run may neither replace nor delete this file.
  test::WriteFileBytes(out + "T5.WAV", "an earlier output");
  MessageCatcher catcher;
  EXPECT_FALSE(RunRequest(Request(1, damaged, out + "T5.WAV")));
  EXPECT_EQ(MessageCatcher::Texts(), std::vector<std::string>{"Sorry, cannot convert the file " + damaged});
  EXPECT_EQ(ReplyText().substr(0, 15), "Success=FALSE\r\n");
  EXPECT_EQ(test::ReadFileBytes(out + "T5.WAV"), "an earlier output");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"T5.WAV"});
  EXPECT_TRUE(fs::is_empty(AudioTempFolderPath()));
}

TEST_F(CodecTools, Tool3MP3RawAndInWaveWithFact) {
  TAnswers::codec = IndexOfTag(0x55, false);
  TAnswers::format = IndexOfFormat(0x55, "44,100 Hz, 128 kBit/s, Stereo");
  ASSERT_GE(TAnswers::codec, 0);
  ASSERT_GE(TAnswers::format, 0);
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "wave");
    TAnswers::Install(true);
    TAnswers::rawMp3 = raw;
    // Either name may be left from the round before; without the removal, the check on the absent
    // file would see old output.
    fs::remove(dir + "o.mp3");
    fs::remove(dir + "o.wav");
    // The raw-MP3 question is answered Yes, then No.
    ASSERT_TRUE(RunRequest(Request(3, dir + "src.wav", dir + "o.wav")));
    EXPECT_EQ(TAnswers::chooserCalls, 1);
    EXPECT_EQ(TAnswers::chooserTitle, PS(3109));
    EXPECT_NE(ReplyText().find("CompressionCODEC=MPEG Layer-3 : 44,100 Hz, 128 kBit/s, Stereo\r\n"), std::string::npos)
        << ReplyText();
    // A Yes changes the extension: the request names o.wav, but the raw stream goes to o.mp3 and
    // no o.wav is made.
    const std::string out = dir + (raw ? "o.mp3" : "o.wav");
    EXPECT_FALSE(fs::exists(dir + (raw ? "o.wav" : "o.mp3")));
    std::string bytes = test::ReadFileBytes(out);
    ASSERT_GT(bytes.size(), 1000u);
    if (raw) {
      // An MPEG audio frame starts with eleven set bits, so 0xFF as the first byte fits a stream
      // that begins at a frame, with no ID3 tag before it.
      EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
    } else {
      EXPECT_EQ(bytes.substr(0, 4), "RIFF");
      EXPECT_EQ(LE32At(bytes, 4), bytes.size() - 8);
      // The fmt chunk holds 0x1E = 30 bytes, so fact starts at 12 + 8 + 30 = 50, its value at 58,
      // data at 62 and the audio at 70. The explicit length 8 is needed because the literals
      // contain zero bytes.
      EXPECT_EQ(bytes.substr(12, 8), std::string("fmt \x1E\0\0\0", 8));
      EXPECT_EQ(bytes.substr(50, 8), std::string("fact\x04\0\0\0", 8));
      EXPECT_EQ(LE32At(bytes, 58), 88200u);  // source frames
      EXPECT_EQ(bytes.substr(62, 4), "data");
      EXPECT_EQ(LE32At(bytes, 66), bytes.size() - 70);
    }
    std::string info = test::Probe(out, "stream=codec_name,sample_rate,channels,bit_rate:format=duration");
    EXPECT_NE(info.find("codec_name=mp3"), std::string::npos) << info;
    EXPECT_EQ(test::ProbeNumber(info, "sample_rate"), 44100);
    EXPECT_EQ(test::ProbeNumber(info, "channels"), 2);
    EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 128000, 12800);
    EXPECT_NEAR(test::ProbeNumber(info, "duration"), 2.0, 0.08);
  }
}

TEST_F(CodecTools, Tool3AdpcmWaveHasFactAndFixedSizes) {
  TAnswers::Install(false);
  TAnswers::codec = IndexOfTag(0x11, false);
  TAnswers::format = IndexOfFormat(0x11, "22,050 Hz, 4 Bit, Mono");
  ASSERT_GE(TAnswers::codec, 0);
  ASSERT_GE(TAnswers::format, 0);
  ASSERT_TRUE(RunRequest(Request(3, dir + "src.wav", dir + "ima.wav")));
  EXPECT_EQ(TAnswers::chooserTitle, "Select a format");
  std::string bytes = test::ReadFileBytes(dir + "ima.wav");
  EXPECT_EQ(LE32At(bytes, 4), bytes.size() - 8);
  // The chunk is searched for because fmt's length depends on the codec. Adding 8 steps over the
  // id and size to the frame count: 2 seconds x 22,050 = 44,100.
  size_t fact = bytes.find("fact");
  ASSERT_NE(fact, std::string::npos);
  EXPECT_EQ(LE32At(bytes, fact + 8), 44100u);  // frames of the 22,050 Hz mono stage file
  std::string info = test::Probe(dir + "ima.wav", "stream=codec_name,sample_rate,channels:format=duration");
  EXPECT_NE(info.find("codec_name=adpcm_ima_wav"), std::string::npos) << info;
  EXPECT_EQ(test::ProbeNumber(info, "sample_rate"), 22050);
  EXPECT_NEAR(test::ProbeNumber(info, "duration"), 2.0, 0.05);
  // Shift and Control held: the system's chooser (its title) instead.
  const TUiServices saved = UiServices;
  UiServices.KeyIsDown = [](int vk) { return vk == VK_SHIFT || vk == VK_CONTROL; };
  ASSERT_TRUE(RunRequest(Request(3, dir + "src.wav", dir + "ima2.wav")));
  UiServices = saved;
  EXPECT_EQ(TAnswers::chooserTitle, PS(3109));
}

TEST_F(CodecTools, Tool5EncodesWmaWithTheRequestTags) {
  TAnswers::Install(true);
  // Item 4 selects about 48 kbit/s, as the probe below shows. The output takes the extension .WMA
  // in capitals, which matters where file names are case-sensitive.
  TAnswers::wmaItem = 4;
  ASSERT_TRUE(RunRequest(Request(5, dir + "src.wav", dir + "song.wav",
                                 "SongTitle=My Song\r\nComposer=Me\r\nCopyright=(c) 2026\r\n")));
  EXPECT_EQ(TAnswers::wmaCalls, 1);
  std::string info = test::Probe(dir + "song.WMA", "stream=codec_name,sample_rate,channels,bit_rate:format=duration:format_tags");
  EXPECT_NE(info.find("codec_name=wmav2"), std::string::npos) << info;
  EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 48000, 4800);
  EXPECT_NEAR(test::ProbeNumber(info, "duration"), 2.0, 0.05);
  EXPECT_NE(info.find("TAG:title=My Song"), std::string::npos) << info;
  // Composer in the request becomes the artist tag.
  EXPECT_NE(info.find("TAG:artist=Me"), std::string::npos) << info;
  EXPECT_NE(info.find("TAG:copyright=(c) 2026"), std::string::npos) << info;
  // Item 0 converts to 8 kHz mono first; the converted copy is removed.
  TAnswers::wmaItem = 0;
  ASSERT_TRUE(RunRequest(Request(5, dir + "src.wav", dir + "voice.wav")));
  info = test::Probe(dir + "voice.WMA", "stream=sample_rate,channels");
  EXPECT_EQ(test::ProbeNumber(info, "sample_rate"), 8000);
  EXPECT_EQ(test::ProbeNumber(info, "channels"), 1);
  EXPECT_TRUE(fs::is_empty(AudioTempFolderPath()));
}

// A source that is no WAV fails the encoding with one message naming it,
// and no WMA is left.
TEST_F(CodecTools, Tool5NamesASourceItCannotRead) {
  TAnswers::Install(true);
  TAnswers::wmaItem = 4;
  test::WriteFileBytes(dir + "notwave.wav", "RIFF\x04\0\0\0JUNKnot a wave");
  MessageCatcher catcher;
  EXPECT_FALSE(RunRequest(Request(5, dir + "notwave.wav", dir + "nw.wav")));
  ASSERT_EQ(MessageCatcher::Texts().size(), 1u);
  EXPECT_NE(MessageCatcher::Texts()[0].find(dir + "notwave.wav"), std::string::npos) << MessageCatcher::Texts()[0];
  EXPECT_FALSE(fs::exists(dir + "nw.WMA"));
}

TEST_F(CodecTools, Tool6AsksOnceAndKeepsTheSettings) {
  TAnswers::Install(true);
  TAnswers::wmaItem = 5;
  // Without a settings file from an earlier batch, the first song has to ask.
  fs::remove(BatchSettingsFileName());
  ASSERT_TRUE(RunRequest(Request(6, dir + "src.wav", dir + "b1.wav", "AudioBatchIsFirstSong=1\r\n")));
  EXPECT_EQ(TAnswers::wmaCalls, 1);
  EXPECT_EQ(fs::file_size(BatchSettingsFileName()), 560u);
  // This request is marked as not the first, so it takes the stored settings: the count stays at 1
  // and the bit rate is that of item 5.
  ASSERT_TRUE(RunRequest(Request(6, dir + "src.wav", dir + "b2.wav", "AudioBatchIsFirstSong=0\r\n")));
  EXPECT_EQ(TAnswers::wmaCalls, 1);
  for (const char* name : {"b1.WMA", "b2.WMA"}) {
    std::string info = test::Probe(dir + name, "stream=bit_rate,sample_rate");
    EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 64000, 6400) << name;
  }
  // MP3 batches choose among MPEG Layer-3 formats once as well.
  TAnswers::codec = 0;
  TAnswers::format = IndexOfFormat(0x55, "44,100 Hz, 128 kBit/s, Stereo");
  ASSERT_TRUE(RunRequest(Request(6, dir + "src.wav", dir + "m1.wav", "CompressionMethod=MP3\r\nAudioBatchIsFirstSong=1\r\n")));
  ASSERT_TRUE(RunRequest(Request(6, dir + "src.wav", dir + "m2.wav", "CompressionMethod=MP3\r\nAudioBatchIsFirstSong=0\r\n")));
  EXPECT_EQ(TAnswers::chooserCalls, 1);
  EXPECT_TRUE(fs::exists(dir + "m1.mp3"));
  EXPECT_TRUE(fs::exists(dir + "m2.mp3"));
  EXPECT_EQ(fs::file_size(BatchSettingsFileName()), 560u);
}

// The quality chosen on a batch's first song stays for the later songs even
// when the first song's source cannot be read: the second song is encoded at
// that quality without asking again.
TEST_F(CodecTools, Tool6KeepsTheChosenQualityWhenTheFirstSongFails) {
  TAnswers::Install(true);
  TAnswers::wmaItem = 5;
  fs::remove(BatchSettingsFileName());
  test::WriteFileBytes(dir + "bad.wav", "RIFF\x04\0\0\0JUNKnot a wave");
  {
    MessageCatcher catcher;
    // The form is answered although this source cannot be read, so the choice has to be stored
    // whether or not the encoding succeeds. The second song relies on that.
    EXPECT_FALSE(RunRequest(Request(6, dir + "bad.wav", dir + "f1.wav", "AudioBatchIsFirstSong=1\r\n")));
    EXPECT_EQ(MessageCatcher::Texts().size(), 1u);
  }
  EXPECT_EQ(TAnswers::wmaCalls, 1);
  ASSERT_TRUE(RunRequest(Request(6, dir + "src.wav", dir + "f2.wav", "AudioBatchIsFirstSong=0\r\n")));
  EXPECT_EQ(TAnswers::wmaCalls, 1) << "asked again";
  std::string info = test::Probe(dir + "f2.WMA", "stream=bit_rate");
  EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 64000, 6400);
}

TEST_F(CodecTools, MP3DecoderFormatTable) {
  struct Case {
    int rate, channels, kbit;
    bool ok;
  } cases[] = {{44100, 2, 128, true}, {16000, 2, 48, true}, {22050, 2, 160, false}, {44100, 1, 64, true}};
  // The 22,050 Hz file at 160 kbit/s is one the converter must refuse with the driver's message;
  // the other three must decode to within one step of ffmpeg's samples.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::string mp3 = dir + "t" + std::to_string(c.rate) + "_" + std::to_string(c.kbit) + ".mp3";
    // With -write_xing 0 the encoder leaves out its information frame, so the file starts with
    // audio.
    ASSERT_TRUE(test::Ffmpeg("-f lavfi -i sine=d=1:r=" + std::to_string(c.rate) + " -ac " + std::to_string(c.channels) +
                                 " -c:a libmp3lame -b:a " + std::to_string(c.kbit) + "k -write_xing 0",
                             mp3));
    MessageCatcher catcher;
    NotYetDisplayedErrorStringBox = true;
    EXPECT_EQ(MakeMP3Convert(mp3, dir + "dec.wav"), c.ok);
    if (c.ok) {
      std::vector<int16_t> theirs = test::FfmpegDecode(mp3);
      EXPECT_LE(test::MaxDiff(test::WavData(test::ReadFileBytes(dir + "dec.wav")), theirs), 1);
    } else {
      EXPECT_TRUE(catcher.Saw("Driver cannot do the requested conversion."));
    }
  }
  // In MPEGLAYER3WAVEFORMAT the block size is at byte 24 and the frames per block at byte 26, both
  // 16-bit little-endian, so these lines read the low bytes; 216 still fits in one.
  EXPECT_EQ(MP3WaveFormatBlock(31)[24], 216);  // 72 x 48,000 / 16,000 = 216 bytes a block
  EXPECT_EQ(MP3WaveFormatBlock(13)[26], 2);
}

// A cue sheet with two audio tracks and a data track over one bin file.
TEST_F(CodecTools, Tool1RipsTracksOfACueImage) {
  // A sector is 2,352 bytes, 588 stereo frames, and 75 make a second. The cue times follow from
  // these lengths: track 2 starts at sector 200, 2 seconds and 50 sectors, and track 3 at 350, 4
  // seconds and 50. Changing a length means changing the sheet.
  const int sectors[3] = {200, 150, 100};
  std::string bin;
  std::vector<std::string> trackBytes;
  for (int t = 0; t < 3; ++t) {
    std::string b(static_cast<size_t>(sectors[t]) * 2352, '\0');
    // Step and offset depend on t, so the tracks differ and samples taken from the wrong track
    // would be noticed.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * (t + 3) + t * 7) & 0xFF);
    trackBytes.push_back(b);
    bin += b;
  }
  test::WriteFileBytes(dir + "disc.bin", bin);
  test::WriteFileBytes(dir + "disc.cue",
                       "FILE \"disc.bin\" BINARY\r\n"
                       "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                       "  TRACK 02 AUDIO\r\n    INDEX 01 00:02:50\r\n"
                       "  TRACK 03 MODE2/2352\r\n    INDEX 01 00:04:50\r\n");
  MessageCatcher catcher;
  // The cue sheet is addressed like a folder, and the digits in the name choose the track. The
  // request's 44,100 Hz and 16 bits are the image's own format, so the samples are compared
  // exactly.
  ASSERT_TRUE(RunRequest(Request(1, dir + "disc.cue/Track02.cda", dir + "VXATMP7.WAV")));
  // Tool 1 writes each channel of the track; the image's samples come back whole.
  std::vector<int16_t> expect = test::S16(trackBytes[1]);
  EXPECT_EQ(test::WavData(test::ReadFileBytes(dir + "VXATMP7.WAV")), Channel(expect, 2, 0));
  EXPECT_EQ(test::WavData(test::ReadFileBytes(dir + "VXATMP8.wav")), Channel(expect, 2, 1));
  // The data track, a track past the end and a name without digits fail.
  for (const char* name : {"Track03.cda", "Track09.cda", "Track.cda"}) {
    SCOPED_TRACE(name);
    MessageCatcher failing;
    EXPECT_FALSE(RunRequest(Request(1, dir + "disc.cue/" + name, dir + "VXATMP9.WAV")));
    EXPECT_TRUE(failing.Saw(PS(3091)));
  }
  // Abort during the rip gives -1 and leaves no output.
  TConverterServices s = ConverterServices();
  TConverterServices aborting = s;
  aborting.ProgressWantsAbort = [] { return true; };
  SetConverterServices(aborting);
  EXPECT_EQ(RipCDTrack(dir + "disc.cue/Track01.cda", dir + "aborted.wav"), -1);
  // The saved services go back before the next rip, so the track that was just aborted must now
  // succeed.
  SetConverterServices(s);
  EXPECT_FALSE(fs::exists(dir + "aborted.wav"));
  EXPECT_EQ(RipCDTrack(dir + "disc.cue/Track01.cda", dir + "t1.wav"), 0);
  // Called directly, the rip keeps both channels interleaved, unlike tool 1, which splits them.
  EXPECT_EQ(test::WavData(test::ReadFileBytes(dir + "t1.wav")), test::S16(trackBytes[0]));
}

}  // namespace
}  // namespace vx::conv
