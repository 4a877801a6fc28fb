#pragma once
// Compressed audio in and out through the media library: TWMAReader decodes
// the first audio stream of a file (WMA, MP3, M4A, video files ...) to a
// 16-bit PCM WAV or into memory; TWMAWriter encodes a 16-bit PCM WAV as WMA
// with a quality profile and tags. Progress goes to the caller's bar.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/media/media_decoder.h"

namespace vx {

// The bar a reader or writer advances; every member may be null.
struct TWMFProgress {
  void (*Open)(const std::string& caption, int32_t steps) = nullptr;
  void (*Step)() = nullptr;
  void (*Close)() = nullptr;
};

// One WMA quality profile: what the encoder is asked for.
struct TWMAProfile {
  int32_t SampleRate;
  int32_t Channels;
  int32_t BitRate;  // bit/s
};
// Indexes 0..8; 0 is the default every caller passes. The encoder refuses
// less than 24 kbit/s, so the voice and modem qualities use 24 kbit/s.
extern const TWMAProfile WMAQualityProfiles[9];

struct TWmfCodec {
  // Result of the last decode (0 or -1000..-1005) and its English text.
  int32_t WMFLastError = 0;
  std::string WMFLastErrorText{};
  std::string WMFSourceName{}, WMFDestName{};
  bool WMFShowProgress = true;
};
extern TWmfCodec Wmf;

void SetWMFLastError(int32_t code, const std::string& ioText = "");

class TWMAReader {
 public:
  TWMAReader(const std::string& InFileStr, const std::string& OutFileStr);
  // Whole file into DstStr. 0 or -1002..-1005; the partial file is deleted
  // after -1004 and -1005 unless KeepPartialOutput.
  int32_t ReadSamples(const TWMFProgress* progress = nullptr);
  // Into memory (whole, or PartialLoadNumSamps frames from
  // PartialLoadSampOffset), with a WAV beside it when asked.
  int32_t ReadSamplesToMemory(std::vector<int16_t>& PSrcAudio, std::vector<uint8_t>& PSrcWaveFormat,
                              uint32_t& SrcAudioDataSizeBytes, uint32_t PartialLoadSampOffset,
                              uint32_t PartialLoadNumSamps, bool AlsoSaveWavFile);
  int64_t SampsTo100NSUnits(uint32_t Samps) const;
  uint32_t SampsFrom100NSUnits(int64_t TimeIn100NSUnits) const;

  int32_t fReadyToGo = 1;  // 0 ready; else the step at which opening stopped
  bool HadFileWriteError = false;
  bool KeepPartialOutput = false;
  uint32_t ReaderSampRate = 0;
  uint32_t dwConvertedNumBytes = 0;
  uint32_t dwAudioSamplesCnt = 0;
  std::vector<uint8_t> PReaderWaveFormat;  // WAVEFORMATEX, 18 bytes, PCM
  std::string DstStr;
  std::string IOText;  // the system's text of the last I/O error

 private:
  bool WMFWriteWavFormatExHeader(std::FILE* f, int32_t DataSize);
  bool WMFWriteWavFormatExSize(std::FILE* f);
  int32_t OpenDest(std::FILE*& f);
  media::TMediaDecoder decoder_;
};

class TWMAWriter {
 public:
  TWMAWriter(const std::string& InFileStr, const std::string& OutFileStr, const TWMAProfile& profile,
             const std::string& TitleMeta, const std::string& AuthorMeta, const std::string& DescriptionMeta,
             const std::string& CopyrightMeta);
  // 0 when the source's format is one the encoder takes in.
  int32_t MatchFormat();
  // Encodes the whole source; 0 on success. A source that cannot be read is
  // a failure, not an empty file.
  int32_t WriteSamples(const TWMFProgress* progress = nullptr, const std::string& caption = "");

  int32_t fReadyToGo = 1;
  uint32_t nBlockAlign = 0, nAvgBytesPerSec = 0;
  std::string SrcStr, OutStr;
  std::string TitleStr, AuthorStr, DescriptionStr, CopyrightStr;

 private:
  TWMAProfile profile_;
  int32_t channels_ = 0, rate_ = 0, bits_ = 0, tag_ = 0;
  int64_t dataOffset_ = 0, dataSize_ = 0;
};

}  // namespace vx
