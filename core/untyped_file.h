#pragma once
// Binary files read and written in records, with errors collected in the I/O
// result instead of raised: every failing call leaves a code there, which the
// caller takes with IOResult() (reading clears it). The codes are the classic
// run-time library numbers that the error texts are keyed by:
//   2 file not found, 3 path not found, 4 too many open files, 5 access denied,
//   6 invalid handle, 8 not enough memory, 17 rename across devices,
//   100 unexpected end of file, 101 disk full, 103 file not open,
//   104 not open for input, 105 not open for output, 150 write protected,
//   160 device write fault, 161 device read fault.
#include <cstdint>
#include <string>

namespace vx {

// Opening mode of ResetFile: 0 read only, 1 write only, 2 read and write.
extern uint8_t FileMode;

// The pending I/O result of the calling thread; reading it clears it.
int IOResult();
// The pending code without clearing it.
int PendingIOResult();
// Sets the pending code (0 clears it).
void SetIOResult(int code);
// The I/O result code for a system error number; `writing` tells a failed
// write from a failed read where the system does not.
int IOCodeFromErrno(int err, bool writing);

class TUntypedFile {
 public:
  TUntypedFile() = default;
  ~TUntypedFile();
  TUntypedFile(const TUntypedFile&) = delete;
  TUntypedFile& operator=(const TUntypedFile&) = delete;

  std::string Name;
  int Handle = -1;
  uint32_t RecSize = 128;
  uint8_t OpenMode = 0;  // the FileMode it was opened with
};

void AssignFile(TUntypedFile& f, const std::string& name);
// Opens an existing file in the current FileMode, at its start.
void ResetFile(TUntypedFile& f, uint32_t recSize = 128);
// Opens in read-only mode whatever FileMode holds.
void ResetFileReadOnly(TUntypedFile& f, uint32_t recSize = 128);
// Creates the file or empties an existing one, opened for reading and writing.
void RewriteFile(TUntypedFile& f, uint32_t recSize = 128);
// Opens for reading and writing without emptying it.
void OpenFileNoTruncate(TUntypedFile& f, uint32_t recSize = 128);
bool FileIsOpen(const TUntypedFile& f);

// Reads or writes count records. Without `done` a short transfer is an error
// (100 for reading, 101 for writing); with it, `done` receives the records moved.
void BlockRead(TUntypedFile& f, void* buf, uint32_t count, uint32_t* done = nullptr);
void BlockWrite(TUntypedFile& f, const void* buf, uint32_t count, uint32_t* done = nullptr);
// Writes count bytes at a byte offset without moving the file's position;
// the I/O result code (0 when all were written).
int BlockWriteAt(TUntypedFile& f, int64_t offset, const void* buf, uint32_t count);
void CloseFile(TUntypedFile& f);
// Size and position in records; -1 with an I/O result when the file is not open.
int64_t FileSizeRecs(TUntypedFile& f);
int64_t FilePosRecs(TUntypedFile& f);
void SeekFile(TUntypedFile& f, int64_t rec);

}  // namespace vx
