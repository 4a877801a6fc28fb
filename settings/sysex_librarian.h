#pragma once
// The sysex librarian's logic: the 24 banks kept with the song (their bytes
// in temporary bank files), sending bytes to a port piece by piece through
// the engine's long-message buffers, a sysex event's data sent to its
// track's port, and sysex arriving outside a receive while recording, which
// becomes type-125 events of the take. The window (settings/ui) drives these.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/shared_records.h"

namespace vx {


struct TSysexLibrarianVars {
  // The slot the last librarian operation addressed (1..24).
  uint16_t SysexCurrentSlot = 1;
  // The MIDI input port used for receiving; requests go out on the output port
  // of the same number.
  uint8_t SysexInPort = 1;
};
extern TSysexLibrarianVars SysexLibrarianVars;


// Sends the bytes to an output port (1-based; above the open ports means the
// highest), cut into pieces that end after each F7 or at the end of the data.
// Before a piece that ends with F7 it waits SysexDelay ms. dispatch lets
// window messages run while waiting; progress, when given, hears the bytes
// sent so far after each piece. Stops when SysexBusy is cleared meanwhile or
// an output buffer cannot be had. The number of bytes sent.
int64_t SendSysexBytes(uint8_t port, const uint8_t* data, size_t n, bool dispatch,
                       const std::function<void(int64_t sent)>& progress = {});

// Sends a type-125 event's bytes to the track's output port.
void SendSysexEventData(EvPntr event, int32_t track);

// The bank's bytes from its file; false when the file cannot be read.
bool ReadSysexBank(int slot, std::vector<uint8_t>& bytes);
// Replaces the bank's file with the bytes (through a temporary file, so a
// failed write keeps the old bank) and sets Size; 0 or the errno.
int WriteSysexBank(int slot, const std::vector<uint8_t>& bytes);
// Empties the slot: its file is deleted and Size becomes 0.
void ClearSysexBank(int slot);

// The list line of a slot.
std::string SysexBankLine(int slot);


}  // namespace vx
