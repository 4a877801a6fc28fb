/*
 * Decodes compressed audio to a 16-bit PCM WAV file or into memory, and encodes 16-bit PCM WAV
 * files as WMA. Both classes do their checks in the constructor and leave the outcome in
 * fReadyToGo; their read and write methods return an error unless it is 0. On the decoding side a
 * WAV header with a data size of 0 goes out first, decoded blocks follow, and the sizes are
 * patched at the end from dwConvertedNumBytes. The encoding side takes format and audio position
 * from TWAVdescription and feeds the encoder about one second at a time. Results come back as
 * codes; SetWMFLastError is what stores one in the shared Wmf.
 */
#include "audio/formats/wmf_codec.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/base/riff_file.h"
#include "audio/formats/wav_description.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_errors.h"
#include "platform/static_init.h"

namespace vx {

namespace fs = std::filesystem;

// Each entry is sample rate, channels, bit rate. Entry 0, the default, has the same values as
// entry 8.
const TWMAProfile WMAQualityProfiles[9] = {
    {44100, 2, 128000}, {8000, 1, 24000},  {32000, 1, 24000}, {22050, 2, 24000}, {32000, 2, 32000},
    {44100, 2, 48000},  {44100, 2, 64000}, {44100, 2, 96000}, {44100, 2, 128000},
};

VX_CONSTINIT TWmfCodec Wmf;
void SetWMFLastError(int32_t code, const std::string& ioText) {
  Wmf.WMFLastError = code;
  Wmf.WMFLastErrorText = media::MediaErrorText(code);
  // The system's text is added just for codes that come from writing the destination; with other
  // codes ioText is dropped.
  if (!ioText.empty() && (code == media::kMediaDestLocked || code == media::kMediaHeaderWrite ||
                          code == media::kMediaDataWrite))
    Wmf.WMFLastErrorText += " " + ioText;
}

namespace {
bool WriteLE32(std::FILE* f, uint32_t v) {
  uint8_t b[4];
  PutLE32(b, v);
  return std::fwrite(b, 1, 4, f) == 4;
}
}  // namespace

// --- TWMAReader ---

TWMAReader::TWMAReader(const std::string& InFileStr, const std::string& OutFileStr) {
  std::error_code ec;
  // The step number is stored before the step is tried, so an early return leaves the number of
  // the one that failed: 1 for a missing source, 3 for a source the decoder does not open.
  fReadyToGo = 1;
  if (!fs::is_regular_file(InFileStr, ec)) return;
  DstStr = OutFileStr;
  fReadyToGo = 3;
  if (decoder_.Open(InFileStr) != media::kMediaOk) return;
  const media::TPcmFormat& pf = decoder_.Format();
  ReaderSampRate = static_cast<uint32_t>(pf.SampleRate);
  // The last two bytes, the size of extra format data, stay 0 because plain PCM has none.
  PReaderWaveFormat.assign(18, 0);
  PutLE16(&PReaderWaveFormat[0], 1);
  PutLE16(&PReaderWaveFormat[2], static_cast<uint16_t>(pf.Channels));
  PutLE32(&PReaderWaveFormat[4], static_cast<uint32_t>(pf.SampleRate));
  // Bytes per second: 44100 Hz with a 4-byte frame gives 176400.
  PutLE32(&PReaderWaveFormat[8], static_cast<uint32_t>(pf.SampleRate) * static_cast<uint32_t>(pf.BlockAlign()));
  PutLE16(&PReaderWaveFormat[12], static_cast<uint16_t>(pf.BlockAlign()));
  PutLE16(&PReaderWaveFormat[14], 16);
  fReadyToGo = 0;
}

// One second is 10,000,000 units, so 22050 frames at 44100 Hz give 5,000,000. An unopened reader
// has rate 0 and gets 0 instead of a division by zero.
int64_t TWMAReader::SampsTo100NSUnits(uint32_t Samps) const {
  if (ReaderSampRate == 0) return 0;
  return std::llround(static_cast<double>(Samps) / ReaderSampRate * 10000000.0);
}

uint32_t TWMAReader::SampsFrom100NSUnits(int64_t TimeIn100NSUnits) const {
  if (ReaderSampRate == 0) return 0;
  return static_cast<uint32_t>(std::llround(static_cast<double>(TimeIn100NSUnits) / 10000000.0 * ReaderSampRate));
}

// The sizes written here are provisional; WMFWriteWavFormatExSize replaces them once the amount of
// audio is known.
bool TWMAReader::WMFWriteWavFormatExHeader(std::FILE* f, int32_t DataSize) {
  uint32_t F = static_cast<uint32_t>(PReaderWaveFormat.size());
  bool ok = std::fwrite("RIFF", 1, 4, f) == 4 && WriteLE32(f, F + 12) && std::fwrite("WAVEfmt ", 1, 8, f) == 8 &&
            WriteLE32(f, F) && std::fwrite(PReaderWaveFormat.data(), 1, F, f) == F &&
            std::fwrite("data", 1, 4, f) == 4 && WriteLE32(f, static_cast<uint32_t>(DataSize));
  return ok && std::fflush(f) == 0;
}

// With the 18-byte format the data size field lies at 24 + 18 = 42 and the audio starts at 46. For
// 1000 bytes of audio the RIFF size becomes 42 + 1000 - 4 = 1038, the file length of 1046 less the
// first 8 bytes.
bool TWMAReader::WMFWriteWavFormatExSize(std::FILE* f) {
  uint32_t dataSizePos = 24 + static_cast<uint32_t>(PReaderWaveFormat.size());
  bool ok = std::fseek(f, 4, SEEK_SET) == 0 && WriteLE32(f, dataSizePos + dwConvertedNumBytes - 4) &&
            std::fseek(f, dataSizePos, SEEK_SET) == 0 && WriteLE32(f, dwConvertedNumBytes);
  std::fseek(f, 0, SEEK_END);
  return ok;
}

int32_t TWMAReader::OpenDest(std::FILE*& f) {
  std::error_code ec;
  // Write permission is added first so that an existing read-only destination can be replaced.
  if (fs::exists(DstStr, ec))
    fs::permissions(DstStr, fs::perms::owner_write, fs::perm_options::add, ec);
  f = std::fopen(DstStr.c_str(), "wb");
  if (!f) {
    IOText = std::strerror(errno);
    return media::kMediaDestLocked;
  }
  if (!WMFWriteWavFormatExHeader(f, 0)) {
    IOText = std::strerror(errno);
    std::fclose(f);
    f = nullptr;
    return media::kMediaHeaderWrite;
  }
  return 0;
}

// The decoder is not rewound here: decoding goes on from wherever an earlier read left it, so use
// a new reader for each whole file. The bar's caption uses Wmf.WMFSourceName, which the caller
// must set beforehand.
int32_t TWMAReader::ReadSamples(const TWMFProgress* progress) {
  dwConvertedNumBytes = 0;
  if (fReadyToGo != 0) return media::kMediaNotRecognized;
  std::FILE* f = nullptr;
  int32_t r = OpenDest(f);
  if (r != 0) return r;
  const uint32_t align = static_cast<uint32_t>(decoder_.Format().BlockAlign());
  // Progress in 100 steps over the stated length, or three minutes.
  int64_t frames = decoder_.DurationFrames();
  // For 44100 Hz stereo of unknown length this is 4 * 44100 * 180 = 31,752,000 bytes, or one step
  // per 317,520.
  int64_t bytes = frames > 0 ? frames * align : static_cast<int64_t>(align) * ReaderSampRate * 180;
  // The step must never be 0, or the loop that advances the bar would not end; under 100 bytes it
  // is therefore set above the whole length.
  int64_t step = bytes / 100 > 0 ? bytes / 100 : bytes + 1;
  if (progress && progress->Open) progress->Open("Decompressing File \"" + Wmf.WMFSourceName + "\"", 100);
  std::vector<int16_t> block;
  int64_t sinceStep = 0;
  for (;;) {
    int32_t n = decoder_.Read(block);
    if (n < 0) {
      r = media::kMediaDecodeFailed;
      break;
    }
    if (n == 0) {
      r = WMFWriteWavFormatExSize(f) ? 0 : media::kMediaHeaderWrite;
      break;
    }
    // Counts decoded blocks, not frames.
    ++dwAudioSamplesCnt;
    size_t want = block.size() * sizeof(int16_t);
    if (std::fwrite(block.data(), 1, want, f) != want || std::fflush(f) != 0) {
      IOText = std::strerror(errno);
      HadFileWriteError = true;
      r = media::kMediaDataWrite;
      break;
    }
    dwConvertedNumBytes += static_cast<uint32_t>(want);
    // One large block may advance the bar several times; the remainder carries over to the next
    // block.
    for (sinceStep += static_cast<int64_t>(want); sinceStep >= step; sinceStep -= step)
      if (progress && progress->Step) progress->Step();
  }
  if (progress && progress->Close) progress->Close();
  // Buffered data can still fail to reach the disk on closing, which turns success into a write
  // error but leaves an earlier error in place. Closing comes before the removal because some
  // systems refuse to delete an open file.
  if (std::fclose(f) != 0 && r == 0) r = media::kMediaDataWrite;
  if ((r == media::kMediaDataWrite || r == media::kMediaDecodeFailed) && !KeepPartialOutput) std::remove(DstStr.c_str());
  return r;
}

int32_t TWMAReader::ReadSamplesToMemory(std::vector<int16_t>& PSrcAudio, std::vector<uint8_t>& PSrcWaveFormat,
                                        uint32_t& SrcAudioDataSizeBytes, uint32_t PartialLoadSampOffset,
                                        uint32_t PartialLoadNumSamps, bool AlsoSaveWavFile) {
  PSrcAudio.clear();
  PSrcWaveFormat.clear();
  SrcAudioDataSizeBytes = 0;
  dwConvertedNumBytes = 0;
  if (fReadyToGo != 0) return media::kMediaNotRecognized;
  // -2000 means still decoding; any other value ends or skips the loop below.
  int32_t r = -2000;
  const uint32_t channels = static_cast<uint32_t>(decoder_.Format().Channels);
  std::FILE* f = nullptr;
  // A WAV is written just for loads that start at frame 0; with an offset the request is ignored.
  if (AlsoSaveWavFile && PartialLoadSampOffset == 0) {
    int32_t opened = OpenDest(f);
    if (opened != 0) return opened;
  }
  bool partial = PartialLoadSampOffset != 0 || PartialLoadNumSamps != 0;
  // The limit counts single samples, not frames: 1000 stereo frames give 2000. A whole load uses
  // SIZE_MAX, which is never reached.
  size_t limit = partial ? static_cast<size_t>(PartialLoadNumSamps) * channels : SIZE_MAX;
  if (partial && PartialLoadSampOffset != 0 && !decoder_.SeekFrame(PartialLoadSampOffset)) r = media::kMediaDecodeFailed;
  int64_t frames = decoder_.DurationFrames();
  // Two extra seconds are reserved so that a stated length slightly too short does not force a
  // large reallocation.
  if (!partial && frames > 0) PSrcAudio.reserve(static_cast<size_t>(frames + 2LL * ReaderSampRate) * channels);
  std::vector<int16_t> block;
  while (r == -2000) {
    int32_t n = decoder_.Read(block);
    if (n < 0) {
      r = media::kMediaDecodeFailed;
      break;
    }
    if (n == 0) {
      r = 0;
      break;
    }
    // Cuts the last block at the limit. The subtraction cannot wrap, since the loop ends as soon
    // as the limit is reached.
    size_t take = std::min(block.size(), limit - PSrcAudio.size());
    PSrcAudio.insert(PSrcAudio.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
    if (f) {
      size_t want = block.size() * sizeof(int16_t);
      if (std::fwrite(block.data(), 1, want, f) != want) {
        HadFileWriteError = true;
        r = media::kMediaDataWrite;
        break;
      }
    }
    dwConvertedNumBytes += static_cast<uint32_t>(take * sizeof(int16_t));
    if (PSrcAudio.size() >= limit) r = 0;
  }
  if (f) {
    uint32_t held = dwConvertedNumBytes;
    if (r == 0 && !WMFWriteWavFormatExSize(f)) r = media::kMediaHeaderWrite;
    dwConvertedNumBytes = held;
    if (std::fclose(f) != 0 && r == 0) r = media::kMediaDataWrite;
    // Any failure removes the WAV here, whatever KeepPartialOutput says.
    if (r != 0) std::remove(DstStr.c_str());
  }
  if (r == 0) {
    PSrcAudio.shrink_to_fit();
    PSrcWaveFormat = PReaderWaveFormat;
    SrcAudioDataSizeBytes = dwConvertedNumBytes;
  } else {
    // After a failure the caller gets empty buffers, never part of the audio.
    PSrcAudio.clear();
    PSrcAudio.shrink_to_fit();
    PSrcWaveFormat.clear();
  }
  return r;
}

// --- TWMAWriter ---

TWMAWriter::TWMAWriter(const std::string& InFileStr, const std::string& OutFileStr, const TWMAProfile& profile,
                       const std::string& TitleMeta, const std::string& AuthorMeta,
                       const std::string& DescriptionMeta, const std::string& CopyrightMeta)
    : TitleStr(TitleMeta), AuthorStr(AuthorMeta), DescriptionStr(DescriptionMeta), CopyrightStr(CopyrightMeta),
      profile_(profile) {
  std::error_code ec;
  // As in the reader, the value left behind names the failed step: 1 source missing, 2 no encoder,
  // 3 unusable profile, 4 no output folder, 5 source format not accepted.
  fReadyToGo = 1;
  if (!fs::is_regular_file(InFileStr, ec)) return;
  OutStr = OutFileStr;
  SrcStr = InFileStr;
  fReadyToGo = 2;
  auto desc = TWAVdescription::create(InFileStr);
  // If the source is no usable WAV, the format fields stay 0 and MatchFormat rejects them at step
  // 5.
  if (desc) {
    int32_t tag = 0;
    desc->audioSpecifications(&tag, &channels_, &bits_, &rate_, nullptr);
    // -2 is the extensible format tag 0xFFFE read as a signed 16-bit value; when it wraps PCM it
    // is treated as plain PCM, tag 1.
    tag_ = tag == -2 && desc->wFormatExtensibleIsPCM() ? 1 : tag;
    // The position is that of the chunk header, whose ID and size take 8 bytes: a chunk at 36 has
    // its audio at 44.
    dataOffset_ = desc->dataChunk->position + 8;
    // A chunk size larger than the file is cut to the bytes really present.
    dataSize_ = std::min<int64_t>(desc->dataChunk->chunkSize, static_cast<int64_t>(fs::file_size(InFileStr, ec)) - dataOffset_);
  }
  nBlockAlign = static_cast<uint32_t>(channels_ * bits_ / 8);
  nAvgBytesPerSec = nBlockAlign * static_cast<uint32_t>(rate_);
  if (!media::EncoderAvailable("wmav2", "asf")) return;
  fReadyToGo = 3;
  if (profile_.SampleRate <= 0 || profile_.Channels <= 0 || profile_.BitRate <= 0) return;
  fReadyToGo = 4;
  // A bare file name has an empty parent path, which stands for the current folder.
  if (OutStr.empty() || !fs::is_directory(fs::path(OutStr).parent_path().empty() ? fs::path(".") : fs::path(OutStr).parent_path(), ec))
    return;
  fReadyToGo = 5;
  if (MatchFormat() == 0) {
    fReadyToGo = 0;
    // An existing output file is deleted already on construction, before WriteSamples is called.
    fs::remove(OutStr, ec);
  }
}

int32_t TWMAWriter::MatchFormat() {
  // The encoder takes 16-bit PCM, mono or stereo, at the usual rates.
  static const int32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
  if (tag_ != 1 || bits_ != 16 || (channels_ != 1 && channels_ != 2)) return -1;
  if (std::find(std::begin(rates), std::end(rates), rate_) == std::end(rates)) return -1;
  if (nAvgBytesPerSec != nBlockAlign * static_cast<uint32_t>(rate_)) return -1;
  return 0;
}

int32_t TWMAWriter::WriteSamples(const TWMFProgress* progress, const std::string& caption) {
  if (fReadyToGo != 0) return -1;
  std::FILE* src = std::fopen(SrcStr.c_str(), "rb");
  // A source that cannot be read is a failure, not an empty WMA.
  if (!src) return -1;
  media::TEncodeSettings s;
  s.Encoder = "wmav2";
  s.Container = "asf";
  s.BitRate = profile_.BitRate;
  s.SampleRate = profile_.SampleRate;
  s.Channels = profile_.Channels;
  s.Tags = {{"artist", AuthorStr}, {"title", TitleStr}, {"copyright", CopyrightStr},
            {"composer", AuthorStr}, {"WM/Writer", AuthorStr}, {"comment", DescriptionStr}};
  media::TMediaEncoder enc;
  // The source's format is passed apart from the profile's settings, as rate and channels may
  // differ between the two.
  int32_t r = enc.Open(OutStr, s, media::TPcmFormat{rate_, channels_, 16});
  if (r != 0) {
    std::fclose(src);
    return r;
  }
  int64_t steps = nAvgBytesPerSec ? std::max<int64_t>(1, dataSize_ / nAvgBytesPerSec) : 1;
  if (progress && progress->Open) progress->Open(caption, static_cast<int32_t>(std::min<int64_t>(steps, INT32_MAX)));
  // One second of audio per block.
  std::vector<int16_t> block(nAvgBytesPerSec / 2);
  std::fseek(src, static_cast<long>(dataOffset_), SEEK_SET);
  for (int64_t remaining = dataSize_; remaining > 0 && r == 0;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(remaining, nAvgBytesPerSec));
    size_t got = std::fread(block.data(), 1, want, src);
    if (got == 0) {
      // A file that ends early is not an error; what was read so far is still finished as a WMA.
      r = std::ferror(src) ? -1 : 0;
      break;
    }
    // The encoder counts frames, so bytes of an incomplete last frame are dropped: 10 bytes at 4
    // per frame give 2.
    r = enc.Write(block.data(), static_cast<int32_t>(got / nBlockAlign));
    remaining -= static_cast<int64_t>(got);
    if (progress && progress->Step) progress->Step();
    if (got < want) break;
  }
  if (progress && progress->Close) progress->Close();
  std::fclose(src);
  // Finish runs even after a failed write, and before the output is removed; its result counts
  // only when nothing failed earlier.
  int32_t finished = enc.Finish();
  if (r == 0) r = finished;
  if (r != 0) {
    std::error_code ec;
    fs::remove(OutStr, ec);
  }
  return r;
}

}  // namespace vx
