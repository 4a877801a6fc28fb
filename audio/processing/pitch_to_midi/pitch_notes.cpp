#include "audio/processing/pitch_to_midi/pitch_notes.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "audio/processing/fx_tools/fx_exchange.h"
#include "audio/processing/fx_tools/fx_wave.h"

namespace vx::fx {

namespace {

constexpr uint_t kWindow = 512;
constexpr uint_t kHop = 256;

void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The detector confirms a note only once its pitch is steady, some way into
// it: each start moves back to the steepest rise of the signal's envelope in
// the 150 ms before it (not before the previous note's start), and from there
// to where that rise begins (the last quiet block, or the low point between a
// decaying note and the next), so that a slow attack is not placed late.
void RefineOnsets(const std::vector<double>& samples, int32_t sampleRate, std::vector<TPitchNote>& notes) {
  constexpr size_t kBlock = 128;
  std::vector<double> env((samples.size() + kBlock - 1) / kBlock, 0.0);
  for (size_t i = 0; i < samples.size(); ++i) env[i / kBlock] = std::max(env[i / kBlock], std::fabs(samples[i]));
  auto blockOfMs = [&](double ms) { return size_t(std::max(0.0, ms) * sampleRate / 1000.0) / kBlock; };
  int32_t previous = -1;
  for (TPitchNote& n : notes) {
    const int32_t end = n.StartMs + n.DurationMs;
    const size_t hi = std::min(env.size(), blockOfMs(n.StartMs) + 1);
    size_t lo = blockOfMs(n.StartMs - 150.0);
    if (previous >= 0) lo = std::max(lo, blockOfMs(previous) + 2);
    size_t best = hi;
    double rise = 0;
    for (size_t b = std::max<size_t>(lo, 2); b < hi; ++b) {
      const double r = env[b] - env[b - 2];
      if (r > rise) {
        rise = r;
        best = b - 1;
      }
    }
    if (best < hi) {
      // The level the rise reaches and the lowest level before it; the note
      // begins after the last block still near that low.
      double top = 0;
      for (size_t b = best; b < std::min(env.size(), best + 8); ++b) top = std::max(top, env[b]);
      double low = env[best];
      for (size_t b = lo; b < best; ++b) low = std::min(low, env[b]);
      const double quiet = low + 0.05 * (top - low);
      size_t k = best;
      while (k > lo && env[k - 1] > quiet) --k;
      n.StartMs = int32_t(std::lround(double(k * kBlock) * 1000.0 / sampleRate));
    }
    n.DurationMs = std::max(1, end - n.StartMs);
    previous = n.StartMs;
  }
}

}  // namespace

std::vector<TPitchNote> DetectNotes(const std::vector<double>& piece, int32_t sampleRate) {
  std::vector<TPitchNote> notes;
  if (sampleRate <= 0) return notes;
  // The detector finds a note only after it has heard some signal before
  // it, so a note at the very start of the piece would be missed: the piece
  // is read after a quarter second of silence, taken off the times found.
  const size_t lead = size_t(sampleRate) / 4;
  std::vector<double> samples(lead, 0.0);
  samples.insert(samples.end(), piece.begin(), piece.end());
  aubio_notes_t* detector = new_aubio_notes("default", kWindow, kHop, uint_t(sampleRate));
  if (!detector) return notes;
  aubio_notes_set_silence(detector, -50);
  aubio_notes_set_minioi_ms(detector, 40);
  fvec_t* in = new_fvec(kHop);
  fvec_t* out = new_fvec(3);
  // The detector reports a note a few hops after it began.
  const double latencyMs = 4.0 * kHop * 1000.0 / sampleRate;
  int open = -1;
  const size_t hops = (samples.size() + kHop - 1) / kHop + 8;  // a silent tail lets the last note end
  for (size_t h = 0; h < hops; ++h) {
    for (uint_t i = 0; i < kHop; ++i) {
      const size_t k = h * kHop + i;
      fvec_set_sample(in, smpl_t(k < samples.size() ? samples[k] : 0.0), i);
    }
    aubio_notes_do(detector, in, out);
    const double nowMs = double(h * kHop) * 1000.0 / sampleRate;
    const smpl_t on = fvec_get_sample(out, 0), velocity = fvec_get_sample(out, 1), off = fvec_get_sample(out, 2);
    const int32_t at = int32_t(std::lround(std::max(0.0, nowMs - latencyMs)));
    if (off > 0 && open >= 0) {
      notes[size_t(open)].DurationMs = std::max(1, at - notes[size_t(open)].StartMs);
      open = -1;
    }
    if (on > 0) {
      if (open >= 0) notes[size_t(open)].DurationMs = std::max(1, at - notes[size_t(open)].StartMs);
      TPitchNote n;
      n.StartMs = at;
      n.Key = uint8_t(std::clamp(int(std::lround(on)), 0, 127));
      n.Velocity = uint8_t(std::clamp(int(velocity), 1, 127));
      notes.push_back(n);
      open = int(notes.size()) - 1;
    }
  }
  if (open >= 0) {
    const int32_t end = int32_t(double(samples.size()) * 1000.0 / sampleRate);
    notes[size_t(open)].DurationMs = std::max(1, end - notes[size_t(open)].StartMs);
  }
  del_fvec(out);
  del_fvec(in);
  del_aubio_notes(detector);
  aubio_cleanup();
  RefineOnsets(samples, sampleRate, notes);
  const double leadMs = double(lead) * 1000.0 / sampleRate;
  for (TPitchNote& n : notes) {
    const double end = n.StartMs + n.DurationMs - leadMs;
    n.StartMs = int32_t(std::max<long>(0, std::lround(n.StartMs - leadMs)));
    n.DurationMs = std::max(1, int32_t(std::lround(end)) - n.StartMs);
  }
  return notes;
}

bool WritePitchResultFile(const std::string& path, const std::vector<TPitchNote>& notes) {
  std::string bytes;
  for (const TPitchNote& n : notes) {
    Put(bytes, uint32_t(n.StartMs), 4);
    bytes.push_back(char(0x90));
    bytes.push_back(char(n.Key));
    bytes.push_back(char(n.Velocity));
    bytes.push_back(0);
    Put(bytes, uint32_t(std::clamp(n.DurationMs, 0, 65535)), 2);
    Put(bytes, 0, 2);
  }
  const std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

std::string PitchResultName(const std::string& outputWave) {
  if (outputWave.size() < 3) return outputWave + "PQM";
  return outputWave.substr(0, outputWave.size() - 3) + "PQM";
}

int RunPitchToMidi(const std::string& folder) {
  const std::string reply = folder + "OUTPUT.TXT";
  TFxRequest request;
  if (!BeginFxRun(folder, request)) return 1;
  std::string error;
  bool ok = !request.Groups.empty();
  if (!ok) error = "the request lists no audio";
  for (const TFxGroup& g : request.Groups) {
    if (g.Input.empty() || g.Output.empty()) continue;
    TPcm pcm;
    if (!ReadPcmWave(g.Input, g.FileOffset, g.StartFrame, g.EndFrame, pcm, error)) {
      ok = false;
      break;
    }
    // Mixed to mono.
    std::vector<double> mono(size_t(pcm.Frames()));
    for (size_t f = 0; f < mono.size(); ++f) {
      double sum = 0;
      for (int c = 0; c < pcm.Channels; ++c) sum += pcm.Samples[f * size_t(pcm.Channels) + size_t(c)];
      mono[f] = sum / pcm.Channels;
    }
    if (!WritePitchResultFile(PitchResultName(g.Output), DetectNotes(mono, pcm.SampleRate))) {
      error = "cannot write " + PitchResultName(g.Output);
      ok = false;
      break;
    }
  }
  WriteFxReply(reply, ok, ok ? std::string() : error);
  return ok ? 0 : 1;
}

}  // namespace vx::fx
