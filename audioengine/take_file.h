#pragma once
// One recording take on disk: a PCM WAV whose "fmt " chunk is written at
// creation and whose chunk sizes are fixed at close. Data goes through a
// buffer of half a second; a failed or short write is remembered, and the
// close then fixes the sizes for what did reach the disk, so the file stays
// a readable WAV of everything written before the failure.
//
// Threads: one thread writes at a time (the audio thread while recording
// through the wave devices, the main thread for the JACK driver and at close).
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

class TTakeFile {
 public:
  TTakeFile() = default;
  ~TTakeFile() { Close(); }
  TTakeFile(const TTakeFile&) = delete;
  TTakeFile& operator=(const TTakeFile&) = delete;

  // Creates (replaces) the file; false with errno left when it cannot be made.
  bool Create(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t bufferBytes);
  // Appends; false once any write has failed (later data is not written).
  bool Write(const void* data, size_t bytes);
  // Writes what is buffered, fixes the sizes and closes; false when a write
  // failed on the way (the file is still closed with correct sizes).
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  bool Failed() const { return failed_; }
  const std::string& Path() const { return path_; }
  uint64_t DataBytesOnDisk() const { return onDisk_; }

  static constexpr uint32_t kHeaderBytes = 46;  // RIFF, 18-byte "fmt ", "data" header

 private:
  bool Flush();

  int fd_ = -1;
  std::string path_;
  std::vector<char> buf_;
  size_t fill_ = 0;
  uint64_t onDisk_ = 0;  // data bytes that reached the file
  uint16_t align_ = 1;
  bool failed_ = false;
};

// "VXATMP<n>.WAV" and its sisters in the temp folder in use.
std::string TakeFilePath(const char* stem, int32_t port);

}  // namespace vx
