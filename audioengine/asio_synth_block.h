#pragma once
// The soft synths' own block for the driver's buffer switch when no song
// block comes from the preload rings: while the transport is stopped with the
// driver kept running (MIDI thru), and once a song's rings have played out
// while it still plays (the synths' tails). The synth groups 67-82 render
// with their aux 1/2 sends; the aux buses run through their inserts; each
// output port takes the aux returns routed to it, the master and port volume
// and its output inserts. When the song's rate is not the driver's, or the
// playback runs at another speed or pitch, the synths render at the song's
// rate and one resampler per output port brings each bus to the driver's,
// stretched and pitched as the playback is (the tails of a song played at
// another speed or pitch). While the transport is stopped the synths play at
// their own speed and pitch.
//
// Threads: PrepareAsioSynthBlock and FreeAsioSynthBlock on the main thread
// (they wait for a render under way); RenderAsioSynthBlock and
// AsioSynthPortFloats on the driver's thread, where nothing is allocated.
#include <cstdint>

namespace vx {

// Buffers for passes of passFrames frames on ports output ports; resamplers
// when songRate differs from driverRate or the speed and pitch last set ask
// for them. False (nothing renders) when memory runs out.
bool PrepareAsioSynthBlock(int32_t passFrames, int ports, int32_t songRate, int32_t driverRate);
void FreeAsioSynthBlock();
// Main thread: the playback's duration ratio (1 / speed) and pitch in cents
// for the resamplers. A prepared block whose settings change, or with reset
// one whose resamplers exist, gets its resamplers anew (cleared of what they
// held). False when memory runs out (nothing renders then).
bool SetAsioSynthBlockSpeed(double durationRatio, int32_t pitchCents, bool reset);
// One pass of passFrames driver frames into every output port's bus; false
// when nothing was rendered (no synth loaded, not prepared for this pass, or
// `wanted` false once the block is entered: a main thread that turned the
// synths off and saw no block begun waits for none).
// After true the caller reads the buses, then calls ReleaseAsioSynthBlock.
bool RenderAsioSynthBlock(int32_t passFrames, bool (*wanted)() = nullptr);
void ReleaseAsioSynthBlock();
// Main thread, once nothing makes the driver's thread want a synth block any
// more: waits until a block it began before has been released, so that the
// synth groups may be restarted or stopped.
void WaitForAsioSynthBlock();
// Port k's interleaved stereo floats after a true RenderAsioSynthBlock.
const float* AsioSynthPortFloats(int port);

}  // namespace vx
