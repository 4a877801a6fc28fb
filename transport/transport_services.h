#pragma once
// What the transport, the take handling and the drain of the engine's ring
// ask of the code above them and need an answer or a deed for: questions,
// the audio commands a take needs, window states the playback depends on.
// Filled once by the program's install routine; an empty entry gives the
// answer named beside it. What only tells the windows that something changed
// goes out as a song notice (song/song_notice.h).
#include <cstdint>
#include <string>

namespace vx {

struct TTransportServices {
  // The keep-looped-take dialog: true for its Yes button (empty: keep).
  bool (*AskKeepLoopedTake)() = nullptr;
  // A Yes/No question the remote partner may answer (empty: the UI services' question).
  bool (*AskAnswerable)(const std::string& text) = nullptr;
  bool (*InsertBlankTrack)(int32_t track) = nullptr;
  // The merge of recorded mixer moves (empty: merged like any other take);
  // leaves ScratchEventCount at the number of events the track received.
  void (*MergeRecordedMixerMoves)(int32_t track, bool cleanup) = nullptr;
  // Recorded volume to volume nodes between two ticks (empty: option off).
  void (*ConvertVolumeEventsToNodes)(int32_t track, int32_t from, int32_t thru) = nullptr;
  // A take file becomes a region of the track at the tick (keepFile: the
  // take file itself is renamed to the region's file); false when it could not.
  bool (*InsertWaveFileIntoTrack)(int32_t tick, int32_t track, bool keepFile, const std::string& path) = nullptr;
  // A fresh temporary wave file name (empty: none).
  std::string (*NewTempWaveFileName)() = nullptr;
  // A stereo take split into two mono files; false when it could not.
  bool (*SplitStereoTake)(const std::string& source, const std::string& left, const std::string& right) = nullptr;
  // A wave file's data moved so that newLength bytes from newStart begin at dataStart.
  bool (*ReframeWaveData)(const std::string& path, int32_t dataStart, int32_t newStart, int32_t newLength) = nullptr;
  // The audio track's undo level before a take lands on it.
  void (*SaveAudioTrackUndo)(int32_t track) = nullptr;
  // The notation redraws for playback at the start (engraver spacing off while
  // playing, or fixed bars per line in editable mode).
  bool (*NotationRedrawsForPlayback)() = nullptr;
  // The notation keeps its layout at a stop (no scroll-ahead, bars per line on
  // without a fixed value, and no engraver change during playback).
  bool (*NotationKeepsLayoutAtStop)() = nullptr;
  // The floating VU meter window is open (input monitoring comes back at a stop).
  bool (*FloatingMeterOpen)() = nullptr;
  // Level of a track's volume-node envelope at a tick (negative: none).
  int32_t (*VolumeNodeLevelAt)(int32_t track, int32_t tick) = nullptr;
  // Hands the gain nodes to the engine; empty: none.
  void (*AssignGainNodes)() = nullptr;
  // The user holds the position slider (the displays leave it alone).
  bool (*SliderDragging)() = nullptr;
  // A take starts: the jukebox stops playing its list (empty: no jukebox).
  void (*EndJukeboxMode)() = nullptr;
  // A window of the program has the focus (empty: yes); the engine's notify pace.
  bool (*ProgramIsForeground)() = nullptr;
};
extern TTransportServices TransportServices;

}  // namespace vx
