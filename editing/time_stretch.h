#pragma once
// Time stretch and pitch shift of the audio tracks over From..Thru: each
// chosen slot's audio of the range is rendered to a temporary WAV, the
// in-process converter (tool 4) stretches and shifts it, and the results are
// placed back on their slots at From under one undo level. The dialog's
// remembered settings live here too.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TSeqRegion;

// The dialog's settings, kept while the program runs (apart from the
// playback's own pitch shift).
struct TTimeStretchSettings {
  bool TimeStretchOn = true;
  bool PitchShiftOn = true;
  int8_t PitchShiftSemitones = 0;  // -24..24
  int8_t PitchShiftCents = 0;      // -100..100
  double TimeStretchLengthPercent = 100.0;
};

struct TTimeStretchVars {
  TTimeStretchSettings TimeStretchSettings{};
  // Set by the key change while it pitch-shifts every audio track: the whole
  // song, no undo level of its own, no question.
  bool KeyTransposeAudio = false;
};
extern TTimeStretchVars TimeStretchVars;

struct TTimeStretchHooks {
  // Runs the in-process converter on the written request until it ends;
  // true when the reply says success.
  bool (*RunConverter)() = nullptr;
};
extern TTimeStretchHooks TimeStretchHooks;

// A whole number without decimals; any other with 20 decimals, cut to 10
// characters ("1.50000000" for 1.5, "2" for 2).
std::string FormatStretchRatio(double value);

// Over tracks 1..48 that are selected: any / how many are not MIDI tracks.
bool AnySelectedNonMidiTrack();
int32_t SelectedNonMidiTrackCount();

// The linked values of the stretch boxes: length and speed in percent, the
// two tempos. basedOn 1 derives speed and new tempo from the length, 2 the
// length and new tempo from the speed, 3 length and speed from the tempos. A
// zero in a box a value is derived from leaves the others as they are
// (false).
struct TStretchValues {
  double Length = 100, Speed = 100, OldTempo = 120, NewTempo = 120;
};
bool RelateStretchValues(TStretchValues& v, int basedOn);

// The slots a stretch works on: audio slots with events; which 0 the
// selected ones, 255 every one not excluded by the key change's options,
// 1..48 that track (both slots of a stereo track).
std::vector<int32_t> TimeStretchSlots(int32_t which);

// Cents: the pitch shift; quality 1..8; which as above; ratio new length /
// old length. True when the converted audio was placed. Every failure after
// the undo level was opened takes the level back, so the song is unchanged.
bool TimeStretchAudioTracks(int32_t cents, int32_t quality, int32_t which, double ratio);

// A tempo change that stretches the audio: every audio track over the whole
// song by the duration ratio, the tracks the key change excludes (by list or
// by a "drums" name) included. From, Thru, the exclusions and the play states
// are as before afterwards; the song's audio end is brought up to date first.
bool StretchWholeSongAudio(int32_t quality, double ratio);

// A copy of inputFile at sampleRate and bits (mono or stereo as it is) in
// outputFile, made by the in-process converter's stretch tool; true when the
// converter's reply says success. "Error Converting" when the request cannot
// be written.
bool ConvertWaveFileSampleRate(int32_t sampleRate, int32_t bits, const std::string& inputFile,
                               const std::string& outputFile);

// The song's audio in a new sample rate and bit depth: every audio region of
// the audio slots from firstSlot on (1..48 and their right halves) is
// converted by the in-process converter (tool 4, one request group per
// region) and takes the converted audio in place, so the regions keep their
// ticks and bounds and the tracks' other events (volume and gain nodes) stay.
// The song takes the new format only when every region was converted; before
// that nothing of the song changes, so a failure (a full disk, a refused
// file) leaves it as it was. From track 1 the undo levels and the song
// clipboard, which hold audio of the old format, are emptied on success.
// False also when no slot holds a region.
bool ConvertSongAudioFormat(int32_t newRate, int32_t newBits, int32_t firstSlot);

// Regions read from a song file whose tracks join the song, recorded at
// oldRate and oldBits: each one's audio is converted to the song's format and
// the region then names the converted file (with its overview). True when
// every region was converted or none needed it; on failure the regions are
// as read and no converted file is left.
bool ConvertLoadedRegions(std::vector<TSeqRegion>& regions, int32_t oldRate, int32_t oldBits);

// After a song was loaded into the song clipboard: its regions, recorded at
// oldRate and oldBits, are converted to newRate and newBits (the song's own
// format) in place, as above. True when every region was converted; on
// failure the clipboard is as it was loaded.
bool RunConverterOnSongLoad(int32_t oldRate, int32_t newRate, int32_t oldBits, int32_t newBits);

// After a converter run: when OUTPUT.TXT says success, every complete group of
// INPUT.TXT (input, output, track and tick) places its output file on its
// slot at FromValue; the region replaces the slot through replaceThru when it
// is not 0, else through its own end. True when the reply said success and
// every group was placed.
bool PlaceConvertedAudio(int32_t replaceThru);

}  // namespace vx
