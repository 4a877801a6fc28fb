// Arbitrary bytes as what an outside audio tool leaves in its folder: the
// request it answered with its reply ("SUCCESS=TRUE" or not) and the results
// placed on the tracks, or the pitch-to-MIDI program's ".PQM" note file
// imported onto a track. An "@" in the request stands for the tool's folder,
// which holds a short mono wave in the song's format.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "fuzz_song.h"

#include "audio/base/audio_time.h"
#include "core/dialog_globals.h"
#include "editing/audio_tools/audio_tool_run.h"
#include "editing/audio_tools/pitch_to_midi_run.h"
#include "song/wave_event.h"

using namespace vx;

namespace {

// 0.1 s of a 16-bit mono 44,100 Hz ramp.
void WriteTone(const std::string& path) {
  const uint32_t frames = 4410, bytes = frames * 2;
  uint8_t head[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                      0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  const uint32_t riff = 36 + bytes;
  std::memcpy(head + 4, &riff, 4);
  std::memcpy(head + 40, &bytes, 4);
  std::string file(reinterpret_cast<const char*>(head), 44);
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t s = static_cast<int16_t>((i * 37) % 20000 - 10000);
    file.append(reinterpret_cast<const char*>(&s), 2);
  }
  vx_fuzz::WriteFuzzFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vx_fuzz::FuzzHome();
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  vx_fuzz::FreshSong(480);
  SetSongAudioFormat(44100, 16);
  RecalcTempoMapMs();
  ChaseTempoToTick(0);
  for (int t = 1; t <= 4; ++t) Song.TrackVars->TrackType[t] = 2;
  FromValue = 0;
  ThruValue = 480 * 8;
  if (flags & 4) {
    if (vx_fuzz::WriteFuzzFile(folder + "piece.PQM", data + 1, size - 1)) {
      if (flags & 8) {
        TempoHead->Tempo = 40 + flags;
        RecalcTempoMapMs();
      }
      ImportPitchToMidiFile(folder + "piece.wav", 5, (flags >> 4) * 480);
    }
  } else {
    WriteTone(folder + "tone.wav");
    const char* reply = (flags & 2) ? "SUCCESS=TRUE\r\n" : "SUCCESS=FALSE\r\n";
    vx_fuzz::WriteFuzzFile(folder + "OUTPUT.TXT", reinterpret_cast<const uint8_t*>(reply), std::strlen(reply));
    std::string request;
    for (size_t i = 1; i < size; ++i) {
      if (data[i] == '@') request += folder;
      else request += static_cast<char>(data[i]);
    }
    if (!vx_fuzz::WriteFuzzFile(folder + "INPUT.TXT", reinterpret_cast<const uint8_t*>(request.data()), request.size()))
      return 0;
    PlaceAudioToolResultsIn(folder, flags & 1);
  }
  vx_fuzz::FreshSong();
  return 0;
}
