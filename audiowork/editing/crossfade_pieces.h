#pragma once
// The crossfaded edges of an audio paste. When the clipboard is filled the
// 10 ms just before and just after the copied range are kept per slot as
// source pieces; the paste renders the destination's 10 ms at each edge
// (target pieces) and blends each pair into a new region placed at the
// block's edge, so the pasted audio fades in from its own pre-roll and the
// destination fades back in after it. Every piece is a region (time stamp
// 0) with a temporary wave file of its own. Main thread only.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

constexpr int kEdgeBefore = 0;
constexpr int kEdgeAfter = 1;
using TEdgePieces = EvPntr[2][kTrackSlotCount + 1];

struct TCrossfadePiecesVars {
  // The pieces of the copied side, kept with the clipboard.
  TEdgePieces SourceEdgePieces = {};
};
extern TCrossfadePiecesVars CrossfadePiecesVars;

// Frees the pieces of one edge (both edges with edge -1) and their files.
void FreeEdgePieces(TEdgePieces& pieces, int edge = -1);
// The ticks of 10 ms at the tempo in force at tick.
int32_t CrossfadeTicksAt(int32_t tick);
// Renders slot's audio over fromTick..thruTick (silence where it has none)
// into one piece; piece stays nil when the range holds no audio of the slot.
// False when the file could not be written whole.
bool RenderEdgePiece(int32_t slot, int32_t fromTick, int32_t thruTick, EvPntr& piece);
// Renders the selected audio slots' edge pieces of fromTick..thruTick into
// one edge of pieces, freeing what that edge held. False when a file could
// not be written whole (the edge is then empty).
bool RenderCrossfadePieces(int32_t fromTick, int32_t thruTick, bool before, TEdgePieces& pieces);
// Blends the source piece with the target piece (either may be nil) into
// a new region of the longer length: before the block the destination
// fades out while the source fades in, after it the source fades out while
// the destination fades in. out stays nil when neither holds samples; false
// when the file could not be written whole.
bool CrossfadePieces(EvPntr source, EvPntr target, bool before, EvPntr& out);

}  // namespace vx
