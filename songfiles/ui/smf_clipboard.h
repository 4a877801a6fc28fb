#pragma once
// The "Standard MIDI File" data on the desktop clipboard, under a MIME type
// of its own (the name other programs register for the format) and under the
// desktop's "audio/midi".
#include <cstdint>
#include <vector>

#include <QString>

namespace vx {

QString SMFClipboardMimeType();
// The desktop's MIME type of a Standard MIDI File, offered beside our own.
inline constexpr const char* kSMFDesktopMimeType = "audio/midi";

// Builds the data of the song clipboard (FromScrap) or the song; with
// ReturnMemory the bytes go to *memory and the clipboard is left alone,
// otherwise they are placed on the clipboard. False when nothing was built.
bool CopySMFToClipboard(bool FromScrap, bool ReturnMemory, std::vector<uint8_t>* memory);
// Reads the clipboard's data into the song clipboard or the song; false
// (after its message) when no usable data were there.
bool PasteSMFFromClipboard(bool IntoScrap);

}  // namespace vx
