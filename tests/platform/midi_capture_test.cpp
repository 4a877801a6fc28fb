/*
 * Checks MIDI output against a capture backend that records what was sent instead of playing it.
 * Environment variables choose the backend and MidiRescanDevices makes a change to them count;
 * then a device is opened, messages go out in short or long form, and the records are compared
 * byte by byte. The last tests direct the output to a text file instead. Running status, the MIDI
 * shortcut of leaving out a repeated status byte, carries over from one call to the next, so the
 * order of the sends matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/devices/midi.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

// Opens the first capture output for each test with its record list emptied, so the sizes checked
// below count the messages of that test alone.
class MidiCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    // Has to be cleared before the rescan: with this variable set, the device list is a single
    // file output and not the two capture outputs.
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
    dev = FindMidiOutDevice("Capture Out 1");
    ASSERT_GE(dev, 0);
    ClearCapturedMidiOut(dev);
    ASSERT_EQ(midiOutOpen(&out, dev, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // The handle is still 0 when SetUp stopped before the open succeeded.
    if (out) midiOutClose(out);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
  }
  std::vector<Bytes> Received() {
    std::vector<Bytes> all;
    for (auto& r : CapturedMidiOut(dev)) all.push_back(r.Bytes);
    return all;
  }
  int dev = -1;
  HMIDIOUT out = 0;
};

// Builds the DWORD of a short message, status in the lowest byte and data above it: Pack(0x90, 60,
// 100) gives 0x643C90. With the status left out, the first data byte takes the lowest place.
DWORD Pack(uint8_t a, uint8_t b = 0, uint8_t c = 0) { return a | (b << 8) | (c << 16); }

TEST_F(MidiCapture, ShortMessagesArriveCompleteWithRunningStatusRestored) {
  struct TCase {
    DWORD Msg;
    Bytes Expected;
    bool RunningStatus;
  };
  // The rows form one sequence, not separate cases: a row without a status takes it from an
  // earlier row, so moving or removing one changes what later rows expect.
  const TCase cases[] = {
      {Pack(0x90, 60, 100), {0x90, 60, 100}, false},
      {Pack(62, 90), {0x90, 62, 90}, true},  // status left out: note on again
      {Pack(0xF8), {0xF8}, false},           // real time keeps the running status
      {Pack(64, 0), {0x90, 64, 0}, true},
      {Pack(0xB3, 7, 127), {0xB3, 7, 127}, false},
      {Pack(10, 64), {0xB3, 10, 64}, true},
      {Pack(0xC9, 25, 99), {0xC9, 25}, false},  // program change carries one data byte
      {Pack(0xE0, 0, 64), {0xE0, 0, 64}, false},
      {Pack(0xD1, 0x85), {0xD1, 0x05}, false},  // data bytes keep 7 bits
      {Pack(0xF2, 1, 2), {0xF2, 1, 2}, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(midiOutShortMsg(out, c.Msg), MMSYSERR_NOERROR);
  auto recs = CapturedMidiOut(dev);
  ASSERT_EQ(recs.size(), std::size(cases));
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i].Bytes, cases[i].Expected) << "message " << i;
    EXPECT_EQ(recs[i].RunningStatus, cases[i].RunningStatus) << "message " << i;
    if (i) {
      EXPECT_GE(recs[i].TimeUs, recs[i - 1].TimeUs);
    }
  }
  // After a system common message there is no running status to reuse.
  EXPECT_EQ(midiOutShortMsg(out, Pack(60, 1)), MMSYSERR_INVALPARAM);
  // A sysex start is refused in short form; such data goes through midiOutLongMsg.
  EXPECT_EQ(midiOutShortMsg(out, Pack(0xF0, 1)), MMSYSERR_INVALPARAM);
  // The two refused messages left no record behind.
  EXPECT_EQ(CapturedMidiOut(dev).size(), std::size(cases));
}

TEST_F(MidiCapture, LongMessageNeedsPreparingAndSetsItsDoneFlag) {
  char data[] = {char(0xF0), 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, char(0xF7)};
  MIDIHDR hdr{};
  hdr.lpData = data;
  hdr.dwBufferLength = sizeof data;
  EXPECT_EQ(midiOutLongMsg(out, &hdr, sizeof hdr), MIDIERR_UNPREPARED);
  ASSERT_EQ(midiOutPrepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_TRUE(hdr.dwFlags & MHDR_PREPARED);
  EXPECT_FALSE(hdr.dwFlags & MHDR_DONE);
  ASSERT_EQ(midiOutLongMsg(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  // The flag is set by the time the call returns, so the header can be unprepared at once, with no
  // wait.
  EXPECT_TRUE(hdr.dwFlags & MHDR_DONE);
  EXPECT_FALSE(hdr.dwFlags & MHDR_INQUEUE);
  EXPECT_EQ(midiOutUnprepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  EXPECT_FALSE(hdr.dwFlags & MHDR_PREPARED);
  auto got = Received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Bytes(data, data + sizeof data));
}

TEST_F(MidiCapture, LongMessageWithSeveralMessagesIsSplit) {
  // A sysex, then a note on and its running-status note off, then a truncated message.
  unsigned char data[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x91, 60, 100, 60, 0, 0xB1};
  MIDIHDR hdr{};
  hdr.lpData = reinterpret_cast<char*>(data);
  hdr.dwBufferLength = sizeof data;
  ASSERT_EQ(midiOutPrepareHeader(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(out, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  // The buffer gives three records: the sysex, the note on, and the note off with its 0x91 put
  // back. The final 0xB1 has no data bytes and is dropped, though the call still reports success.
  EXPECT_EQ(Received(), (std::vector<Bytes>{{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0x91, 60, 100}, {0x91, 60, 0}}));
  // The running status of the buffer carries on to short messages.
  EXPECT_EQ(midiOutShortMsg(out, Pack(61, 5)), MMSYSERR_NOERROR);
  // The status filled in is 0x91, so the cut-off 0xB1 at the end of the buffer did not replace it.
  EXPECT_EQ(Received().back(), (Bytes{0x91, 61, 5}));
}

TEST_F(MidiCapture, ResetSilencesEveryChannelAndForgetsRunningStatus) {
  ASSERT_EQ(midiOutShortMsg(out, Pack(0x90, 60, 100)), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
  auto got = Received();
  // One record for the note, then two controllers for each of 16 channels.
  ASSERT_EQ(got.size(), 1u + 32u);
  for (uint8_t ch = 0; ch < 16; ++ch) {
    // Controller 64 at 0 lifts the sustain pedal and 123 turns all notes off. Channel 3, for
    // example, has its pair at got[7] and got[8], both with status 0xB3.
    EXPECT_EQ(got[1 + 2 * ch], (Bytes{uint8_t(0xB0 | ch), 64, 0}));
    EXPECT_EQ(got[2 + 2 * ch], (Bytes{uint8_t(0xB0 | ch), 123, 0}));
  }
  EXPECT_EQ(midiOutShortMsg(out, Pack(60, 0)), MMSYSERR_INVALPARAM);
}

TEST_F(MidiCapture, DevicesAreNamedAndOpenOnlyOnce) {
  EXPECT_EQ(midiOutGetNumDevs(), 2u);
  MIDIOUTCAPS caps{};
  ASSERT_EQ(midiOutGetDevCaps(dev, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Capture Out 1");
  MIDIOUTCAPS byHandle{};
  // The same call takes an open handle in place of a device number; handles from 0x1000 up cannot
  // be mistaken for one of the two indexes.
  ASSERT_EQ(midiOutGetDevCaps(out, &byHandle, sizeof byHandle), MMSYSERR_NOERROR);
  EXPECT_STREQ(byHandle.szPname, "Capture Out 1");
  EXPECT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(midiOutGetDevCaps(midiOutGetNumDevs(), &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(FindMidiOutDevice("capture out 1"), -1) << "names match case-sensitively";
  EXPECT_GE(out, 0x1000u) << "handles stay clear of the engine's pseudo handles";

  HMIDIOUT again = 0;
  EXPECT_EQ(midiOutOpen(&again, dev, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  EXPECT_EQ(again, 0u);
  HMIDIOUT other = 0;
  ASSERT_EQ(midiOutOpen(&other, FindMidiOutDevice("Capture Out 2"), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_NE(other, out);
  EXPECT_EQ(midiOutClose(other), MMSYSERR_NOERROR);
  // A closed handle stays invalid for a second close and for sending alike.
  EXPECT_EQ(midiOutClose(other), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(midiOutShortMsg(other, Pack(0x90, 1, 1)), MMSYSERR_INVALHANDLE);
  char text[64];
  ASSERT_EQ(midiOutGetErrorText(MMSYSERR_ALLOCATED, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_NE(std::strstr(text, "already in use"), nullptr);
}

TEST(MidiCaptureFile, WritesOneTimedLinePerMessageAndIsTheOnlyOutput) {
  const std::string file = test::MakeTempDir("cap") + "midi.txt";
  setenv("VXW_MIDI_CAPTURE", file.c_str(), 1);
  MidiRescanDevices();
  ASSERT_EQ(midiOutGetNumDevs(), 1u);
  HMIDIOUT h = 0;
  ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // Taken after the open, so it may lie slightly later than the zero point of the times in the
  // file; the extra 1000 microseconds in the last check allow for that.
  int64_t opened = MicroTime();
  ASSERT_EQ(midiOutShortMsg(h, Pack(0x90, 0x3C, 0x64)), MMSYSERR_NOERROR);
  // Each line is on disk as soon as the message was sent.
  {
    std::string now = test::ReadFileBytes(file);
    ASSERT_GE(now.size(), 10u);
    EXPECT_EQ(now.substr(now.size() - 10), " 90 3C 64\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Sent without a status; the file must still show the whole message, 90 3E 00.
  ASSERT_EQ(midiOutShortMsg(h, Pack(0x3E, 0x00)), MMSYSERR_NOERROR);
  char sx[] = {char(0xF0), 0x7F, char(0xF7)};
  MIDIHDR hdr{};
  hdr.lpData = sx;
  hdr.dwBufferLength = 3;
  ASSERT_EQ(midiOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
  int64_t elapsed = MicroTime() - opened;
  ASSERT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
  unsetenv("VXW_MIDI_CAPTURE");
  MidiRescanDevices();

  std::istringstream in(test::ReadFileBytes(file));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  // A line is a decimal time in microseconds, a space, then upper-case hex pairs parted by single
  // spaces. Group 1 is the time and group 2 the bytes.
  const std::regex form(R"(^(\d+) ([0-9A-F]{2}( [0-9A-F]{2})*)$)");
  const char* bytes[] = {"90 3C 64", "90 3E 00", "F0 7F F7"};
  int64_t times[3];
  for (int i = 0; i < 3; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i];
    EXPECT_EQ(m[2].str(), bytes[i]);
    times[i] = std::stoll(m[1].str());
  }
  EXPECT_GE(times[0], 0);
  // The 30 ms sleep between the first two sends must show up as at least 30000 microseconds.
  EXPECT_GE(times[1] - times[0], 30000);
  EXPECT_LE(times[2], elapsed + 1000);
}

// The folder does not exist, so the file cannot be created. The failure shows up at the open, and
// the handle stays 0.
TEST(MidiCaptureFile, UnwritableFileFailsTheOpen) {
  setenv("VXW_MIDI_CAPTURE", "/nonexistent-folder/midi.txt", 1);
  MidiRescanDevices();
  HMIDIOUT h = 0;
  EXPECT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ERROR);
  EXPECT_EQ(h, 0u);
  unsetenv("VXW_MIDI_CAPTURE");
  MidiRescanDevices();
}

}  // namespace
}  // namespace vx
