/*
 * Exercises the waveOut and waveIn calls on a null backend and on ALSA, and the message queue that
 * reports finished blocks. Environment variables pick the backend and its WAV files, and a rescan
 * then rebuilds the device list. A typical test opens a device with the address of a queue,
 * prepares and queues headers, waits for their completion messages and closes the device. What the
 * null output plays ends up in a WAV file that is compared byte for byte after the close. The null
 * device's settings and the environment are shared by the whole process, so the fixtures set them
 * up and put them back around each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/audio.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Headers with their own data blocks, kept alive for the device.
struct TBlocks {
  // The device keeps the header addresses while blocks are queued, so each header is allocated on
  // its own and stays put when the vector grows. The whole object must outlive the playing or
  // recording of its blocks.
  std::vector<std::unique_ptr<WAVEHDR>> Hdr;
  // When the outer vector grows, its inner vectors are moved, which keeps their storage, so lpData
  // pointers already handed out remain valid.
  std::vector<std::vector<char>> Data;
  WAVEHDR* Add(std::vector<char> bytes) {
    Data.push_back(std::move(bytes));
    // make_unique zeroes the header, so it starts with no flags and counts as unprepared.
    auto h = std::make_unique<WAVEHDR>();
    h->lpData = Data.back().data();
    h->dwBufferLength = static_cast<DWORD>(Data.back().size());
    Hdr.push_back(std::move(h));
    return Hdr.back().get();
  }
};

// Byte i is start + 7 * i, cut to eight bits: Ramp(4, 31) gives 31, 38, 45, 52. As 7 is odd, the
// pattern repeats only after 256 bytes, so lost or shifted bytes show up in a comparison.
std::vector<char> Ramp(size_t bytes, int start) {
  std::vector<char> b(bytes);
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<char>((start + static_cast<int>(i) * 7) & 0xFF);
  return b;
}

// A file that can't be opened gives an empty vector, which the size checks in the tests catch.
std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class NullAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    wav_ = test::TestHome() + "/null_out.wav";
    // The variables are set before the rescan below, so the list is built for the null backend.
    setenv("VXW_AUDIO", "null", 1);
    setenv("VXW_AUDIO_WAV", wav_.c_str(), 1);
    SetNullAudioSettings(TNullAudioSettings{});
    AudioRescanDevices();
  }
  void TearDown() override {
    SetNullAudioSettings(TNullAudioSettings{});
    unsetenv("VXW_AUDIO_WAV");
    // Some tests set this one themselves. Clearing it here also covers a test that an assertion
    // ended early.
    unsetenv("VXW_AUDIO_IN_WAV");
  }
  // Waits for n completions of kind msg; answers the headers in order.
  std::vector<WAVEHDR*> Completions(UINT msg, size_t n, int timeoutMs = 5000, uint32_t handle = 0) {
    std::vector<WAVEHDR*> got;
    TWaveMsg m;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // One Get may wait 50 ms, so the call can run past its limit by about that much.
    while (got.size() < n && std::chrono::steady_clock::now() < end)
      if (Q.Get(m, 50) && m.Msg == msg && (handle == 0 || m.WParam == handle)) got.push_back(reinterpret_cast<WAVEHDR*>(m.LParam));
    return got;
  }
  std::string wav_;
  // Tests pass the address of this queue as the callback value when they open a device.
  TWaveMessageQueue Q;
};

TEST_F(NullAudio, ListsMoreDevicesThanPortsByName) {
  EXPECT_EQ(AudioBackendName(), "null");
  EXPECT_EQ(waveOutGetNumDevs(), 18u);
  EXPECT_EQ(waveInGetNumDevs(), 18u);
  WAVEOUTCAPS caps{};
  // Device numbers start at 0 and names at 1, so the last of the 18 is number 17, and 18 is
  // already out of range.
  ASSERT_EQ(waveOutGetDevCaps(17, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Null Audio Out 18");
  EXPECT_EQ(FindWaveInDevice("Null Audio In 3"), 2);
  EXPECT_EQ(waveOutGetDevCaps(18, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

TEST_F(NullAudio, PlaysBlocksInOrderIntoTheWavAndHandsThemBack) {
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  TBlocks b;
  std::vector<char> all;
  for (int i = 0; i < 5; ++i) {
    // The first block is 441 frames of 4 bytes, or 10 ms, and each later one is a frame longer.
    auto bytes = Ramp(1764 + 4 * i, i * 31);  // uneven sizes, whole frames
    all.insert(all.end(), bytes.begin(), bytes.end());
    WAVEHDR* hdr = b.Add(bytes);
    // A block refused for want of preparing must not be queued either, or the WAV compared below
    // would hold it twice.
    EXPECT_EQ(waveOutWrite(h, hdr, sizeof *hdr), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(h, hdr, sizeof *hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, hdr, sizeof *hdr), MMSYSERR_NOERROR);
  }
  auto done = Completions(MM_WOM_DONE, 5);
  ASSERT_EQ(done.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // Comparing addresses proves both the order and that the caller's own headers come back.
    EXPECT_EQ(done[i], b.Hdr[i].get());
    EXPECT_TRUE(done[i]->dwFlags & WHDR_DONE);
    EXPECT_FALSE(done[i]->dwFlags & WHDR_INQUEUE);
  }
  MMTIME t;
  t.wType = TIME_BYTES;
  ASSERT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  EXPECT_EQ(t.cb, all.size());  // exact once everything has played
  EXPECT_GT(WaveOutFirstFrameTime(h), 0);
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  const auto file = ReadFile(wav_);
  // A plain PCM WAV has a 44-byte header: 12 for RIFF, 24 for the format chunk and 8 for the data
  // chunk's name and size. The blocks add up to 8860 bytes, so the file has 8904.
  ASSERT_EQ(file.size(), 44 + all.size());
  EXPECT_EQ(std::memcmp(file.data() + 44, all.data(), all.size()), 0);
  uint32_t dataSize;
  // The data chunk's size is the last field of the header, at byte 40. Copying it out avoids
  // reading a number from an unaligned address.
  std::memcpy(&dataSize, file.data() + 40, 4);
  EXPECT_EQ(dataSize, all.size());
}

// Each output has a volume of its own (low word left, high word right) that
// scales what it plays; the mapper's is output 1's.
TEST_F(NullAudio, OutputVolumeScalesWhatItPlays) {
  WAVEOUTCAPS caps{};
  ASSERT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.dwSupport & (WAVECAPS_VOLUME | WAVECAPS_LRVOLUME), WAVECAPS_VOLUME | WAVECAPS_LRVOLUME);
  // The low word 0xFFFF leaves the left side full, and the high word 0x4000 brings the right side
  // down to a quarter.
  ASSERT_EQ(waveOutSetVolume(WAVE_MAPPER, 0x4000FFFF), MMSYSERR_NOERROR);
  DWORD v = 0;
  ASSERT_EQ(waveOutGetVolume(0, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0x4000FFFFu);
  ASSERT_EQ(waveOutGetVolume(1, &v), MMSYSERR_NOERROR);
  EXPECT_EQ(v, 0xFFFFFFFFu) << "another output keeps its own";
  EXPECT_EQ(waveOutSetVolume(18, 0), MMSYSERR_BADDEVICEID);

  struct TCase {
    uint16_t Bits;
    std::vector<uint8_t> Frame, Expected;  // one stereo frame in, as played
  };
  // Samples are little-endian. In 16 bits, 0x4000 on the right becomes 0x1000, stored as 00 10. In
  // 8 bits the middle is 128, so 0 means -128, a quarter of that is -32, and 96 or 0x60 is played.
  // In 24 bits, 0xC00000 is negative and its quarter is 0xF00000, so the sign must survive the
  // scaling.
  const TCase cases[] = {
      {16, {0x00, 0x40, 0x00, 0x40}, {0x00, 0x40, 0x00, 0x10}},
      {8, {0x00, 0x00}, {0x00, 0x60}},  // 8-bit zero is the lowest value, not silence
      {24, {0x00, 0x00, 0xC0, 0x00, 0x00, 0xC0}, {0x00, 0x00, 0xC0, 0x00, 0x00, 0xF0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bits);
    const WAVEFORMATEX f = MakePcmFormat(2, 8000, c.Bits);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<char> bytes;
    // A hundred equal frames let the file be checked frame by frame against one expected value.
    for (int i = 0; i < 100; ++i) bytes.insert(bytes.end(), c.Frame.begin(), c.Frame.end());
    TBlocks b;
    WAVEHDR* hdr = b.Add(bytes);
    waveOutPrepareHeader(h, hdr, sizeof *hdr);
    ASSERT_EQ(waveOutWrite(h, hdr, sizeof *hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(Completions(MM_WOM_DONE, 1).size(), 1u);
    // The scaling has to work on other memory than the caller's, since a program may play the same
    // block again.
    EXPECT_EQ(std::vector<char>(hdr->lpData, hdr->lpData + c.Frame.size()), std::vector<char>(c.Frame.begin(), c.Frame.end()))
        << "the caller's block is left as it was";
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    const auto file = ReadFile(wav_);
    ASSERT_EQ(file.size(), 44 + bytes.size());
    for (size_t at = 44; at < file.size(); at += c.Expected.size())
      ASSERT_EQ(std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                     file.begin() + static_cast<std::ptrdiff_t>(at + c.Expected.size())),
                c.Expected) << "at byte " << at;
  }
  // The volume belongs to the device and outlasts each open handle, and the fixture does not reset
  // it, so full volume is put back for later tests.
  waveOutSetVolume(WAVE_MAPPER, 0xFFFFFFFF);
}

TEST_F(NullAudio, PositionFollowsTheClockAndPauseHoldsIt) {
  const WAVEFORMATEX f = MakePcmFormat(1, 8000, 16);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 1, &f, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  TBlocks b;
  // 16000 bytes are 8000 mono samples of two bytes, which is one second at 8000 Hz.
  WAVEHDR* hdr = b.Add(std::vector<char>(16000));  // one second
  waveOutPrepareHeader(h, hdr, sizeof *hdr);
  waveOutWrite(h, hdr, sizeof *hdr);
  MMTIME t;
  t.wType = TIME_SAMPLES;
  t.sample = 0;
  // Playing starts a little after the write, so the position is polled for about two seconds at
  // least before the test gives up.
  for (int i = 0; i < 400 && t.sample == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    waveOutGetPosition(h, &t, sizeof t);
  }
  EXPECT_GT(t.sample, 0u);
  EXPECT_LT(t.sample, 8000u);
  waveOutPause(h);
  // A short wait lets the pause take hold before the position to compare with is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  waveOutGetPosition(h, &t, sizeof t);
  const DWORD held = t.sample;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  waveOutGetPosition(h, &t, sizeof t);
  EXPECT_EQ(t.sample, held);
  // A close is refused while a block is still queued. The reset then hands the block back, sets
  // the position to 0 and so makes the close possible.
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  EXPECT_TRUE(hdr->dwFlags & WHDR_DONE);
  waveOutGetPosition(h, &t, sizeof t);
  EXPECT_EQ(t.sample, 0u);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(NullAudio, DeviceSettingsForTests) {
  const WAVEFORMATEX f44 = MakePcmFormat(2, 44100, 16);
  const WAVEFORMATEX f48 = MakePcmFormat(2, 48000, 16);
  TNullAudioSettings s;
  s.FixedRate = 48000;
  SetNullAudioSettings(s);
  // With the query flag nothing is opened, so no handle is needed and the result only tells
  // whether the format would do.
  EXPECT_EQ(waveOutOpen(nullptr, 0, &f44, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(nullptr, 0, &f48, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(WaveOutNativeRate(0, 44100), 48000u);

  // A device that stops after 50 ms keeps the rest of a long queue.
  s = TNullAudioSettings{};
  // The settings are put in place before the open, so the device runs with them from its first
  // block.
  s.FailAfterMs = 50;
  SetNullAudioSettings(s);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 2, &f44, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  TBlocks b;
  for (int i = 0; i < 10; ++i) {
    WAVEHDR* hdr = b.Add(std::vector<char>(4 * 441));  // 10 ms each
    waveOutPrepareHeader(h, hdr, sizeof *hdr);
    waveOutWrite(h, hdr, sizeof *hdr);
  }
  // Ten blocks would last 100 ms, but the device stops after 50, so only some come back. The wait
  // for all ten is expected to run out, hence the short limit of 400 ms.
  auto done = Completions(MM_WOM_DONE, 10, 400);
  EXPECT_GE(done.size(), 3u);
  EXPECT_LT(done.size(), 10u);
  // The blocks the stopped device still holds must be given back before the close is accepted.
  waveOutReset(h);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);

  // A fast clock plays a second of audio in less device time: checked by
  // position against frames, not wall time: position never passes what was queued.
  s = TNullAudioSettings{};
  s.ClockFactor = 1.5;
  SetNullAudioSettings(s);
  ASSERT_EQ(waveOutOpen(&h, 2, &f44, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  WAVEHDR* hdr = b.Add(std::vector<char>(4 * 4410));
  waveOutPrepareHeader(h, hdr, sizeof *hdr);
  waveOutWrite(h, hdr, sizeof *hdr);
  // Messages from the first device may still be in the queue, so only those of the new handle are
  // counted.
  ASSERT_EQ(Completions(MM_WOM_DONE, 1, 5000, h).size(), 1u);
  MMTIME t;
  waveOutGetPosition(h, &t, sizeof t);
  EXPECT_EQ(t.cb, 4u * 4410);
  waveOutClose(h);
}

TEST_F(NullAudio, InputRecordsTheInputWavThenSilence) {
  // A small 8 kHz mono 16-bit WAV as the input.
  const std::string in = test::TestHome() + "/null_in.wav";
  std::vector<char> pcm = Ramp(800, 5);
  {
    // The enclosing block closes the file at its end, so the WAV is complete before the device is
    // opened.
    std::ofstream o(in, std::ios::binary);
    auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    o.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus 800
    // bytes of sound.
    u32(36 + 800);
    o.write("WAVEfmt ", 8);
    // The format chunk has 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes a frame and 16 bits a sample.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    o.write("data", 4);
    u32(800);
    o.write(pcm.data(), 800);
  }
  setenv("VXW_AUDIO_IN_WAV", in.c_str(), 1);
  const WAVEFORMATEX f = MakePcmFormat(1, 8000, 16);
  for (int open = 0; open < 2; ++open) {  // each open starts from the file's start
    HWAVEIN h = 0;
    ASSERT_EQ(waveInOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    TBlocks b;
    for (int i = 0; i < 2; ++i) {
      // The fill of 0x55 tells bytes the device never wrote from recorded silence. Two buffers of
      // 600 bytes take in the 800 of the file and leave 400 that must be zero.
      WAVEHDR* hdr = b.Add(std::vector<char>(600, 0x55));
      waveInPrepareHeader(h, hdr, sizeof *hdr);
      waveInAddBuffer(h, hdr, sizeof *hdr);
    }
    waveInStart(h);
    auto got = Completions(MM_WIM_DATA, 2);
    ASSERT_EQ(got.size(), 2u);
    std::vector<char> rec(b.Data[0]);
    rec.insert(rec.end(), b.Data[1].begin(), b.Data[1].end());
    EXPECT_EQ(got[1]->dwBytesRecorded, 600u);
    EXPECT_EQ(std::memcmp(rec.data(), pcm.data(), 800), 0);
    EXPECT_EQ(std::vector<char>(rec.begin() + 800, rec.end()), std::vector<char>(400, 0));
    ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    TWaveMsg m;
    bool closed = false;
    // Reading until the queue stays empty finds the close message and leaves nothing over for the
    // second open.
    while (Q.Get(m, 100))
      if (m.Msg == MM_WIM_CLOSE) closed = true;
    EXPECT_TRUE(closed);
  }
}

// The null input takes a whole buffer in one wait; a stop in the middle of
// a long buffer still answers at once and hands back the part that was due.
TEST_F(NullAudio, InputStopInALongBufferHandsBackWhatWasDue) {
  const WAVEFORMATEX f = MakePcmFormat(1, 8000, 16);
  HWAVEIN h = 0;
  ASSERT_EQ(waveInOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  TBlocks b;
  // 20 seconds of 8000 two-byte samples make 320000 bytes, far more than the test lets the device
  // record.
  WAVEHDR* hdr = b.Add(std::vector<char>(2 * 8000 * 20, 0x55));  // 20 s
  waveInPrepareHeader(h, hdr, sizeof *hdr);
  waveInAddBuffer(h, hdr, sizeof *hdr);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  // The loop waits until 800 samples, a tenth of a second, are due, so that the stop falls inside
  // the buffer.
  for (int i = 0; i < 5000 && t.sample < 800; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waveInGetPosition(h, &t, sizeof t);
  }
  ASSERT_GE(t.sample, 800u) << "the input runs";
  ASSERT_EQ(waveInStop(h), MMSYSERR_NOERROR);
  auto got = Completions(MM_WIM_DATA, 1);
  ASSERT_EQ(got.size(), 1u);
  // At least the 800 samples already reported must be handed back, which is 1600 bytes. The upper
  // limit is half the buffer, to leave room for a slow machine.
  EXPECT_GE(got[0]->dwBytesRecorded, 2u * 800);
  EXPECT_LT(got[0]->dwBytesRecorded, 2u * 8000 * 10) << "the stop did not wait for the buffer's end";
  // The cut must fall between samples, never inside a two-byte one.
  EXPECT_EQ(got[0]->dwBytesRecorded % 2, 0u);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// An input with no header queued keeps capturing into its reserve, then
// counts what does not fit as lost and hands it on as silence: what arrives
// is the input in time, with one silent gap exactly as long as the loss.
// Without any reserve nothing is captured while no header waits.
TEST_F(NullAudio, InputReserveKeepsCapturingThenLosesInTime) {
  const std::string in = test::TestHome() + "/reserve_in.wav";
  const uint32_t frames = 8000 * 3;  // 3 s of 8 kHz mono, every sample its own non-zero value
  std::vector<int16_t> pcm(frames);
  // The values run from 1 to 24000 without a repeat, so each sample tells its own place in the
  // input and a zero can only come from a gap.
  for (uint32_t i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>(1 + i % 30000);
  {
    std::ofstream o(in, std::ios::binary);
    auto u32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    o.write("RIFF", 4);
    u32(36 + 2 * frames);
    o.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    o.write("data", 4);
    u32(2 * frames);
    o.write(reinterpret_cast<const char*>(pcm.data()), 2 * frames);
  }
  setenv("VXW_AUDIO_IN_WAV", in.c_str(), 1);
  const WAVEFORMATEX f = MakePcmFormat(1, 8000, 16);
  HWAVEIN h = 0;
  ASSERT_EQ(waveInOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(&Q), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
  // 4000 bytes hold 2000 samples, a quarter of a second at 8000 Hz.
  ASSERT_EQ(WaveInSetReserve(h, 4000), MMSYSERR_NOERROR);  // 0.25 s
  waveInStart(h);
  EXPECT_NE(WaveInSetReserve(h, 8000), MMSYSERR_NOERROR) << "the reserve is made before the start";
  // After 0.8 s the reserve holds the first 0.25 s and about 0.55 s is lost.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // no header: 0.25 s kept, the rest lost
  TBlocks b;
  // The sixteen buffers together hold 8000 samples, or one second. That is room for the reserve,
  // the gap of about 0.55 s and some sound after it, so the end of the gap is checked too.
  for (int i = 0; i < 16; ++i) {
    WAVEHDR* hdr = b.Add(std::vector<char>(1000, 0x55));
    waveInPrepareHeader(h, hdr, sizeof *hdr);
    waveInAddBuffer(h, hdr, sizeof *hdr);
  }
  auto got = Completions(MM_WIM_DATA, 16);
  ASSERT_EQ(got.size(), 16u);
  // The count is read while the handle is still open.
  const uint64_t lost = WaveInLostBytes(h);
  waveInClose(h);
  std::vector<int16_t> rec;
  for (WAVEHDR* hdr : got) {
    ASSERT_EQ(hdr->dwBytesRecorded, 1000u);
    const auto* p = reinterpret_cast<const int16_t*>(hdr->lpData);
    rec.insert(rec.end(), p, p + 500);
  }
  ASSERT_GT(lost, 0u);
  // rec.size() stands for no zero found, as it is past every valid index.
  size_t zeros = 0, firstZero = rec.size();
  for (size_t i = 0; i < rec.size(); ++i) {
    if (rec[i] == 0) {
      ++zeros;
      firstZero = std::min(firstZero, i);
    } else {
      // Each sound sample must sit at its own index of the input, even after the gap. A gap one
      // sample too short or too long would shift all that follows and fail here.
      ASSERT_EQ(rec[i], pcm[i]) << "sample " << i << " is out of time";
    }
  }
  EXPECT_EQ(firstZero, 2000u) << "the reserve's 0.25 s come first";
  // Samples have two bytes and the loss is counted in bytes, hence the doubling.
  EXPECT_EQ(zeros * 2, lost) << "the gap is exactly the lost span";
}

TEST(WaveMessageQueue, ManyProducersLoseNothingAndAFullQueueCountsDrops) {
  // The 800 messages of the four producers fit into 1024 places, so none may be lost in the first
  // half.
  TWaveMessageQueue q(1024);
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p)
    producers.emplace_back([&q, p] {
      for (int i = 0; i < 200; ++i) q.Post(MM_WOM_DONE, static_cast<uintptr_t>(p), i);
    });
  for (auto& t : producers) t.join();
  // Starting at -1 makes 0 the first number expected from each producer. Messages of different
  // producers may mix freely.
  std::vector<int> last(4, -1);
  TWaveMsg m;
  int n = 0;
  // The producers have been joined, so everything is already queued and no waiting is needed.
  while (q.Get(m, 0)) {
    EXPECT_EQ(m.LParam, last[m.WParam] + 1);  // each producer's order kept
    last[m.WParam] = static_cast<int>(m.LParam);
    ++n;
  }
  EXPECT_EQ(n, 800);
  // The queue is empty again, so 1024 of the 1030 messages fit and 6 are dropped.
  for (int i = 0; i < 1030; ++i) q.Post(1, 0, i);
  EXPECT_EQ(q.Dropped(), 6u);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// ALSA's own null and file PCMs, defined in a private ~/.asoundrc.
class AlsaAudio : public ::testing::Test {
 protected:
  // ALSA looks for the user's .asoundrc under HOME, so HOME points to a temporary folder before
  // the rescan.
  void SetUp() override {
    home_ = test::MakeTempDir("alsa");
    raw_ = home_ + "out.raw";
    // The first PCM copies the raw bytes it gets to a file and passes them on to null. The second
    // converts to a fixed 48000 Hz. The hints make both appear in ALSA's list of devices.
    test::WriteFileBytes(home_ + ".asoundrc",
                         "pcm.vxfile { type file; slave.pcm \"null\"; file \"" + raw_ +
                             "\"; format \"raw\"; hint { show on; description \"Test file\" } }\n"
                             "pcm.vxfixed48 { type plug; slave { pcm \"null\"; rate 48000 } "
                             "hint { show on; description \"Fixed 48k\" } }\n");
    // getenv gives a null pointer for an unset variable, which a std::string must not be built
    // from.
    oldHome_ = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    setenv("VXW_AUDIO", "alsa", 1);
    AudioRescanDevices();
  }
  void TearDown() override {
    setenv("HOME", oldHome_.c_str(), 1);
    // The null backend is put back and the list rebuilt, so later tests don't meet ALSA's devices.
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
  }
  std::string home_, raw_, oldHome_;
};

TEST_F(AlsaAudio, FilePcmGetsEveryBlockInOrder) {
  EXPECT_EQ(AudioBackendName(), "alsa");
  // The device is found by name, as its number depends on what else the machine has.
  const int dev = FindWaveOutDevice("vxfile");
  ASSERT_GE(dev, 0);
  TWaveMessageQueue q;
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, static_cast<UINT>(dev), &f, reinterpret_cast<DWORD_PTR>(&q), 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
  TBlocks b;
  std::vector<char> all;
  for (int i = 0; i < 4; ++i) {
    auto bytes = Ramp(4 * 1000, i * 13);
    all.insert(all.end(), bytes.begin(), bytes.end());
    WAVEHDR* hdr = b.Add(bytes);
    waveOutPrepareHeader(h, hdr, sizeof *hdr);
    ASSERT_EQ(waveOutWrite(h, hdr, sizeof *hdr), MMSYSERR_NOERROR);
  }
  int done = 0;
  TWaveMsg m;
  // The wait is bounded at 200 tries of 50 ms, about ten seconds.
  for (int i = 0; i < 200 && done < 4; ++i)
    if (q.Get(m, 50) && m.Msg == MM_WOM_DONE) ++done;
  EXPECT_EQ(done, 4);
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  // The file is raw, with no header to skip, so it must equal the four blocks of 4000 bytes
  // exactly. It is read only after the close.
  EXPECT_EQ(test::ReadFileBytes(raw_), std::string(all.begin(), all.end()));
  // A PCM with no card behind it has no volume to set.
  WAVEOUTCAPS caps{};
  ASSERT_EQ(waveOutGetDevCaps(static_cast<UINT>(dev), &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.dwSupport & WAVECAPS_VOLUME, 0u);
  DWORD v = 0;
  EXPECT_EQ(waveOutGetVolume(static_cast<UINT>(dev), &v), MMSYSERR_NOTSUPPORTED);
}

TEST_F(AlsaAudio, NativeRateIsTheDevicesWithResamplingOff) {
  const int dev = FindWaveOutDevice("vxfixed48");
  ASSERT_GE(dev, 0);
  EXPECT_EQ(WaveOutNativeRate(static_cast<UINT>(dev), 44100), 48000u);
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  // The direct flag leaves out rate conversion, so 44100 Hz is refused by a device fixed at 48000.
  // Without the flag the plug layer converts and the same format is accepted.
  EXPECT_EQ(waveOutOpen(nullptr, static_cast<UINT>(dev), &f, 0, 0, WAVE_FORMAT_QUERY | WAVE_FORMAT_DIRECT),
            WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(nullptr, static_cast<UINT>(dev), &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
}

TEST_F(AlsaAudio, NoDeviceRefusesOpensClearly) {
  // Overwriting the file removes both test PCMs, and the rescan makes the program notice it.
  test::WriteFileBytes(home_ + ".asoundrc", "\n");
  AudioRescanDevices();
  // A machine with real sound hardware would still list devices, so the checks below would mean
  // nothing there.
  if (FindWaveOutDevice("default") >= 0) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  HWAVEOUT h = 0;
  // The mapper has no device to choose from, so the open must fail with its own error and not with
  // a bad device number.
  EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NODRIVER);
}

}  // namespace
}  // namespace vx
