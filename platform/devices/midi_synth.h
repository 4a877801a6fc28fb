#pragma once
// The built-in software synthesizer: FluidSynth with a General MIDI sound
// font. As a MIDI output device it sounds through FluidSynth's own audio
// driver, chosen from what the machine runs (PipeWire, PulseAudio, JACK, ALSA)
// unless VXW_SYNTH_AUDIO names one; VXW_SYNTH_AUDIO=file (or VXW_SYNTH_WAV=
// <path>) writes a WAV file instead. It can also render into memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vx {

// VXW_SOUNDFONT when set, else Debian's General MIDI sound font; "" when the
// file is not there.
std::string DefaultSoundFontPath();

// While held, the built-in synthesizer opened as a MIDI output makes itself,
// reads its sound font and starts its sound only once the hold ends, keeping
// the messages sent meanwhile to play them, in order, right after. The
// program's start-up holds it until it has started what it was asked to
// play: a song's lead-in gives the font time to be read before its first
// note. Ending the hold returns once the held synthesizers are made. Opened
// while nothing holds it, the synthesizer is ready at once.
void HoldSoundFontLoading(bool hold);

// Why a synthesizer made at the end of the hold could not read its sound font
// (it then plays silently), naming the file; empty when all went well. Taking
// it clears it.
std::string TakeHeldSoundFontFailure();

class TSoftSynth {
 public:
  TSoftSynth();
  ~TSoftSynth();
  TSoftSynth(const TSoftSynth&) = delete;
  TSoftSynth& operator=(const TSoftSynth&) = delete;

  // Makes the synthesizer and loads the sound font; false with the reason.
  bool Load(const std::string& soundFont, double sampleRate, std::string& why);
  // Starts an audio driver: the one named, or the first that works of those
  // the machine runs. On success `chosen` names it.
  bool StartAudio(const std::string& driver, const std::string& wavFile, std::string& chosen, std::string& why);
  void StopAudio();
  // One complete MIDI message (a sysex with its F0 and F7).
  void Send(const uint8_t* bytes, size_t n);
  // Renders frames of stereo audio; only while no audio driver runs.
  bool Render(float* left, float* right, int frames);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

}  // namespace vx
