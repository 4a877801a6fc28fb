/*
 * Splits a multichannel PCM WAV into mono files and turns each one into a region on a track of its
 * own. ReadMultiWaveFormat walks the RIFF chunks to find the format and the span of audio data,
 * and ImportMultiWaveFile checks that result against the accepted rates and depths, the track
 * count and the free disk space. The interleaved frames are then spread over one scratch file per
 * channel. The song is changed after all scratch files are written and closed, so the earlier
 * failures have nothing but files to undo.
 */
#include "audiowork/editing/multi_wave_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "platform/paths.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "platform/wave_limits.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 would not fit a signed int. Bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

struct TFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

// A mono PCM header with an 18-byte format chunk; sizes filled in at the end.
std::vector<uint8_t> MonoHeader(int32_t rate, int32_t bits, uint32_t dataBytes) {
  // 46 bytes are 12 for the RIFF header, 8 + 18 for the format chunk and 8 for the data chunk's id
  // and length.
  std::vector<uint8_t> h(46, 0);
  auto put32 = [&h](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  auto put16 = [&h](size_t at, uint16_t v) {
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(v >> 8);
  };
  const uint16_t align = uint16_t(bits / 8);
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 46 - 8 = 38 plus the audio.
  put32(4, 38 + dataBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put32(16, 18);
  put16(20, 1);
  put16(22, 1);
  put32(24, uint32_t(rate));
  put32(28, uint32_t(rate) * align);
  put16(32, align);
  put16(34, uint16_t(bits));
  put16(36, 0);
  std::memcpy(&h[38], "data", 4);
  put32(42, dataBytes);
  return h;
}

void EraseFiles(const std::vector<std::string>& files) {
  // With an error code passed in, remove reports failures there and does not throw, so one
  // stubborn file doesn't keep the others from being erased.
  std::error_code ec;
  for (const std::string& f : files) fs::remove(f, ec);
}

}  // namespace

bool ReadMultiWaveFormat(const std::string& fileName, TMultiWaveFormat& format) {
  // Cleared first, so a reused structure can't carry values of an earlier file past a failure.
  format = {};
  TFile f(std::fopen(fileName.c_str(), "rb"));
  if (!f) return false;
  std::error_code ec;
  const int64_t size = int64_t(fs::file_size(fileName, ec));
  if (ec || size < 12) return false;
  uint8_t head[12];
  if (std::fread(head, 1, 12, f.get()) != 12 || std::memcmp(head, "RIFF", 4) || std::memcmp(head + 8, "WAVE", 4))
    return false;
  int64_t pos = 12;
  bool haveFmt = false;
  while (pos + 8 <= size) {
    uint8_t ch[8];
    if (fseeko(f.get(), pos, SEEK_SET) != 0 || std::fread(ch, 1, 8, f.get()) != 8) return false;
    // Held in 64 bits, so a length near 4 GB can't wrap the position when it is added below.
    const int64_t len = LE32(ch + 4);
    if (!std::memcmp(ch, "fmt ", 4)) {
      uint8_t fmt[40] = {};
      // A longer format chunk is read only up to 40 bytes; the rest is skipped by the position
      // step at the loop's end. Fewer than 16 bytes can't hold the basic fields and refuse the
      // file.
      const size_t n = size_t(std::min<int64_t>(len, 40));
      if (n < 16 || std::fread(fmt, 1, n, f.get()) != n) return false;
      const uint16_t tag = LE16(fmt);
      // The extensible format names its sample format in the sub-format's first word.
      const bool pcm = tag == 1 || (tag == 0xFFFE && n >= 26 && LE16(fmt + 24) == 1);
      if (!pcm || !WaveFormatFits(LE32(fmt + 4), LE16(fmt + 2), LE16(fmt + 14))) return false;
      format.Channels = LE16(fmt + 2);
      format.SampleRate = int32_t(LE32(fmt + 4));
      format.Bits = LE16(fmt + 14);
      haveFmt = true;
    } else if (!std::memcmp(ch, "data", 4)) {
      format.DataOffset = pos + 8;
      // A stated length that runs past the end of the file is cut to the bytes that are there.
      format.DataBytes = std::min<int64_t>(len, size - format.DataOffset);
      // The walk ends at the data chunk, so a format chunk has to come before it; otherwise
      // haveFmt is still false and the file is refused.
      break;
    }
    // Chunks are padded to an even length: one of 5 bytes moves the position by 8 + 5 + 1 = 14.
    pos += 8 + len + (len & 1);
  }
  return haveFmt && format.DataOffset > 0 && format.Channels > 0 && (format.Bits == 16 || format.Bits == 24 ||
                                                                    format.Bits == 8);
}

// Narrower than the reader above: 8-bit files pass ReadMultiWaveFormat but are turned down here.
bool MultiWaveImportable(const TMultiWaveFormat& f) {
  const bool rate = f.SampleRate == 22050 || f.SampleRate == 44100 || f.SampleRate == 48000 || f.SampleRate == 96000;
  return rate && (f.Bits == 16 || f.Bits == 24);
}

bool ImportMultiWaveFile(const std::string& fileName) {
  TMultiWaveFormat fmt;
  if (fileName.empty() || !ReadMultiWaveFormat(fileName, fmt) || !MultiWaveImportable(fmt)) return false;
  const int n = fmt.Channels;
  if (n > kSongTrackCount) {
    ShowErrorBox(PS(1663) + " " + std::to_string(kSongTrackCount) + " " + PS(1664), PS(28));
    return false;
  }
  std::error_code ec;
  // The mono files together hold no more audio than the source, so its size plus a margin of 32384
  // bytes for headers and the like stands for the space needed.
  const int64_t needed = int64_t(fs::file_size(fileName, ec)) + 16384 + 16000;
  const std::string folder = AudioTempFolderPath();
  if (needed > FreeDiskSpaceOf(folder)) {
    ShowErrorBox(PS(1612) + " " + std::to_string(needed) + " " + PS(1613), PS(28));
    return false;
  }
  const int bytes = fmt.Bits / 8;
  // Whole frames only. With 6 channels of 24 bits a frame is 18 bytes, so 100 data bytes give 5
  // frames, 15 bytes per channel, and the last 10 bytes are dropped. The checks above ensure that
  // neither factor of the divisor is zero.
  const int64_t frames = fmt.DataBytes / (int64_t(n) * bytes);
  const uint32_t channelBytes = uint32_t(frames * bytes);

  // Scratch files of our own, named apart from the numbered region files.
  std::vector<std::string> made;
  std::vector<TFile> outs;
  const std::string base = fs::path(fileName).stem().string();
  for (int c = 1; c <= n; ++c) {
    const std::string path = folder + "multiwave_" + std::to_string(c) + ".wav";
    TFile out(std::fopen(path.c_str(), "wb"));
    if (!out) {
      EraseFiles(made);
      ShowErrorBox(PS(1146), PS(28));
      return false;
    }
    // Noted before the header is written, so a failed header write erases this file along with the
    // earlier ones.
    made.push_back(path);
    const std::vector<uint8_t> h = MonoHeader(fmt.SampleRate, fmt.Bits, channelBytes);
    if (std::fwrite(h.data(), 1, h.size(), out.get()) != h.size()) {
      EraseFiles(made);
      ShowErrorBox(PS(1614), PS(28));
      return false;
    }
    outs.push_back(std::move(out));
  }
  TFile in(std::fopen(fileName.c_str(), "rb"));
  if (!in || fseeko(in.get(), fmt.DataOffset, SEEK_SET) != 0) {
    outs.clear();
    EraseFiles(made);
    return false;
  }
  // 256 frames at a time through buffers sized by the channel count.
  const size_t frameBytes = size_t(n) * bytes;
  std::vector<uint8_t> chunk(256 * frameBytes), mono(256 * size_t(bytes));
  bool ok = true;
  for (int64_t done = 0; ok && done < frames;) {
    // The last round may be shorter: 600 frames go through as 256, 256 and 88.
    const int64_t count = std::min<int64_t>(256, frames - done);
    if (std::fread(chunk.data(), frameBytes, size_t(count), in.get()) != size_t(count)) ok = false;
    for (int c = 0; ok && c < n; ++c) {
      // Sample i of channel c lies at i * frameBytes + c * bytes. In 16-bit stereo the second
      // channel's sample of frame 3 is at 3 * 4 + 2 = 14 and lands at byte 6 of the mono buffer.
      for (int64_t i = 0; i < count; ++i)
        std::memcpy(&mono[size_t(i) * bytes], &chunk[size_t(i) * frameBytes + size_t(c) * bytes], size_t(bytes));
      if (std::fwrite(mono.data(), size_t(bytes), size_t(count), outs[size_t(c)].get()) != size_t(count)) ok = false;
    }
    done += count;
  }
  // fwrite may leave data in the stream's buffer, and a full disk can then show first at the
  // flush. The closer ignores fclose's result, so the check has to be made here.
  for (TFile& o : outs)
    if (std::fflush(o.get()) != 0) ok = false;
  // Closed before the insertions below take the files over.
  outs.clear();
  if (!ok) {
    EraseFiles(made);
    ShowErrorBox(PS(1614), PS(28));
    return false;
  }
  // First change to the song; the failures above return before reaching it.
  SetSongAudioFormat(fmt.SampleRate, uint8_t(fmt.Bits));
  for (int c = 1; c <= n; ++c) {
    // The old type is kept because AdjustTrackForTypeChange gets both types, after the table
    // already holds the new one.
    const uint8_t old = Song.TrackVars->TrackType[c];
    Song.TrackVars->TrackType[c] = 2;
    AdjustTrackForTypeChange(c, old, 2);
    // The scratch file becomes the region's own file.
    if (!InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, c, made[size_t(c - 1)], true, true, 0, false)) {
      // Files before this one already belong to regions of their tracks and must stay. If channel
      // 3 of 4 fails, the files of channels 3 and 4 are erased.
      EraseFiles(std::vector<std::string>(made.begin() + (c - 1), made.end()));
      return false;
    }
    Song.TrackVars->PlayState[c] = 2;
    std::string name = base + " (" + std::to_string(c) + ")";
    if (name.size() > 60) name.resize(60);
    TrackNames[c] = name;
    Song.MixerTable.Pan[c] = 64;
    Song.MixerTable.Volume[c] = 100;
  }
  Song.SongModified = true;
  return true;
}

}  // namespace vx
