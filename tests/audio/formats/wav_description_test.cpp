// The chunk editor on WAV files built here and by sox and ffmpeg: layouts
// kept, audio untouched by chunk edits, frame edits, channel conversions,
// copies, the loop tempo, and the file replaced only by a rename.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "audio/formats/move_file.h"
#include "audio/formats/wav_description.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

std::string LE32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string LE16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
// The size field leaves out the pad byte: seven bytes are stored as size 7 but take 8 + 7 + 1 = 16
// in the file. Leaving the pad out would put each later chunk one byte off.
std::string Chunk(const std::string& id, const std::string& bytes) {
  std::string c = id + LE32(static_cast<uint32_t>(bytes.size())) + bytes;
  if (bytes.size() & 1) c += '\0';
  return c;
}
// A plain PCM format chunk of 16 bytes, 24 with its header. After the 12-byte RIFF header, a data
// chunk that follows directly starts at 36 and its audio at 44, which many checks below count on.
std::string Fmt(int channels, int rate, int bits) {
  int align = channels * bits / 8;
  return Chunk("fmt ", LE16(1) + LE16(channels) + LE32(rate) + LE32(rate * align) + LE16(align) + LE16(bits));
}
std::string Samples(const std::vector<int16_t>& s) {
  std::string b;
  for (int16_t v : s) b += LE16(static_cast<uint16_t>(v));
  return b;
}
// The size counts the word WAVE and the chunks but not the first 8 bytes. sizeDelta makes it wrong
// on purpose.
std::string Riff(const std::string& chunks, int64_t sizeDelta = 0) {
  return "RIFF" + LE32(static_cast<uint32_t>(4 + chunks.size() + sizeDelta)) + "WAVE" + chunks;
}
// Neighbouring samples differ by 7, so audio shifted by even one sample is noticed. The 2,000
// samples used below reach 10,993, well inside 16 bits.
std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * 7 - 3000);
  return v;
}

class WavDescription : public ::testing::Test {
 protected:
  std::string dir = test::MakeTempDir("wav");
  // Replaces a file of the same name, so the rows of a table can reuse one name.
  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteFileBytes(dir + name, bytes);
    return dir + name;
  }
};

TEST_F(WavDescription, ReadResultsTable) {
  struct Case {
    const char* what;
    std::string bytes;
    // A positive result is the number of chunks found. -2 means no RIFF header and -3 no data
    // chunk.
    int32_t result;
  } cases[] = {
      {"not RIFF", "RIFX" + std::string(40, '\0'), -2},
      {"three bytes", "RIF", -2},
      {"no data chunk", Riff(Fmt(2, 44100, 16) + Chunk("LIST", "INFOx")), -3},
      {"fmt and data", Riff(Fmt(2, 44100, 16) + Chunk("data", Samples(Ramp(8)))), 2},
      {"odd note chunk before data", Riff(Fmt(1, 8000, 16) + Chunk("note", "1234567") + Chunk("data", Samples(Ramp(4)))), 3},
      {"RIFF size past the end", Riff(Fmt(1, 8000, 16) + Chunk("data", Samples(Ramp(4))), 5000), 2},
      // A data chunk claiming 2 GB in a small file is taken up to the end.
      {"chunk size past the end", Riff(Fmt(1, 8000, 16) + "data" + LE32(0x7FFFFFF0u) + Samples(Ramp(4))), 2},
      // A negative size would walk backwards: the walk ends there.
      {"negative chunk size", Riff(Fmt(1, 8000, 16) + Chunk("data", Samples(Ramp(4))) + "junk" + LE32(0xFFFFFFF0u) + "xxxx"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TWAVdescription d;
    EXPECT_EQ(d.ReadAudioFile(Write("r.wav", c.bytes)), c.result);
  }
  TWAVdescription d;
  EXPECT_EQ(d.ReadAudioFile(dir + "missing.wav"), -1);
  // Rows are used by index here and below (6 is the oversized data chunk, 2 the file without
  // data), so a row inserted above them shifts both.
  ASSERT_EQ(d.ReadAudioFile(Write("long.wav", cases[6].bytes)), 2);
  // The data size is cut to the 8 bytes present, which are 4 mono frames.
  EXPECT_EQ(d.totalFrames(), 4);
  EXPECT_EQ(TWAVdescription::create(Write("nodata.wav", cases[2].bytes)), nullptr);
}

TEST_F(WavDescription, OddChunkLayoutSurvivesRewrite) {
  std::string audio = Samples(Ramp(20));
  std::string bytes = Riff(Fmt(1, 8000, 16) + Chunk("note", "1234567") + Chunk("data", audio));
  std::string name = Write("odd.wav", bytes);
  auto d = TWAVdescription::create(name);
  ASSERT_NE(d, nullptr);
  // Positions point at a chunk's header, not its contents: 12 bytes of RIFF header and 24 of
  // format chunk make 36.
  EXPECT_EQ(d->chunk(1)->position, 36);
  EXPECT_EQ(d->chunk(2)->position, 52);  // 36 + 8 + 7 + 1 pad byte
  TChunkFile f;
  // This mode opens the file for writing without emptying it first.
  ASSERT_TRUE(f.Open(name, "r+b"));
  EXPECT_EQ(d->writeAllChunks(&f, true), 3);
  f.Close();
  EXPECT_EQ(test::ReadFileBytes(name), bytes);
}

TEST_F(WavDescription, AcidChunkAddedAfterToolsLISTChunks) {
  // WAVs with LIST chunks as sox and ffmpeg write them gain an "acid" chunk;
  // the audio bytes stay and both tools read the result alike.
  std::string made[] = {dir + "sox.wav", dir + "ff.wav"};
  ASSERT_EQ(std::system(("sox -n -r 22050 -c 2 -b 16 '" + made[0] + "' synth 1 sine 440 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=d=1 -metadata title=T -metadata artist=A '" + made[1] + "'").c_str()), 0);
  {
    // sox writes no LIST chunk of its own: one is added after its audio.
    std::string bytes = test::ReadFileBytes(made[0]) + Chunk("LIST", "INFOICMT" + LE32(11) + std::string("made by sox\0", 12));
    // The RIFF size at byte 4 must grow with the file, or the added LIST chunk would lie outside
    // it.
    bytes.replace(4, 4, LE32(static_cast<uint32_t>(bytes.size() - 8)));
    test::WriteFileBytes(made[0], bytes);
  }
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    auto before = TWAVdescription::create(name);
    ASSERT_NE(before, nullptr);
    bool hasList = false;
    // Makes sure the file really has a LIST chunk; without one, the test would pass without trying
    // what it is for.
    for (int i = 0; i < before->chunks(); ++i) hasList = hasList || before->chunk(static_cast<uint32_t>(i))->IsID("LIST");
    EXPECT_TRUE(hasList);
    // The 8 bytes skipped are the chunk's ID and size, so this is where the audio itself begins.
    int64_t dataAt = before->dataChunk->position + 8, dataSize = before->dataChunk->chunkSize;
    std::string audio = test::ReadFileBytes(name).substr(static_cast<size_t>(dataAt), static_cast<size_t>(dataSize));
    std::string soxiBefore, probeBefore;
    // Returns all that the command prints, so the tools' answers before and after can be compared
    // as text.
    auto shell = [](const std::string& cmd) {
      std::string out;
      if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
      }
      return out;
    };
    std::string soxiCmd = "soxi -r -c -s '" + name + "'";
    std::string probeCmd = "ffprobe -v error -show_entries stream=sample_rate,channels,duration_ts -of csv=p=0 '" + name + "'";
    soxiBefore = shell(soxiCmd);
    probeBefore = shell(probeCmd);

    TRIFFacid acid;
    *acid.pnumBeats() = 2;
    *acid.ptempo() = 120.0f;
    ASSERT_NE(before->appendChunk(&acid, 3, true), nullptr);
    TChunkFile f;
    ASSERT_TRUE(f.Open(name, "r+b"));
    EXPECT_GE(before->writeAllChunks(&f, true), 3);
    f.Close();

    auto after = TWAVdescription::create(name);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->acidChunk, nullptr);
    EXPECT_EQ(*after->acidChunk->pnumBeats(), 2u);
    // The audio must stay at the same offset, so the new chunk may not be put in front of it.
    EXPECT_EQ(after->dataChunk->position + 8, dataAt);
    EXPECT_EQ(test::ReadFileBytes(name).substr(static_cast<size_t>(dataAt), static_cast<size_t>(dataSize)), audio);
    EXPECT_EQ(shell(soxiCmd), soxiBefore);
    EXPECT_EQ(shell(probeCmd), probeBefore);
    // The same chunk again is refused at level 3; one with other bytes is taken.
    EXPECT_EQ(after->appendChunk(after->acidChunk, 3, true), nullptr);
    TRIFFacid other;
    *other.pnumBeats() = 3;
    EXPECT_NE(after->appendChunk(&other, 3, true), nullptr);
  }
}

TEST_F(WavDescription, FrameEditsTable) {
  struct Case {
    const char* what;
    bool insert;
    int32_t from, count;
    // The result is the number of frames really removed or added: from frame 950 of 1,000 only 50
    // of the 500 asked for can go.
    int32_t result;
    int32_t framesAfter;
  } cases[] = {
      {"delete the first 100", false, 0, 100, 100, 900},
      {"delete past the end", false, 950, 500, 50, 950},
      {"delete nothing", false, 10, 0, 0, 1000},
      {"insert at the start", true, 0, 10, 10, 1010},
      {"insert beyond the end goes before the last frame", true, 5000, 4, 4, 1004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> pcm = Ramp(2000);  // 1,000 stereo frames
    std::string name = Write("edit.wav", Riff(Fmt(2, 44100, 16) + Chunk("data", Samples(pcm)) + Chunk("LIST", "INFOabcd")));
    // Written again in each pass, because an edit that changes the audio removes this file from
    // beside the WAV.
    Write("edit.BT1", "beats");
    auto d = TWAVdescription::create(name);
    ASSERT_NE(d, nullptr);
    int32_t r = c.insert ? d->insertFrames(c.from, c.count) : d->deleteFrames(c.from, c.count);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(d->totalFrames(), c.framesAfter);
    // Reading the file again shows that the edit reached the disk and not only the object in
    // memory.
    auto again = TWAVdescription::create(name);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->totalFrames(), c.framesAfter);
    EXPECT_EQ(again->chunks(), 3);
    // 44 bytes stand before the audio, a stereo frame takes 4, and the LIST chunk takes 8 + 8. For
    // 900 frames that is 3,660.
    EXPECT_EQ(test::ReadFileBytes(name).size(), 44u + c.framesAfter * 4u + 16u);
    // An edit of no frames leaves the audio as it was, so the file beside it is kept.
    EXPECT_EQ(fs::exists(dir + "edit.BT1"), c.result == 0);
    std::string audio = test::ReadFileBytes(name).substr(44, static_cast<size_t>(c.framesAfter) * 4);
    // 100 frames of 4 bytes are gone from the front.
    if (!c.insert && c.from == 0 && c.count == 100) EXPECT_EQ(audio, Samples(pcm).substr(400));
    if (c.insert && c.from == 0) EXPECT_EQ(audio, std::string(40, '\0') + Samples(pcm));
    // The position 5,000 is brought back to frame 999, the last one, so 16 zero bytes stand
    // between the first 999 frames and that frame.
    if (c.insert && c.from == 5000)
      EXPECT_EQ(audio, Samples(pcm).substr(0, 999 * 4) + std::string(16, '\0') + Samples(pcm).substr(999 * 4));
  }
}

TEST_F(WavDescription, ChannelConversionTable) {
  struct Case {
    const char* what;
    int channels, bits;
    std::vector<int16_t> in;
    bool toMono;
    // The gains for left and right. To mono, the weighted sides are added: 30,000 * 0.5 twice
    // gives 30,000, while full gains give 60,000, cut to 32,767. To stereo, each gain makes one
    // side: 1,000 with 1.0 and 0.5 gives 1,000 and 500. The lower limit is -32,767, not -32,768.
    double l, r;
    // -2 means that the file already has the wanted channel count, -3 that it is not 16-bit, and
    // -5 that the channel count cannot be converted.
    int32_t result;
    std::vector<int16_t> out;
  } cases[] = {
      {"mono half and half", 2, 16, {30000, 30000}, true, 0.5, 0.5, 0, {30000}},
      {"mono full sum clips", 2, 16, {30000, 30000}, true, 1.0, 1.0, 0, {32767}},
      {"mono negative clips symmetric", 2, 16, {-32768, -32768}, true, 1.0, 1.0, 0, {-32767}},
      {"mono of mono", 1, 16, {5}, true, 1, 1, -2, {5}},
      {"mono of 24-bit", 2, 24, {0, 0, 0}, true, 1, 1, -3, {0, 0, 0}},
      {"mono of four channels refused", 4, 16, {1, 2, 3, 4}, true, 1, 1, -5, {1, 2, 3, 4}},
      {"stereo of mono", 1, 16, {1000, -32768}, false, 1.0, 0.5, 0, {1000, 500, -32767, -16384}},
      {"stereo of stereo", 2, 16, {1, 2}, false, 1, 1, -2, {1, 2}},
      {"stereo of 24-bit", 1, 24, {0, 0, 0}, false, 1, 1, -3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int align = c.channels * c.bits / 8;
    std::string fmt = Chunk("fmt ", LE16(1) + LE16(c.channels) + LE32(8000) + LE32(8000 * align) + LE16(align) + LE16(c.bits));
    std::string name = Write("ch.wav", Riff(fmt + Chunk("data", Samples(c.in)) + Chunk("tail", "zz")));
    auto d = TWAVdescription::create(name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(c.toMono ? d->convertToMono16Bit(c.l, c.r) : d->convertToStereo16Bit(c.l, c.r), c.result);
    auto again = TWAVdescription::create(name);
    ASSERT_NE(again, nullptr);
    // For refused conversions the expected samples equal the input, so this also checks that the
    // audio was left alone.
    EXPECT_EQ(test::ReadFileBytes(name).substr(44, c.out.size() * 2), Samples(c.out));
    EXPECT_EQ(again->chunks(), 3);
    if (c.result == 0) {
      EXPECT_EQ(*again->fmt_Chunk->pchannels(), c.toMono ? 1 : 2);
      EXPECT_EQ(again->dataChunk->chunkSize, static_cast<int32_t>(c.out.size() * 2));
      // The last 10 bytes are the "tail" chunk, which must move with the end of the audio and not
      // be lost or overwritten.
      EXPECT_EQ(test::ReadFileBytes(name).size(), 44 + c.out.size() * 2 + 10);
    }
  }
}

TEST_F(WavDescription, CopyOverFramesTable) {
  struct Case {
    const char* what;
    int srcCh, dstCh, select;
    // The gains for the source and for what is already there; -1 for both replaces instead of
    // mixing. With 0.5 and 1.0, source 10 over 200 gives 205. A stereo source going into mono is
    // averaged first: 10 and 20 make 15, and 15 over 200 gives 215.
    float over, under;
    std::vector<int16_t> expect;  // destination after copying source frames 0..1 to frame 1
  } cases[] = {
      {"mono into mono replace", 1, 1, 0, -1, -1, {100, 10, 20, 400}},
      {"stereo into stereo right only", 2, 2, 1, -1, -1, {100, 100, 200, 20, 300, 40, 400, 400}},
      {"mono into stereo both", 1, 2, 2, -1, -1, {100, 100, 10, 10, 20, 20, 400, 400}},
      {"stereo into mono mean", 2, 1, 3, -1, -1, {100, 15, 35, 400}},
      {"stereo into mono mix", 2, 1, 2, 1.0f, 1.0f, {100, 215, 335, 400}},
      {"mono into mono mix", 1, 1, 0, 0.5f, 1.0f, {100, 205, 310, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The source has a third frame beyond the copied range, so copying one frame too many would
    // change the destination's last frame.
    std::vector<int16_t> src = c.srcCh == 1 ? std::vector<int16_t>{10, 20, 30} : std::vector<int16_t>{10, 20, 30, 40, 50, 60};
    std::vector<int16_t> dst;
    for (int16_t v : {100, 200, 300, 400})
      for (int k = 0; k < c.dstCh; ++k) dst.push_back(v);
    auto s = TWAVdescription::create(Write("src.wav", Riff(Fmt(c.srcCh, 8000, 16) + Chunk("data", Samples(src)))));
    auto d = TWAVdescription::create(Write("dst.wav", Riff(Fmt(c.dstCh, 8000, 16) + Chunk("data", Samples(dst)))));
    ASSERT_TRUE(s && d);
    // The first two arguments are the first and last source frame, both included, and the third is
    // the destination frame.
    EXPECT_EQ(d->copyoverframes(0, 1, 1, c.select, c.over, c.under, s.get()), 1);
    EXPECT_EQ(test::ReadFileBytes(dir + "dst.wav").substr(44), Samples(c.expect));
  }
  // Copying past the destination's end grows it with silence first.
  auto s = TWAVdescription::create(Write("src.wav", Riff(Fmt(1, 8000, 16) + Chunk("data", Samples({7, 8})))));
  auto d = TWAVdescription::create(Write("dst.wav", Riff(Fmt(1, 8000, 16) + Chunk("data", Samples({1})))));
  EXPECT_EQ(d->copyoverframes(0, 1, 3, 0, -1, -1, s.get()), 1);
  // The destination had one frame and the copy starts at frame 3, so frames 1 and 2 are filled
  // with zeros.
  EXPECT_EQ(test::ReadFileBytes(dir + "dst.wav").substr(44), Samples({1, 0, 0, 7, 8}));
  // The source has only two frames, so a range ending at frame 5 is refused.
  EXPECT_EQ(d->copyoverframes(0, 5, 0, 0, -1, -1, s.get()), -2);
}

TEST_F(WavDescription, AcidTempoAndPcmTest) {
  std::string audio = Samples(std::vector<int16_t>(8000 * 4));  // 4 s mono at 8 kHz
  TRIFFacid acid;
  *acid.pnumBeats() = 8;
  *acid.ptempo() = 99.0f;
  std::string acidBytes(reinterpret_cast<const char*>(acid.ptr), 24);
  auto d = TWAVdescription::create(Write("a.wav", Riff(Fmt(1, 8000, 16) + Chunk("data", audio) + Chunk("acid", acidBytes))));
  ASSERT_NE(d, nullptr);
  // The tempo comes from the beats and the audio's length, 8 beats in 4 s, and not from the 99
  // stored in the chunk.
  EXPECT_DOUBLE_EQ(d->getAcidLoopTempo(), 120.0);
  *d->acidChunk->pnumBeats() = 0;
  // With no beats to calculate from, the stored tempo is used.
  EXPECT_DOUBLE_EQ(d->getAcidLoopTempo(), 99.0);
  EXPECT_TRUE(d->wFormatExtensibleIsPCM());
  // A short acid chunk reads as zeros and ignores writes to missing fields.
  auto s = TWAVdescription::create(Write("s.wav", Riff(Fmt(1, 8000, 16) + Chunk("data", audio) + Chunk("acid", "abcd"))));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s->acidChunk->pnumBeats(), 0u);
  *s->acidChunk->ptempo() = 50.0f;
  // The write must not make the chunk longer, since it would then no longer match what was read.
  EXPECT_EQ(s->acidChunk->data.size(), 4u);
  auto none = TWAVdescription::create(Write("n.wav", Riff(Fmt(1, 8000, 16) + Chunk("data", audio))));
  // -1 says that there is no acid chunk, which differs from a tempo of 0.
  EXPECT_DOUBLE_EQ(none->getAcidLoopTempo(), -1.0);
  // A new file from the six-argument form.
  auto made = TWAVdescription::create(dir + "new.wav", 1, 2, 48000, 24);
  ASSERT_NE(made, nullptr);
  // 44 bytes are the headers alone, with an empty data chunk.
  EXPECT_EQ(test::ReadFileBytes(dir + "new.wav").size(), 44u);
  auto back = TWAVdescription::create(dir + "new.wav");
  ASSERT_NE(back, nullptr);
  // Two channels of 3 bytes make 6 bytes per frame, and 48,000 frames per second make 288,000
  // bytes.
  EXPECT_EQ(*back->fmt_Chunk->pblockalign(), 6);
  EXPECT_EQ(*back->fmt_Chunk->pbytespersecond(), 288000u);
}

TEST_F(WavDescription, MoveFileToResults) {
  struct Case {
    const char* what;
    bool makeSource, makeDest, overwrite;
    std::string dest;
    int32_t result;
  } cases[] = {
      {"missing source", false, false, false, "d.txt", -1},
      {"missing folder", true, false, false, "nofolder/d.txt", -2},
      {"existing without overwrite", true, true, false, "d.txt", -3},
      {"existing with overwrite", true, true, true, "d.txt", 0},
      {"new name", true, false, false, "e.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share their file names, so what the last row left must go first.
    fs::remove(dir + "s.txt");
    fs::remove(dir + "d.txt");
    fs::remove(dir + "e.txt");
    if (c.makeSource) Write("s.txt", "source");
    if (c.makeDest) Write("d.txt", "old");
    EXPECT_EQ(MoveFileTo(dir + "s.txt", dir + c.dest, c.overwrite), c.result);
    if (c.result == 0) {
      EXPECT_EQ(test::ReadFileBytes(dir + c.dest), "source");
      EXPECT_FALSE(fs::exists(dir + "s.txt"));
    } else if (c.result == -3) {
      // A refused move must leave both files as they were.
      EXPECT_EQ(test::ReadFileBytes(dir + "d.txt"), "old");
      EXPECT_EQ(test::ReadFileBytes(dir + "s.txt"), "source");
    }
  }
  // Across file systems (the shared memory folder, when it is one of its own).
  if (fs::is_directory("/dev/shm")) {
    Write("x.txt", "cross");
    // The process number keeps two runs at the same time from using one name in the shared folder.
    std::string far = "/dev/shm/vx_move_test_" + std::to_string(::getpid());
    // A rename cannot cross file systems, so here the contents have to be copied.
    EXPECT_EQ(MoveFileTo(dir + "x.txt", far, true), 0);
    EXPECT_EQ(test::ReadFileBytes(far), "cross");
    // This file lies outside the test's own temporary folder and has to be removed by hand.
    fs::remove(far);
  }
}

}  // namespace
}  // namespace vx
