/*
 * Builds MIDI clipboard data and reads it back, leaving the format itself to BuildSMF and
 * ReadSMFFromMemory and adding the error messages.
 */
#include "songfiles/midi_clipboard.h"

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "songfiles/smf_reader.h"
#include "songfiles/smf_writer.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

bool BuildSMFClipboardData(bool FromScrap, std::vector<uint8_t>& out) {
  TSmfBuildOptions o;
  o.FromScrap = FromScrap;
  o.Clipboard = true;
  const bool ok = BuildSMF(o, out);
  if (!ok) ShowErrorBox(PS(738), PS(28));
  return ok;
}

bool PasteSMFData(const uint8_t* data, size_t size, bool IntoScrap) {
  if (!data || size == 0) {
    // Quiet runs get the false result without a message box.
    if (!SongFileQuiet()) ShowErrorBox(PS(740), PS(28));
    return false;
  }
  return ReadSMFFromMemory(data, size, IntoScrap);
}

}  // namespace vx
