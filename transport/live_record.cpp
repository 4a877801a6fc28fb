/*
 * Links live channel messages as new nodes to the end of the keyboard take list.
 */
#include "transport/live_record.h"

#include <algorithm>

#include "song/event_list.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"

namespace vx {

bool LiveRecordingActive() { return Song.Switches && Song.Switches->ClockRunning && Song.Switches->Recording; }

void RecordLiveMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
  if (!LiveRecordingActive()) return;
  TRecordedList& list = Takes.RecordedKeyboardEvents;
  // A play tick behind the tail is raised to the tail's stamp, which keeps the list in time order:
  // 470 after 480 is stored as 480.
  const int32_t stamp = std::max(CurrentPlayTick(), list.Tail ? list.Tail->TimeStamp : 0);
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) {
    StopPlayback(true);
    return;
  }
  *e = EvRec{};
  e->EventType = status;
  e->ByteB = data1;
  e->ByteC = data2;
  e->TimeStamp = stamp;
  if (list.Tail) list.Tail->next = e;
  else list.Head = list.Cursor = e;
  list.Tail = e;
  ++list.Count;
}

}  // namespace vx
