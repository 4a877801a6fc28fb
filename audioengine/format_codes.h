#pragma once
// The song's audio format numbers 1..18, the sound-card analysis behind the
// audio settings' Default button (how each format's device position
// advances), and the check of the first output device's native rate
// against the song's.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices/audio.h"

namespace vx {

struct TAudioFormatRow {
  uint8_t Bits;
  uint8_t Channels;
  int32_t Rate;
};
extern const std::array<TAudioFormatRow, 18> AudioFormatTable;

struct TFormatCodesVars {
  bool Vista24BitWarned = false;
  bool SoundCardAnalysisRunning = false;
  // The wave mapper's volume read at start-up (when it has one), put back
  // when the program ends.
  bool WaveOutVolumeSaved = false;
  uint32_t SavedWaveOutVolume = 0;
  // The program has set an output's volume and not yet given it back.
  bool OwnWaveOutVolumeInForce = false;
};
extern TFormatCodesVars FormatCodesVars;

// The number matching SongFileBits (or IOBits), AudioChannelsSetting and
// SongSampleRate; 1 when no row matches.
int32_t AudioFormatCode();
int32_t DeviceFormatCode();
// Sets IOBits, AudioChannelsSetting and SongSampleRate from row n (1..18).
void SetTestFormat(int32_t n);
// True when output 1 takes the current format and 50 silent blocks.
bool TestAudioFormat(bool recordToo);
// What the analysis shows while it runs: progress 0..100, and whether the
// user cancelled. Either may be empty.
struct TAnalysisProgress {
  std::function<void(int32_t percent)> Progress;
  std::function<bool()> Cancelled;
};
void AnalyzeSoundCard(const TAnalysisProgress& ui = {});
uint8_t AudioFullDuplex();
// Devices of more than 16 bits are offered the extensible record first.
bool UseExtensibleFirst();
// The extensible record of a plain PCM one: valid bits the sample bits,
// front left and right, the PCM sub-format; extraSize as the caller sends it.
WAVEFORMATEX ExtensibleFormatOf(const WAVEFORMATEX& plain, uint16_t extraSize);
// Start-up: reads the wave mapper's capabilities and, when it has a volume,
// keeps that volume. RestoreWaveOutVolume puts it back (program end).
void ReadWaveMapperCaps();
void RestoreWaveOutVolume();

// The analysis' step rule: the three steps seen after the first position
// (0 for a missing one) and the position at the start.
struct TPositionSteps {
  int32_t Step;
  int32_t Offset;
};
TPositionSteps MeasuredSlot(int64_t p0, int32_t s1, int32_t s2, int32_t s3);
// The rule over the steps read: the first three equal steps in a row stand
// for the device's (a poll that a busy machine held up for a whole step sees
// two steps as one; the steps after it still show the device's own); a
// device without such a run is judged by its first three.
TPositionSteps MeasuredSlot(int64_t p0, const std::vector<int32_t>& steps);

// Warns (15 s, important) when the native rate of port 1's output device
// differs from the song's; MME driver only. Answers the text shown, or "".
std::string CheckWaveOutMixFormat();
// Opens the desktop's sound settings (the warning's click); false, with a
// message, when none is installed.
bool OpenSoundSettings();
// Installs the check where the program runs it (start-up, closing the audio settings).
void InstallFormatCheck();

}  // namespace vx
