/*
 * Builds MIDI files byte by byte in memory, parses them and checks the events, times and error
 * messages, then plays them block by block into voice slots. Small helpers assemble header and
 * track chunks with correct lengths, and the refusal tests then break one rule at a time. Playback
 * tests hand a parsed file to the input object, set voices, sources and block time, and call
 * Process until a chosen file time has passed. Notes, velocities and channels are read from arrays
 * that the input writes to.
 */
#include "harmony/midi_file_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harmony/component_base.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes ints so that characters, status bytes above 127 and computed values can be mixed in one
// list. Only the low 8 bits of each are kept.
void Append(Bytes& b, std::initializer_list<int> v) {
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
}
// MIDI files store numbers with the most significant byte first, whatever the byte order of the
// machine running the test.
void AppendBe32(Bytes& b, uint32_t v) { Append(b, {int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); }

// Writes the fixed header length of 6 and then three 16-bit fields. A division of 480 becomes 0x01
// 0xE0.
Bytes Header(int format, int tracks, int division) {
  Bytes b = {'M', 'T', 'h', 'd'};
  AppendBe32(b, 6);
  Append(b, {format >> 8, format & 255, tracks >> 8, tracks & 255, division >> 8, division & 255});
  return b;
}

// The length field is taken from the body, so it is correct by construction. Cases that need a
// wrong length write their bytes by hand.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b(id, id + 4);
  AppendBe32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string ParseError(const Bytes& file) {
  // Without this a message left by an earlier case could be mistaken for the current one. An empty
  // result means that the file was accepted.
  rpl_ClearErrorText();
  rpl_MidiFile* f = rpl_MidiParseBuffer(file.data(), file.size());
  if (f) {
    rpl_MidiFileFree(f);
    return "";
  }
  return rpl_ErrorText();
}

// Track 0: name, tempo, a sysex, notes with running status; an unknown chunk between tracks.
Bytes GoodFile(int tempoAtZero = 500000) {
  Bytes t0;
  // Each event begins with its delta time. This one is a track name of four bytes, which the label
  // test reads back.
  Append(t0, {0x00, 0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'});
  // The tempo is a 24-bit number of microseconds per quarter note. The default of 500,000 is
  // written as 07 A1 20.
  Append(t0, {0x00, 0xFF, 0x51, 0x03, tempoAtZero >> 16, (tempoAtZero >> 8) & 255, tempoAtZero & 255});
  Append(t0, {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7});
  Append(t0, {0x00, 0x90, 60, 100});
  // The delta is stored in 7-bit groups with the top bit meaning that more follow: 0x83 0x60 is 3
  // x 128 + 96 = 480 ticks, one quarter note at this division. The status byte 0x90 is left out
  // and carried over from the previous event.
  Append(t0, {0x83, 0x60, 64, 90});  // delta 480, running status
  Append(t0, {0x83, 0x60, 0x80, 60, 0});
  Append(t0, {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 250,000 at tick 960
  Append(t0, {0x83, 0x60, 0x90, 64, 0});                   // note-on velocity 0 at tick 1440
  Append(t0, {0x00, 0xFF, 0x2F, 0x00});
  Bytes t1;
  Append(t1, {0x00, 0x91, 67, 80, 0x00, 0xFF, 0x2F, 0x00});
  // The header announces two tracks although three chunks follow it, since the unknown chunk does
  // not count as a track.
  return Join({Header(1, 2, 480), Chunk("MTrk", t0), Chunk("XYZW", {1, 2, 3}), Chunk("MTrk", t1)});
}

TEST(HarmonyMidiFile, ParsesEventsRunningStatusSysexAndTimes) {
  const Bytes file = GoodFile();
  rpl_MidiFile* f = rpl_MidiParseBuffer(file.data(), file.size());
  ASSERT_NE(f, nullptr) << rpl_ErrorText();
  ASSERT_EQ(f->Tracks.size(), 2u);
  const auto& ev = f->Tracks[0].Events;
  // In order: name, tempo, sysex, 60 on, 64 on, 60 off, tempo, 64 off, end of track. The indexes
  // used below refer to this order.
  ASSERT_EQ(ev.size(), 9u);
  EXPECT_EQ(ev[2].Status, 0xF0);
  EXPECT_EQ(ev[2].Data1, 3);  // sysex length
  EXPECT_EQ(ev[4].Status, 0x90);  // running status
  EXPECT_EQ(ev[4].Data1, 64);
  EXPECT_DOUBLE_EQ(ev[4].TimeMs, 500.0);
  EXPECT_DOUBLE_EQ(ev[5].TimeMs, 1000.0);
  // The first 960 ticks take 1000 ms at 500,000 microseconds per quarter. The last 480 run at
  // 250,000 and add 250 ms.
  EXPECT_DOUBLE_EQ(ev[7].TimeMs, 1250.0);  // after the tempo change at 960
  EXPECT_EQ(f->Tempo.size(), 2u);
  rpl_MidiFileFree(f);
}

TEST(HarmonyMidiFile, TempoAtTickZeroReplacesDefault) {
  const Bytes file = GoodFile(1000000);
  rpl_MidiFile* f = rpl_MidiParseBuffer(file.data(), file.size());
  ASSERT_NE(f, nullptr);
  // One entry for tick 0 and one for tick 960. A tempo event at tick 0 must overwrite the default
  // entry, not add a second one for the same tick.
  EXPECT_EQ(f->Tempo.size(), 2u);
  EXPECT_EQ(f->Tempo[0].MicrosPerQuarter, 1000000);
  EXPECT_DOUBLE_EQ(f->Tracks[0].Events[4].TimeMs, 1000.0);
  rpl_MidiFileFree(f);
}

TEST(HarmonyMidiFile, BadFilesAreRefusedWithTheirMessage) {
  const std::string p = "midRead (rpl_MidiFileInput): ";
  Bytes oneTrack;
  // This track has no end-of-track event. The parser accepts it when the chunk length is used up,
  // as the last check of this test shows.
  Append(oneTrack, {0x00, 0x90, 60, 100});
  const Bytes track = Chunk("MTrk", oneTrack);
  Bytes lyingLength = Join({Header(0, 1, 480), Bytes{'M', 'T', 'r', 'k'}});
  // The chunk claims 1000 bytes but only the four appended below follow.
  AppendBe32(lyingLength, 1000);
  Append(lyingLength, {0x00, 0x90, 60, 100});
  // 0x88 0x00 decodes to 8 x 128 + 0.
  Bytes bigSysex = {0x00, 0xF0, 0x88, 0x00};  // length 1024
  // All 1024 bytes are really present, so the refusal comes from the size of the event and not
  // from missing data.
  bigSysex.resize(bigSysex.size() + 1024, 0x11);
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  // The cases start from a valid layout and break one thing each. The five-byte delta fails
  // because a MIDI variable-length number has at most four bytes. The last case announces two
  // tracks and supplies one before the unreadable chunk; the same bytes with a count of one are
  // accepted below.
  const Case cases[] = {
      {"format 2", Join({Header(2, 1, 480), track}), "invalid MIDI file, bad header."},
      {"header length", Join({Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 0, 0, 1, 1, 0xE0, 0}, track}),
       "invalid MIDI file, bad header."},
      {"zero division", Join({Header(0, 1, 0), track}), "invalid MIDI file, bad header."},
      {"track count", Join({Header(1, 3, 480), track, track}),
       "Mismatch between number of header tracks and number of tracks in file."},
      {"no header", Join({track, track}), "Never found a header chunk."},
      {"tiny", Bytes{'M', 'T'}, "Invalid header chunk."},
      {"length past end", lyingLength, "Invalid Track Chunk."},
      {"meta past end", Join({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xFF, 0x01, 0x20, 'a'})}),
       "Ran out of data in the file!."},
      {"sysex too long", Join({Header(0, 1, 480), Chunk("MTrk", bigSysex)}),
       "Ran out of data space for event - increase constant in midutils.h!."},
      {"five-byte delta", Join({Header(0, 1, 480), Chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})}),
       "Invalid Track Chunk."},
      {"no running status", Join({Header(0, 1, 480), Chunk("MTrk", {0x00, 60, 100})}),
       "Invalid header, or invalid number of tracks found."},
      {"system common", Join({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xF2, 0, 0})}),
       "Found a System Common Event which should not be in a MIDI file."},
      {"real time", Join({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xF8})}),
       "Found a System Real Time Event which should not be in a MIDI file."},
      {"cut inside a note", Join({Header(0, 1, 480), Chunk("MTrk", {0x00, 0x90, 60})}), "Invalid Track Chunk."},
      {"unknown chunk past end", Join({Header(0, 2, 480), track, Bytes{'J', 'U', 'N', 'K', 0x7F, 0, 0, 0, 1}}),
       "Invalid header, or invalid number of tracks found."},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.file), p + c.message) << c.name;
  // An unreadable trailing chunk after all tracks ends the file normally.
  EXPECT_EQ(ParseError(Join({Header(0, 1, 480), track, Bytes{'J', 'U', 'N', 'K', 0x7F, 0, 0, 0, 1}})), "");
}

TEST(HarmonyMidiFile, SetFileNameReadsAFileAndTrackLabels) {
  const std::string dir = test::MakeTempDir("midi");
  const Bytes file = GoodFile();
  test::WriteFileBytes(dir + "voices.mid", std::string(file.begin(), file.end()));
  rpl_MidiFileInput* m = rpl_MidiFileInputNew();
  char label[16];
  // No file has been loaded yet, so there is no track to ask about.
  EXPECT_NE(rpl_MidiFileInputGetTrackLabel(m, 0, 16, label), 0);
  ASSERT_EQ(rpl_MidiFileInputSetFileName(m, (dir + "voices.mid").c_str()), 0) << rpl_ErrorText();
  ASSERT_EQ(rpl_MidiFileInputGetTrackLabel(m, 0, 16, label), 0);
  EXPECT_STREQ(label, "Lead");
  // The size includes the terminating zero, so 3 leaves room for two characters.
  ASSERT_EQ(rpl_MidiFileInputGetTrackLabel(m, 0, 3, label), 0);
  EXPECT_STREQ(label, "Le");
  // A track without a name event is not an error and gives an empty label. Only a track index past
  // the end is refused.
  ASSERT_EQ(rpl_MidiFileInputGetTrackLabel(m, 1, 16, label), 0);
  EXPECT_STREQ(label, "");
  EXPECT_NE(rpl_MidiFileInputGetTrackLabel(m, 2, 16, label), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_MidiFileInputGetTrackLabel: Requested track label for non-existant track.");
  EXPECT_NE(rpl_MidiFileInputSetFileName(m, (dir + "missing.mid").c_str()), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_MidiFileInputSetFileName: Unable to parse MIDI file.");
  // An empty name meta event in a track without other data gives an empty label.
  const Bytes emptyName = Join({Header(0, 1, 480), Chunk("MTrk", {0x00, 0xFF, 0x03, 0x00})});
  // From here on the parsed file is left to m; neither this test nor the playback fixture frees it
  // directly.
  rpl_MidiFileInputSetParsedFile(m, rpl_MidiParseBuffer(emptyName.data(), emptyName.size()));
  ASSERT_EQ(rpl_MidiFileInputGetTrackLabel(m, 0, 16, label), 0);
  EXPECT_STREQ(label, "");
  rpl_MidiFileInputFree(m);
}

class MidiPlaybackTest : public ::testing::Test {
 protected:
  void Load(const Bytes& file, int voices, std::vector<int32_t> sources) {
    m = rpl_MidiFileInputNew();
    ASSERT_EQ(rpl_MidiFileInputSetParsedFile(m, rpl_MidiParseBuffer(file.data(), file.size())), 0);
    ASSERT_NE(m->File, nullptr);
    rpl_MidiFileInputSetNumVoices(m, voices);
    // The second argument selects the source mode: 0 reads the sources as track indexes, 1 as
    // channels.
    rpl_MidiFileInputSetSourceParams(m, 0, static_cast<int32_t>(sources.size()), sources.data());
    // The block time is given in seconds here, about 0.726 ms for 32 samples.
    rpl_MidiFileInputSetSampleTime(m, 32.0 / 44100.0);
    rpl_MidiFileInputSetOutputPointers(m, notes, velocities, channels);
  }
  // Runs blocks until every event up to `ms` of file time has been taken.
  void PlayUntil(double ms) {
    // CallCount has already moved past the block just run, hence the minus one. At least one block
    // runs even if ms has been reached, and playback never goes back, so successive calls need
    // rising times.
    do ASSERT_EQ(rpl_MidiFileInputProcess(m), 0);
    while ((m->CallCount - 1) * 32.0 / 44100.0 * 1000.0 - 15.0 < ms);
  }
  void TearDown() override { rpl_MidiFileInputFree(m); }
  rpl_MidiFileInput* m = nullptr;
  double notes[4] = {};
  int32_t velocities[4] = {}, channels[4] = {};
};

TEST_F(MidiPlaybackTest, OneSourcePerVoiceFollowsItsTrackFifteenMsBehindTheBlocks) {
  Load(GoodFile(), 2, {0, 1});
  // Block k takes the events up to k x 32 / 44.1 - 15 ms: the first note comes with block 21.
  for (int k = 0; k < 21; ++k) rpl_MidiFileInputProcess(m);
  EXPECT_EQ(velocities[0], 0);
  // Block 21 reaches 15.24 - 15 = 0.24 ms and takes the events at time 0. Block 20 ended at -0.49
  // ms.
  rpl_MidiFileInputProcess(m);
  EXPECT_EQ(notes[0], 60);
  EXPECT_EQ(velocities[0], 100);
  // Channels are reported counting from 1: status 0x90 gives 1 and 0x91 gives 2.
  EXPECT_EQ(channels[0], 1);
  EXPECT_EQ(notes[1], 67);
  EXPECT_EQ(channels[1], 2);
  // Stops at block 709, which reaches 499.47 ms. The next block reaches 500.19 ms and takes the
  // note at 500 ms.
  PlayUntil(499.2);
  EXPECT_EQ(notes[0], 60);
  PlayUntil(500);
  // With one source per voice the new note replaces the held one, even though 60 has not been
  // released yet.
  EXPECT_EQ(notes[0], 64);
  EXPECT_EQ(velocities[0], 90);
  PlayUntil(1000);
  EXPECT_EQ(notes[0], 64);  // the note-off of 60 does not match the slot's note
  PlayUntil(1250);
  EXPECT_EQ(velocities[0], 0);  // velocity-0 note-on ends 64
}

TEST_F(MidiPlaybackTest, ChordSourceFillsFourSlotsAndDropsTheFifth) {
  Bytes t;
  // Five notes start at the same tick, one more than there are voices.
  for (int n : {60, 64, 67, 70, 74}) Append(t, {0x00, 0x90, n, 100});
  Append(t, {0x83, 0x60, 0x80, 64, 0});  // 64 ends at 500 ms
  Append(t, {0x00, 0x90, 72, 100});
  // A single source with several voices spreads the notes of one track over the slots, unlike the
  // one-to-one mapping in the test above.
  Load(Join({Header(0, 1, 480), Chunk("MTrk", t)}), 4, {0});
  PlayUntil(0);
  EXPECT_EQ(notes[0], 60);
  EXPECT_EQ(notes[1], 64);
  EXPECT_EQ(notes[2], 67);
  EXPECT_EQ(notes[3], 70);
  PlayUntil(600);
  EXPECT_EQ(notes[1], 72);  // the freed slot takes the next note; 74 never sounded
  EXPECT_EQ(velocities[1], 100);
}

TEST_F(MidiPlaybackTest, SourceCountAndChannelModeChecked) {
  Load(GoodFile(), 3, {0, 1});
  // Two sources for three voices fit neither allowed layout, one source for all or one for each.
  // The mismatch is reported when a block is processed.
  EXPECT_NE(rpl_MidiFileInputProcess(m), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_MidiFileInputProcess: Number of sources must be one or equal to the number of voices!");
  const int32_t bad[1] = {5};
  rpl_MidiFileInputSetSourceParams(m, 0, 1, bad);
  EXPECT_NE(rpl_MidiFileInputProcess(m), 0);  // a track the file does not have
  rpl_MidiFileInputSetSourceParams(m, 1, 1, bad);
  EXPECT_NE(rpl_MidiFileInputProcess(m), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_MidiFileInputProcess: Channel mode not yet supported.");
  EXPECT_NE(rpl_MidiFileInputSetNumVoices(m, 5), 0);
  EXPECT_NE(rpl_MidiFileInputSetSourceParams(m, 0, 1, nullptr), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_MidiFileInputSetSourceParams: Source tracks or channels pointer cannot be NULL.");
}

TEST(HarmonyMidiFile, EveryTruncationOfAGoodFileIsHandled) {
  // Cuts the file after every possible length, including zero, so the end of data falls inside
  // each kind of field in turn. Either outcome is accepted; what matters is that the parser
  // returns and never reports more tracks than the file has.
  const Bytes file = GoodFile();
  for (size_t n = 0; n < file.size(); ++n) {
    rpl_MidiFile* f = rpl_MidiParseBuffer(file.data(), n);
    if (f) {
      EXPECT_LE(f->Tracks.size(), 2u);
      rpl_MidiFileFree(f);
    }
  }
}

}  // namespace
}  // namespace vx
