/*
 * Forwards each typed read or write at a byte offset to the same-width accessor of the shared
 * MainOptions object. Nothing is cached here, so each call goes straight to that object.
 */
#include "songfiles/seq_options.h"

#include "settings/main_options.h"

namespace vx {

uint8_t SongOptByte(uint32_t off) { return MainOptions.GetByte(off); }
void SetSongOptByte(uint32_t off, uint8_t v) { MainOptions.SetByte(off, v); }
int16_t SongOptSmallInt(uint32_t off) { return MainOptions.GetSmallInt(off); }
void SetSongOptSmallInt(uint32_t off, int16_t v) { MainOptions.SetSmallInt(off, v); }
void SetSongOptInt32(uint32_t off, int32_t v) { MainOptions.SetInt32(off, v); }
std::string SongOptString(uint32_t off, uint32_t maxLen) { return MainOptions.GetShortString(off, maxLen); }
void SetSongOptString(uint32_t off, uint32_t maxLen, const std::string& v) { MainOptions.SetShortString(off, maxLen, v); }

}  // namespace vx
