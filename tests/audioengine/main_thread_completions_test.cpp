// The wave devices' completions with the "Audio I/O Thread" choice "Main
// Thread": the devices queue their finished blocks for the main thread,
// nothing is handled until it runs them, and then each case ends as the
// audio thread would end it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_thread.h"
#include "audioengine/level_queue.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "audioengine/wave_out_cycle.h"
#include "platform/devices/audio.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/shared_globals.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"

namespace vx {
namespace {

// Runs the wave output and input paths on the "null" audio backend, with the test's own thread as
// the message thread. A test writes or records blocks, checks that the shared counters, flags and
// level queues have not moved, then calls RunMainThreadCompletions and compares them with a table.
// The engine is installed once for the suite while its state lives in globals, so SetUp puts back
// the values a test depends on. Posted messages are a second step: a drained device's close is
// dispatched only after the completions have run.
class MainThreadCompletionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VXW_AUDIO", "null", 1);
    SetMessageThreadToCurrent();
    AudioRescanDevices();
    InstallAudioEngine();
  }
  static void TearDownTestSuite() {
    // SetUp leaves the mode at 0, so it goes back to 1 before the engine is shut down.
    SetAudioThreadMode(1);
    ShutdownAudioEngine();
  }
  void SetUp() override {
    ResetAudioModule();
    // With no bytes left to play, the return of the last block ends the output instead of asking
    // for more audio.
    WaveDev.PlayBytesRemaining.store(0);
    WaveDev.StoppingAudio.store(0);
    WaveDev.AudioRecording.store(false);
    WaveDev.WaveFilePlayMode = false;
    WaveDev.MMEHalfBlockBytes = 4096;
    AudioMod.MMEBlockBytes = 8192;
    AudioMod.AudioOutputPortCount = 1;
    for (auto& p : WaveDev.OutputBuffersPending) p.store(0);
    // Set for each test, since the last one switches to mode 1.
    SetAudioThreadMode(0);
    ASSERT_TRUE(MainThreadCompletions());
    TLevelEntry e;
    // An entry left from earlier would fail the check that the queue is still empty, or pass for
    // the one the test expects.
    while (LevelQueueVars.OutputLevelQueue.Pop(e)) {
    }
  }
  // The stop may leave completions queued, and a completion may post a close, so they are run in
  // that order before the next test resets the globals.
  void TearDown() override {
    StopAudioOutput();
    RunMainThreadCompletions();
    DispatchPostedMessages();
  }
  // Asks the device layer itself: waveOutGetID succeeds only for a handle that is still open, and
  // the id is not used.
  static bool IsOpen(HWAVEOUT h) {
    UINT id;
    return waveOutGetID(h, &id) == MMSYSERR_NOERROR;
  }
};

TEST_F(MainThreadCompletionsTest, CompletionsWaitForTheMainThreadThenEndAsTheTableSays) {
  struct TCase {
    const char* What;
    // The count is set by hand and need not match the single block really written: 3 stands for
    // three blocks out, and one completion makes it 2.
    uint16_t PendingBefore;
    bool Recording;
    uint16_t PendingAfter;
    bool StillOpen;
  } kCases[] = {
      {"a returned block counts down its port", 3, false, 2, true},
      {"the last block with no audio left closes the device", 1, false, 0, false},
      {"the last block while recording keeps the device fed with silence", 1, true, 2, true},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, 0, &f, AudioCallbackTarget(), 0, AudioCallbackFlags()), MMSYSERR_NOERROR);
    WaveDev.WaveOutHandles[0].store(h);
    WaveDev.AudioRecording.store(c.Recording);
    WAVEHDR* hdr = NewWaveBlock(256);
    // Samples are little-endian, so the bytes 00 40 read as 0x4000 = 16384, the peak the meter
    // entry must show. The 256 bytes hold 64 stereo frames, under 2 ms of sound.
    for (uint32_t i = 0; i < 256; i += 2) {
      hdr->lpData[i] = 0;
      hdr->lpData[i + 1] = 0x40;  // 16384: half scale
    }
    hdr->dwUser = 1;
    ASSERT_EQ(waveOutPrepareHeader(h, hdr, kWaveHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, hdr, kWaveHeaderSize), MMSYSERR_NOERROR);
    // Storing the count after the write is no race here, because nothing counts down until
    // RunMainThreadCompletions. With the audio thread it has to come first.
    WaveDev.OutputBuffersPending[0].store(c.PendingBefore);
    // The device plays the block out; its completion waits for the main thread.
    for (int i = 0; i < 100 && !(hdr->dwFlags & WHDR_DONE); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(hdr->dwFlags & WHDR_DONE);
    // WHDR_DONE only says the device is finished; the extra wait gives a wrongly threaded handler
    // time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), c.PendingBefore) << "nothing handled off the main thread";
    TLevelEntry e;
    EXPECT_FALSE(LevelQueueVars.OutputLevelQueue.Pop(e));

    RunMainThreadCompletions();
    DispatchPostedMessages();  // a drained device's close, on the same thread
    EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), c.PendingAfter);
    EXPECT_EQ(IsOpen(h), c.StillOpen);
    ASSERT_TRUE(LevelQueueVars.OutputLevelQueue.Pop(e)) << "the output meter was fed";
    EXPECT_EQ(e.PeakLeft, 16384);
    // Cleared before the reset below: a completion handled while recording would write fresh
    // silence to the device.
    WaveDev.AudioRecording.store(false);
    if (IsOpen(h)) {
      // The slot is emptied first, then the reset hands back the queued silent blocks and their
      // completions are run. waveOutClose refuses a device that still has blocks queued.
      WaveDev.WaveOutHandles[0].store(0);
      waveOutReset(h);
      RunMainThreadCompletions();
      waveOutClose(h);
    }
    while (LevelQueueVars.OutputLevelQueue.Pop(e)) {
    }
    for (auto& p : WaveDev.OutputBuffersPending) p.store(0);
  }
}

// The input side: blocks the device recorded wait for the main thread too;
// then each ends as the recording table says (signal flag, meter, take file)
// and the close keeps or sets aside the take.
TEST_F(MainThreadCompletionsTest, RecordedBlocksWaitForTheMainThreadThenEndAsTheTableSays) {
  ASSERT_TRUE(AllocateSharedRecords());
  SetSongAudioFormat(44100, 16);
  const std::string input = test::MakeTempDir("wavein") + "in.wav";
  struct TCase {
    const char* What;
    int16_t Left, Right;    // every input frame
    uint8_t RecordType;     // of the record track
    uint8_t Stereo;         // "STEREORECORDING="
    bool SignalSeen;
    uint16_t TakeChannels;  // 0: the take was set aside as the backup take
  } kCases[] = {
      {"a loud block on a MIDI record track marks the signal; a mono take keeps the left channel", 9000, -3000, 1, 0,
       true, 1},
      {"peaks of 128 are no signal: the silent pass on a MIDI track becomes the backup take", 128, -128, 1, 0, false,
       0},
      {"a stereo audio track's take keeps both channels", 9000, -3000, 3, 0, true, 2},
      {"stereo recording onto a MIDI track keeps both channels", -7000, 5000, 1, 1, true, 2},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    std::string frames;
    // One second of identical frames, so wherever the recording begins, its samples are known. The
    // casts keep the bit pattern: -3000 is stored as 0xF448.
    for (int i = 0; i < 44100; ++i) {
      test::AppendLE(frames, static_cast<uint16_t>(c.Left), 2);
      test::AppendLE(frames, static_cast<uint16_t>(c.Right), 2);
    }
    test::WriteFileBytes(input, test::MakeWav(2, 44100, 16, frames));
    setenv("VXW_AUDIO_IN_WAV", input.c_str(), 1);
    std::error_code ec;
    // Both files are checked for content or absence below, so one left by the previous case would
    // give a false result.
    std::filesystem::remove(TakeFilePath("VXATMP", 1), ec);
    std::filesystem::remove(TakeFilePath("VXABAK", 1), ec);
    EnsureFolder(TempFolderPath(), 0700);
    Song.TrackVars->RecordTrack = 1;
    Song.TrackVars->TrackType[1] = c.RecordType;
    Song.Switches->Recording.store(true);
    MainOptions.SetBool(MainOpt::AlwaysRecordAudio, true);
    AudioMod.AudioChannelsSetting = 2;
    Ini.MonoInputChannel = 0;
    Ini.StereoRecording = c.Stereo;
    AudioMod.AudioInputPortCount = 1;
    LevelQueueVars.InputMeterPort.store(1);
    WaveInVars.AudioTakePending = false;
    TLevelEntry e;
    while (LevelQueueVars.InputLevelQueue.Pop(e)) {
    }

    ASSERT_TRUE(StartWaveIn(0));
    StartAudioInput(false);
    // Long enough for blocks to fill, yet well inside the one-second input file.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(LevelQueueVars.InputLevelQueue.Pop(e)) << "nothing handled off the main thread";
    EXPECT_FALSE(WaveInVars.InputSignalSeen.load());
    EXPECT_EQ(TakeFiles[0].DataBytesOnDisk(), 0u);

    RunMainThreadCompletions();
    ASSERT_TRUE(LevelQueueVars.InputLevelQueue.Pop(e)) << "the input meter was fed";
    // Peaks are magnitudes: a right channel of -3000 must be metered as 3000.
    EXPECT_EQ(e.PeakLeft, std::abs(c.Left));
    EXPECT_EQ(e.PeakRight, std::abs(c.Right));
    EXPECT_EQ(WaveInVars.InputSignalSeen.load(), c.SignalSeen);
    EXPECT_EQ(WaveInVars.InputBuffersPending[0].load(), WaveInVars.InputBufferCount) << "each block went back to the device";

    // Stopping closes the take with its sizes (the device's close).
    StopWaveIn();
    // Cleared only after the stop, so the take is closed with the flag still set.
    Song.Switches->Recording.store(false);
    EXPECT_FALSE(WaveInDevicesOpen());
    EXPECT_FALSE(TakeFiles[0].IsOpen());
    const std::string take = test::ReadFileBytes(TakeFilePath("VXATMP", 1));
    if (c.TakeChannels == 0) {
      EXPECT_TRUE(take.empty()) << "the silent take was set aside";
      EXPECT_FALSE(test::ReadFileBytes(TakeFilePath("VXABAK", 1)).empty());
      EXPECT_FALSE(WaveInVars.AudioTakePending);
      continue;
    }
    EXPECT_TRUE(WaveInVars.AudioTakePending);
    // The header is 46 bytes: 12 for RIFF, 8 + 18 for the fmt chunk and 8 for the data chunk's
    // head. That puts the channel count at 22 and the data size at 42. The further 4 * 1024 bytes
    // cover the 1024 stereo frames read below.
    ASSERT_GT(take.size(), 46u + 4 * 1024);
    uint16_t channels = 0;
    std::memcpy(&channels, take.data() + 22, 2);
    EXPECT_EQ(channels, c.TakeChannels);
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, take.data() + 42, 4);
    EXPECT_EQ(dataBytes, take.size() - 46) << "the data size was fixed at the close";
    // The first recorded frames are the input's, whole or by its left channel.
    for (size_t f = 0; f < 1024; ++f) {
      int16_t l = 0, r = 0;
      // A frame takes 2 bytes per channel: frame 10 starts at 46 + 20 = 66 in a mono take and at
      // 46 + 40 = 86 in a stereo one, its right sample at 88.
      std::memcpy(&l, take.data() + 46 + f * 2 * c.TakeChannels, 2);
      ASSERT_EQ(l, c.Left) << "frame " << f;
      if (c.TakeChannels == 2) {
        std::memcpy(&r, take.data() + 46 + f * 4 + 2, 2);
        ASSERT_EQ(r, c.Right) << "frame " << f;
      }
    }
  }
  // The environment and these settings outlive the test, so they are put back for those that
  // follow.
  unsetenv("VXW_AUDIO_IN_WAV");
  Ini.StereoRecording = 0;
  WaveInVars.AudioTakePending = false;
}

TEST_F(MainThreadCompletionsTest, WithTheAudioThreadTheMainThreadRunsNothing) {
  SetAudioThreadMode(1);
  EXPECT_FALSE(MainThreadCompletions());
  EXPECT_NE(AudioThread, nullptr);
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 0, &f, AudioCallbackTarget(), 0, AudioCallbackFlags()), MMSYSERR_NOERROR);
  WaveDev.WaveOutHandles[0].store(h);
  // Stored before the write, as the audio thread may count down at once. Starting at 2 leaves 1
  // after the block, short of the last-block case that closes the device.
  WaveDev.OutputBuffersPending[0].store(2);
  WAVEHDR* hdr = NewWaveBlock(256);
  hdr->dwUser = 1;
  waveOutPrepareHeader(h, hdr, kWaveHeaderSize);
  waveOutWrite(h, hdr, kWaveHeaderSize);
  // The audio thread takes the completion by itself.
  for (int i = 0; i < 200 && WaveDev.OutputBuffersPending[0].load() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), 1);
  RunMainThreadCompletions();
  EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), 1) << "the main thread's run changes nothing";
  WaveDev.WaveOutHandles[0].store(0);
  waveOutReset(h);
  // Leaves the audio thread time to take whatever the reset returned before the handle is closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  waveOutClose(h);
}

}  // namespace
}  // namespace vx
