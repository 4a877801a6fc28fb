// The plug-in host with real LV2 plug-ins: Debian's effects against lv2apply
// on the same input and controls, the repo's test instrument for the timed
// MIDI queue, saved settings records and packed states, a faulty plug-in,
// and the host's threads (run under ThreadSanitizer by scripts/tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/plugins/lv2_host.h"
#include "platform/paths.h"
#include "platform/plugins/vst_host.h"
#include "plugins/plugin_host.h"
#include "plugins/tgg_settings.h"
#include "plugins/transform_graph.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Runs before lilv's world loads: the repo's bundle and the system's.
const bool g_lv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

constexpr const char* kSynth = "urn:vxw:test:synth";
constexpr const char* kSwhAmp = "http://plugin.org.uk/swh-plugins/amp";
constexpr const char* kSwhDjEq = "http://plugin.org.uk/swh-plugins/dj_eq";

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_lv2Path);
    TransformGraphVars.DirectShowAvailable = Lv2WorldAvailable() ? 1 : 0;
    ASSERT_EQ(TransformGraphVars.DirectShowAvailable, 1);
    ClearPluginFault();
    dir = std::filesystem::temp_directory_path() / ("vx_plugins_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

// A float WAV file (format 3) of interleaved samples.
void WriteFloatWav(const std::string& path, const std::vector<float>& s, int chans, int rate) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = static_cast<uint32_t>(s.size() * 4);
  f.write("RIFF", 4);
  u32(36 + data);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(3);
  u16(static_cast<uint16_t>(chans));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * chans * 4));
  u16(static_cast<uint16_t>(chans * 4));
  u16(32);
  f.write("data", 4);
  u32(data);
  f.write(reinterpret_cast<const char*>(s.data()), data);
}

// The samples of a WAV file as floats (16-bit, 32-bit float).
std::vector<float> ReadWav(const std::string& path, int& chans) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
  std::vector<float> out;
  size_t at = 12;
  int fmt = 0, bits = 0;
  while (at + 8 <= b.size()) {
    uint32_t size;
    std::memcpy(&size, &b[at + 4], 4);
    if (!std::memcmp(&b[at], "fmt ", 4)) {
      uint16_t v;
      std::memcpy(&v, &b[at + 8], 2);
      fmt = v;
      std::memcpy(&v, &b[at + 10], 2);
      chans = v;
      std::memcpy(&v, &b[at + 22], 2);
      bits = v;
      if (fmt == 0xFFFE) fmt = bits == 32 ? 3 : 1;
    } else if (!std::memcmp(&b[at], "data", 4)) {
      const size_t n = std::min<size_t>(size, b.size() - at - 8);
      for (size_t i = 0; i + bits / 8 <= n; i += bits / 8) {
        if (fmt == 3) {
          float x;
          std::memcpy(&x, &b[at + 8 + i], 4);
          out.push_back(x);
        } else {
          int16_t x;
          std::memcpy(&x, &b[at + 8 + i], 2);
          out.push_back(x / 32768.0f);
        }
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

std::vector<float> TestSignal(int frames, int chans) {
  std::vector<float> s(static_cast<size_t>(frames * chans));
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < chans; ++c) s[f * chans + c] = 0.5f * std::sin(0.01 * f * (c + 1)) + 0.1f * std::sin(0.37 * f);
  return s;
}

// An effect in a track group agrees with lv2apply on the same input and
// controls, within float rounding: one from each of the swh, x42 and lsp
// sets, with controls away from their defaults.
TEST_F(PluginHostTest, Effect_AgreesWithLv2apply) {
  struct TCase {
    const char* Uri;
    int Chans;
    std::vector<std::pair<std::string, float>> Controls;
    int Block = 1000;  // frames per call, as the audio engine hands them
  };
  const TCase cases[] = {
      {kSwhAmp, 1, {{"gain", -7.5f}}},
      {kSwhDjEq, 2, {{"lo", -10.0f}, {"hi", 6.0f}}},
      {"http://gareus.org/oss/lv2/darc#mono", 1, {{"inputgain", 6.0f}, {"threshold", -40.0f}, {"Ratio", 0.6f}}, 1},
      {"http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_mono", 1, {{"g_0", 4.0f}, {"g_5", 0.25f}, {"g_out", 0.8f}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Uri);
    const int frames = 10000;
    const std::vector<float> in = TestSignal(frames, c.Chans);
    const std::string inWav = (dir / "in.wav").string(), outWav = (dir / "out.wav").string();
    WriteFloatWav(inWav, in, c.Chans, 44100);
    std::string cmd = "lv2apply -i " + inWav + " -o " + outWav;
    for (auto& [sym, v] : c.Controls) cmd += " -c " + sym + " " + std::to_string(v);
    cmd += std::string(" ") + c.Uri + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    int refChans = 0;
    const std::vector<float> ref = ReadWav(outWav, refChans);
    ASSERT_EQ(refChans, c.Chans);
    ASSERT_GE(ref.size(), in.size());

    TTransGraphGroup g(0, false);
    g.SetInOutFormats(3, c.Chans, 3, c.Chans, 44100);
    g.ChangePlugInASlot(c.Uri, "", 0);
    ASSERT_NE(g.Slot(0), nullptr);
    for (auto& [sym, v] : c.Controls) ASSERT_TRUE(g.Slot(0)->Instance()->SetControl(sym, v));
    g.StartStreaming(0, 0, true);
    std::vector<float> buf = in;
    for (int at = 0; at < frames; at += c.Block) {
      int32_t bytes = std::min(c.Block, frames - at) * c.Chans * 4;
      ASSERT_EQ(g.Transform(buf.data() + at * c.Chans, bytes, bytes), 0);
    }
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::fabs(double(buf[i]) - ref[i]));
    EXPECT_LT(worst, 1e-5);
    double diff = 0;
    for (size_t i = 0; i < in.size(); ++i) diff = std::max(diff, std::fabs(double(buf[i]) - in[i]));
    EXPECT_GT(diff, 0.01) << "the controls changed nothing";
  }
}

// A control marked lv2:sampleRate gives its range and default per sample
// rate: the host scales them by the rate it runs at, in the description and
// in a running instance; other controls keep theirs.
TEST_F(PluginHostTest, SampleRateControlsAreScaledByTheRate) {
  const struct {
    const char* Uri;
    const char* Symbol;
    double Rate;
    float Min, Max, Default;
    bool Hertz;
  } cases[] = {
      {"http://plugin.org.uk/swh-plugins/decimator", "fs", 48000, 48.0f, 48000.0f, 48000.0f, true},
      {"http://plugin.org.uk/swh-plugins/decimator", "fs", 22050, 22.05f, 22050.0f, 22050.0f, true},
      {"http://plugin.org.uk/swh-plugins/decimator", "bits", 48000, 1.0f, 24.0f, 24.0f, false},
      {"http://plugin.org.uk/swh-plugins/lowpass_iir", "cutoff", 44100, 4.41f, 19845.0f, 14884.85f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Uri) + " " + c.Symbol + " " + std::to_string(c.Rate));
    bool found = false;
    for (const TLv2ControlInfo& info : Lv2Controls(c.Uri, c.Rate)) {
      if (info.Symbol != c.Symbol) continue;
      found = true;
      EXPECT_NEAR(info.Min, c.Min, 0.01);
      EXPECT_NEAR(info.Max, c.Max, 0.5);
      EXPECT_NEAR(info.Default, c.Default, 0.5);
      EXPECT_EQ(info.Hertz, c.Hertz);
    }
    ASSERT_TRUE(found) << "swh-lv2 is not installed";
    std::string why;
    auto inst = TLv2Instance::Create(c.Uri, c.Rate, why);
    ASSERT_NE(inst, nullptr) << why;
    float v = 0;
    ASSERT_TRUE(inst->GetControl(c.Symbol, v));
    EXPECT_NEAR(v, c.Default, 0.5);
  }
}

// lsp's VST build of an equalizer and its LV2 twin, run by lv2apply with the
// same controls, agree. The VST takes normalized values: its band gains map
// their range (-36..+36 dB) logarithmically, 1 being +36 dB and 0 -36 dB.
TEST_F(PluginHostTest, LspVst_AgreesWithItsLv2TwinThroughLv2apply) {
  const std::string vstPath = "/usr/lib/vst/lsp-plugins/graph-equalizer-x16-mono.so";
  const char* lv2Uri = "http://lsp-plug.in/plugins/lv2/graph_equalizer_x16_mono";
  ASSERT_TRUE(std::filesystem::exists(vstPath)) << "lsp-plugins-vst is not installed";
  TLv2PluginInfo info;
  ASSERT_TRUE(FindLv2Plugin(lv2Uri, info)) << "lsp-plugins-lv2 is not installed";
  float gMin = 0, gMax = 0;
  for (const TLv2ControlInfo& c : Lv2Controls(lv2Uri))
    if (c.Symbol == "g_0") gMin = c.Min, gMax = c.Max;
  ASSERT_GT(gMin, 0.0f);
  auto gainAt = [&](double n) { return n >= 1 ? gMax : n <= 0 ? gMin : std::exp(std::log(gMin) + n * std::log(gMax / gMin)); };
  // The VST's parameters follow the LV2 control inputs: g_0 is 12, g_5 is 32
  // (four per band), each at 0.5 (0 dB) to start with.
  struct TSet {
    int Index;
    const char* Symbol;
    float Normalized;
  };
  const TSet sets[] = {{12, "g_0", 1.0f}, {32, "g_5", 0.0f}};

  TVstHost host;
  TVstPlugIn vst(&host);
  vst.DLLFileName = vstPath;
  vst.Open();
  ASSERT_TRUE(vst.Active());
  ASSERT_EQ(vst.numInputs, 1);
  for (const TSet& t : sets) {
    ASSERT_NEAR(vst.GetParameter(t.Index), 0.5f, 1e-4);
    vst.SetParameter(t.Index, t.Normalized);
  }
  const int frames = 10000;
  const std::vector<float> in = TestSignal(frames, 1);
  std::vector<float> out(frames, 0.0f);
  for (int at = 0; at < frames; at += 1000) {
    float* i[1] = {const_cast<float*>(in.data()) + at};
    float* o[1] = {out.data() + at};
    vst.ProcessReplacing(i, o, 1000);
  }

  const std::string inWav = (dir / "in.wav").string(), outWav = (dir / "out.wav").string();
  WriteFloatWav(inWav, in, 1, 44100);
  std::string cmd = "lv2apply -i " + inWav + " -o " + outWav;
  for (const TSet& t : sets) cmd += std::string(" -c ") + t.Symbol + " " + std::to_string(gainAt(t.Normalized));
  cmd += std::string(" ") + lv2Uri + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int refChans = 0;
  const std::vector<float> ref = ReadWav(outWav, refChans);
  ASSERT_EQ(refChans, 1);
  ASSERT_GE(ref.size(), in.size());
  // The VST's wrapper maps normalized values a little differently from the
  // LV2 controls: its input and output gains start at 0.8001 and read
  // "0.00 dB" (the output is the twin's times a gain within 0.01 dB of
  // unity), and what is left differs by less than -60 dB of the peak
  // (about -74 dB here), where two different filters would differ by far more.
  double cross = 0, power = 0, peak = 0;
  for (int i = 0; i < frames; ++i) {
    cross += double(out[i]) * ref[i];
    power += double(ref[i]) * ref[i];
    peak = std::max(peak, std::fabs(double(ref[i])));
  }
  const double gain = cross / power;
  EXPECT_NEAR(20 * std::log10(gain), 0.0, 0.01);
  double worst = 0, moved = 0;
  for (int i = 0; i < frames; ++i) {
    worst = std::max(worst, std::fabs(double(out[i]) - gain * ref[i]));
    moved = std::max(moved, std::fabs(double(out[i]) - in[i]));
  }
  EXPECT_LT(worst, 1e-3 * peak);
  EXPECT_GT(moved, 0.01) << "the band gains changed nothing";
}

// Group conversions: 16-bit mono in, float stereo out; a block too large for
// its buffer is refused; a group without formats leaves the buffer.
TEST_F(PluginHostTest, Group_ConvertsFormatsAndChecksCapacity) {
  TTransGraphGroup g(0, false);
  std::vector<int16_t> pcm(1000);
  for (int i = 0; i < 1000; ++i) pcm[i] = static_cast<int16_t>(i * 30);
  std::vector<uint8_t> buf(8000);
  std::memcpy(buf.data(), pcm.data(), 2000);
  int32_t n = 2000;
  EXPECT_EQ(g.Transform(buf.data(), n, 8000), 0);
  EXPECT_EQ(n, 2000);  // no formats: untouched
  g.SetInOutFormats(1, 1, 3, 2, 44100);
  g.ChangePlugInASlot(kSwhAmp, "", 0);
  g.SetBypass(0, true);
  g.StartStreaming(0, 0, true);
  EXPECT_EQ(g.Transform(buf.data(), n, 7999), E_FAIL_);
  EXPECT_EQ(n, 2000);
  EXPECT_EQ(g.Transform(buf.data(), n, 8000), 0);
  ASSERT_EQ(n, 8000);
  const float* f = reinterpret_cast<const float*>(buf.data());
  for (int i = 0; i < 1000; ++i) {
    ASSERT_FLOAT_EQ(f[2 * i], pcm[i] / 32768.0f);
    ASSERT_FLOAT_EQ(f[2 * i + 1], pcm[i] / 32768.0f);
  }
}

// A play start hands every group its formats again: a slot's instance (and
// the plug-in's own window on it) stays when the channels and rate it runs
// at are the same, whatever the sample types; a new channel count or rate
// rebuilds it. The meter's level (what its last block peaked at) belongs to
// the instance: a rebuilt one has not seen that block.
TEST_F(PluginHostTest, Group_FormatsAgainKeepTheSlotsInstanceUnlessItsFormatChanged) {
  ASSERT_TRUE(Lv2LoadBundleFolder(VX_TEST_LV2_UI_DIR "/vx-meter.lv2"));
  TTransGraphGroup g(0, false);
  g.SetInOutFormats(1, 2, 3, 2, 44100);
  g.ChangePlugInASlot("urn:vxw:test:meter", "", 0);
  ASSERT_NE(g.Slot(0), nullptr);
  const auto level = [&g] {
    float v = -1;
    if (g.Slot(0) && g.Slot(0)->Instance()) g.Slot(0)->Instance()->GetOutputControl("level", v);
    return v;
  };
  const auto block = [&g] {
    // Bytes of 0x40 read as about half scale in 16 and 24 bits, 3.0 in float.
    // A whole number of frames in every width; room for them as stereo float.
    std::vector<uint8_t> buf(8192, 0x40);
    int32_t n = 1536;
    g.StartStreaming(0, 0, true);
    EXPECT_EQ(g.Transform(buf.data(), n, int32_t(buf.size())), 0);
    g.StopStreaming();
  };
  const struct {
    int InType, Chans, OutType, Rate;
    bool Kept;
  } cases[] = {{1, 2, 3, 44100, true},  {2, 2, 3, 44100, true}, {2, 2, 1, 44100, true},
               {2, 1, 3, 44100, false}, {2, 1, 3, 48000, false}};
  for (const auto& c : cases) {
    block();
    const float before = level();
    ASSERT_GT(before, 0.1f);
    g.SetInOutFormats(c.InType, c.Chans, c.OutType, 2, c.Rate);
    ASSERT_NE(g.Slot(0), nullptr);
    EXPECT_EQ(level() == before, c.Kept) << c.InType << " " << c.Chans << " " << c.Rate << ": level " << level();
    EXPECT_EQ(g.Slot(0)->Instance()->Channels(), c.Chans);
    EXPECT_EQ(g.Slot(0)->Instance()->SampleRate(), c.Rate);
  }
  Lv2UnloadBundleFolder(VX_TEST_LV2_UI_DIR "/vx-meter.lv2");
}

// The first sample frame (0..) where the rendered output leaves silence.
int Onset(const std::vector<float>& s, int from = 0) {
  for (size_t i = static_cast<size_t>(from) * 2; i < s.size(); i += 2)
    if (std::fabs(s[i]) > 1e-6f) return static_cast<int>(i / 2);
  return -1;
}

TEST_F(PluginHostTest, Synth_TimedQueueDeliversAtPieceStart) {
  TTransGraphGroup g(66, true);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  g.ChangePlugInASlot(kSynth, "VX Test Synth", 0);
  ASSERT_TRUE(g.SlotHoldsSynth());
  g.StartStreaming(1000, 0, true);
  // 10 ms after the base: due in the fourth piece (frames 384..511), whose
  // first sample is sin(0) = 0, so the first audible frame is 385.
  EXPECT_EQ(g.DXiMidiOutShortMsg(1010, 0x7F3C90), 0u);
  std::vector<float> out(1024 * 2);
  int32_t bytes = 1024 * 8;
  EXPECT_EQ(g.RenderDXiSynth(out.data(), bytes), 0);
  EXPECT_EQ(Onset(out), 385);
  EXPECT_EQ(g.MfxDataCount(), 0);
  // The simple renderer delivers everything due in the buffer at its start.
  EXPECT_EQ(g.DXiMidiOutShortMsg(1000 + 24, 0x7F4090), 0u);  // frame 1024 + ~34
  std::vector<float> out2(256 * 2);
  int32_t small = 256 * 8;
  g.RenderDXiSynthSimple(out2.data(), small);
  EXPECT_GT(std::fabs(out2[3]), 1e-4f);
}

// An instrument that takes time positions hears the host site's fixed
// context where streaming starts: 62.5 beats per minute (one tick of 960 a
// quarter is a millisecond), 4/4, and the start time as bar and beat; here
// 5,000 ms: bar 1 (from 0), beat 2 and 200 ticks.
TEST_F(PluginHostTest, Synth_HearsTheHostSitesTimeBaseAtTheStreamingStart) {
  TTransGraphGroup g(66, true);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  g.ChangePlugInASlot(kSynth, "VX Test Synth", 0);
  ASSERT_TRUE(g.SlotHoldsSynth());
  g.StartStreaming(0, 5 * 44100, true);
  std::vector<float> out(128 * 2);
  int32_t bytes = 128 * 8;
  g.RenderDXiSynth(out.data(), bytes);
  float bpm = 0, bar = -1, beat = -1, meter = 0;
  TLv2Instance* synth = g.Slot(0)->Instance();
  ASSERT_TRUE(synth->GetOutputControl("bpm", bpm));
  ASSERT_TRUE(synth->GetOutputControl("bar", bar));
  ASSERT_TRUE(synth->GetOutputControl("barbeat", beat));
  ASSERT_TRUE(synth->GetOutputControl("meter", meter));
  EXPECT_FLOAT_EQ(bpm, 62.5f);
  EXPECT_FLOAT_EQ(bar, 1.0f);
  EXPECT_NEAR(beat, 1.0f + 200.0f / 960.0f, 1e-5f);
  EXPECT_FLOAT_EQ(meter, 404.0f);
}

// A Debian instrument (mda-lv2's Piano: stereo output, atom MIDI input)
// sounds its note in a synth group from the piece the note is due in.
TEST_F(PluginHostTest, Synth_DebianInstrumentPlaysItsNote) {
  constexpr const char* kPiano = "http://drobilla.net/plugins/mda/Piano";
  TTransGraphGroup g(67, true);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  g.ChangePlugInASlot(kPiano, "MDA Piano", 0);
  ASSERT_TRUE(g.SlotHoldsSynth()) << "mda-lv2's Piano did not load";
  g.StartStreaming(1000, 0, true);
  EXPECT_EQ(g.DXiMidiOutShortMsg(1010, 0x7F3C90), 0u);
  std::vector<float> out(4096 * 2);
  int32_t bytes = 4096 * 8;
  EXPECT_EQ(g.RenderDXiSynth(out.data(), bytes), 0);
  const int onset = Onset(out);
  EXPECT_GE(onset, 384) << "not before the piece the note is due in";
  EXPECT_LT(onset, 384 + 128 + 64);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f);
}

// The sampler samplv1 needs the worker feature to start. Restored from a
// group record whose state names a sample file, it plays the sample: a note
// an octave above the sample's root key (60) sounds at twice its pitch.
TEST_F(PluginHostTest, Synth_SamplerRestoresItsSampleAndPlaysItAtTheNotesPitch) {
  constexpr const char* kSampler = "http://samplv1.sourceforge.net/lv2";
  TLv2PluginInfo info;
  ASSERT_TRUE(FindLv2Plugin(kSampler, info)) << "samplv1-lv2 is missing or refused";
  constexpr int kRate = 44100;
  const std::string wav = (dir / "sine 220.wav").string();
  std::vector<float> sine(2 * kRate);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / kRate));
  WriteFloatWav(wav, sine, 1, kRate);
  const std::string state =
      "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
      "<urn:vxw:plugin-state>\n"
      "  a pset:Preset ;\n"
      "  lv2:appliesTo <" + std::string(kSampler) + "> ;\n"
      "  state:state [\n"
      "    <http://samplv1.sourceforge.net/lv2#P101_SAMPLE_FILE> \"" + wav + "\"^^atom:Path\n"
      "  ] .\n";
  TGroupSettings settings;
  settings.PlugCLSIDStr[0] = kSampler;
  settings.PlugNameStr[0] = "samplv1";
  settings.Preset[0].assign(state.begin(), state.end());
  const std::vector<uint8_t> record = BuildGroupSettingsRecord(settings);
  TTransGraphGroup g(67, true);
  g.SetInOutFormats(3, 2, 3, 2, kRate);
  g.SetTransGraphGroupSettings(record.data(), record.size(), false);
  ASSERT_TRUE(g.SlotHoldsSynth()) << "samplv1 did not load";
  g.StartStreaming(1000, 0, true);
  EXPECT_EQ(g.DXiMidiOutShortMsg(1000, 0x7F4890), 0u);  // note 72
  std::vector<float> left;
  for (int block = 0; block < 8; ++block) {
    std::vector<float> out(4096 * 2);
    int32_t bytes = 4096 * 8;
    ASSERT_EQ(g.RenderDXiSynth(out.data(), bytes), 0);
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  }
  int onset = -1;
  for (size_t i = 0; i < left.size() && onset < 0; ++i)
    if (std::fabs(left[i]) > 1e-4f) onset = static_cast<int>(i);
  ASSERT_GE(onset, 0) << "the sampler stayed silent";
  // The pitch from the rising zero crossings over 0.5 s past the attack.
  const size_t from = static_cast<size_t>(onset) + 2048, to = from + kRate / 2;
  ASSERT_LT(to, left.size());
  int rising = 0;
  for (size_t i = from + 1; i < to; ++i) rising += left[i - 1] < 0 && left[i] >= 0;
  EXPECT_NEAR(rising * 2.0, 440.0, 6.0);
}

TEST_F(PluginHostTest, Synth_QueueOrderCapacityAndForcedChannel) {
  TTransGraphGroup g(66, true);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  EXPECT_EQ(g.DXiMidiOutShortMsg(0, 0x90), 1u);  // no synth yet: refused
  g.ChangePlugInASlot(kSynth, "", 0);
  g.StartStreaming(0, 0, true);
  // Sorted insert: equal times keep arrival order; an earlier one goes first.
  EXPECT_EQ(g.DXiMidiOutShortMsgWithSort(20, 0x013C90), 0u);
  EXPECT_EQ(g.DXiMidiOutShortMsgWithSort(20, 0x023C90), 0u);
  EXPECT_EQ(g.DXiMidiOutShortMsgWithSort(5, 0x033C90), 0u);
  EXPECT_EQ(g.DXiMidiOutShortMsgWithSort(10, 0x043C90), 0u);
  EXPECT_EQ(g.MfxDataCount(), 4);
  // Full at 2,047 entries.
  for (int i = 4; i < 2047; ++i) ASSERT_EQ(g.DXiMidiOutShortMsg(30, 0x80), 0u) << i;
  EXPECT_EQ(g.DXiMidiOutShortMsg(30, 0x80), 1u);
  EXPECT_EQ(g.MfxDataCount(), 2047);
  // Stopping turns queued note-ons into note-offs due at once.
  g.ZeroMfxDataFIFOTimeStamps();
  std::vector<float> out(128 * 2);
  int32_t bytes = 128 * 8;
  g.RenderDXiSynth(out.data(), bytes);
  EXPECT_EQ(Onset(out), -1);  // velocity 0 everywhere: silence
  EXPECT_EQ(g.MfxDataCount(), 0);  // due at once: one piece takes them all (beyond 512 the synth loses them)
}

TEST_F(PluginHostTest, Synth_PanLawAndLevels) {
  double l, r;
  SynthPanGains(1.0, 0.5, l, r);
  EXPECT_DOUBLE_EQ(l, 0.5);
  EXPECT_DOUBLE_EQ(r, 1.0);
  SynthPanGains(2.0, -0.25, l, r);
  EXPECT_DOUBLE_EQ(l, 2.0);
  EXPECT_DOUBLE_EQ(r, 1.5);
  // The audio engine's synth sends: the aux pairs by the same law; none for
  // an empty or non-synth group.
  TPluginHost host;
  double gains[4];
  EXPECT_FALSE(host.SynthAuxSendGains(67, gains));
  ASSERT_TRUE(host.ChangePlugIn(67, 0, kSynth, ""));
  host.Group(67)->SetSynthLevels(0, 0.5, 0.8, 0.4);
  ASSERT_TRUE(host.SynthAuxSendGains(67, gains));
  EXPECT_DOUBLE_EQ(gains[0], 0.4);
  EXPECT_DOUBLE_EQ(gains[1], 0.8);
  EXPECT_DOUBLE_EQ(gains[2], 0.2);
  EXPECT_DOUBLE_EQ(gains[3], 0.4);
  EXPECT_FALSE(host.SynthAuxSendGains(49, gains));
  EXPECT_FALSE(host.SynthAuxSendGains(90, gains));
}

// Packed sizes and the record's fields, and the mended ForcedChan of a
// group whose four slots all hold presets.
TEST_F(PluginHostTest, Settings_PackedSizesAndForcedChannel) {
  TGroupSettings s;
  EXPECT_EQ(BuildGroupSettingsRecord(s).size(), 1404u);
  s.PlugCLSIDStr[0] = kSwhAmp;
  s.Preset[0].assign(100, 7);
  EXPECT_EQ(BuildGroupSettingsRecord(s).size(), 1500u);
  for (auto& p : s.Preset) p.assign(50, 3);
  s.ForcedChan = 10;
  const std::vector<uint8_t> rec = BuildGroupSettingsRecord(s);
  TGroupSettings back;
  ASSERT_TRUE(ParseGroupSettingsRecord(rec.data(), rec.size(), back));
  EXPECT_TRUE(back.HasForcedChan);
  EXPECT_EQ(back.ForcedChan, 10u);
  EXPECT_EQ(back.Preset[3].size(), 50u);
  // A record claiming more bytes than present, shorter than 1,352 bytes or
  // of version 2 is refused; a preset size reaching past the end stops the walk.
  EXPECT_FALSE(ParseGroupSettingsRecord(rec.data(), rec.size() - 1, back));
  EXPECT_FALSE(ParseGroupSettingsRecord(rec.data(), 1351, back));
  std::vector<uint8_t> v2 = rec;
  PutInt32(v2, 4, 2);
  EXPECT_FALSE(ParseGroupSettingsRecord(v2.data(), v2.size(), back));
  std::vector<uint8_t> bad = rec;
  PutInt32(bad, kTggPresetBlockOffset, 0x7FFFFFF0);
  ASSERT_TRUE(ParseGroupSettingsRecord(bad.data(), bad.size(), back));
  EXPECT_TRUE(back.Preset[0].empty());
  EXPECT_FALSE(back.HasLevels);

  TPluginHost host;
  EXPECT_EQ(host.GetAllTGGSettings(1).size(), 864u);
}

// A plug-in with the state extension and an instrument, set away from their
// defaults, come back equal from the packed state, and a truncated state
// restores what fits.
TEST_F(PluginHostTest, State_RoundTripsThroughPackedStateAndGroupFile) {
  const char* kX42Dpl = "http://gareus.org/oss/lv2/dpl#stereo";
  std::vector<uint8_t> block;
  {
    TPluginHost host;
    host.SetInOutFormats(1, 3, 44100, 44100);
    ASSERT_TRUE(host.ChangePlugIn(51, 0, kX42Dpl, ""));
    ASSERT_TRUE(host.ChangePlugIn(51, 1, kSwhAmp, ""));
    ASSERT_TRUE(host.ChangePlugIn(67, 0, kSynth, "VX Test Synth"));
    host.Group(51)->Slot(0)->Instance()->SetControl("threshold", -6.5f);
    host.Group(51)->Slot(1)->Instance()->SetControl("gain", 3.25f);
    host.Group(67)->Slot(0)->Instance()->SetControl("gain", 0.4f);
    host.Group(67)->ForcedChan = 5;
    host.SetTrackTrimDB(3, -6);
    ASSERT_TRUE(host.SaveAGroup((dir / "out.tgs").string(), 51));
    block = host.GetAllTGGSettings(1);
  }
  TPluginHost host;
  host.SetInOutFormats(1, 3, 44100, 44100);
  host.SetAllTGGSettings(block.data(), block.size());
  float v = 0;
  ASSERT_NE(host.Group(51), nullptr);
  ASSERT_TRUE(host.Group(51)->Slot(0)->Instance()->GetControl("threshold", v));
  EXPECT_FLOAT_EQ(v, -6.5f);
  ASSERT_TRUE(host.Group(51)->Slot(1)->Instance()->GetControl("gain", v));
  EXPECT_FLOAT_EQ(v, 3.25f);
  ASSERT_NE(host.Group(67), nullptr);
  ASSERT_TRUE(host.Group(67)->Slot(0)->Instance()->GetControl("gain", v));
  EXPECT_FLOAT_EQ(v, 0.4f);
  EXPECT_EQ(host.Group(67)->ForcedChan, 5u);
  EXPECT_NEAR(host.GetTrackTrimGainMul(3), std::pow(10.0, -0.3), 1e-12);
  EXPECT_TRUE(host.IsSoftSynthPortLoaded(17));

  // A group file into another group; a short file is refused.
  TPluginHost other;
  ASSERT_TRUE(other.LoadAGroup((dir / "out.tgs").string(), 52));
  ASSERT_TRUE(other.Group(52)->Slot(1)->Instance()->GetControl("gain", v));
  EXPECT_FLOAT_EQ(v, 3.25f);
  std::ofstream((dir / "short.tgs").string(), std::ios::binary) << std::string(1351, '\0');
  EXPECT_FALSE(other.LoadAGroup((dir / "short.tgs").string(), 53));

  // Cut inside the output group's record: the groups before it come back,
  // nothing after, and nothing is read past the end.
  TPluginHost cut;
  cut.SetInOutFormats(1, 3, 44100, 44100);
  cut.SetAllTGGSettings(block.data(), 276 + 48 * 4 + 2 * 4 + 100);
  EXPECT_EQ(cut.Group(51), nullptr);
  EXPECT_EQ(cut.Group(67), nullptr);

  // A first-aux index at the end of the int range with a negative
  // first-master index is refused whole (no sum overflows into a read before
  // the block): the host keeps what it had.
  std::vector<uint8_t> odd = block;
  PutInt32(odd, 8, 0x7FFFFFFF);
  PutInt32(odd, 12, -200);
  TPluginHost kept;
  ASSERT_TRUE(kept.ChangePlugIn(52, 0, kSwhAmp, ""));
  kept.SetAllTGGSettings(odd.data(), odd.size());
  EXPECT_NE(kept.Group(52), nullptr);
}

// The track operations' ways in: two tracks exchange their groups (the
// running plug-ins themselves), channel counts and trims, in the host and in
// a packed state alike; a copy is a group of its own; a cleared track has
// none. A packed state whose entries do not fit is left as it is.
TEST_F(PluginHostTest, Tracks_GroupsExchangeCopyAndClearWithTheirTracks) {
  TPluginHost host;
  host.SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(host.ChangePlugIn(2, 0, kSwhAmp, ""));
  host.Group(2)->Slot(0)->Instance()->SetControl("gain", 3.25f);
  host.SetTrackInputNumChans(2, 5);
  ASSERT_TRUE(host.ChangePlugIn(5, 1, kSwhDjEq, ""));
  host.SetTrackTrimDB(2, -6);
  host.SetTrackTrimDB(5, 4);
  std::vector<uint8_t> block = host.GetAllTGGSettings(1);
  const TTransGraphGroup* amp = host.Group(2);

  host.ExchangeTrackGroups(2, 5);
  ASSERT_EQ(host.Group(5), amp);
  ASSERT_NE(host.Group(2), nullptr);
  EXPECT_EQ(host.Group(2)->PlugCLSIDStr[1], kSwhDjEq);
  EXPECT_EQ(host.Group(2)->TrackNumber, 1);
  EXPECT_EQ(host.Group(5)->TrackNumber, 4);
  EXPECT_EQ(host.GetTrackInputNumChans(2), 2);
  EXPECT_EQ(host.GetTrackInputNumChans(5), 1);
  EXPECT_EQ(host.GetTrackTrimDB(2), 4);
  EXPECT_EQ(host.GetTrackTrimDB(5), -6);
  EXPECT_NEAR(host.GetTrackTrimGainMul(5), std::pow(10.0, -0.3), 1e-12);

  // The packed state taken before, exchanged the same way, restores the same arrangement.
  ASSERT_TRUE(ExchangeTracksInAllTggBlock(block.data(), block.size(), 5, 2));
  TPluginHost restored;
  restored.SetInOutFormats(1, 3, 44100, 44100);
  restored.SetAllTGGSettings(block.data(), block.size());
  ASSERT_NE(restored.Group(5), nullptr);
  ASSERT_NE(restored.Group(2), nullptr);
  float v = 0;
  ASSERT_TRUE(restored.Group(5)->Slot(0)->Instance()->GetControl("gain", v));
  EXPECT_FLOAT_EQ(v, 3.25f);
  EXPECT_EQ(restored.Group(2)->PlugCLSIDStr[1], kSwhDjEq);
  EXPECT_EQ(restored.GetTrackInputNumChans(2), 2);
  EXPECT_EQ(restored.GetTrackInputNumChans(5), 1);
  EXPECT_EQ(restored.GetTrackTrimDB(2), 4);
  EXPECT_EQ(restored.GetTrackTrimDB(5), -6);
  EXPECT_EQ(restored.Group(3), nullptr);

  // An entry claiming more bytes than the block holds: nothing moves.
  std::vector<uint8_t> bad = block;
  PutInt32(bad, kAllTggSettingsOffset + 4, 0x7FFFFFF0);
  const std::vector<uint8_t> badBefore = bad;
  EXPECT_FALSE(ExchangeTracksInAllTggBlock(bad.data(), bad.size(), 1, 5));
  EXPECT_EQ(bad, badBefore);
  EXPECT_FALSE(ExchangeTracksInAllTggBlock(block.data(), 600, 2, 5));
  EXPECT_FALSE(ExchangeTracksInAllTggBlock(block.data(), block.size(), 2, 49));

  // Duplicate: the copy runs its own instance with the same values.
  host.CopyTrackGroup(5, 9, 1);
  ASSERT_NE(host.Group(9), nullptr);
  EXPECT_NE(host.Group(9), host.Group(5));
  ASSERT_TRUE(host.Group(9)->Slot(0)->Instance()->GetControl("gain", v));
  EXPECT_FLOAT_EQ(v, 3.25f);
  EXPECT_EQ(host.GetTrackInputNumChans(9), 1);
  // A source without a group leaves the destination without one.
  host.CopyTrackGroup(7, 9, 1);
  EXPECT_EQ(host.Group(9), nullptr);

  host.ClearTrackGroup(5, 0);
  EXPECT_EQ(host.Group(5), nullptr);
  EXPECT_EQ(host.GetTrackInputNumChans(5), 0);
  EXPECT_EQ(host.GetTrackTrimDB(5), 0);
}

// A plug-in whose output turns invalid is bypassed and named once.
TEST_F(PluginHostTest, Fault_InvalidOutputBypassesAndNamesOnce) {
  TTransGraphGroup g(66, true);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  g.ChangePlugInASlot(kSynth, "Faulty Synth", 0);
  g.Slot(0)->Instance()->SetControl("nan", 1.0f);
  g.StartStreaming(0, 0, true);
  std::vector<float> out(256 * 2, 1.0f);
  int32_t bytes = 256 * 8;
  g.RenderDXiSynth(out.data(), bytes);
  EXPECT_TRUE(g.Slot(0)->Bypassed);
  EXPECT_TRUE(TransformGraphVars.PluginFaultFlag.load());
  EXPECT_EQ(PluginFaultName(), "Faulty Synth");
  for (float x : out) ASSERT_EQ(x, 0.0f);
}

// What a plug-in's own UI exchanges with it: atoms posted to an atom input
// reach the plug-in at its next block, its atom outputs come back while a UI
// listens, and control outputs (meters) are readable after each block.
TEST_F(PluginHostTest, Ui_AtomMessagesAndMetersPassBetweenPluginAndUi) {
  ASSERT_TRUE(Lv2LoadBundleFolder(VX_TEST_LV2_UI_DIR "/vx-meter.lv2"));
  std::string why;
  std::unique_ptr<TLv2Instance> m = TLv2Instance::Create("urn:vxw:test:meter", 44100, why);
  ASSERT_NE(m, nullptr) << why;
  m->SetFormat(1);
  std::vector<float> in(256), out(256);
  auto block = [&](float peak) {
    for (size_t i = 0; i < in.size(); ++i) in[i] = (i % 2 ? -peak : peak * 0.5f);
    m->SetOutputBuffer(out.data(), static_cast<int32_t>(out.size() * 4));
    ASSERT_EQ(m->Deliver(in.data(), static_cast<int32_t>(in.size() * 4)), 0);
    ASSERT_TRUE(m->IsDataReady());
  };
  struct TMsg {
    uint32_t Port;
    std::vector<uint8_t> Atom;
  };
  auto take = [&] {
    std::vector<TMsg> got;
    m->TakePluginMessages([&](uint32_t port, const void* atom, uint32_t size) {
      const auto* b = static_cast<const uint8_t*>(atom);
      got.push_back({port, std::vector<uint8_t>(b, b + size)});
    });
    return got;
  };
  auto floatOf = [](const TMsg& msg) {
    float v;
    std::memcpy(&v, msg.Atom.data() + 8, 4);
    return v;
  };
  // The meter's control output, before any UI listens.
  block(0.5f);
  float level = 0;
  ASSERT_TRUE(m->GetOutputControl("level", level));
  EXPECT_FLOAT_EQ(level, 0.5f);
  EXPECT_FALSE(m->GetOutputControl("nosuch", level));
  // An atom:Int posted by the UI is echoed on "notify" (port 3) with the
  // block's peak as an atom:Float, but only while a UI listens.
  struct {
    uint32_t Size, Type;
    int32_t Body;
    uint32_t Pad;
  } msg{4, 0, 7, 0};
  std::vector<uint8_t> raw(16);
  std::memcpy(raw.data(), &msg, 16);
  auto postInt = [&](uint32_t port, uint32_t size) { return m->PostUiMessage(port, raw.data(), size); };
  // Refused: a port that takes no atoms, a size that disagrees with the
  // header, a message shorter than a header.
  EXPECT_FALSE(postInt(0, 12));
  EXPECT_FALSE(postInt(3, 12));
  EXPECT_FALSE(postInt(2, 16));
  EXPECT_FALSE(postInt(2, 4));
  ASSERT_TRUE(postInt(2, 12));
  block(0.25f);
  EXPECT_TRUE(take().empty()) << "nothing is passed on while no UI listens";
  m->SetUiListening(true);
  ASSERT_TRUE(postInt(2, 12));
  block(0.75f);
  std::vector<TMsg> got = take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Port, 3u);
  ASSERT_EQ(got[0].Atom.size(), 12u);
  int32_t echoed = 0;
  std::memcpy(&echoed, got[0].Atom.data() + 8, 4);
  EXPECT_EQ(echoed, 7);
  EXPECT_EQ(got[1].Port, 3u);
  ASSERT_EQ(got[1].Atom.size(), 12u);
  EXPECT_FLOAT_EQ(floatOf(got[1]), 0.75f);
  // Meters keep coming block after block; a full queue drops the newest
  // messages without blocking the audio side.
  for (int i = 0; i < 20000; ++i) block(0.125f);
  got = take();
  ASSERT_FALSE(got.empty());
  EXPECT_LT(got.size(), 20000u);
  EXPECT_FLOAT_EQ(floatOf(got.back()), 0.125f);
  block(0.5f);
  got = take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(floatOf(got[0]), 0.5f);
  m->SetUiListening(false);
  block(0.5f);
  EXPECT_TRUE(take().empty());
}

// The adapter between a chain and its plug-in, as the source and sink of a
// filter graph: each block carries its place in the stream (the frame set
// when streaming starts, moved on by every block) to a plug-in that takes
// the transport position; a stereo chain meets a mono plug-in averaged and
// its one output fills both channels; the sink writes only into a buffer it
// was given, and a block after the check and before the next buffer is
// dropped.
TEST_F(PluginHostTest, Adapter_BlocksCarryTheirPlaceChannelsAdaptAndTheSinkDropsUnaskedBlocks) {
  ASSERT_TRUE(Lv2LoadBundleFolder(VX_TEST_LV2_UI_DIR "/vx-meter.lv2"));
  std::string why;
  std::unique_ptr<TLv2Instance> m = TLv2Instance::Create("urn:vxw:test:meter", 44100, why);
  ASSERT_NE(m, nullptr) << why;
  m->SetFormat(2);
  std::vector<float> in(2 * 512), out(2 * 512, 9.0f);
  for (size_t f = 0; f < 512; ++f) in[2 * f] = 0.2f, in[2 * f + 1] = 0.6f;
  const int32_t bytes = static_cast<int32_t>(in.size() * 4);
  auto frame = [&] {
    float v = -2;
    m->GetOutputControl("frame", v);
    return v;
  };
  m->ResetTime(1000);
  for (float expected : {1000.0f, 1512.0f, 2024.0f}) {
    m->SetOutputBuffer(out.data(), bytes);
    ASSERT_EQ(m->Deliver(in.data(), bytes), 0);
    ASSERT_TRUE(m->IsDataReady());
    EXPECT_EQ(frame(), expected);
  }
  for (size_t f = 0; f < 512; f += 97) {
    ASSERT_FLOAT_EQ(out[2 * f], 0.4f) << f;
    ASSERT_FLOAT_EQ(out[2 * f + 1], 0.4f) << f;
  }
  m->ResetTime(0);
  std::fill(out.begin(), out.end(), 9.0f);
  ASSERT_EQ(m->Deliver(in.data(), bytes), 0) << "the plug-in runs; the sink has no buffer";
  EXPECT_EQ(frame(), 0.0f);
  EXPECT_FALSE(m->IsDataReady());
  EXPECT_EQ(out[0], 9.0f);
  m->SetOutputBuffer(out.data(), bytes);
  EXPECT_FALSE(m->IsDataReady());
  ASSERT_EQ(m->Deliver(in.data(), bytes), 0);
  EXPECT_EQ(out[0], 9.0f) << "dropped: the check ended the buffer";
  // A group hands its slots the frame its streaming starts at.
  TTransGraphGroup g(0, false);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  g.ChangePlugInASlot("urn:vxw:test:meter", "", 0);
  ASSERT_TRUE(g.Slot(0) && g.Slot(0)->Instance());
  g.StartStreaming(0, 44100, true);
  std::vector<float> buf(in);
  int32_t n = bytes;
  ASSERT_EQ(g.Transform(buf.data(), n, n), 0);
  float v = -2;
  g.Slot(0)->Instance()->GetOutputControl("frame", v);
  EXPECT_EQ(v, 44100.0f);
  g.StopStreaming();
}

// A stereo track's two 16-bit halves through its group: interleaved, run by
// a mono effect (swh amp at -6 dB), float stereo out; a block whose float form
// would not fit the output is refused.
TEST_F(PluginHostTest, Host_SplitStereoHalvesRunTogether) {
  TPluginHost host;
  host.SetInOutFormats(1, 3, 44100, 44100);
  host.SetTrackInputNumChans(2, 3);
  ASSERT_TRUE(host.ChangePlugIn(3, 0, kSwhAmp, ""));
  host.Group(3)->Slot(0)->Instance()->SetControl("gain", -6.0f);
  host.StartStreaming(0, 0, true);
  std::vector<int16_t> l(256), r(256);
  for (int i = 0; i < 256; ++i) l[i] = int16_t(i * 40), r[i] = int16_t(-i * 20);
  std::vector<float> out(512);
  int32_t n = 512;
  EXPECT_FALSE(host.TransformSplitStereo(l.data(), r.data(), n, 2047, out.data(), 3));
  ASSERT_TRUE(host.TransformSplitStereo(l.data(), r.data(), n, 2048, out.data(), 3));
  ASSERT_EQ(n, 2048);
  const double g = std::pow(10.0, -6.0 / 20);
  // The amp has one input: the two channels meet there (averaged) and its
  // one output feeds both.
  for (int i = 0; i < 256; ++i) {
    const double mid = (l[i] + r[i]) / 2.0 / 32768.0 * g;
    ASSERT_NEAR(out[2 * i], mid, 1e-6) << i;
    ASSERT_NEAR(out[2 * i + 1], mid, 1e-6) << i;
  }
  // A mono track fed as stereo: its one block is left, right and output.
  std::vector<int16_t> mono(1024);
  for (int i = 0; i < 256; ++i) mono[i] = l[i];
  n = 512;
  ASSERT_TRUE(host.TransformSplitStereo(mono.data(), mono.data(), n, 2048, mono.data(), 3));
  ASSERT_EQ(n, 2048);
  const auto* dual = reinterpret_cast<const float*>(mono.data());
  for (int i = 0; i < 256; ++i) {
    ASSERT_NEAR(dual[2 * i], l[i] / 32768.0 * g, 1e-6) << i;
    ASSERT_NEAR(dual[2 * i + 1], l[i] / 32768.0 * g, 1e-6) << i;
  }
}

TEST_F(PluginHostTest, Host_EntryPointsRangeAndSynthPortFallback) {
  TPluginHost host;
  std::vector<uint8_t> buf(4096, 1);
  int32_t n = 1024;
  EXPECT_TRUE(host.Transform(buf.data(), n, 4096, 0));
  EXPECT_TRUE(host.Transform(buf.data(), n, 4096, 90));
  EXPECT_EQ(n, 1024);
  // No group: a 16-bit mono track block still becomes float stereo.
  n = 1024;
  EXPECT_TRUE(host.Transform(buf.data(), n, 4096, 5));
  EXPECT_EQ(n, 4096);
  // Port 20 with only the default synth loaded reaches group 82.
  EXPECT_EQ(host.DXiMidiOutShortMsg(20, 0, 0x7F3C90), 1u);
  ASSERT_TRUE(host.ChangePlugIn(82, 0, kSynth, ""));
  EXPECT_EQ(host.DXiMidiOutShortMsg(20, 0, 0x7F3C90), 0u);
  EXPECT_EQ(host.Group(82)->MfxDataCount(), 1);
  // Trims outside -24..24 are ignored.
  host.SetTrackTrimDB(5, 25);
  EXPECT_EQ(host.GetTrackTrimDB(5), 0);
  // A URI longer than the record's field is never offered.
  EXPECT_FALSE(host.ChangePlugIn(1, 0, std::string("urn:") + std::string(90, 'x'), ""));
}

// The VST plug-ins' transport follows the host: playing from the start frame
// while the host streams, stopped after, at the rate of the host's formats.
TEST_F(PluginHostTest, Host_VstTimeInfoFollowsStreamingAndFormats) {
  TPluginHost host;
  ASSERT_TRUE(host.ChangePlugIn(51, 0, std::string(VX_TEST_VST_DIR) + "/vx_test_vst_effect.so", ""));
  TVstHost* vst = SlotVstHostIfMade();
  ASSERT_NE(vst, nullptr);
  host.SetInOutFormats(1, 1, 48000, 48000);
  EXPECT_EQ(vst->TimeInfo.sampleRate, 48000.0);
  host.StartStreaming(0, 4410, true);
  EXPECT_NE(vst->TimeInfo.flags & 2, 0) << "playing";
  EXPECT_EQ(vst->TimeInfo.samplePos, 4410.0);
  host.StopStreaming(0);
  EXPECT_EQ(vst->TimeInfo.flags & 2, 0) << "stopped";
  host.SetInOutFormats(1, 1, 44100, 44100);
}

// The plug-in host under its real writers at once: the audio thread streams
// a track insert, a soft synth and an output insert block after block while
// the main thread swaps plug-ins, sample formats and channel counts and the
// engine thread queues MIDI for the synth. Built with ThreadSanitizer
// (scripts/tsan) any data race between them fails the run.
std::string TestVst(const char* variant) { return std::string(VX_TEST_VST_DIR) + "/vx_test_vst_" + variant + ".so"; }

// A VST plug-in in a mono or stereo chain: its inputs get the chain's
// channels (averaged into a single input, a mono chain copied into two),
// its outputs come back the same way, further outputs are added (mono ones
// at half gain to both sides, stereo ones to the left for even and the right
// for odd numbers), and a plug-in without the replacing form accumulates
// into cleared outputs.
TEST_F(PluginHostTest, Vst_ChannelLayoutsMeetTheChain) {
  struct Case {
    const char* variant;
    int chans;
    float inL, inR;
    float outL, outR;
  } cases[] = {
      {"monoin", 2, 0.2f, 0.6f, 0.4f, 0.4f},    // one input: (L + R) / 2
      {"monoin", 1, 0.3f, 0, 0.3f, 0},          // two outputs into mono: their mean
      {"effect", 1, 0.3f, 0, 0.3f, 0},          // mono into two inputs and back
      {"effect", 2, 0.2f, 0.6f, 0.2f, 0.6f},    // stereo as it is
      {"sixout", 2, 0.2f, 0.6f, 0.095f, 0.115f},
      {"sixout", 1, 0.3f, 0, 0.21f, 0},         // every output added
      {"adds", 2, 0.2f, 0.6f, 0.25f, 0.25f},    // process, not processReplacing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " in " + std::to_string(c.chans) + " channels");
    TTransGraphGroup g(0, false);
    g.SetInOutFormats(3, c.chans, 3, c.chans, 44100);
    g.ChangePlugInASlot(TestVst(c.variant), c.variant, 0);
    ASSERT_NE(g.Slot(0), nullptr);
    ASSERT_NE(g.Slot(0)->Vst(), nullptr);
    g.StartStreaming(0, 0, true);
    constexpr int kFrames = 64;
    std::vector<float> buf(kFrames * 2, 0.0f);
    for (int i = 0; i < kFrames; ++i) {
      buf[i * c.chans] = c.inL;
      if (c.chans == 2) buf[i * 2 + 1] = c.inR;
    }
    int32_t n = kFrames * 4 * c.chans;
    EXPECT_EQ(g.Transform(buf.data(), n, static_cast<int32_t>(buf.size() * 4)), 0);
    ASSERT_EQ(n, kFrames * 4 * c.chans);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_NEAR(buf[i * c.chans], c.outL, 1e-6f) << "frame " << i;
      if (c.chans == 2) ASSERT_NEAR(buf[i * 2 + 1], c.outR, 1e-6f) << "frame " << i;
    }
  }
}

// A VST instrument takes every message due in a piece, up to 2,047 (not the
// 512 of the per-piece queue other instruments get): the test instrument
// sounds at the velocity of the last note-on it was given.
TEST_F(PluginHostTest, Vst_InstrumentTakesEveryMessageDueInThePiece) {
  TTransGraphGroup g(66, true);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  g.ChangePlugInASlot(TestVst("synth"), "vx_test_vst_synth", 0);
  ASSERT_TRUE(g.SlotHoldsSynth());
  g.StartStreaming(0, 0, true);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(g.DXiMidiOutShortMsg(0, 0x0A3C90), 0u);
  ASSERT_EQ(g.DXiMidiOutShortMsg(0, 0x7F3C90), 0u);
  std::vector<float> out(128 * 2);
  int32_t bytes = 128 * 8;
  g.RenderDXiSynth(out.data(), bytes);
  EXPECT_EQ(g.MfxDataCount(), 0);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_EQ(g.Slot(0)->VstEventsQueued(), 0) << "the events are given once";
}

// A saved group names a VST slot by its kind and its list name; applied
// again, the library comes from the VST (or VSTi) list. A library named by
// path that the lists do not hold is never loaded: the slot comes back
// "None", the other slots as they were.
TEST_F(PluginHostTest, Settings_VstSlotsComeBackFromTheLists) {
  const std::string list = ProgramFolderPath() + "VSTPluginList.ini";
  {
    std::ofstream f(list);
    f << "vx_test_vst_effect=" << TestVst("effect") << "\n";
  }
  TTransGraphGroup g(3, false);
  g.SetInOutFormats(3, 2, 3, 2, 44100);
  g.ChangePlugInASlot(TestVst("effect"), "vx_test_vst_effect", 1);
  g.ChangePlugInASlot(kSwhAmp, "Amp", 2);
  ASSERT_NE(g.Slot(1), nullptr);
  g.Slot(1)->Vst()->SetParameter(0, 0.25f);
  const std::vector<uint8_t> rec = g.GetTransGraphGroupSettings();
  TGroupSettings s;
  ASSERT_TRUE(ParseGroupSettingsRecord(rec.data(), rec.size(), s));
  EXPECT_EQ(s.PlugCLSIDStr[1], "VST");
  EXPECT_EQ(s.PlugNameStr[1], "vx_test_vst_effect");

  TTransGraphGroup back(7, false);
  back.SetInOutFormats(3, 2, 3, 2, 44100);
  back.SetTransGraphGroupSettings(rec.data(), rec.size(), false);
  ASSERT_NE(back.Slot(1), nullptr);
  ASSERT_NE(back.Slot(1)->Vst(), nullptr);
  EXPECT_EQ(back.PlugCLSIDStr[1], TestVst("effect"));
  EXPECT_FLOAT_EQ(back.Slot(1)->Vst()->GetParameter(0), 0.25f);
  EXPECT_EQ(back.Slot(1)->Vst()->GetProgramName(), "(Edited)");
  EXPECT_EQ(back.PlugCLSIDStr[2], kSwhAmp);

  // Not in the list any more, or a path the list never held: "None".
  std::filesystem::remove(list);
  TTransGraphGroup gone(7, false);
  gone.SetInOutFormats(3, 2, 3, 2, 44100);
  gone.SetTransGraphGroupSettings(rec.data(), rec.size(), false);
  EXPECT_EQ(gone.Slot(1), nullptr);
  EXPECT_EQ(gone.PlugNameStr[1], "None");
  EXPECT_EQ(gone.PlugCLSIDStr[2], kSwhAmp);
  s.PlugCLSIDStr[1] = TestVst("effect");
  const std::vector<uint8_t> byPath = BuildGroupSettingsRecord(s);
  gone.SetTransGraphGroupSettings(byPath.data(), byPath.size(), false);
  EXPECT_EQ(gone.Slot(1), nullptr);
  EXPECT_EQ(gone.PlugNameStr[1], "None");
}

TEST(PluginHostThreads, AudioStreamsWhileMainChangesSlotsAndFormatsAndEngineQueuesMidi) {
  ASSERT_TRUE(g_lv2Path);
  TransformGraphVars.DirectShowAvailable = Lv2WorldAvailable() ? 1 : 0;
  ASSERT_EQ(TransformGraphVars.DirectShowAvailable, 1);
  ClearPluginFault();
  TPluginHost host;
  host.SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(host.ChangePlugIn(1, 0, kSwhAmp, ""));
  ASSERT_TRUE(host.ChangePlugIn(51, 0, kSwhAmp, ""));
  ASSERT_TRUE(host.ChangePlugIn(67, 0, kSynth, "VX Test Synth"));
  host.Group(1)->Slot(0)->Instance()->SetControl("gain", -6.0f);
  host.StartStreaming(0, 0, true);

  constexpr int kFrames = 512;
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0}, synthHeard{0}, notFinite{0};
  std::thread audio([&] {
    // Room for the widest form of a block: float stereo.
    std::vector<float> buf(kFrames * 2);
    const int32_t cap = static_cast<int32_t>(buf.size() * 4);
    while (!stop.load()) {
      // A track block of 16-bit mono samples (small and positive, so that
      // read as float after a format change they stay finite).
      auto* pcm = reinterpret_cast<int16_t*>(buf.data());
      for (int i = 0; i < kFrames; ++i) pcm[i] = static_cast<int16_t>(i % 64);
      int32_t n = kFrames * 2;
      host.Transform(buf.data(), n, cap, 1);
      // The synth renders into a silent float stereo block.
      n = kFrames * 8;
      host.Transform(buf.data(), n, cap, 67);
      bool sound = false;
      for (float x : buf) sound |= x != 0.0f;
      if (sound) synthHeard.fetch_add(1);
      // The synth's aux sends, as the block mix reads them.
      double sends[4];
      if (host.SynthAuxSendGains(67, sends))
        for (double g : sends)
          if (!std::isfinite(g)) notFinite.fetch_add(1);
      // The output insert, float stereo to float stereo.
      n = kFrames * 8;
      host.Transform(buf.data(), n, cap, 51);
      for (int i = 0; i < n / 4; ++i)
        if (!std::isfinite(buf[i])) notFinite.fetch_add(1);
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread engine([&] {
    for (int i = 0; !stop.load(); ++i) {
      host.DXiMidiThruShortMsg(17, 0, i % 2 ? 0x003C80u : 0x7F3C90u);
      host.DXiMidiOutShortMsgWithSort(17, i % 7, 0x7F4090u);
      host.DXiMidiOutShortMsg(17, i % 7 + 1, 0x004080u);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  // The main thread: slots, formats and channel counts change under the
  // streaming audio path; the synth's slot is emptied and filled again.
  for (int i = 0; i < 60; ++i) {
    host.ChangePlugIn(1, 0, i % 2 ? kSwhDjEq : kSwhAmp, "");
    host.SetTrackInputNumChans(i % 3 == 0 ? 2 : 1, 1);
    host.SetInOutFormats(i % 4 == 1 ? 3 : 1, 3, 44100, 44100);
    host.ChangePlugIn(51, 1, i % 2 ? kSwhAmp : "", "");
    if (TTransGraphGroup* g = host.Group(51)) {
      // As the window does: slot changes hold the group's lock.
      std::lock_guard<std::mutex> lock(g->Lock);
      g->SetBypass(0, i % 5 == 0);
    }
    if (TTransGraphGroup* g = host.Group(67)) {
      // The window's synth knobs: trim, pan and sends under the group's lock.
      std::lock_guard<std::mutex> lock(g->Lock);
      g->SetSynthLevels(i % 7 - 3, (i % 5 - 2) / 2.0, (i % 3) / 2.0, (i % 4) / 3.0);
    }
    if (i % 10 == 5) host.ChangePlugIn(67, 0, "", "");
    if (i % 10 == 6) host.ChangePlugIn(67, 0, kSynth, "VX Test Synth");
    std::vector<uint8_t> state = host.GetAllTGGSettings(1);
    EXPECT_GT(state.size(), 864u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Keep streaming until the synth has been heard after the last change.
  const int heardBefore = synthHeard.load();
  for (int i = 0; i < 5000 && synthHeard.load() == heardBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  audio.join();
  engine.join();
  host.StopStreaming(2);

  EXPECT_GT(blocks.load(), 0);
  EXPECT_GT(synthHeard.load(), heardBefore) << "the synth played the queued notes";
  EXPECT_EQ(notFinite.load(), 0);
  EXPECT_FALSE(TransformGraphVars.PluginFaultFlag.load());
  ASSERT_NE(host.Group(1), nullptr);
  EXPECT_EQ(host.Group(1)->PlugCLSIDStr[0], kSwhDjEq);
}

// A plug-in's own UI on the main thread talks to the plug-in while the audio
// thread runs it: posted atoms, atoms coming back and the meter's control
// output cross the threads without a lock.
TEST(PluginHostThreads, UiMessagesCrossWhileTheAudioThreadRunsThePlugin) {
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(Lv2LoadBundleFolder(VX_TEST_LV2_UI_DIR "/vx-meter.lv2"));
  std::string why;
  std::unique_ptr<TLv2Instance> m = TLv2Instance::Create("urn:vxw:test:meter", 44100, why);
  ASSERT_NE(m, nullptr) << why;
  m->SetFormat(1);
  m->SetUiListening(true);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> in(128, 0.5f), out(128);
    while (!stop.load()) {
      m->SetOutputBuffer(out.data(), static_cast<int32_t>(out.size() * 4));
      m->Deliver(in.data(), static_cast<int32_t>(in.size() * 4));
      m->IsDataReady();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  const uint32_t msg[3] = {4, 0, 0};
  int echoed = 0, meters = 0;
  for (int i = 0; i < 300 || echoed == 0 || meters == 0; ++i) {
    if (i > 100000) break;
    m->PostUiMessage(2, msg, 12);
    m->TakePluginMessages([&](uint32_t, const void* atom, uint32_t size) {
      float v = 0;
      if (size == 12) std::memcpy(&v, static_cast<const uint8_t*>(atom) + 8, 4);
      if (v == 0.5f) ++meters;
      else ++echoed;
    });
    float level = 0;
    m->GetOutputControl("level", level);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop = true;
  audio.join();
  EXPECT_GT(echoed, 0);
  EXPECT_GT(meters, 0);
}

}  // namespace
}  // namespace vx
