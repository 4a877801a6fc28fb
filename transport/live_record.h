#pragma once
// Events recorded from the computer keyboard (two keys of the main window)
// and from add-ons while the transport records. They are kept in the live
// record list, RecordedKeyboardEvents of the take handling, whose finisher
// moves them into the record track when recording stops. Main thread only.
#include <cstdint>

namespace vx {

// Appends a channel message at the current play tick (never before the
// list's last event) while the transport runs and records; nothing
// otherwise. When no node can be had, recording stops.
void RecordLiveMidiEvent(uint8_t status, uint8_t data1, uint8_t data2);
// The transport runs and records.
bool LiveRecordingActive();

}  // namespace vx
