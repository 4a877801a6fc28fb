// Writes the song the Soft Synth Latency Adjust dialog loops: at 120 BPM an
// audio track sounds C4 on every quarter note and a MIDI track plays G4, a
// fifth above, on the same beats. Run by the build; the program installs the
// result into its program folder at start-up.
//   make_latency_song <output .SEQ> <work folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/song_texts.h"
#include "mainwindow/reset_song.h"
#include "platform/file_io.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/wave_event.h"
#include "songfiles/seq_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kQuarters = 64;  // 16 bars of 4/4
constexpr int kPpq = 480;

void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Mono 16-bit: a 150 ms C4 with a short attack and a decay at each quarter
// note (half a second apart), silence between.
std::string ToneWave() {
  const int perQuarter = kRate / 2;
  const int toneLength = kRate * 15 / 100;
  std::string data;
  data.reserve(static_cast<size_t>(kQuarters) * perQuarter * 2);
  for (int q = 0; q < kQuarters; ++q)
    for (int i = 0; i < perQuarter; ++i) {
      double v = 0;
      if (i < toneLength) {
        const double attack = std::min(1.0, i / (kRate * 0.005));
        const double decay = 1.0 - static_cast<double>(i) / toneLength;
        v = 0.5 * attack * decay * std::sin(2 * M_PI * 261.6256 * i / kRate);
      }
      PutLE(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))), 2);
    }
  std::string wav = "RIFF";
  PutLE(wav, static_cast<uint32_t>(36 + data.size()), 4);
  wav += "WAVEfmt ";
  PutLE(wav, 16, 4);
  PutLE(wav, 1, 2);
  PutLE(wav, 1, 2);
  PutLE(wav, kRate, 4);
  PutLE(wav, kRate * 2, 4);
  PutLE(wav, 2, 2);
  PutLE(wav, 16, 2);
  wav += "data";
  PutLE(wav, static_cast<uint32_t>(data.size()), 4);
  return wav + data;
}

bool Fail(const std::string& what) {
  std::fprintf(stderr, "make_latency_song: %s\n", what.c_str());
  return false;
}

bool MakeSong(const std::string& out, const std::string& work) {
  using namespace vx;
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !InitTextPool())
    return Fail("out of memory");
  ResetEventLists();
  ClearTextPool();
  Song.TempoVars->PPQ = kPpq;
  ResetTempoMap();
  ResetMeterMap();
  SetMainOptionsDefaults(MainOptions);
  InitMixerTable();
  ResetSongData();
  SongSampleRate = kRate;
  SongFileBits = 16;

  const std::string wavPath = work + "/LatencyAdjustC4.wav";
  const std::string wav = ToneWave();
  if (!WriteFileReplacing(wavPath, wav)) return Fail("cannot write " + wavPath);

  // Track 1: the audio quarter notes as one region from the start.
  // A new song's tracks are muted (play state 1): both of these play.
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  TrackNames[1] = "Audio C4";
  TWaveEvent* w = NewWaveEvent();
  if (!w) return Fail("out of memory");
  w->TempFileName = wavPath;
  w->FileDataOffset = 44;
  w->WaveDataSize = static_cast<int32_t>(wav.size()) - 44;
  w->FileSize = static_cast<int32_t>(wav.size());
  EvPntr region = InsertEvent(1, 126, 0, 0, 0, 0, false);
  if (!region || !SetEventPayload(region, w)) return Fail("cannot place the audio region");

  // Track 2: the MIDI quarter notes a fifth above.
  Song.TrackVars->TrackType[2] = 1;
  Song.TrackVars->PlayState[2] = 2;
  Song.TrackVars->Channel[2] = 1;
  TrackNames[2] = "MIDI G4";
  for (int q = 0; q < kQuarters; ++q)
    if (!InsertEvent(2, 0x90, 67, 100, q * kPpq, kPpq / 4, false)) return Fail("cannot add the notes");

  if (!SaveSEQFile(out, false)) return Fail("cannot write " + out);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_latency_song <output .SEQ> <work folder>\n");
    return 2;
  }
  return MakeSong(argv[1], argv[2]) ? 0 : 1;
}
