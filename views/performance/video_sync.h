#pragma once
// The video window's time mapping between the song and its video, and the
// decisions of keeping the two in step: when the video may start with the
// song, when a drift check is due and when a drift is corrected.
#include "settings/main_options.h"
#include <cstdint>

namespace vx {

// Its options bytes are named in settings/main_options.h.
namespace VideoOpt = MainOpt;

// The video position (seconds) shown at song time songMs: the video's start
// (the song time of its start tick) and the offset (positive: later) are
// taken off.
double VideoTimeAt(double songMs, int32_t offsetMs, int32_t startMs);
// The song time (ms) at which the video shows videoSeconds: the inverse.
double SongMsAtVideoTime(double videoSeconds, int32_t offsetMs, int32_t startMs);

struct TVideoStartState {
  bool SyncOn = true;
  bool Started = false;
  bool WindowExists = false;
  double SpeedFactor = 1.0;
  bool Recording = false;
  uint8_t SyncMethod = 0;  // 0 the video follows the song, 1 the song follows the video
};
// Whether the video starts with the song: sync on, not yet started, a window,
// at least half speed, and not while recording with the song following it.
bool VideoMayStart(const TVideoStartState& s);

// A drift check is due when none was made (lastMs 0) or intervalSec seconds
// have passed since the last one.
bool DriftCheckDue(uint32_t nowMs, uint32_t lastMs, int32_t intervalSec);
// A difference of toleranceMs or more is corrected; less is left alone.
bool DriftNeedsCorrection(double expectedSec, double actualSec, int32_t toleranceMs);

// The time bar: thumb position 0..100 of position in duration, and of a
// mouse press at x on a bar of the given width (8-pixel ends).
int32_t TimeBarPosition(double positionSec, double durationSec);
int32_t TimeBarPressPosition(int32_t x, int32_t width);

}  // namespace vx
