/*
 * Changes decoded wave samples in place and drives a whole tool run around that. A run clears the
 * old reply and loads the request, then takes each group through read, effect and write, and ends
 * with one reply. The effects work on interleaved doubles and do not clip; the wave writer limits
 * the range. The first failure ends the loop, and groups written before it stay on disk.
 */
#include "audio/processing/fx_tools/fx_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/processing/fx_tools/fx_exchange.h"

namespace vx::fx {

namespace {

constexpr int32_t kEchoDelayMs = 250;
constexpr double kEchoFeedback = 0.4;
constexpr int32_t kEchoLongestTailMs = 1500;

void Reverse(TPcm& pcm) {
  const int64_t frames = pcm.Frames();
  const int c = pcm.Channels;
  // Whole frames are swapped, so each channel keeps its place: L1 R1 L2 R2 becomes L2 R2 L1 R1.
  for (int64_t a = 0, b = frames - 1; a < b; ++a, --b)
    for (int k = 0; k < c; ++k) std::swap(pcm.Samples[size_t(a * c + k)], pcm.Samples[size_t(b * c + k)]);
}

void Fade(TPcm& pcm, bool in) {
  const int64_t frames = pcm.Frames();
  // With one frame the divisor below would be zero. Five frames fading in get 0, 0.25, 0.5, 0.75
  // and 1.
  if (frames < 2) return;
  for (int64_t f = 0; f < frames; ++f) {
    const double g = in ? double(f) / double(frames - 1) : double(frames - 1 - f) / double(frames - 1);
    for (int k = 0; k < pcm.Channels; ++k) pcm.Samples[size_t(f * pcm.Channels + k)] *= g;
  }
}

void Echo(TPcm& pcm, int32_t appendMaxMs) {
  const int c = pcm.Channels;
  const int64_t delay = int64_t(pcm.SampleRate) * kEchoDelayMs / 1000;
  if (delay <= 0) return;
  const int64_t tail = int64_t(pcm.SampleRate) * std::clamp(appendMaxMs, 0, kEchoLongestTailMs) / 1000;
  // The tail must exist before the loop, which runs to the new end. At 44100 Hz the delay is 11025
  // frames and the longest tail 66150.
  pcm.Samples.resize(size_t((pcm.Frames() + tail) * c), 0.0);
  // Going forwards matters: each frame adds one that already carries its own echoes, so a click
  // repeats at 0.4, 0.16, 0.064.
  for (int64_t f = delay; f < pcm.Frames(); ++f)
    for (int k = 0; k < c; ++k) pcm.Samples[size_t(f * c + k)] += kEchoFeedback * pcm.Samples[size_t((f - delay) * c + k)];
}

}  // namespace

bool ApplyFx(int32_t tool, TPcm& pcm, int32_t appendMaxMs) {
  switch (tool) {
    case kFxGain:
      for (double& v : pcm.Samples) v *= 0.5011872336;  // -6 dB
      return true;
    case kFxFadeIn: Fade(pcm, true); return true;
    case kFxFadeOut: Fade(pcm, false); return true;
    case kFxNormalize: {
      double peak = 0;
      for (double v : pcm.Samples) peak = std::max(peak, std::fabs(v));
      // Silence has no peak to divide by and stays as it is.
      if (peak > 0) {
        const double g = 0.977237221 / peak;  // -0.2 dB
        for (double& v : pcm.Samples) v *= g;
      }
      return true;
    }
    case kFxReverse: Reverse(pcm); return true;
    case kFxEcho: Echo(pcm, appendMaxMs); return true;
    default: return false;
  }
}

int RunFxTool(const std::string& folder) {
  const std::string reply = folder + "OUTPUT.TXT";
  TFxRequest request;
  if (!BeginFxRun(folder, request)) return 1;
  std::string error;
  if (request.Tool == kFxEcho && (request.SampleRate > 48000 || request.Bits > 16)) {
    WriteFxReply(reply, false, "24-bit or 96 kHz audio is not supported by this tool");
    return 1;
  }
  bool ok = !request.Groups.empty();
  if (!ok) error = "the request lists no audio";
  for (const TFxGroup& g : request.Groups) {
    if (g.Input.empty() || g.Output.empty()) continue;
    TPcm pcm;
    if (!ReadPcmWave(g.Input, g.FileOffset, g.StartFrame, g.EndFrame, pcm, error) ||
        !ApplyFx(request.Tool, pcm, g.AppendMaxMS) || !WritePcmWave(g.Output, pcm, error)) {
      // Reading and writing set error when they fail but ApplyFx does not, so an empty text here
      // means the tool number was refused.
      if (error.empty()) error = "unknown tool " + std::to_string(request.Tool);
      ok = false;
      break;
    }
  }
  WriteFxReply(reply, ok, ok ? std::string() : error);
  return ok ? 0 : 1;
}

}  // namespace vx::fx
