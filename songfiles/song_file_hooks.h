#pragma once
// What the song files ask of the subsystems above them. The program installs
// these at start-up; each empty hook does the least (nothing converted).
// Questions, alerts and the Escape poll go through the UI services.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TSeqRegion;

struct TSongFileHooks {
  // The jukebox advances songs or a batch conversion runs (no error boxes then).
  bool (*IsJukeboxOrBatchBusy)() = nullptr;
  // The comments window's text and its replacement by a loaded song.
  std::string (*GetComments)() = nullptr;
  void (*SetComments)(const std::string& text, bool showWindow) = nullptr;
  // Converts the audio of the regions read for appended tracks, recorded at
  // rate and bits, to the song's rate and depth; each region then names its
  // converted file. False (the regions as read) when any cannot be converted.
  bool (*RunConverterForAudioFormat)(std::vector<TSeqRegion>& regions, int32_t rate, int32_t bits) = nullptr;
  // Moves audio regions to the ticks of their millisecond starts.
  void (*RealignAudioEventsToTempo)() = nullptr;
  // The same for the regions held in the song clipboard.
  void (*RealignClipboardAudioToTempo)() = nullptr;
  // The overview of a region's wave file: ovuSize bytes stored at ovuOffset
  // of the file (right behind the region's image), or with ovuOffset 0 read
  // from its ".OVU" companion, else built from the file; false when neither works.
  bool (*LoadOrBuildOvuFile)(const std::string& waveFile, int64_t ovuOffset, int32_t ovuSize,
                             std::string& overview) = nullptr;
  void (*ConvertTrackVolumeToNodes)(int track) = nullptr;
  // Removes ms milliseconds from fromTick out of one slot, quietly (the
  // span a dropped file takes); false when refused.
  bool (*DeleteTimeSectionQuiet)(int32_t fromTick, bool saveUndo, bool preserveControllers, double ms,
                                 bool adjustNotes, bool closeGap, int32_t track) = nullptr;
  // A song file's write begins and ends (its progress window comes and goes
  // with it). copiesAudio: a save that copies the regions' audio into the
  // file (not the recovery copy); clipboard: the song clipboard is written.
  void (*SaveBegins)(bool copiesAudio, bool clipboard) = nullptr;
  void (*SaveEnds)() = nullptr;
  // Audio bytes copied into the file since the last call.
  void (*SaveProgressBytes)(uint32_t bytes) = nullptr;
  // The save's progress window was asked to cancel (during a write, or of
  // the write that ended last).
  bool (*SaveCancelled)() = nullptr;
};
extern TSongFileHooks SongFileHooks;

// The jukebox or a batch conversion is busy: song files raise no boxes then.
bool SongFileQuiet();

}  // namespace vx
