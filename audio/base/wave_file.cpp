/*
 * Reads wave headers into the program's records, creates wave files and copies files.
 * ReadWaveHeader does the parsing and returns the step it stopped at; ReadWaveFileInfo and
 * ParseWaveFileFields turn that step into a message and a result. CreateWaveFile writes a complete
 * silent file in one call, whereas CreateOutputWaveFile leaves the mixdown file and its chunks
 * open in WaveFileVars until CloseOutputWaveFile patches the sizes and renames it. New files and
 * copies are built under a temporary name, so a failure leaves the old target in place.
 */
#include "audio/base/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/base/audio_messages.h"
#include "audio/base/audio_time.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/untyped_file.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "platform/static_init.h"
#include "platform/wave_limits.h"

namespace vx {

VX_CONSTINIT TWaveFileState WaveFileVars;
namespace {

// Only the first 16 bytes are used; the cap stops a damaged size field from asking for a huge
// block.
constexpr size_t kMaxFormatBytesRead = 65536;
constexpr int kZeroBlockBytes = 1000;

// The parsed "fmt " chunk of a file, or why there is none.
struct TWaveHeader {
  TRiffChunk Riff, Format, Data;
  std::vector<uint8_t> FormatBytes;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t Bits = 0;
  uint16_t Tag = 0;
  // The file ends before its RIFF or data chunk does (a recording cut short).
  bool Cut = false;
};

// BadFields: a rate, channel count or width no WAV holds or this program reads.
enum class TWaveStep { Ok, OpenFailed, NotWave, NoFormat, FormatAlloc, BadFormat, BadFields, NoData, BadData, TooLarge };

bool FormatIsSane(const TWaveHeader& h) {
  return h.Channels >= 1 && h.Channels <= 255 && h.SampleRate >= 1 && h.SampleRate <= uint32_t(kMaxWaveSampleRate) &&
         h.Bits >= 1 && h.Bits <= kMaxWaveBits;
}

// Opens the file, shows 988 when its buffer is refused, and walks RIFF, fmt
// and data, stopping at the first step that fails.
TWaveStep ReadWaveHeader(TRiffFile& f, const std::string& fileName, int64_t startOffset, TWaveHeader& h) {
  if (!f.OpenRead(fileName) || f.Size() == 0) return TWaveStep::OpenFailed;
  if (!f.SetBuffer(kRiffIOBufferBytes)) ShowAppMessageId(988);
  if (startOffset < 0 || !f.Seek(startOffset) || f.DescendRiff(h.Riff, kFourCCWave) != TRiffResult::Ok)
    return TWaveStep::NotWave;
  if (f.Descend(h.Format, h.Riff, kFourCCFmt) != TRiffResult::Ok) return TWaveStep::NoFormat;
  const size_t want = std::min<size_t>(h.Format.Size, kMaxFormatBytesRead);
  try {
    h.FormatBytes.resize(want);
  } catch (const std::bad_alloc&) {
    return TWaveStep::FormatAlloc;
  }
  // The size test comes before the fields are taken, because they lie in the first 16 bytes and a
  // shorter chunk would leave FormatBytes too small.
  if (h.Format.Size < 16 || f.Read(h.FormatBytes.data(), want) != want) return TWaveStep::BadFormat;
  const uint8_t* b = h.FormatBytes.data();
  h.Tag = GetLE16(b);
  h.Channels = GetLE16(b + 2);
  h.SampleRate = GetLE32(b + 4);
  h.Bits = GetLE16(b + 14);
  if (!FormatIsSane(h)) return TWaveStep::BadFields;
  // Moves past whatever the cap left unread and past the pad byte, so that the next search begins
  // at a chunk header.
  if (f.Ascend(h.Format) != TRiffResult::Ok) return TWaveStep::BadFormat;
  // The search runs forward from the end of the format chunk, so a data chunk placed before it is
  // not found.
  switch (f.Descend(h.Data, h.Riff, kFourCCData, true)) {
    case TRiffResult::Ok:
      break;
    case TRiffResult::NotFound:
      return TWaveStep::NoData;
    default:
      return TWaveStep::BadData;
  }
  h.Cut = h.Riff.Cut || h.Data.Cut;
  // The records keep sizes and offsets in 32-bit fields.
  if (h.Data.Size > uint32_t(INT32_MAX) || h.Data.DataOffset > INT32_MAX || f.Size() > int64_t(UINT32_MAX))
    return TWaveStep::TooLarge;
  return TWaveStep::Ok;
}

// The records hold 32-bit sizes: a larger file is refused by name, not
// reported as one without data.
void ReportTooLarge(const std::string& fileName) {
  ShowAudioErrorBox(fileName + ": too large to read (more than 2 GB of sound or 4 GB in all)");
}

// Fields refused before anything is computed from them, named with the file.
void ReportBadFields(const TWaveHeader& h, const std::string& fileName) {
  ShowAudioErrorBox(WaveHeaderRefusedText(fileName, WaveFormatRefusal(h.SampleRate, h.Channels, h.Bits)));
}

// A file cut short is read up to its end; the user is told.
void ReportCutFile(const TWaveHeader& h, const std::string& fileName) {
  if (h.Cut) ShowAudioErrorBox(PS(12) + ": " + fileName);
}

// Returns 0 for steps that have no message number; both readers handle those themselves before
// they call this.
int MessageOfStep(TWaveStep step) {
  switch (step) {
    case TWaveStep::NotWave: return 990;
    case TWaveStep::NoFormat: return 996;
    case TWaveStep::FormatAlloc: return 995;
    case TWaveStep::BadFormat: return 991;
    case TWaveStep::NoData:
    case TWaveStep::BadData: return 1514;
    default: return 0;
  }
}

// Fills 18 bytes, which rec must have room for: format tag 1 for PCM, the fields, and a zero
// extension length. ReadWaveHeader takes its fields from the same offsets.
void PutFormatRecord(uint8_t* rec, uint16_t channels, uint32_t rate, uint32_t avgBytes, uint16_t blockAlign,
                     uint16_t bits) {
  PutLE16(rec, 1);
  PutLE16(rec + 2, channels);
  PutLE32(rec + 4, rate);
  PutLE32(rec + 8, avgBytes);
  PutLE16(rec + 12, blockAlign);
  PutLE16(rec + 14, bits);
  PutLE16(rec + 16, 0);
}

uint32_t RoundBytes(long double x) { return uint32_t(std::llrint(x)); }

}  // namespace

bool ReadWaveFileInfo(const std::string& fileName, WaveFileInfoRec& info, int64_t startOffset) {
  // Reset first, so that a file refused before its tag is read does not leave the answer for the
  // previous file.
  WaveFileVars.WaveIsPCM = true;
  TRiffFile f;
  TWaveHeader h;
  const TWaveStep step = ReadWaveHeader(f, fileName, startOffset, h);
  if (step == TWaveStep::OpenFailed) {
    ShowAudioErrorBox(PS(989) + ": " + fileName);
    return false;
  }
  if (step == TWaveStep::TooLarge) {
    ReportTooLarge(fileName);
    return false;
  }
  if (step == TWaveStep::BadFields) {
    ReportBadFields(h, fileName);
    return false;
  }
  // A file with a good format but no usable data goes on, so that the format fields below are
  // filled in before the data problem is shown.
  if (step != TWaveStep::Ok && step != TWaveStep::NoData && step != TWaveStep::BadData) {
    ShowAppMessageId(MessageOfStep(step));
    return false;
  }
  WaveFileVars.WaveIsPCM = h.Tag == 1;
  info.Channels = uint8_t(h.Channels);
  info.SampleRate = int32_t(h.SampleRate);
  info.Bits = uint8_t(h.Bits);
  info.FormatTag = int16_t(h.Tag);
  if (step != TWaveStep::Ok) {
    ShowAppMessageId(1514);
    // Without a data chunk the result is still true, with sizes and offsets left as the caller
    // passed them, so info should be initialised beforehand. A damaged data chunk gives false.
    return step == TWaveStep::NoData;
  }
  ReportCutFile(h, fileName);
  info.DataSize = int32_t(h.Data.Size);
  info.FileSize = uint32_t(f.Size());
  info.StartOffset = 0;
  // Counted from the start of the file, not from startOffset, because the chunk offsets are file
  // positions.
  info.DataOffset = int32_t(h.Data.DataOffset);
  info.FormatDataOffset = uint32_t(h.Format.DataOffset);
  info.FormatSize = h.Format.Size;
  f.Seek(0);
  return true;
}

bool ParseWaveFileFields(const std::string& fileName, TWaveFileFields& fields) {
  TRiffFile f;
  TWaveHeader h;
  const TWaveStep step = ReadWaveHeader(f, fileName, 0, h);
  if (step == TWaveStep::OpenFailed) {
    ShowAudioErrorBox(PS(989) + ":" + fileName);
    return false;
  }
  if (step == TWaveStep::NoData) return false;
  if (step == TWaveStep::TooLarge) {
    ReportTooLarge(fileName);
    return false;
  }
  if (step == TWaveStep::BadFields) {
    ReportBadFields(h, fileName);
    return false;
  }
  if (step != TWaveStep::Ok) {
    ShowAppMessageId(MessageOfStep(step));
    return false;
  }
  ReportCutFile(h, fileName);
  fields.FileDataOffset = int32_t(h.Data.DataOffset);
  int64_t size = h.Data.Size;
  // A 5044-byte file with its data at 44 gets 5000 bytes.
  if (size == 0) size = f.Size() - h.Data.DataOffset;  // header never finished
  // ReadWaveHeader checked only the size in the chunk, so the size worked out from the file needs
  // its own check.
  if (size > INT32_MAX) {
    ReportTooLarge(fileName);
    return false;
  }
  fields.WaveDataSize = int32_t(size);
  fields.FileSize = int32_t(std::min<int64_t>(f.Size(), INT32_MAX));
  return true;
}

void GetWaveFileInfo(const std::string& fileName, TWaveEvent& wave, bool keepFileOffset) {
  TWaveFileFields fields;
  if (!ParseWaveFileFields(fileName, fields)) return;
  if (wave.WaveDataSize != 0) {
    // A nonzero WaveDataSize marks an event already in use. Its OvuPtr is released before the
    // record is overwritten, since the pointer held there would be lost.
    if (wave.OvuPtr) GlobalFreeRec(wave.OvuPtr);
    wave = TWaveEvent{};
  }
  wave.FileDataOffset = fields.FileDataOffset;
  if (!keepFileOffset) wave.FileOffset = 0;
  wave.WaveDataSize = fields.WaveDataSize;
  wave.FileSize = fields.FileSize;
  wave.TempFileName = fileName;
}

bool CreateWaveFile(const std::string& fileName, int32_t dataBytes) {
  if (const std::string problem = WaveFormatProblem(uint32_t(std::max<int32_t>(SongSampleRate, 0)), 1, IOBits);
      !problem.empty()) {
    ShowAudioErrorBox(WaveNotWrittenText(fileName, problem));
    return false;
  }
  TRiffFile f;
  if (!f.Create(fileName) || !f.SetBuffer(kRiffIOBufferBytes)) {
    ShowAppMessageId(1013);
    return false;
  }
  const uint8_t zeros[kZeroBlockBytes] = {};
  TRiffChunk riff, fmt, data;
  if (f.CreateRiff(riff, kFourCCWave) != TRiffResult::Ok) ShowAppMessageId(1147);
  if (f.CreateChunk(fmt, kFourCCFmt) != TRiffResult::Ok) {
    ShowAppMessageId(1148);
    return false;
  }
  uint8_t rec[18];
  const uint32_t bytesPerSample = RoundBytes(IOBits / 8.0L);
  PutFormatRecord(rec, 1, uint32_t(SongSampleRate), bytesPerSample * uint32_t(SongSampleRate),
                  uint16_t(bytesPerSample), IOBits);
  if (!f.Write(rec, sizeof rec)) {
    ShowAppMessageId(1149);
    return false;
  }
  if (f.Ascend(fmt) != TRiffResult::Ok || f.CreateChunk(data, kFourCCData) != TRiffResult::Ok) {
    ShowAppMessageId(1150);
    return false;
  }
  // Silence is written in blocks: 2500 bytes go out as 1000, 1000 and 500, and a negative count
  // leaves the data empty.
  for (int64_t left = std::max<int32_t>(dataBytes, 0); left > 0;) {
    const size_t n = size_t(std::min<int64_t>(left, kZeroBlockBytes));
    if (!f.Write(zeros, n)) {
      ShowAppMessageId(1013);
      return false;
    }
    left -= int64_t(n);
  }
  // The data chunk is closed before the RIFF chunk, whose size must include the data and any pad
  // byte.
  if (f.Ascend(data) != TRiffResult::Ok || f.Ascend(riff) != TRiffResult::Ok || !f.Close(true)) {
    ShowAppMessageId(1013);
    return false;
  }
  return true;
}

bool CreateOutputWaveFile(const std::string& fileName) {
  WaveFileVars.MixdownFile.Close(false);
  WaveFileVars.MixdownRiffChunk = TRiffChunk{};
  if (const std::string problem = WaveFormatProblem(uint32_t(std::max<int32_t>(WaveFileVars.MixdownSampleRate, 0)),
                                                    AudioMod.RenderMode, SongFileBits);
      !problem.empty()) {
    ShowAudioErrorBox(WaveNotWrittenText(fileName, problem));
    return false;
  }
  if (!WaveFileVars.MixdownFile.Create(fileName)) {
    ShowAppMessageId(1146);
    return false;
  }
  const int64_t bufferBytes = std::llrint(AudioBytesPerSecond() / 2.0L);
  if (bufferBytes < 1 || !WaveFileVars.MixdownFile.SetBuffer(size_t(bufferBytes))) ShowAppMessageId(988);
  if (WaveFileVars.MixdownFile.CreateRiff(WaveFileVars.MixdownRiffChunk, kFourCCWave) != TRiffResult::Ok) ShowAppMessageId(1147);
  TRiffChunk fmt;
  if (WaveFileVars.MixdownFile.CreateChunk(fmt, kFourCCFmt) != TRiffResult::Ok) {
    ShowAppMessageId(1148);
    // The file lives in WaveFileVars and no destructor runs here, so the failure paths close it
    // themselves to remove the temporary file.
    WaveFileVars.MixdownFile.Close(false);
    return false;
  }
  uint8_t rec[18];
  const uint32_t bytesPerSample = RoundBytes(SongFileBits / 8.0L);
  const uint32_t channels = AudioMod.RenderMode;
  // RenderMode serves as the channel count: 2 channels of 24 bits at 44100 Hz give a block align
  // of 6 and 264600 bytes per second.
  PutFormatRecord(rec, uint16_t(channels), uint32_t(WaveFileVars.MixdownSampleRate),
                  bytesPerSample * uint32_t(WaveFileVars.MixdownSampleRate) * channels, uint16_t(bytesPerSample * channels),
                  SongFileBits);
  if (!WaveFileVars.MixdownFile.Write(rec, sizeof rec)) {
    ShowAppMessageId(1149);
    WaveFileVars.MixdownFile.Close(false);
    return false;
  }
  if (WaveFileVars.MixdownFile.Ascend(fmt) != TRiffResult::Ok ||
      WaveFileVars.MixdownFile.CreateChunk(WaveFileVars.WaveDataChunk, kFourCCData) != TRiffResult::Ok) {
    ShowAppMessageId(1150);
    WaveFileVars.MixdownFile.Close(false);
    return false;
  }
  // The position now stands at the first data byte with both chunks open; samples follow until
  // CloseOutputWaveFile.
  return true;
}

bool CloseOutputWaveFile(bool report) {
  if (!WaveFileVars.MixdownFile.IsOpen()) return false;
  if (WaveFileVars.MixdownFile.Ascend(WaveFileVars.WaveDataChunk) != TRiffResult::Ok ||
      WaveFileVars.MixdownFile.Ascend(WaveFileVars.MixdownRiffChunk) != TRiffResult::Ok || !WaveFileVars.MixdownFile.Close(true)) {
    // After a failed Ascend this removes the temporary file; after a failed Close(true) there is
    // nothing left to do.
    WaveFileVars.MixdownFile.Close(false);
    if (report) ShowAppMessageId(1013);
    return false;
  }
  return true;
}

bool CopyFileBlocks(const std::string& source, const std::string& dest) {
  TUntypedFile in, out;
  FileMode = 0;
  AssignFile(in, source);
  ResetFile(in, 1);
  // FileMode is shared, so it is set back before the error check can return.
  FileMode = 2;
  if (!ErrorCheck()) return false;
  const int64_t sourceSize = FileSizeRecs(in);
  // The copy is written beside the destination and renamed over it at the end.
  std::string temp = dest + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    SetIOResult(IOCodeFromErrno(errno, true));
    ErrorCheck();
    return false;
  }
  ::close(fd);
  AssignFile(out, temp);
  RewriteFile(out, 1);
  if (!ErrorCheck()) {
    ::unlink(temp.c_str());
    return false;
  }
  std::vector<uint8_t> buf(65536);
  int64_t written = 0;
  for (;;) {
    uint32_t got = 0, put = 0;
    BlockRead(in, buf.data(), uint32_t(buf.size()), &got);
    if (got > 0) BlockWrite(out, buf.data(), got, &put);
    written += put;
    // A short read marks the end, so a source of exactly 65536 bytes takes a second read that gets
    // 0.
    if (got < buf.size() || put < got || PendingIOResult() != 0) break;
  }
  bool ok = ErrorCheck();
  CloseFile(in);
  CloseFile(out);
  // ErrorCheck stands first so that it runs even when ok is false and errors from closing are
  // picked up. The size comparison catches a copy that ended early without an error.
  ok = ErrorCheck() && ok && written == sourceSize;
  if (ok) {
    struct stat st;
    // mkstemp creates the file for its owner only, so the source's mode is put on it before the
    // rename.
    if (::stat(source.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    ok = std::rename(temp.c_str(), dest.c_str()) == 0;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void CopyFileKeepDate(const std::string& source, const std::string& dest) {
  // Nothing to do when both names reach the same file.
  if (source == dest) return;
  struct stat a, b;
  // Device and inode together identify a file, so links to the source are caught too. If dest does
  // not exist, stat fails and the copy goes ahead.
  if (::stat(source.c_str(), &a) == 0 && ::stat(dest.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return;
  const int32_t date = GetFileDate(source);
  CopyFileBlocks(source, dest);
  if (FileExistsFF(source) && FileExistsFF(dest)) SetFileDate(dest, date);
}

int32_t BitsToAudioFormatCode(int32_t bits, int32_t dflt) {
  switch (bits) {
    case 16: return 1;
    case 24: return 2;
    case 32: return 3;
    default: return dflt;
  }
}

int32_t WidenBlockTo24Bit(const uint8_t* data, int32_t bytes, uint8_t* out, int32_t outCapacity) {
  if (SongFileBits != 24 || IOBits != 16 || bytes < 0 || !out) return -1;
  const int32_t samples = bytes / 2;
  // The product is taken in 64 bits because three times the sample count may not fit in 32.
  if (int64_t(samples) * 3 > outCapacity) return -1;
  for (int32_t i = 0; i < samples; ++i) {
    // The sample moves to the upper two bytes, a factor of 256 that keeps its level: bytes 34 12
    // become 00 34 12. out must not overlap data, as writing runs ahead of reading.
    out[3 * i] = 0;
    out[3 * i + 1] = data[2 * i];
    out[3 * i + 2] = data[2 * i + 1];
  }
  return samples * 3;
}

}  // namespace vx
