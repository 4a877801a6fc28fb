#pragma once
// The option-record positions a song file reads and writes, reached by their
// byte position in the stored options record.
#include <cstdint>
#include <string>

namespace vx {

uint8_t SongOptByte(uint32_t off);
void SetSongOptByte(uint32_t off, uint8_t v);
int16_t SongOptSmallInt(uint32_t off);
void SetSongOptSmallInt(uint32_t off, int16_t v);
void SetSongOptInt32(uint32_t off, int32_t v);
std::string SongOptString(uint32_t off, uint32_t maxLen);
void SetSongOptString(uint32_t off, uint32_t maxLen, const std::string& v);

}  // namespace vx
