#pragma once
// The chord interpreter ("Chord Wizard"): reads a song given as Standard MIDI
// File bytes, finds the bass and chording channels, the key and the bars that
// hold music, walks the song in chord slots of one or more beats, names a
// chord for each slot and answers one chord code per beat in the layout of
// the song's chord array (low byte root + 18 x slash interval, high byte
// chord type; 0 = no change).
//
// No window code: the settings dialog is a function the caller hands in, and
// information boxes go through the UI services only when the caller switched
// messages on.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

using TChannelArray = std::array<bool, 16>;  // channel 1 first

// The interpreter's settings and the facts it detects.
struct TCAM {
  uint8_t CAMChordMethodJazzPop = 0;      // 0 jazz lead sheet, 1 pop/country
  int32_t xCAMMIDIFileBarOffset = 2;      // empty bars before the music
  int32_t CAMHNStartBar = 1;              // first bar to interpret, 1 = the first bar of music
  int32_t CAMHNNumBars = 32;              // bars to interpret
  bool CAMImportChords = true;
  bool CAMImportMelody = true;
  bool CAMImportSoloist = true;
  TChannelArray CAMBassChannels{};
  TChannelArray CAMPianoChannels{};
  TChannelArray CAMMelodyChannels{};
  TChannelArray CAMSoloistChannels{};
  bool CAMIncludeLyrics = true;
  bool CAMAutoInterpret = true;
  bool CAMUseMIDIClipboard = false;
  uint8_t CAMResolutionType = 1;          // 1 beat, 2 beats, 1 bar, 2 bars, 4 bars, 8 bars
  uint8_t CAMMIDIFIleKeyNum = 1;          // 1..34, 0 none
  int32_t CAMMIDIFIleTempo = 120;
  uint8_t CAMMIDIFIleTimeSigNumerator = 4;
  uint8_t CAMMIDIFIleTimeSigDenominator = 4;
  bool CAMUseAllChannels = false;
  uint8_t CAMSettingsSlashAllowed = 1;    // 0 none, 1 some, 2 most
  uint8_t CAMSettingsBass_Root_ChordTones_Walking = 2;  // 0 root, 1 root-3-5, 2 walking
  bool CAMSettingsFindBassNoteThroughoutPattern = false;
  bool AllowSUSChords = true;
  bool Allow7thChords = true;
  bool ImportCompleteSong = true;
  bool CAMSettingsAllowChordsWithNoThird = false;
};

// SetChordWizardDefaults: the values above with the default channels
// (bass 2, chording 3, melody 4, soloist 8).
TCAM ChordWizardDefaults();

// Presets 0..8 of the dialog's buttons; other numbers change nothing.
void ApplyChordWizardPresetTo(TCAM& cam, uint8_t preset);

// Key numbers 1..34: names ("C  " .. "A#m"), tonic pitch class of the major
// scale, key signature (sharps positive).
std::string KeyName(int key);
int KeyTonic(int key);
int KeySignature(int key);
// Key number of a key signature (sharps/flats, minor flag); 0 outside -8..8.
int KeyNumberOfSignature(int sharpsFlats, bool minor);

// Channel text: "2,3,10", "1-16" for all, "0" for none; and the reader of a
// typed text ("1-3,10").
std::string ChannelText(const TChannelArray& channels);
TChannelArray ReadChannelText(const std::string& text);

// Everything one run needs from its caller.
struct TInterpretRequest {
  uint8_t Preset = 9;              // 0..8 a preset, 9 the settings dialog
  bool ShowDialog = true;          // false: preset 9 runs with the detected settings
  bool Messages = false;           // information boxes on
  // The settings dialog: shows and edits cam, false on Cancel.
  std::function<bool(TCAM& cam)> Dialog;
  // Replaces the defaults before the analysis (tests, benchmarks).
  const TCAM* Settings = nullptr;
};

struct TInterpretResult {
  uint8_t Result = 0;              // 1 chords produced, 0 cancelled or refused
  int16_t BeatCount = 0;           // words written
  std::vector<uint16_t> Chords;    // 10,001 words
  // Words that belong to bars read whole; below Chords.size() when the song
  // was longer than the interpreter can hold (the rest must stay as it was).
  int32_t ValidWords = 0;
  int32_t LastBarRead = 0;         // song bar, counted with the leading empty bars
  bool Truncated = false;
  std::string Error;               // why the data gave nothing ("Not a Midi File", ...)
  TCAM Cam;                        // the settings the run used
};

constexpr int32_t kMaxInterpreterMidiBytes = 1000001;
constexpr int32_t kInterpreterOutputWords = 10001;

// InterpretChordsFromMidi on bytes in memory.
TInterpretResult InterpretChordsFromMidi(const uint8_t* data, int32_t length, const TInterpretRequest& request);

}  // namespace vx
