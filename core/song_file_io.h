#pragma once
// Buffered byte I/O for the song-file readers and writers: one shared input
// file and one shared output file, big-endian numbers and MIDI
// variable-length numbers. Errors are not raised: the first one of a run is
// kept in FileIOError, which the caller tests after reading or writing.
#include <cstdint>
#include <string>

#include "core/untyped_file.h"

namespace vx {

// Bytes read or written per system call. A refill never reads past
// SongInputSize, so the file stands exactly after the bytes a reader took.
constexpr int SongIOBufferSize = 4096;
// FileIOError codes of our own (the others are I/O result codes).
constexpr uint8_t FileIOPastEnd = 255;  // a read went past SongInputSize
constexpr uint8_t FileIOStop = 254;     // a reader stopped on purpose

extern TUntypedFile SongInputFile;
extern int32_t SongInputSize;      // bytes that may be read
extern int32_t SongInputPosition;  // bytes read so far; set to 0 before the first read
extern TUntypedFile SongOutputFile;
extern uint8_t FileIOError;

// Starts writing a freshly opened SongOutputFile: the buffer is emptied and
// output positions count from the file's start.
void BeginSongOutput();
// Appends a byte to the output buffer, writing the buffer out when it is full.
void WriteFileByte(uint8_t b);
// Writes what the output buffer still holds.
void FlushFileBytes();
// Offset in SongOutputFile of the next byte written, buffered bytes included;
// it costs no system call.
int64_t SongOutputPosition();
// Writes a block after the buffered bytes; `put` receives the bytes written.
void WriteSongOutputBlock(const void* buf, uint32_t count, uint32_t* put);
// Overwrites n (1-4) big-endian bytes written earlier at offset `at` (a chunk
// length filled in once the chunk is written): in the buffer while they are
// still there, else in the file, without moving the write position.
void PatchSongOutputBigEndian(int64_t at, uint32_t value, int n);
// The next input byte; 0 past SongInputSize (FileIOError then 255).
uint8_t ReadFileByte();

// n (1-4) bytes, most significant first.
uint32_t ReadBigEndian(int n);
void WriteBigEndian(uint32_t value, int n);
// The same directly on a file at its position; errors go to the I/O result.
uint32_t ReadBigEndianFromFile(TUntypedFile& f, int n);
void WriteBigEndianToFile(TUntypedFile& f, uint32_t value, int n);

// A MIDI variable-length number; -1 when it does not fit into 32 bits.
int64_t ReadVarLen();
void WriteVarLen(uint32_t value);

// Takes the pending I/O result into FileIOError; when it is not 0, reports it
// with DosError and returns false.
bool ErrorCheck();
// Shows the text of an error code in an error box.
void DosError(int code);
// The same with the file it concerns: the text, ": " and the file name.
void DosErrorInFile(int code, const std::string& fileName);
// The text DosError shows for a code.
std::string DosErrorText(int code);

}  // namespace vx
