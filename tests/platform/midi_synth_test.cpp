#include "platform/devices/midi_synth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/devices/midi.h"
#include "tests/support/test_home.h"

#ifdef VX_TEST_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace vx {
namespace {

constexpr int kRate = 44100;

// Peak and RMS of `frames` stereo frames rendered now.
std::pair<float, float> RenderLevel(TSoftSynth& s, int frames) {
  std::vector<float> l(frames), r(frames);
  EXPECT_TRUE(s.Render(l.data(), r.data(), frames));
  float peak = 0;
  double sum = 0;
  for (int i = 0; i < frames; ++i) {
    peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    sum += double(l[i]) * l[i] + double(r[i]) * r[i];
  }
  return {peak, static_cast<float>(std::sqrt(sum / (2.0 * frames)))};
}

TEST(SoftSynth, NoteOnRendersSoundAndNoteOffLetsItDie) {
  std::string font = DefaultSoundFontPath();
  if (font.empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  TSoftSynth synth;
  std::string why;
  ASSERT_TRUE(synth.Load(font, kRate, why)) << why;
  EXPECT_LT(RenderLevel(synth, kRate / 10).first, 1e-4f) << "silent before any note";

  const uint8_t program[] = {0xC0, 0};  // acoustic grand piano
  const uint8_t noteOn[] = {0x90, 60, 110};
  synth.Send(program, 2);
  synth.Send(noteOn, 3);
  auto [peak, rms] = RenderLevel(synth, kRate / 4);
  EXPECT_GT(peak, 0.02f);
  EXPECT_GT(rms, 0.003f);

  const uint8_t noteOff[] = {0x80, 60, 0};
  synth.Send(noteOff, 3);
  RenderLevel(synth, kRate * 2);  // release tail
  EXPECT_LT(RenderLevel(synth, kRate / 10).first, peak / 50);

  // A drum hit on channel 10 and a GM reset sysex are taken too.
  const uint8_t gmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  const uint8_t kick[] = {0x99, 36, 120};
  synth.Send(gmOn, sizeof gmOn);
  synth.Send(kick, 3);
  EXPECT_GT(RenderLevel(synth, kRate / 5).first, 0.02f);
}

#ifdef VX_TEST_HAVE_FLUIDSYNTH
// The built-in synthesizer reads a preset's samples only when a channel
// selects it; what it plays must be what FluidSynth plays with the whole font
// read up front: program changes before and during notes, a bank select, the
// drum channel, a preset selected a second time and a GM reset. The two differ
// only at the very end of a one-shot drum sample, by about 1.5e-6 of full
// scale: less than one step of the 16-bit output.
TEST(SoftSynth, SoundsAsTheWholeFontReadAtStart) {
  std::string font = DefaultSoundFontPath();
  if (font.empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  TSoftSynth synth;
  std::string why;
  ASSERT_TRUE(synth.Load(font, kRate, why)) << why;

  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_synth_t* whole = new_fluid_synth(settings);
  ASSERT_NE(fluid_synth_sfload(whole, font.c_str(), 1), FLUID_FAILED);

  struct TStep {
    int Block;  // 64-frame block before which the message goes
    std::vector<uint8_t> Bytes;
  };
  const std::vector<TStep> steps = {
      {0, {0xC0, 48}},          {0, {0x90, 60, 100}},     {0, {0x99, 36, 120}},   {0, {0x99, 42, 90}},
      {40, {0xC1, 73}},         {40, {0x91, 72, 110}},    {80, {0xB2, 0, 8}},     {80, {0xC2, 4}},
      {80, {0x92, 64, 100}},    {120, {0x80, 60, 0}},     {120, {0xC0, 25}},      {121, {0x90, 55, 100}},
      {160, {0xC1, 48}},        {160, {0x91, 67, 90}},    {200, {0xB0, 7, 80}},   {200, {0xE0, 0, 80}},
      {240, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},        {241, {0x90, 62, 100}}, {241, {0x99, 38, 110}},
  };
  auto sendWhole = [&](const std::vector<uint8_t>& b) {
    const int ch = b[0] & 0x0F;
    switch (b[0] & 0xF0) {
      case 0x80: fluid_synth_noteoff(whole, ch, b[1]); return;
      case 0x90: fluid_synth_noteon(whole, ch, b[1], b[2]); return;
      case 0xB0: fluid_synth_cc(whole, ch, b[1], b[2]); return;
      case 0xC0: fluid_synth_program_change(whole, ch, b[1]); return;
      case 0xE0: fluid_synth_pitch_bend(whole, ch, b[1] | (b[2] << 7)); return;
      default:
        fluid_synth_sysex(whole, reinterpret_cast<const char*>(b.data() + 1), static_cast<int>(b.size() - 2), nullptr,
                          nullptr, nullptr, 0);
    }
  };
  const int blocks = 320;
  float l1[64], r1[64], l2[64], r2[64];
  float peak = 0, worst = 0;
  size_t next = 0;
  for (int k = 0; k < blocks; ++k) {
    for (; next < steps.size() && steps[next].Block == k; ++next) {
      synth.Send(steps[next].Bytes.data(), steps[next].Bytes.size());
      sendWhole(steps[next].Bytes);
    }
    ASSERT_TRUE(synth.Render(l1, r1, 64));
    ASSERT_EQ(fluid_synth_write_float(whole, 64, l2, 0, 1, r2, 0, 1), FLUID_OK);
    for (int i = 0; i < 64; ++i) {
      peak = std::max({peak, std::fabs(l2[i]), std::fabs(r2[i])});
      worst = std::max({worst, std::fabs(l1[i] - l2[i]), std::fabs(r1[i] - r2[i])});
    }
  }
  delete_fluid_synth(whole);
  delete_fluid_settings(settings);
  EXPECT_GT(peak, 0.02f) << "the sequence sounded";
  EXPECT_LT(worst, 1.0f / 32768) << "largest difference from the whole font's sound";
}
#endif

TEST(SoftSynth, MissingSoundFontIsReported) {
  TSoftSynth synth;
  std::string why;
  EXPECT_FALSE(synth.Load("/nonexistent/font.sf2", kRate, why));
  EXPECT_NE(why.find("/nonexistent/font.sf2"), std::string::npos) << why;
  float l[16], r[16];
  EXPECT_FALSE(synth.Render(l, r, 16));
}

// Largest absolute 16-bit sample in the data chunk of a PCM WAV file.
int WavPeak(const std::string& wav) {
  size_t pos = 12;
  while (pos + 8 <= wav.size()) {
    uint32_t size;
    std::memcpy(&size, wav.data() + pos + 4, 4);
    if (wav.compare(pos, 4, "data") == 0) {
      int peak = 0;
      size_t end = std::min(wav.size(), pos + 8 + size);
      for (size_t i = pos + 8; i + 1 < end; i += 2) {
        int16_t v;
        std::memcpy(&v, wav.data() + i, 2);
        peak = std::max(peak, std::abs(static_cast<int>(v)));
      }
      return peak;
    }
    pos += 8 + size + (size & 1);
  }
  return -1;
}

TEST(SoftSynthDevice, IsTheFirstOutputAndSoundsThroughTheFileDriver) {
  if (DefaultSoundFontPath().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  const std::string wav = test::MakeTempDir("synth") + "out.wav";
  setenv("VXW_MIDI", "synth", 1);
  setenv("VXW_SYNTH_AUDIO", "file", 1);
  setenv("VXW_SYNTH_WAV", wav.c_str(), 1);
  MidiRescanDevices();
  ASSERT_GE(midiOutGetNumDevs(), 1u);
  MIDIOUTCAPS caps{};
  ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "FluidSynth GM");
  EXPECT_EQ(caps.wTechnology, MOD_SWSYNTH);
  HMIDIOUT h = 0;
  ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(h, 0x6E3C90), MMSYSERR_NOERROR);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(midiOutShortMsg(h, 0x003C), MMSYSERR_NOERROR);  // running status note off
  EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
  unsetenv("VXW_SYNTH_AUDIO");
  unsetenv("VXW_SYNTH_WAV");
  setenv("VXW_MIDI", "capture", 1);
  MidiRescanDevices();
  std::string data = test::ReadFileBytes(wav);
  ASSERT_GT(data.size(), 44u) << "the file driver wrote no WAV";
  EXPECT_EQ(data.compare(0, 4, "RIFF"), 0);
  EXPECT_GT(WavPeak(data), 500);
}

// Opened while the start-up holds the sound font, the synthesizer is made only
// when the hold ends; what was sent meanwhile is played then, in order (the
// program change before the note: a pad sound, not the piano's).
TEST(SoftSynthDevice, OpenedWhileHeldPlaysWhatWasSentOnceReleased) {
  if (DefaultSoundFontPath().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
  const std::string wav = test::MakeTempDir("synth_held") + "out.wav";
  setenv("VXW_MIDI", "synth", 1);
  setenv("VXW_SYNTH_AUDIO", "file", 1);
  setenv("VXW_SYNTH_WAV", wav.c_str(), 1);
  MidiRescanDevices();
  HoldSoundFontLoading(true);
  HMIDIOUT h = 0;
  ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(h, 0x5BC0), MMSYSERR_NOERROR);    // program 91, a pad
  EXPECT_EQ(midiOutShortMsg(h, 0x6E3C90), MMSYSERR_NOERROR);  // note on
  EXPECT_TRUE(test::ReadFileBytes(wav).empty()) << "no sound is made while the font is held";
  HoldSoundFontLoading(false);  // returns once the synthesizer is made
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(midiOutShortMsg(h, 0x003C80), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
  unsetenv("VXW_SYNTH_AUDIO");
  unsetenv("VXW_SYNTH_WAV");
  setenv("VXW_MIDI", "capture", 1);
  MidiRescanDevices();
  const std::string data = test::ReadFileBytes(wav);
  ASSERT_GT(data.size(), 44u) << "the file driver wrote no WAV";
  EXPECT_GT(WavPeak(data), 500) << "the note sent while held sounded";
}

// A file that is no sound font is refused when the output opens, held or not.
TEST(SoftSynthDevice, AFileThatIsNoSoundFontIsRefusedAtOnceWhileHeld) {
  const std::string dir = test::MakeTempDir("synth_bad");
  const std::string bad = dir + "bad.sf2";
  {
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF\x04\x00\x00\x00WAVEnot a font", f);
    std::fclose(f);
  }
  setenv("VXW_SOUNDFONT", bad.c_str(), 1);
  setenv("VXW_MIDI", "synth", 1);
  setenv("VXW_SYNTH_AUDIO", "file", 1);
  setenv("VXW_SYNTH_WAV", (dir + "out.wav").c_str(), 1);
  MidiRescanDevices();
  for (const bool held : {true, false}) {
    HoldSoundFontLoading(held);
    HMIDIOUT h = 0;
    EXPECT_NE(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR) << "held " << held;
  }
  HoldSoundFontLoading(false);
  unsetenv("VXW_SOUNDFONT");
  unsetenv("VXW_SYNTH_AUDIO");
  unsetenv("VXW_SYNTH_WAV");
  setenv("VXW_MIDI", "capture", 1);
  MidiRescanDevices();
}

// A file that looks like a sound font but cannot be read is found only when
// the hold ends; the output opened, so the reason is kept for the program to
// tell, naming the file.
TEST(SoftSynthDevice, AFontUnreadableAtTheEndOfTheHoldLeavesItsReason) {
  const std::string dir = test::MakeTempDir("synth_damaged");
  const std::string bad = dir + "damaged.sf2";
  {
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("RIFF\x20\x00\x00\x00sfbkLIST\x04\x00\x00\x00INFOgarbage-garbage", 1, 35, f);
    std::fclose(f);
  }
  setenv("VXW_SOUNDFONT", bad.c_str(), 1);
  setenv("VXW_MIDI", "synth", 1);
  setenv("VXW_SYNTH_AUDIO", "file", 1);
  setenv("VXW_SYNTH_WAV", (dir + "out.wav").c_str(), 1);
  MidiRescanDevices();
  EXPECT_EQ(TakeHeldSoundFontFailure(), "");
  HoldSoundFontLoading(true);
  HMIDIOUT h = 0;
  ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  HoldSoundFontLoading(false);
  const std::string why = TakeHeldSoundFontFailure();
  EXPECT_NE(why.find(bad), std::string::npos) << why;
  EXPECT_EQ(TakeHeldSoundFontFailure(), "") << "taking the reason clears it";
  EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
  unsetenv("VXW_SOUNDFONT");
  unsetenv("VXW_SYNTH_AUDIO");
  unsetenv("VXW_SYNTH_WAV");
  setenv("VXW_MIDI", "capture", 1);
  MidiRescanDevices();
}

}  // namespace
}  // namespace vx
