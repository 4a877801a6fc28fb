#pragma once
// Running an outside audio tool over the highlighted audio of the selected
// tracks: the request "INPUT.TXT" in the tool's folder (one numbered group
// of lines per piece of audio), the tool's run, its reply "OUTPUT.TXT", and
// the results put back on their tracks under one undo level.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

struct TAudioToolRun {
  // The request being prepared: counting only, or writing groups into
  // ToolRequestText.
  bool ToolRequestWriting = false;
  int32_t ToolRequestCount = 0;
  int32_t ToolRequestTrack = 0;
  std::string ToolRequestText{};
  // The catalogue entry (1-based) being run; its name captions the undo level.
  int32_t RunningToolIndex = 0;
};
extern TAudioToolRun ToolRun;

struct TAudioToolHooks {
  // Disables (false) or re-enables and focuses (true) the main window.
  void (*EnableMainWindow)(bool enable) = nullptr;
  // The channel choice (0 both, 1 left, 2 right) of the active child window
  // when that is an audio edit window; -1 otherwise.
  int (*ActiveAudioEditChannel)() = nullptr;
  // Names output ports 17..32 after the plug-in host's synth tracks when its
  // window exists.
  void (*RefreshSynthPortNames)() = nullptr;
};
extern TAudioToolHooks AudioToolHooks;

// One piece of audio: counts it, and while writing adds its eight group
// lines. startByte and byteCount are within the source's audio data of
// dataSize bytes; regionEvent (nil for a rendered piece) is its region, in
// the song clipboard's list of the slot with inClipboard.
void WriteAudioToolRequest(const std::string& inputFile, int64_t fileOffset, int64_t startByte, int64_t byteCount,
                           int32_t tick, int64_t dataSize, EvPntr regionEvent, bool inClipboard);
// -1 when event is the last of the slot's list; else the tick of the next
// audio region after it, 0 when none follows.
int32_t NextRegionStart(EvPntr event, int32_t track, bool inClipboard);
// The request's head lines (program folder, temp folder, tool, counts and
// format); preview24 is only written for 24-bit songs.
std::string AudioToolRequestHead(const std::string& programFolder, int32_t tool, int32_t inputCount,
                                 bool withPreview24);

// Passes the pieces of the regions of one slot between fromTick and
// thruTick to WriteAudioToolRequest (the regions' own files); the bytes.
int64_t PassSlotRegionsToRequest(int32_t slot, int32_t fromTick, int32_t thruTick);

// Runs catalogue entry toolIndex (1-based) over fromTick..thruTick.
void RunAudioEffectsTool(int32_t fromTick, int32_t thruTick, int32_t toolIndex);
// Reads the tool's reply and request back and places the results; true
// when the reply said success.
bool PlaceAudioToolResults(int32_t toolIndex);
// The same for a tool folder (with '/'); singleFile: the inputs are
// rendered files of ours, erased once read.
bool PlaceAudioToolResultsIn(const std::string& folder, bool singleFile);
// Removes the audio regions between the ticks from the selected audio slots
// (all with allTracks) among firstTrack..48 and firstTrack+48..96; with
// firstTrack 1 the old lists go to the open undo level.
void RemoveAudioInRange(int32_t fromTick, int32_t thruTick, bool allTracks, int32_t firstTrack);
// True when the temporary folder's drive has room for the audio of the
// (selected) audio tracks, twice a header, a margin and extra bytes.
bool EnsureDiskSpaceForAudio(int64_t extra, bool selectedOnly);

// The reply file says success: a line that is "SUCCESS=TRUE" (trimmed,
// any case).
bool ToolReplySaysSuccess(const std::string& replyPath);

}  // namespace vx
