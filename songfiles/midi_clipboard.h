#pragma once
// MIDI on the clipboard: the "Standard MIDI File" data that other programs
// exchange, built from the song clipboard (or the song) and read into the
// song clipboard (or a new song). The toolkit's clipboard is reached from
// songfiles/ui/; these are the data.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

constexpr const char* kSMFClipboardFormatName = "Standard MIDI File";

// A format 1 file of the song clipboard (FromScrap) or of the song; false
// (after message 738) when memory ran out.
bool BuildSMFClipboardData(bool FromScrap, std::vector<uint8_t>& out);
// Reads the data; nil or empty data give message 740. True when the data
// were read without error.
bool PasteSMFData(const uint8_t* data, size_t size, bool IntoScrap);

}  // namespace vx
