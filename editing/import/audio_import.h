#pragma once
// Audio files into the song's audio tracks: the song-format question, the
// choice between one stereo track, several mono tracks and a mono mix, the
// receiving tracks and their names. Every conversion (decoding, rate and bit
// change, channel split or mix) is one run of the in-process converter; the
// finished mono files become regions through InsertWaveFileIntoTrack.
#include <cstdint>
#include <string>

#include "audio/base/wave_file.h"

namespace vx {

// What the import needs of the windows. The program's start-up fills every
// slot (InstallAudioImport).
struct TAudioImportHooks {
  // Runs the in-process converter on the request written beside it and
  // returns when it has ended (the main window disabled meanwhile).
  void (*RunConverter)() = nullptr;
  // The position dialog: true with OK, DialogFrom then holds the tick.
  bool (*ShowImportDialog)() = nullptr;
  // The song-format question with its two captions: true for the first.
  bool (*AskTwoButtons)(const std::string& text, const std::string& first, const std::string& second) = nullptr;
};
extern TAudioImportHooks AudioImportHooks;

// Whether Ctrl was held when the file was dropped (the drop's own record of
// the keys; the live key state is asked as well).
extern bool (*ImportCtrlHeld)();

// Set by callers around an import: no song-format question.
extern uint8_t SuppressImportFormatQuestion;

// Writes the request for tool 1 (split) or 2 (mono mix) from Source to Dest
// at the song's format, runs the converter and reads its reply.
bool RunImportConverter(const std::string& Source, const std::string& Dest, bool Split);

// The first track after Track (to 48) that is mono audio or empty; 0 when
// none, or when Track is 0 or 48.
int32_t NextFreeAudioTrack(int32_t Track);
// Count tracks can be reached from the current track by NextFreeAudioTrack.
bool EnoughFreeAudioTracks(int32_t Count);
// "3,4,5" for FirstTrack 3 and Count 3; "3," for Count 1.
std::string AudioTrackListText(int32_t FirstTrack, int32_t Count);
// 16 or 24 bits at 22,050, 44,100 or 48,000 Hz.
bool IsOfferableSongFormat(const WaveFileInfoRec& Info);
// The song clipboard holds audio.
bool ClipboardHasAudio();

// Turns the file into regions of the current track (and the tracks after it
// for a split). Interactive: the position dialog, undo levels and the mono
// question; Quiet: no naming of a single track, no right-channel copy, no
// recovery save and no refresh; ReplaceThru: the last tick to replace (0: the
// region's own length); DragDrop: Ctrl selects insert mode, no format question.
void ImportAudioFile(const std::string& FileName, bool Interactive, bool Quiet, int32_t ReplaceThru, bool DragDrop);

// After a song file was opened: a WAV of the same base name beside it goes
// into the track after the highest used one (asked first), or into track 8
// without a question for IntoTrack8.
void ImportCompanionWave(const std::string& SongName, bool IntoTrack8);

// The Import Wave command: the current track becomes audio (an empty one),
// the file is chosen and imported with the position dialog.
void ImportWaveCommand();
// Hook of the file chooser of ImportWaveCommand (window side).
extern std::string (*ChooseImportWaveFile)();

}  // namespace vx
