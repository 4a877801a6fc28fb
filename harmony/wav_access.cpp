/*
 * Reads and writes PCM WAV files through a fixed table of slots, each with its open file and frame
 * position, while the caller's description carries the format and sizes. To write, call CreateWav,
 * WriteWavHeader, WriteWavFrames and then FinishWav, which fills in the sizes. A created file
 * lives under a temporary name until its slot is released, and only then takes the target name.
 * The slots are shared without a lock, so callers must keep each one to a single thread at a time.
 */
#include "harmony/wav_access.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdio_ext.h>
#include <unistd.h>
#include <vector>

#include "platform/file_io.h"
#include "platform/wave_limits.h"

namespace vx {

namespace {

struct TWavSlot {
  FILE* File = nullptr;
  int64_t FramePos = 0;  // -1: positioned by byte, not readable
  bool Created = false;  // written under Temp, renamed to Target when done
  std::string Temp, Target;
  int LastOp = 0;  // 1 read, 2 write: stdio needs a seek between the two
};

TWavSlot g_slots[kWavSlots];

TWavSlot* SlotOf(int32_t slot) { return slot >= 0 && slot < kWavSlots ? &g_slots[slot] : nullptr; }

// A seek of zero distance meets the stdio rule without moving the position. The seek functions set
// LastOp to 0, since after a real seek either operation may follow.
void Switch(TWavSlot& s, int op) {
  if (s.LastOp && s.LastOp != op) std::fseek(s.File, 0, SEEK_CUR);
  s.LastOp = op;
}

// The cast keeps a top byte of 128 or more out of the sign bit of an int. Bytes 44 AC 00 00 give
// 44100.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

bool HasWavExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() - dot != 4) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == "WAV";
}

// Moves the file position without updating the slot, so it suits only the final patching in
// FinishWav.
bool WriteAt(FILE* f, int64_t offset, uint32_t value) {
  uint8_t b[4];
  Put32(b, value);
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f) == 4;
}

// Closes the file; a created file then takes its target's place (or is
// removed when it cannot). False when the data did not reach the disk.
bool Release(TWavSlot& s) {
  bool ok = true;
  // Closing comes before the rename because fclose writes the last buffered bytes; if that fails,
  // the target keeps its old content.
  if (s.File) ok = std::fclose(s.File) == 0;
  if (s.Created) {
    if (ok) ok = CommitFileReplacing(s.Temp, s.Target);
    if (!ok) ::unlink(s.Temp.c_str());
  }
  s = TWavSlot{};
  return ok;
}

// Walks the chunks until "data", which must come after "fmt ". Only format tag 1, plain PCM, is
// accepted. On success the file stands at the first sample, which is why OpenWavForReading can
// start at frame 0.
bool ReadDescription(FILE* f, THarmonyWavStream& d) {
  uint8_t head[12];
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f);
  if (size < 12 || std::fseek(f, 0, SEEK_SET) != 0 || std::fread(head, 1, 12, f) != 12) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  bool haveFormat = false;
  int64_t pos = 12;
  uint32_t dataSize = 0;
  for (;;) {
    uint8_t chunk[8];
    if (std::fseek(f, pos, SEEK_SET) != 0 || std::fread(chunk, 1, 8, f) != 8) return false;
    const uint32_t len = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      if (len < 16 || std::fread(fmt, 1, 16, f) != 16 || Le16(fmt) != 1) return false;
      d.Channels = Le16(fmt + 2);
      d.SampleRate = static_cast<int32_t>(Le32(fmt + 4));
      d.BitsPerSample = Le16(fmt + 14);
      d.BytesPerSample = (d.BitsPerSample + 7) / 8;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      d.DataOffset = static_cast<int32_t>(pos + 8);
      dataSize = len;
      break;
    }
    // Chunks are padded to an even length: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
    pos += 8 + static_cast<int64_t>(len) + (len & 1);
    if (pos + 8 > size) return false;
  }
  d.FileSize = static_cast<int32_t>(size);
  // These limits also keep the divisor of the frame count below from being 0.
  if (d.Channels < 1 || d.Channels > 2 || d.SampleRate < 1 || d.SampleRate > 400000 || d.BytesPerSample < 1 ||
      d.BytesPerSample > 4 || d.DataOffset < 0 || d.DataOffset > 1000000)
    return false;
  // A data size of 0 or past the end (a file still being written) stands for the rest of the file.
  const int64_t rest = size - d.DataOffset;
  if (dataSize == 0 || dataSize > rest) dataSize = static_cast<uint32_t>(rest);
  // An incomplete last frame is dropped: 1001 bytes in frames of 4 give 250.
  d.Frames = static_cast<int32_t>(dataSize / static_cast<uint32_t>(d.Channels * d.BytesPerSample));
  return std::fseek(f, d.DataOffset, SEEK_SET) == 0;
}

}  // namespace

bool WavSlotInUse(int32_t slot) {
  TWavSlot* s = SlotOf(slot);
  return s && s->File;
}

// The slot and the description are filled only after the header was read; on failure just
// desc.Mode changes, to 0. A slot in use is refused.
bool OpenWavForReading(int32_t slot, const std::string& fileName, bool writable, THarmonyWavStream& desc) {
  TWavSlot* s = SlotOf(slot);
  desc.Mode = 0;
  if (!s || s->File || !HasWavExtension(fileName)) return false;
  FILE* f = std::fopen(fileName.c_str(), writable ? "r+be" : "rbe");
  if (!f) return false;
  THarmonyWavStream d;
  if (!ReadDescription(f, d)) {
    std::fclose(f);
    return false;
  }
  d.Mode = 2;
  d.FileName = fileName;
  desc = d;
  s->File = f;
  s->FramePos = 0;
  return true;
}

// Nothing appears under fileName until the slot is released. The format comes from templ, but
// DataOffset is not valid for the new file until WriteWavHeader sets it.
bool CreateWav(int32_t slot, const std::string& fileName, const THarmonyWavStream& templ, THarmonyWavStream& desc) {
  TWavSlot* s = SlotOf(slot);
  if (!s || s->File) return false;
  std::string temp;
  const int fd = CreateFileBeside(fileName, temp);
  if (fd < 0) return false;
  FILE* f = ::fdopen(fd, "w+b");
  if (!f) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  s->File = f;
  s->Created = true;
  s->Temp = temp;
  s->Target = fileName;
  s->FramePos = 0;
  desc = templ;
  desc.Mode = 2;
  desc.FileName = fileName;
  desc.FileSize = 0;
  desc.Frames = 0;
  return true;
}

int32_t WriteWavBytes(int32_t slot, int32_t count, const void* data) {
  TWavSlot* s = SlotOf(slot);
  if (!s || !s->File || count < 0) return -1;
  Switch(*s, 2);
  return std::fwrite(data, 1, static_cast<size_t>(count), s->File) == static_cast<size_t>(count) ? count : -1;
}

bool WriteWavHeader(int32_t slot, THarmonyWavStream& desc) {
  // A format the header's fields cannot hold is refused before any product of it.
  if (desc.Channels < 1 || desc.SampleRate < 1 || desc.BitsPerSample < 1 ||
      desc.BytesPerSample != (desc.BitsPerSample + 7) / 8 ||
      !WaveFormatFits(uint32_t(desc.SampleRate), uint32_t(desc.Channels), uint32_t(desc.BitsPerSample)))
    return false;
  // The RIFF size at 4 and the data size at 40 stay 0 until FinishWav knows them. For 44,100 Hz
  // 16-bit mono the byte rate is 88200 and the frame size 2.
  uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, static_cast<uint16_t>(desc.Channels));
  Put32(h + 24, static_cast<uint32_t>(desc.SampleRate));
  Put32(h + 28, uint32_t(desc.Channels) * uint32_t(desc.BytesPerSample) * uint32_t(desc.SampleRate));
  Put16(h + 32, static_cast<uint16_t>(desc.Channels * desc.BytesPerSample));
  Put16(h + 34, static_cast<uint16_t>(desc.BitsPerSample));
  std::memcpy(h + 36, "data", 4);
  if (!SeekWavByte(slot, 0) || WriteWavBytes(slot, 44, h) != 44) return false;
  desc.DataOffset = 44;
  // SeekWavByte left the position at -1; the samples start right after the header, so this is
  // frame 0.
  g_slots[slot].FramePos = 0;
  return true;
}

// Returns the frames read, fewer at the end of the data, -1 without an open file or on a read
// error, and -2 after a byte seek. scratch must hold the requested frames in file format; a null
// channel is skipped.
int32_t ReadWavFrames(int32_t slot, int32_t count, const THarmonyWavStream& desc, float* const channels[4],
                      uint8_t* scratch) {
  TWavSlot* s = SlotOf(slot);
  if (!s || !s->File || desc.Mode != 2) return -1;
  if (s->FramePos < 0) return -2;
  const int32_t frameBytes = desc.Channels * desc.BytesPerSample;
  const int64_t left = std::max<int64_t>(0, desc.Frames - s->FramePos);
  const int32_t want = static_cast<int32_t>(std::min<int64_t>(std::max(count, 0), left));
  Switch(*s, 1);
  const size_t got = std::fread(scratch, 1, static_cast<size_t>(want) * frameBytes, s->File);
  if (std::ferror(s->File)) return -1;
  const int32_t frames = static_cast<int32_t>(got / frameBytes);
  for (int32_t i = 0; i < frames; ++i) {
    for (int32_t c = 0; c < desc.Channels && c < 4; ++c) {
      // 8-bit samples are unsigned around 128. 24-bit ones go into the top three bytes of an int,
      // so the sign comes out right: 00 00 80 gives -1.0.
      const uint8_t* p = scratch + i * frameBytes + c * desc.BytesPerSample;
      if (!channels[c]) continue;
      if (desc.BytesPerSample == 1)
        channels[c][i] = static_cast<float>(p[0] / 128.0 - 1.0);
      else if (desc.BytesPerSample == 2)
        channels[c][i] = static_cast<float>(static_cast<int16_t>(Le16(p)) / 32768.0);
      else if (desc.BytesPerSample == 3)
        channels[c][i] = static_cast<float>(static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (uint32_t{p[2]} << 24)) /
                                            2147483648.0);
      else
        channels[c][i] = static_cast<float>(static_cast<int32_t>(Le32(p)) / 2147483648.0);
    }
  }
  s->FramePos += frames;
  return frames;
}

// Returns -2 when the slot or description is not open and -1 when the write fails. A null channel
// is written as silence.
int32_t WriteWavFrames(int32_t slot, int32_t count, const THarmonyWavStream& desc, const float* const channels[4]) {
  TWavSlot* s = SlotOf(slot);
  if (!s || !s->File || desc.Mode != 2) return -2;
  const int32_t bps = desc.BytesPerSample;
  std::vector<uint8_t> out(static_cast<size_t>(std::max(count, 0)) * desc.Channels * bps);
  uint8_t* p = out.data();
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t c = 0; c < desc.Channels; ++c) {
      const double x = channels[c < 4 ? c : 3] ? channels[c < 4 ? c : 3][i] : 0.0;
      if (bps == 1) {
        *p++ = static_cast<uint8_t>(std::trunc(std::clamp((x + 1.0) * 128.0, 0.0, 255.0)));
      } else if (bps == 2) {
        // Full scale is clamped: 1.0 would be 32768 and becomes 32767, while -1.0 fits as -32768.
        // Fractions are cut toward zero.
        Put16(p, static_cast<uint16_t>(static_cast<int16_t>(std::trunc(std::clamp(x * 32768.0, -32768.0, 32767.0)))));
        p += 2;
      } else if (bps == 3) {
        const int32_t v = static_cast<int32_t>(std::trunc(std::clamp(x * 8388608.0, -8388608.0, 8388607.0)));
        for (int k = 0; k < 3; ++k) *p++ = static_cast<uint8_t>(v >> (8 * k));
      } else {
        const int32_t v = static_cast<int32_t>(std::trunc(std::clamp(x * 2147483648.0, -2147483648.0, 2147483647.0)));
        for (int k = 0; k < 4; ++k) *p++ = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
      }
    }
  }
  if (WriteWavBytes(slot, static_cast<int32_t>(out.size()), out.data()) < 0) return -1;
  if (s->FramePos >= 0) s->FramePos += count;
  return count;
}

// Also makes frame reads possible again after SeekWavByte. The frame is not checked against
// desc.Frames; past the end, ReadWavFrames returns 0 frames.
bool SeekWavFrame(int32_t slot, int32_t frame, const THarmonyWavStream& desc) {
  TWavSlot* s = SlotOf(slot);
  if (!s || !s->File) return false;
  const int64_t off = desc.DataOffset + static_cast<int64_t>(frame) * desc.Channels * desc.BytesPerSample;
  if (std::fseek(s->File, off, SEEK_SET) != 0) return false;
  s->LastOp = 0;
  s->FramePos = frame;
  return true;
}

bool SeekWavByte(int32_t slot, int64_t offset) {
  TWavSlot* s = SlotOf(slot);
  if (!s || !s->File || std::fseek(s->File, offset, SEEK_SET) != 0) return false;
  s->LastOp = 0;
  s->FramePos = -1;
  return true;
}

// Patches the header sizes and releases the slot. A negative frames value leaves desc.Frames and
// the data size as they are.
bool FinishWav(int32_t slot, THarmonyWavStream& desc, int32_t frames) {
  TWavSlot* s = SlotOf(slot);
  if (!s || !s->File) return false;
  // Samples that cannot reach the disk (a full disk, a size limit) are dropped,
  // so the sizes below describe what the file holds.
  bool ok = desc.Mode == 2;
  if (std::fflush(s->File) != 0) {
    // Discards the unwritten buffer and clears the error, so the size patches below do not meet
    // the same stuck data again.
    __fpurge(s->File);
    std::clearerr(s->File);
    ok = false;
  }
  if (desc.Mode == 2 && std::fseek(s->File, 0, SEEK_END) == 0) {
    const int64_t size = std::ftell(s->File);
    desc.FileSize = static_cast<int32_t>(size);
    const int64_t frameBytes = static_cast<int64_t>(desc.Channels) * desc.BytesPerSample;
    const int64_t held = std::max<int64_t>(0, size - desc.DataOffset) / std::max<int64_t>(1, frameBytes);
    // The caller's count is capped by what the file holds: 1044 bytes with data at 44 and frames
    // of 4 hold 250, so a count of 300 becomes 250 and the data size 1000.
    if (frames >= 0) {
      desc.Frames = static_cast<int32_t>(std::min<int64_t>(frames, held));
      ok = WriteAt(s->File, desc.DataOffset - 4, static_cast<uint32_t>(desc.Frames * frameBytes)) && ok;
    }
    ok = WriteAt(s->File, 4, static_cast<uint32_t>(size - 8)) && ok;
    // A LIST chunk right after the samples gets the size that reaches the end of the file.
    const int64_t listAt = desc.DataOffset + static_cast<int64_t>(desc.Frames) * frameBytes;
    uint8_t id[4];
    if (listAt + 8 <= size && std::fseek(s->File, listAt, SEEK_SET) == 0 &&
        std::fread(id, 1, 4, s->File) == 4 && std::memcmp(id, "LIST", 4) == 0)
      ok = WriteAt(s->File, listAt + 4, static_cast<uint32_t>(size - listAt - 8)) && ok;
  } else {
    ok = false;
  }
  // The file takes its target name even when ok is false, as long as closing works; the return
  // value tells the caller that something was lost.
  const bool closed = Release(*s);
  return closed && ok;
}

// Patches no sizes, but a created file still takes its target name here.
void CloseWav(int32_t slot) {
  if (TWavSlot* s = SlotOf(slot); s && s->File) Release(*s);
}

}  // namespace vx
