#pragma once
// The conversion engine that the converter's tools share, the tool dispatch
// (ExecuteTool) and tools 1 and 2, which turn an audio source into mono PCM
// WAV files at the song's rate and bits, each with an overview file: tool 1
// one file per source channel, tool 2 all channels mixed into one.
//
// Outputs are written under temporary names in their own folders and put in
// place when their item has succeeded, so a failing item never leaves a
// half-written file where a good one was.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/converter/converter_support.h"
#include "platform/media/media_decoder.h"

namespace vx::conv {

constexpr int kMaxChannels = 48;
constexpr int kBlockFrames = 512;
constexpr int kWavHeaderBytes = 46;
// Rates beyond this are taken as a damaged header or request.
constexpr int32_t kMaxSampleRate = 1536000;

// Runs the requested tool once over all items and writes the reply.
bool ExecuteTool();
void ProcessSimpleConversion();
// Forgets the buffers of an earlier run (sizes 0).
void ForgetToolBuffers();

// An output file written under a temporary name beside its final name.
class TOutFile {
 public:
  ~TOutFile();
  bool Create(const std::string& finalName);
  bool Write(const void* data, size_t bytes);
  // Closes the file; false on an I/O error.
  bool Close();
  // Puts the closed file in place under its final name.
  bool Commit();
  // Closes and deletes the temporary file.
  void Discard();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& TempName() const { return temp_; }
  const std::string& FinalName() const { return final_; }

 private:
  bool Flush();
  std::string final_, temp_;
  int fd_ = -1;
  std::vector<uint8_t> buf_;
  bool failed_ = false;
};

// The 46-byte PCM header of the converter's outputs.
std::string MakeWAVHeader(int64_t dataSize, int channels, int32_t rate, int bytesPerSample);
bool WriteWAVHeader(TOutFile& file, int64_t dataSize, int channels, int32_t rate, int bytesPerSample);
// Sets the data and RIFF sizes of a finished WAV from its length (newSize -1)
// or to newSize.
void AdjustWavDataSize(const std::string& fileName, int64_t newSize);

// Sample formats: 1 unsigned 8-bit, 2 16-bit, 3 packed 24-bit, 4 float (only
// as a source). bytes is replaced by the converted byte count.
void FormatConvertToFloat(const uint8_t* src, float* dest, int32_t& bytes, int bytesPerSample, bool isFloat);
void FormatConvertFromFloat(const float* src, uint8_t* dest, int32_t& bytes, int bytesPerSample);

// The overview of one output: one byte per 256 samples, the block's peak.
class TOvuWriter {
 public:
  bool Create(const std::string& finalName);
  void DoOVU(const float* samples, int32_t count);
  // The same for 16-bit samples (x / 32768).
  void DoOVU16(const int16_t* samples, int32_t count);
  // Writes the partial block and the waiting bytes; false on an I/O error.
  bool Finish();
  TOutFile File;

 private:
  bool FlushBytes();
  // Counts n more samples of the current group of 256, whose peak is now
  // max_; a full group becomes one overview byte.
  void EndGroupPart(int32_t n);
  double max_ = 0;
  int count_ = 0;
  std::vector<uint8_t> bytes_;
  bool failed_ = false;
};

// The output names of tool 1 for a source of `channels` channels: the item's
// name, then the base name with the following numbers ("T5.WAV" -> "T6.wav").
std::vector<std::string> SplitChannelNames(const std::string& outputName, int channels, bool ovu);

// True when both names lead to the same existing file.
bool NamesSameFile(const std::string& a, const std::string& b);

}  // namespace vx::conv

namespace vx::conv {

// The PCM source of an item: the item's own WAV, a decoded temporary WAV in
// the audio temp folder (deleted by ReleaseSource), or a compressed file
// decoded while it is read (Decoder; Info then holds its 16-bit PCM format
// and no data size).
struct TItemSource {
  std::string FileName;
  int64_t Offset = 0;  // where the RIFF data starts inside the file
  bool UsingTempFile = false;
  TInfoWaveEvent Info;
  std::unique_ptr<media::TMediaDecoder> Decoder;
};
enum class TSourceResult { Ready, ItemFails, RunStops };
// Finds the source of item i by its extension and parses it. ".SEQ" is read
// as a WAV by tool 4 only.
TSourceResult PrepareSource(int item, bool tool4, TItemSource& source);
// Opens item i's compressed source (.MP3, .WMA, .WMV, .M4A, .MP4) for
// decoding while it is read; false when it is no such file or the decoder
// cannot open it (PrepareSource then takes its usual way and messages).
bool PrepareDecodedSource(int item, TItemSource& source);
void ReleaseSource(TItemSource& source);

// Source reading of one item: blocks of frames converted to float.
class TSourceReader {
 public:
  ~TSourceReader();
  bool Open(const std::string& fileName, int64_t dataPosition, int64_t bytesToRead, int channels,
            int bytesPerSample, bool isFloat);
  // Reads 16-bit frames from an opened decoder instead of a file: skips
  // `skipFrames`, then delivers at most `maxFrames` (-1: to the end).
  // InFileDataSizeBytes stays unreached until the end has been read;
  // `expectedBytes` sizes the progress.
  void OpenDecoder(media::TMediaDecoder* decoder, int64_t skipFrames, int64_t maxFrames, int64_t expectedBytes);
  // Reads up to `frames` frames into inBuf (zeroed first, at least `frames`
  // frames long); the float bytes read, -1 at the end, -2 on an error, -3
  // when the decoder failed.
  int32_t ReadInBuf(int32_t frames, std::vector<float>& inBuf);
  // A 16-bit source's samples as they are: up to `frames` frames into buf;
  // the samples read, else as ReadInBuf.
  int32_t ReadSamples16(int32_t frames, std::vector<int16_t>& buf);
  bool Close();
  // The source bytes the progress counts on.
  int64_t ExpectedBytes() const { return decoder_ ? expectedBytes_ : InFileDataSizeBytes; }
  int64_t InFileDataSizeBytes = 0;
  int64_t NumInFileBytesRead = 0;
  // The decoder gave at least one frame (skipped ones count).
  bool AnyDecoded = false;
  int Channels = 1;
  int BytesPerSample = 2;
  bool IsFloat = false;

 private:
  bool FillPending(size_t samples);
  int32_t ReadDecoded(int32_t frames, std::vector<float>& inBuf);
  // Up to `samples` decoded samples waiting, delivered and counted as read;
  // -3 when the decoder failed, -1 at the end (the whole source now read).
  int32_t TakePending(size_t samples, const int16_t*& from);
  int64_t ReadRaw(uint8_t* dst, int64_t want);
  int fd_ = -1;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> ahead_;  // file bytes read ahead, [aheadAt_, aheadEnd_) not yet taken
  int64_t aheadAt_ = 0, aheadEnd_ = 0, fetched_ = 0;
  media::TMediaDecoder* decoder_ = nullptr;
  int64_t skip_ = 0, left_ = -1, expectedBytes_ = 0;
  bool decoderEnded_ = false;
  std::vector<int16_t> block_;    // the decoder's last block
  std::vector<int16_t> pending_;  // decoded samples not yet delivered, from pendingAt_
  size_t pendingAt_ = 0;
};

// Progress of one item: a step per hundredth of the source.
class TItemProgress {
 public:
  explicit TItemProgress(int64_t totalBytes);
  // Adds source bytes; false when the user asked to abort.
  bool Advance(int64_t sourceBytes);

 private:
  int64_t step_, done_ = 0, next_;
};

// The checks every tool makes of a source's format: true when it can be
// converted (channels 1..maxChannels, 8/16/24-bit PCM or 32-bit float, a
// rate of 1..kMaxSampleRate).
bool SourceFormatSupported(const TInfoWaveEvent& info, int maxChannels);
// Bytes per sample of a supported source: 1, 2, 3 or 4 (float).
int SourceBytesPerSample(const TInfoWaveEvent& info);
// Bytes per output sample of a song bit resolution: 1, 2, 3; 0 when it is
// not 8, 16 or 24.
int OutputBytesPerSample(int32_t bits);
// A song or target rate the tools can write: 1..kMaxSampleRate.
bool OutputRateSupported(int32_t rate);

}  // namespace vx::conv
