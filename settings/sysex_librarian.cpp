/*
 * Sends sysex bytes to a MIDI port one message at a time and keeps each bank as a file paired with
 * its Size in SongFileVars. SendSysexBytes finds the pieces, and SendPiece copies each into an
 * engine buffer, waits for the driver and gives the buffer back. SysexBusy in Song.Switches is
 * both permission and stop signal: it must be set before SendSysexBytes runs, and clearing it ends
 * the transfer at the next piece boundary.
 */
#include "settings/sysex_librarian.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/message_pump.h"
#include "engine/vxseq32.h"
#include "platform/file_io.h"
#include "settings/ini_variables.h"
#include "settings/song_file_settings.h"
#include "settings/sysex_data.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TSysexLibrarianVars SysexLibrarianVars;
namespace {


void Wait(uint32_t ms, bool dispatch) {
  if (ms == 0) return;
  if (dispatch) WaitDispatchingMessages(ms);
  else BusyWait(ms);
}

bool Busy() { return Song.Switches && Song.Switches->SysexBusy.load(); }

// Sends one piece and waits for the driver to take it; false when no output
// buffer could be had.
bool SendPiece(uint8_t port, const uint8_t* data, size_t n, bool dispatch) {
  MIDIHDR* hdr = AllocateOutBuffer(port, static_cast<int32_t>(n));
  if (!hdr) return false;
  std::memcpy(hdr->lpData, data, n);
  if (data[n - 1] == 0xF7) Wait(Ini.SysexDelay, dispatch);
  if (SendSysexBuffer(port, hdr)) {
    // An add-on capturing the output sees the piece too.
    AddSysexToCapture(true, data, n);
    // The driver owns the buffer until it sets MHDR_DONE, so deleting it sooner would pull memory
    // from under a running send.
    while (!(hdr->dwFlags.load() & MHDR_DONE)) {
      if (dispatch) ProcessAllMessages();
      BusyWait(1);
    }
  }
  DeleteOutBuffer(&hdr);
  return true;
}

}  // namespace

int64_t SendSysexBytes(uint8_t port, const uint8_t* data, size_t n, bool dispatch,
                       const std::function<void(int64_t)>& progress) {
  // The ports take whole messages, so a piece is never cut inside one.
  int64_t sent = 0;
  size_t start = 0;
  while (start < n) {
    if (!Busy()) break;
    size_t end = start;
    while (end < n && data[end] != 0xF7) ++end;
    // The step past F7 keeps it in the piece, and min holds a tail without F7 inside the data:
    // with F0 41 F7 F0 42 the pieces are bytes 0 to 2 and 3 to 4.
    end = std::min(end + 1, n);
    if (!SendPiece(port, data + start, end - start, dispatch)) break;
    sent += static_cast<int64_t>(end - start);
    if (progress) progress(sent);
    start = end;
  }
  return sent;
}

void SendSysexEventData(EvPntr event, int32_t track) {
  if (!event || !Song.TrackVars || !Song.Switches || track < 1 || track > kSongTrackCount) return;
  const std::vector<uint8_t> bytes = SysexEventBytes(event);
  if (bytes.empty()) return;
  // Without this the first Busy check in SendSysexBytes would end the transfer with nothing sent.
  Song.Switches->SysexBusy.store(true);
  SendSysexBytes(Song.TrackVars->Port[track], bytes.data(), bytes.size(), false);
  Song.Switches->SysexBusy.store(false);
}

bool ReadSysexBank(int slot, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (slot < 1 || slot > kSysexBankCount) return false;
  std::string data;
  if (!ReadWholeFile(SysexBankFileName(slot), data).Ok()) return false;
  bytes.assign(data.begin(), data.end());
  return true;
}

int WriteSysexBank(int slot, const std::vector<uint8_t>& bytes) {
  if (slot < 1 || slot > kSysexBankCount) return EINVAL;
  if (!WriteFileReplacing(SysexBankFileName(slot), std::string(bytes.begin(), bytes.end())))
    return errno ? errno : EIO;
  // Size changes only after the write succeeded, so it still describes the old file after a
  // failure.
  SongFileVars.SysexBanks[slot].Size = static_cast<int32_t>(bytes.size());
  return 0;
}

void ClearSysexBank(int slot) {
  if (slot < 1 || slot > kSysexBankCount) return;
  std::remove(SysexBankFileName(slot).c_str());
  SongFileVars.SysexBanks[slot].Size = 0;
}

std::string SysexBankLine(int slot) {
  const TSysexBank& b = SongFileVars.SysexBanks[slot];
  std::string line = std::to_string(slot);
  if (slot < 10) line += ' ';
  line += ' ';
  std::string name = b.Name.substr(0, kSysexBankNameLength);
  // Cutting and padding the name to one length keeps the columns behind it aligned.
  name.resize(kSysexBankNameLength, ' ');
  line += name;
  line += b.SendOnLoad ? " A" : " -";
  line += "  " + std::to_string(b.Port);
  line += b.Port < 10 ? "  " : " ";
  line += std::to_string(b.Size);
  return line;
}


}  // namespace vx
