#pragma once
// One read buffer and one write buffer between the audio edit and save copies
// and the disk, so that the disk sees blocks of the user's edit/save buffer
// size whatever the callers' piece sizes. Main thread only; one buffered copy
// at a time. I/O errors are left in FileIOError (the first one wins).
#include <cstdint>

#include "core/untyped_file.h"

namespace vx {

constexpr int32_t kEditBufferCapacity = 98304;  // 65,536 x 1.5

struct TFileIoVars {
  uint8_t EditReadBuffer[kEditBufferCapacity]{};
  uint8_t EditWriteBuffer[kEditBufferCapacity]{};
  int32_t EditReadPos = 0;   // 1-based next unread byte; 0 empty
  int32_t EditReadFill = 0;  // bytes placed by the last refill
  int32_t EditWritePos = 1;  // 1-based next free byte; 1 empty
};
extern TFileIoVars FileIoVars;

// The "Buffer Size for Edit/Save:" setting of the options record, or 1.5 times it for 24-bit songs so blocks hold whole samples.
int32_t EditBufferBytes();

void ResetBufferedRead();
void ResetBufferedWrite();
// Copies the next count bytes of f (opened with record size 1) into dest;
// read tells how many were really in the file. count must not exceed
// EditBufferBytes(); a larger one reads nothing.
void BufferedBlockRead(TUntypedFile& f, void* dest, int32_t count, int32_t& read);
void BufferedBlockWrite(TUntypedFile& f, const void* src, int32_t count, int32_t& written);
// Writes what the buffer holds; the buffer is not emptied.
void FlushBufferedWrite(TUntypedFile& f);

}  // namespace vx
