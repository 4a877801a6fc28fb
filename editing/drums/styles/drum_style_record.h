#pragma once
// The audio drum style as a song of the accompaniment program carries it: a
// record of 26,320 bytes holding the fields of TDrumStyle in order, little
// endian, each aligned to its own size (the texts as a length byte and 255
// characters), the rest of the record zero. The style audio's name in it is
// relative to the Drums folder, with '\' between folders.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/drums/styles/drum_style.h"

namespace vx {

constexpr size_t kDrumStyleRecordSize = 26320;

std::vector<uint8_t> EncodeDrumStyleRecord(const TDrumStyle& style);
// False when the bytes are fewer than the record's fields take.
bool DecodeDrumStyleRecord(const std::vector<uint8_t>& bytes, TDrumStyle& style);

// Keeps the record that the song file carried as the open song's style
// (`SongDrumStyle`): the audio's name is joined to the Drums folder, and an
// empty style name is taken from that name up to its first folder. An empty
// or short record forgets any carried style.
void TakeCarriedDrumStyle(const std::vector<uint8_t>& record, const std::string& songFile);
// The song file whose record `SongDrumStyle` holds; the record serves only
// while that file is the open song.
extern std::string SongDrumStyleFile;

}  // namespace vx
