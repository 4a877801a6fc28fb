#pragma once
// The MME output block cycle: each block a device hands back asks for the
// next one. In wave-file mode the blocks come from one wave file (a file of
// three or more channels is folded to stereo with the mixer settings of
// tracks 1..n); blocks smaller than 4,096 bytes are gathered eight at a time
// into one device buffer.
#include <cstdint>
#include <string>

#include "platform/devices/audio.h"

namespace vx {

// Produces and queues the next block on every output port; false when a
// header or block cannot be allocated or prepared.
bool FillNextWaveOutBlock();
// Queues one block on a port (counted in OutputBuffersPending unless
// uncounted); the device's error code.
MMRESULT WriteWaveOutBlock(int port, HWAVEOUT device, WAVEHDR* header, bool uncounted);
// Prepares (large blocks) and queues one port's block: a preparation that
// fails closes the port, says so and gives false; a failed write is told and
// the block counts as produced (true).
bool PrepareAndWriteWaveOutBlock(int port, WAVEHDR* header, bool uncounted);
// One zeroed block on every output port, queued uncounted.
void QueueSilentBlocks();
// Frees the blocks still waiting in the small-block queue.
void FreeSmallBlockQueue();

// Stereo bytes to bytes of the multichannel file while one plays.
int64_t WaveFileBytesForChannels(int64_t bytes);
// Folds a block of WaveFileChannelCount 16-bit channels into stereo
// (bytes: the stereo bytes to produce), saturating at the sample limits.
void MixWaveFileChannels(int32_t bytes, const int16_t* source, int16_t* dest);
// Takes the pending wave file's format as the stream's; false when its
// header cannot be read.
bool AdoptWaveFileFormat();
// Keeps one channel of an interleaved stereo input block of IOBits samples in
// place (the left or right one by the mono input channel setting), for a
// mono take from a stereo stream; the bytes kept, half of the whole frames.
uint32_t ThrowAwayUnusedChannel(char* Block, uint32_t Bytes);
// The sample rate in a wave file's header; 0 when it cannot be read.
int32_t WaveFileSampleRate(const std::string& fileName);

// Plays a wave file on output port 1 through the block cycle (the entry
// the multitrack wave player calls). False, with the reason shown, when the
// file or the device cannot be opened or a first block cannot be made.
// startByte: where in the file's data playback begins (rounded down to a
// whole frame).
// followSongRepeats: the file runs along the song's time line from its start
// (the multitrack wave player's files), so the song's bar repeats and the
// loop jump back inside it as they do in song playback.
bool StartWaveFilePlayback(const std::string& fileName, int64_t startByte = 0, bool followSongRepeats = false);
// Ends wave-file mode: stops output and gives the song its own format back.
void StopWaveFilePlayback();

}  // namespace vx
