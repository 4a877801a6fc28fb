/*
 * Checks the audio module's start values, the rounding of 24-bit samples to 16 bits, and the link
 * between an event and its region record. The module's state is global, so the first test resets
 * it before reading and again at the end.
 */
#include "audio/base/audio_module.h"
#include "settings/ini_variables.h"

#include <gtest/gtest.h>

#include "audio/base/audio_time.h"
#include "core/message_catalogue.h"
#include "platform/handles.h"
#include "song/event_payload.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"

namespace vx {
namespace {

TEST(AudioModule, StartValuesAndDerivedFormat) {
  // A different format is set first so that the reset has something to undo.
  SetSongAudioFormat(48000, 24);
  ResetAudioModule();
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(SongFileBits, 16);
  EXPECT_EQ(IOBits, 16);
  EXPECT_EQ(AudioClock.AudioChannels, 1);
  EXPECT_EQ(MonoFileBytesPerSecond, 88200);
  EXPECT_EQ(SampleAlignBytes, 2);
  EXPECT_EQ(AudioClock.StreamFileBlockAlign, 2);
  EXPECT_EQ(AudioMod.RenderMode, 2);
  EXPECT_EQ(AudioMod.MMEBlockBytes, 2048);
  EXPECT_EQ(Ini.TrackBufferBytes, 65536);
  EXPECT_TRUE(Ini.FullDuplex);
  EXPECT_EQ(AudioMod.SpeedRatio, 1.0);
  EXPECT_EQ(AudioMod.InputStopped, 1);
  AudioMod.SpeedRatio = 2.0;
  InitAudioModule();  // runs once only
  EXPECT_EQ(AudioMod.SpeedRatio, 2.0);
  ResetAudioModule();
}

// The low byte decides: 0x80 and above adds one to the upper 16 bits, so 0x123480 gives 0x1235 and
// 0x12347F gives 0x1234. Upper parts 0x7FFF and 0xFFFF stay put, so neither wraps.
TEST(AudioModule, TwentyFourBitSamplesRoundToShort) {
  struct Case {
    uint32_t sample;
    uint16_t out;
  } cases[] = {{0x123480, 0x1235}, {0x12347F, 0x1234}, {0x7FFFFF, 0x7FFF}, {0x7FFF80, 0x7FFF},
               {0xFFFF80, 0xFFFF}, {0x7FFE80, 0x7FFF}, {0x800000, 0x8000}, {0xFFFE80, 0xFFFF}};
  for (const Case& c : cases) EXPECT_EQ(uint16_t(RoundTwentyFourBitToShort(c.sample)), c.out) << std::hex << c.sample;
}

TEST(AudioModule, RegionRecordsTravelInTheEventAsAHandle) {
  EvRec e{};
  e.EventType = 126;
  ASSERT_TRUE(AllocWaveEvent(&e));
  TWaveEvent* w = GetWaveEventOf(&e);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->WaveDataSize, 0);
  // The 32-bit handle is split over the event: ByteB holds the top 8 bits, ByteC the next 8 and
  // Dur the low 16.
  const uint32_t h = uint32_t(e.ByteB) << 24 | uint32_t(e.ByteC) << 16 | e.Dur;
  EXPECT_EQ(HandleTarget(h), w);
  ReleasePointerHandle(w);
  DisposeWaveEvent(w);
}

}  // namespace
}  // namespace vx
