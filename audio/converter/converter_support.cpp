/*
 * Holds the converter's shared helpers: reading WAV headers, block access to files that are opened
 * and closed on each call, path and text handling, and message boxes. ParseThisFileToWaveInfo
 * walks the chunks of a file with FindChunk and ReadAt and reports faults through ShowFirstError.
 * That function shows one box and then stays silent until NotYetDisplayedErrorStringBox is set
 * again, so the most specific fault has to be reported first.
 */
#include "audio/converter/converter_support.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_services.h"
#include "platform/paths.h"
#include "platform/wave_limits.h"

namespace vx::conv {

// True while no first error has been shown; PrepareConverterRun sets it again for each run.
bool NotYetDisplayedErrorStringBox = true;

namespace {

// The top byte is widened before the shift, because a value from 0x80 up shifted by 24 does not
// fit a signed int.
uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Succeeds only with all n bytes. pread may return fewer than asked, hence the loop; reaching the
// end of the file counts as failure.
bool ReadAt(int fd, int64_t pos, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, pos + static_cast<int64_t>(done));
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

// Looks for a chunk of the id among the chunks from `pos` to `end`; on
// success `pos` is the chunk's data position and `size` its declared size.
bool FindChunk(int fd, const char* id, int64_t& pos, int64_t end, uint32_t& size) {
  // A copy is moved along, so pos keeps its value when the chunk is not found.
  int64_t p = pos;
  while (p + 8 <= end) {
    uint8_t head[8];
    if (!ReadAt(fd, p, head, 8)) return false;
    const uint32_t len = LE32(head + 4);
    if (std::memcmp(head, id, 4) == 0) {
      pos = p + 8;
      size = len;
      return true;
    }
    // Chunks are padded to an even length: one at 12 with 5 data bytes is followed by the next at
    // 12 + 8 + 5 + 1 = 26. The 64-bit sum cannot wrap for large lengths, and each step advances by
    // at least 8, so the loop ends.
    p += 8 + static_cast<int64_t>(len) + (len & 1);
  }
  return false;
}

// Closes the descriptor on every way out of the functions below; -1 means there is nothing to
// close.
struct TFd {
  int fd = -1;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool ParseThisFileToWaveInfo(const std::string& fileName, TInfoWaveEvent& info, int64_t byteOffset) {
  // What is wrong with the file is the first error of the run: the caller's
  // own failure for the same file ("cannot convert", "no samples") is then
  // not shown as a second box.
  const auto fault = [&fileName](int message) { ShowFirstError(TFirstErrorBox::Error, PS(message) + " " + fileName); };
  const int64_t size = SizeOfFile(fileName);
  TFd f;
  f.fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0 || size == 0) {
    fault(989);
    return false;
  }
  uint8_t riff[12];
  // byteOffset allows for a WAV form that starts inside a larger file; all later positions count
  // from the start of the file.
  if (byteOffset < 0 || byteOffset + 12 > size || !ReadAt(f.fd, byteOffset, riff, 12) ||
      std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    fault(990);
    return false;
  }
  // The RIFF form ends where it says or at the end of the file, whichever comes first.
  const int64_t riffEnd = std::min<int64_t>(size, byteOffset + 8 + static_cast<int64_t>(LE32(riff + 4)));
  int64_t pos = byteOffset + 12;
  uint32_t fmtSize = 0;
  if (!FindChunk(f.fd, "fmt ", pos, riffEnd, fmtSize)) {
    fault(996);
    return true;
  }
  uint8_t fmt[16] = {};
  // The 16 bytes common to all formats are enough here; a longer chunk is accepted and its size
  // kept in WaveFormatSize.
  if (fmtSize < 16 || pos + 16 > size || !ReadAt(f.fd, pos, fmt, 16)) {
    fault(991);
    return false;
  }
  // A rate, channel count or width no WAV can hold is refused before any
  // caller multiplies them.
  if (const std::string problem = WaveFormatProblem(LE32(fmt + 4), LE16(fmt + 2), LE16(fmt + 14)); !problem.empty()) {
    ShowFirstError(TFirstErrorBox::Error, WaveHeaderRefusedText(fileName, problem));
    return false;
  }
  info.wFormatTag = LE16(fmt);
  info.FormatChannels = LE16(fmt + 2);
  info.nChannels = static_cast<uint8_t>(info.FormatChannels);
  info.SamplingRate = LE32(fmt + 4);
  info.FormatBits = LE16(fmt + 14);
  info.BitsPerSample = static_cast<uint8_t>(info.FormatBits);
  const int64_t fmtPos = pos;
  // The search for the samples starts behind the format chunk. With format data at 20 and a size
  // of 16 it starts at 36, and a data chunk there has its samples at 44.
  int64_t dataPos = fmtPos + static_cast<int64_t>(fmtSize) + (fmtSize & 1);
  uint32_t dataSize = 0;
  if (!FindChunk(f.fd, "data", dataPos, riffEnd, dataSize)) {
    fault(1514);
    return true;
  }
  const int64_t present = std::max<int64_t>(0, size - dataPos);
  // The declared size is cut to what the file holds: with 1000 bytes, samples at 44 and 5000
  // declared, 956 are usable. The last limit keeps the result within the 32-bit field.
  const int64_t usable = std::min<int64_t>({static_cast<int64_t>(dataSize), present, INT32_MAX});
  info.FileDataOffset = static_cast<int32_t>(std::min<int64_t>(dataPos, INT32_MAX));
  info.FileOffset = 0;
  info.WaveFormatOffset = static_cast<int32_t>(std::min<int64_t>(fmtPos, INT32_MAX));
  info.WaveFormatSize = static_cast<int32_t>(std::min<uint32_t>(fmtSize, INT32_MAX));
  info.WaveDataSize = static_cast<int32_t>(usable);
  info.FileSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  return true;
}

void After(char ch, const std::string& text, std::string& result) {
  // Splits at the first match: for '=' and "a=b=c" this gives "b=c", and Before gives "a". Without
  // a match both return the whole text.
  const size_t p = text.find(ch);
  result = p == std::string::npos ? text : text.substr(p + 1);
}

void Before(char ch, const std::string& text, std::string& result) {
  const size_t p = text.find(ch);
  result = p == std::string::npos ? text : text.substr(0, p);
}

void PossiblyRemoveSlash(std::string& path) {
  // The length test keeps the root folder "/" intact.
  if (path.size() >= 2 && path.back() == '/') path.pop_back();
}

void ClearFileAttributes(const std::string& fileName) {
  struct stat st {};
  // Adds write permission for the owner and leaves the other mode bits as they are.
  if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
    ::chmod(fileName.c_str(), st.st_mode | S_IWUSR);
}

int64_t SizeOfFile(const std::string& fileName) {
  struct stat st {};
  // A missing file, a folder and an empty file all give 0, so the result cannot tell them apart.
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

int32_t BlockReadFromClosedFileToArray(const std::string& fileName, void* buffer, int32_t count, bool zeroFirst,
                                       int64_t recNo) {
  // Cleared before the file is opened, so the part not read is zero even when opening fails. recNo
  // is a byte position.
  if (zeroFirst && count > 0) std::memset(buffer, 0, static_cast<size_t>(count));
  TFd f;
  f.fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0 || count <= 0 || recNo < 0) return 0;
  int32_t done = 0;
  while (done < count) {
    ssize_t r = ::pread(f.fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done), recNo + done);
    if (r <= 0) break;
    done += static_cast<int32_t>(r);
  }
  return done;
}

int32_t BlockWriteFromArrayToClosedFile(const std::string& fileName, const void* buffer, int32_t count,
                                        int64_t recNo) {
  // Must come before the open, which would be refused for a file its owner may not write.
  ClearFileAttributes(fileName);
  TFd f;
  // Not truncated, so bytes outside the written range are kept.
  f.fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (f.fd < 0 || count < 0 || recNo < 0) return 0;
  int32_t done = 0;
  while (done < count) {
    ssize_t r =
        ::pwrite(f.fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done), recNo + done);
    // A partial write is reported as 0, though some bytes may already be in the file.
    if (r <= 0) return 0;
    done += static_cast<int32_t>(r);
  }
  // Closed by hand because a write error may first show up here; fd is then set to -1 so that the
  // destructor does not close it again.
  if (::close(f.fd) != 0) {
    f.fd = -1;
    return 0;
  }
  f.fd = -1;
  return count;
}

void ProgramBootUpPath(std::string& folder) {
  folder = ProgramFolderPath();
  if (folder.empty() || folder.back() != '/') folder += '/';
}

std::string ResolveInProgramFolder(const std::string& name) {
  // Empty names and absolute paths pass unchanged.
  if (name.empty() || name.front() == '/') return name;
  std::string folder;
  ProgramBootUpPath(folder);
  return folder + name;
}

void ErrorMessageBox(const std::string& text) { ShowConverterBox(TBoxKind::Error, PS(28), text); }
void ErrorStringMessageBox(const std::string& text) { ShowConverterBox(TBoxKind::Error, PS(28), text); }
void InformationBox(const std::string& text) { ShowConverterBox(TBoxKind::Information, PS(3086), text); }

void PauseMessageBox(const std::string& caption, const std::string& text) {
  ShowConverterBox(TBoxKind::Warning, caption.empty() ? " " : caption, text.empty() ? " " : text);
}

void PauseMessage(const std::string& text) { PauseMessageBox("Message", text); }

std::string CannotConvertText(const std::string& fileName) { return PS(3091) + " " + fileName; }

void ShowFirstError(TFirstErrorBox box, const std::string& text) {
  if (!NotYetDisplayedErrorStringBox) return;
  // Cleared before the box opens, so an error raised while it is showing does not bring up a
  // second one.
  NotYetDisplayedErrorStringBox = false;
  switch (box) {
    case TFirstErrorBox::Error: ErrorMessageBox(text); break;
    case TFirstErrorBox::ErrorString: ErrorStringMessageBox(text); break;
    case TFirstErrorBox::Information: InformationBox(text); break;
  }
}

}  // namespace vx::conv
