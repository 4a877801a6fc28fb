#pragma once
// Song playback of the audio tracks: the start that positions every audio
// track on the region under the start tick and queues the first blocks, the
// block mix that reads each track's part of a block from its region files and
// adds it into the port buses, the restart after a jump and the stop that
// closes every file and frees every buffer.
//
// Threads: start, restart and stop run on the main thread; the block mix runs
// on the thread that refills the devices (the audio thread). Every buffer the
// mix touches is allocated by the start.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <limits>

#include "core/shared_records.h"
#include "song/bar_changes.h"
#include "song/song.h"

namespace vx {

extern int16_t PlayList[96];
// What the transport hands in at a play start: the speed, the pitch shift
// and whether the loop plays.
struct TPlayRun {
  double Speed = 1.0;
  int32_t PitchShiftCents = 0;
  bool Loop = false;
};

// Takes the song's repeat sections for a playback from tick (none while
// recording, looping or under outside sync; none for tick MaxInt).
void PrepareRepeats(int32_t tick);
// Where the block at MixPos of readSize bytes jumps back to its section's
// start: the bytes before the jump (0 .. readSize - 1), or -1 when it plays
// straight on. Moves to the next section when the block ends the last pass.
int32_t RepeatSplitOffset(int32_t readSize);
// Moves the track reads to a tick (the conductor's jump); the tick.
int32_t JumpMixToTick(int32_t startTick);
// The same for a block at pos (mono file bytes).
int32_t RepeatSplitOffsetAt(int64_t pos, int32_t readSize);
// A bar repeat or the song loop will still bring the tracks back. While the
// conductor window's loop is set (or was taken once in this run) it alone
// decides where playback jumps: the engine then follows neither the bar
// repeats nor the song loop, and the audio keeps with the MIDI.
bool RepeatStillToCome();
// The conductor window's jump inside the block at pos of readSize bytes: the
// bytes before the loop end's first byte after it, with the tick playback
// continues at in target (the loop is updated as the engine does); -1 when
// the block does not reach a pending jump.
int32_t ConductorSplitOffsetAt(int64_t pos, int32_t readSize, int32_t& target);
// One block of the song at MixPos, spliced at a repeat end when one falls
// inside it.
void MixSongBlock(int32_t readSize);
// Counts a pass of the section being played and positions every track's
// reads at its start (files closed); the section's start tick.
int32_t JumpToRepeatStart();
// Mono file bytes of a section start tick, whole samples.
int64_t RepeatStartFileBytes(int32_t tick);
// A repeat or loop jump from fromBytes back to toBytes (mono file bytes):
// the soft synths' sounding notes end at the jump and the MIDI that follows
// is timed after it on the synths' one time line.
void NoteSynthJump(int64_t fromBytes, int64_t toBytes);
// What the block scheduler adds to the song's times for the synths after the
// jumps so far (samples; -1 before the first jump).
int64_t SynthJumpOffsetSamples();
// The first byte after the section holding tick (or the next one), mono file
// bytes: a section shorter than four blocks of blockBytes is lengthened to
// four, so that one block never crosses two section ends.
int64_t RepeatEndFileBytes(int32_t tick, int32_t blockBytes);
// The block the next start splits at a section end: the wave devices' block,
// or the preload refill's merged read on the driver path.
int32_t SectionBlockBytesOfNextStart();
// A loop from fromTick up to endTick (the first tick after it) shorter than
// four of those blocks ends where four blocks end instead: the new end tick
// (main thread, before the start).
int32_t LengthenShortLoop(int32_t fromTick, int32_t endTick);

// Block sizes.
int32_t BytesPerSample();
int32_t MMEBlockFileBytes();
int32_t TrackReadBytes();
int32_t TrackWorkBufferBytes();
bool ResamplingNeeded();

// Copies the next bytes of a region into dest (see the .cpp); false on a
// missing file or a short read (dest keeps what it had: silence).
bool ReadTrackRegionAudio(int track, const std::string& fileName, int64_t fileOffset, bool always, uint8_t* dest,
                          int64_t remaining, int64_t count);
bool IsCurrentRecordTrack(int track);
bool NextAudioRegion(int track);
void BuildAudioPlayList();
int64_t TrackFirstRegionBytes(int track);

// Start, restart, stop.
bool StartAudioPlayback(bool restart, TSong& song = Song);
void PrepareTrackMix(int32_t startTick);
// Positions the tracks at the tick, takes the mixer's volumes and the tracks'
// controllers up to it and allocates every buffer the mix uses; false (with
// the message) when memory runs out.
bool PrepareSongMix(int32_t startTick, TSong& song = Song);
// PrepareSongMix with the plug-in host streaming from the tick when some group
// holds a plug-in: the soft synths' pool cleared and their controllers chased.
// The playback start and the mixdown begin with it.
bool PrepareSongMixWithPlugins(int32_t startTick, TSong& song = Song);
// This playback renders soft synths (a synth is loaded and real-time
// plug-ins are on).
bool SoftSynthsPlaying();
// The plug-in host streams for this playback (some group holds a plug-in),
// or while the driver runs with no song mix; any thread.
bool PluginsStreaming();
// While the driver runs with no song mix ("ASIO Always On" while stopped, or
// input recorded without playback) the host streams from 0, so that the
// driver's callback renders the soft synths' MIDI thru and the input-monitor
// effects (main thread; nothing without the driver running or during a song).
void StartIdlePluginStreaming();
void StopIdlePluginStreaming();
// The host streams with no song mix (any thread).
bool IdleSynthsStreaming();
// The end of a mixdown: the soft synths' pending note-offs handed over, then
// everything StopAudioPlayback ends.
void EndSongRender();
void PositionTrackReads(int32_t tick);
// The same for the tracks' reads from pos (mono file bytes).
void PositionTrackReadsAt(int64_t pos, int32_t tick);
void RestartAudioOutput();
void StopAudioPlayback();
void CloseTrackFiles();
void MirrorStereoPartnerSettings(TSong& song = Song);

// One block (or the part of one from offset) of the song's audio into
// OutputPortBuffers; fromPreload takes the tracks from the preload ring.
void MixAudioBlock(int32_t offset, int32_t count, bool fromPreload, bool mixTracks);

struct TAudioPlayback {
  // Region reads: one file per slot, an optional read-ahead buffer per slot.
  // Open descriptors, -1 when closed.
  int TrackFileHandles[97] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int SharedTrackFile = -1;
  int64_t TrackIOBufferPos[97] = {};
  // Slots whose buffer exists: TrackIOBuffers[slot].size() == TrackBufferBytes.
  std::vector<uint8_t> TrackIOBuffers[97]{};

  // The play state the mix walks.
  int64_t MixPos = 0;       // mono file bytes of the next sample produced
  int64_t MixEndByte = 0;
  int64_t TrackRegionPos[97] = {};
  EvPntr TrackCurRegion[97] = {};
  uint8_t TrackDone[97] = {};
  int16_t PlayListCount = 0;
  int16_t TracksStillPlaying = 0;
  int16_t TracksWithAudio = 0;
  TPlayRun PlayRun{};
  int32_t BlockSplitOffset = 0;
  uint8_t ThruReached = 0;
  bool StopAtThruMode = false;
  int32_t StopAtThruTick = 0;  // the song's Thru position while that mode is on

  // Bar repeats the playback follows (taken at its start; empty when none are
  // in force), the section being produced (MaxInt once none is left) and the
  // passes made through it.
  std::vector<TRepeatSection> PlaybackRepeats{};
  int32_t RepeatStartTickMME = std::numeric_limits<int32_t>::max();
  int32_t RepeatPassCountMME = 0;
  // The song tick of the block MixAudioBlock mixed last (its thread's).
  int32_t MixedBlockTick = 0;
};
extern TAudioPlayback AudioPlay;

// The port buffers after a block: device samples, PortBufferBytes each.
const uint8_t* OutputPortBuffer(int port);
// The same block as interleaved stereo floats (master stage applied, not
// clipped).
const float* OutputPortFloats(int port);
// Reads count bytes from offset of the track's block at basePos (mono file
// bytes) into work, walking its regions (gaps silent, Thru and punch-in
// honoured); false while the track's first region lies after the block.
// With served, the caller has not cleared work: when the track's read-ahead
// buffer already holds the whole span, *served points at it there and work
// is left alone; otherwise *served is null and work is cleared and filled.
bool ReadTrackSpan(int track, int64_t basePos, int32_t offset, int32_t count, int64_t thruBytes, uint8_t* work,
                   const uint8_t** served = nullptr);
// Mixes and queues the next block on every output port (song mode of the
// MME block cycle); false when a block cannot be allocated.
bool FillNextSongBlock();

// The song sample's tick, and a tick's song milliseconds, on the playback
// side's tempo segments: the soft synths' block scheduling counts in them.
int32_t SampleToTick(int64_t sample);
int32_t TickToMsForSynths(int32_t tick);

}  // namespace vx
