/*
 * Carries out one converter request. ExecuteTool chooses the tool; tools 1 and 2 run here item by
 * item, the others through functions declared elsewhere. For an item, a source is prepared, read
 * in blocks, split or mixed to mono, resampled when the rates differ, and written as WAV files,
 * each beside an .ovu file of peak bytes. Outputs grow under temporary names and are renamed only
 * once the files have closed without error. The outcome and the list of unfinished outputs live in
 * the shared ReqFile, and the scratch buffers belong to the whole file, so items must run one
 * after another.
 */
#include "audio/converter/conversion_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/converter/codec_calls.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_resampler.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/request_file.h"
#include "audio/converter/tools_3_to_6.h"
#include "audio/dsp/sample_conversion.h"
#include "core/input_state.h"
#include "platform/paths.h"

namespace vx::conv {

namespace {

// Limit for two decisions in TOutFile::Write: when the buffer is flushed, and from which size a
// block goes past the buffer.
constexpr size_t kWriteBufferBytes = 64 * 1024;

// Only ASCII letters change, so the result does not depend on the locale and the bytes of UTF-8
// names stay as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The result keeps its dot: "/a/song.mp3" gives ".MP3". A dot before the last slash belongs to a
// folder, so "/a.b/song" gives an empty string.
std::string ExtensionOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return Upper(name.substr(dot));
}

// Uses the same slash rule as ExtensionOf, so "/a.b/song" comes back whole instead of being cut
// inside the folder name.
std::string WithoutExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// The trailing slash is kept so that a file name can be appended directly; a bare name gives "./".
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
}

// Shifting instead of copying memory puts the lowest byte first on any host: 44100 (0xAC44) in two
// bytes becomes 44 AC.
void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(static_cast<uint8_t>(v >> (8 * i))));
}

// An item outside the table gives 0, which the callers take as the neutral value: no file offset,
// start at the first frame, or, for the end frame, run to the end of the source.
int32_t ItemValue(const std::vector<int32_t>& table, int item) {
  return item >= 0 && static_cast<size_t>(item) < table.size() ? table[static_cast<size_t>(item)] : 0;
}

// Buffers of the tools, kept between items and forgotten at each run's start.
std::vector<float> g_inBuf;
// One buffer per output channel. Between items the buffers grow but do not shrink, so size() is
// capacity and not the number of valid samples; that count travels separately.
std::vector<std::vector<float>> g_outBufs;
std::vector<uint8_t> g_bytes;
std::vector<int16_t> g_in16, g_left16, g_right16;

}  // namespace

// The code that fills these buffers tests size() first and grows them when needed, so they may be
// emptied between runs, but not while a block is being processed.
void ForgetToolBuffers() {
  g_inBuf = {};
  g_outBufs = {};
  g_bytes = {};
  g_in16 = {};
  g_left16 = {};
  g_right16 = {};
}

// ---- Output files ----

TOutFile::~TOutFile() { Discard(); }

// The temporary file is made in the folder of the final name, which keeps both on one file system
// so that Commit can rename it. An output still unfinished in this object is discarded first. When
// the open fails, the temporary file stays registered until Discard or the destructor removes it.
bool TOutFile::Create(const std::string& finalName) {
  Discard();
  final_ = finalName;
  const size_t slash = finalName.rfind('/');
  const std::string stem = "." + (slash == std::string::npos ? finalName : finalName.substr(slash + 1));
  temp_ = CreateUniqueTempFile(FolderOf(finalName), stem, ".part");
  if (temp_.empty()) return false;
  ReqFile.ItemOutputsInProgress.push_back(temp_);
  // The file was just made empty; no O_TRUNC, which on ext4 would make the
  // close flush the whole file to the disk.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CLOEXEC);
  failed_ = fd_ < 0;
  buf_.clear();
  buf_.reserve(kWriteBufferBytes);
  return fd_ >= 0;
}

// write() may take fewer bytes than offered, hence the loop. After an error the buffer is dropped
// and failed_ stays set until the next Create, so later Write, Close and Commit calls all report
// the failure.
bool TOutFile::Flush() {
  size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t w = ::write(fd_, buf_.data() + done, buf_.size() - done);
    if (w <= 0) {
      failed_ = true;
      break;
    }
    done += static_cast<size_t>(w);
  }
  buf_.clear();
  return !failed_;
}

// Small blocks gather in the buffer. With 60,000 bytes waiting, 10,000 more would pass 65,536, so
// the old bytes are flushed before the new ones are stored. A block of 65,536 bytes or more
// therefore finds the buffer empty when it is written directly, which keeps the bytes in order.
bool TOutFile::Write(const void* data, size_t bytes) {
  if (fd_ < 0 || failed_) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  if (buf_.size() + bytes > kWriteBufferBytes && !Flush()) return false;
  if (bytes >= kWriteBufferBytes) {
    // Big blocks go to the file as they are.
    for (size_t done = 0; done < bytes;) {
      const ssize_t w = ::write(fd_, p + done, bytes - done);
      if (w <= 0) {
        failed_ = true;
        return false;
      }
      done += static_cast<size_t>(w);
    }
    return true;
  }
  buf_.insert(buf_.end(), p, p + bytes);
  return true;
}

// Ends writing but leaves the file under its temporary name, so its header can still be corrected
// before Commit. A second call closes nothing and gives the same verdict.
bool TOutFile::Close() {
  if (fd_ < 0) return !failed_;
  if (!buf_.empty()) Flush();
  // close() can be the first call to report a write error the system had put off, so its result
  // counts as much as that of write().
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

// Needs a successful Close first: an open or failed file is refused. rename() replaces an existing
// final file in one step, so a reader sees either the old file or the whole new one. When the
// rename fails, temp_ is kept and Discard can still delete the file.
bool TOutFile::Commit() {
  if (temp_.empty() || fd_ >= 0 || failed_) return false;
  ClearFileAttributes(final_);
  if (::rename(temp_.c_str(), final_.c_str()) != 0) return false;
  ReqFile.ItemOutputsInProgress.erase(std::remove(ReqFile.ItemOutputsInProgress.begin(), ReqFile.ItemOutputsInProgress.end(), temp_),
                              ReqFile.ItemOutputsInProgress.end());
  ::chmod(final_.c_str(), 0644);
  // With temp_ empty, a later Discard, also the one from the destructor, finds nothing to delete
  // and leaves the finished file in place.
  temp_.clear();
  return true;
}

// May be called at any time and repeatedly. After Commit it does nothing, because temp_ is empty
// by then.
void TOutFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    std::remove(temp_.c_str());
    ReqFile.ItemOutputsInProgress.erase(std::remove(ReqFile.ItemOutputsInProgress.begin(), ReqFile.ItemOutputsInProgress.end(), temp_),
                                ReqFile.ItemOutputsInProgress.end());
  }
  temp_.clear();
}

// Builds a 46-byte PCM header: 12 bytes of RIFF and WAVE, 8 + 18 bytes of the fmt chunk and 8
// bytes of the data chunk head. The RIFF size leaves out its own first 8 bytes, which is where
// data + 38 comes from. The fixed length lets RewriteWavHeader put a new header exactly over an
// old one.
std::string MakeWAVHeader(int64_t dataSize, int channels, int32_t rate, int bytesPerSample) {
  const int b = bytesPerSample == 0 ? 1 : bytesPerSample;
  // The upper bound leaves room for the 38 added below, so the RIFF size cannot wrap past 32 bits;
  // a negative size becomes 0.
  const uint32_t data = static_cast<uint32_t>(std::clamp<int64_t>(dataSize, 0, UINT32_MAX - 38));
  std::string h = "RIFF";
  PutLE(h, data + 38, 4);
  h += "WAVEfmt ";
  PutLE(h, 18, 4);
  PutLE(h, 1, 2);
  PutLE(h, static_cast<uint32_t>(channels), 2);
  PutLE(h, static_cast<uint32_t>(rate), 4);
  // Bytes per second: one channel of 16-bit samples at 44100 gives 2 * 44100 * 1 = 88200. The next
  // field is the size of one frame, here 2.
  PutLE(h, static_cast<uint32_t>(b) * static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels), 4);
  PutLE(h, static_cast<uint32_t>(channels * b), 2);
  PutLE(h, static_cast<uint32_t>(8 * b), 2);
  // The count of extra format bytes. These two bytes make the fmt chunk 18 long instead of 16.
  PutLE(h, 0, 2);
  h += "data";
  PutLE(h, data, 4);
  return h;
}

bool WriteWAVHeader(TOutFile& file, int64_t dataSize, int channels, int32_t rate, int bytesPerSample) {
  const std::string h = MakeWAVHeader(dataSize, channels, rate, bytesPerSample);
  return file.Write(h.data(), h.size());
}

// Corrects the two size fields of an existing WAV in place. A negative newSize means that the data
// runs to the end of the file. For a 46-byte header and 1000 data bytes, L is 1046 - 8 = 1038 and
// "data" is at p = 38, so the data size is 1038 - 38 = 1000 and the RIFF size is 1038.
void AdjustWavDataSize(const std::string& fileName, int64_t newSize) {
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    const int64_t L = static_cast<int64_t>(st.st_size) - 8;
    if (L >= 0) {
      uint8_t head[4096];
      const ssize_t n = ::pread(fd, head, sizeof head, 0);
      // Only the first 4096 bytes are searched, byte by byte, and the first match ends the search.
      for (ssize_t p = 0; p + 4 <= n && p < L; ++p) {
        if (std::memcmp(head + p, "data", 4) != 0) continue;
        const int64_t data = newSize >= 0 ? newSize : L - p;
        // A file without data bytes keeps the sizes its header already has.
        if (data > 0) {
          std::string v;
          PutLE(v, static_cast<uint32_t>(std::min<int64_t>(data, UINT32_MAX)), 4);
          std::string r;
          PutLE(r, static_cast<uint32_t>(std::min<int64_t>(L, UINT32_MAX)), 4);
          [[maybe_unused]] ssize_t w1 = ::pwrite(fd, v.data(), 4, p + 4);
          [[maybe_unused]] ssize_t w2 = ::pwrite(fd, r.data(), 4, 4);
        }
        break;
      }
    }
  }
  ::close(fd);
}

// ---- Sample formats ----

void FormatConvertToFloat(const uint8_t* src, float* dest, int32_t& bytes, int bytesPerSample, bool isFloat) {
  // `bytes` goes in as the count of source bytes and comes out as the count of float bytes, so
  // callers divide it by 4 to get samples. Float input is cut to whole samples and copied.
  if (isFloat) {
    std::memcpy(dest, src, static_cast<size_t>(bytes / 4) * 4);
    bytes = bytes / 4 * 4;
    return;
  }
  switch (bytesPerSample) {
    case 1:
      // Eight-bit samples are unsigned around 128: 192 becomes 64 / 128 = 0.5 and 0 becomes -1.
      // Each source byte fills a float, so dest needs four times the source size.
      for (int32_t i = 0; i < bytes; ++i) dest[i] = static_cast<float>((src[i] - 128) / 128.0);
      bytes *= 4;
      break;
    case 2: ShortToFloat(src, dest, bytes); break;
    case 3: TwentyFourBitToFloat(src, dest, bytes); break;
    default: break;
  }
}

// The reverse of FormatConvertToFloat: `bytes` goes in as float bytes and comes out as bytes of
// the target width, the amount the caller then writes to the file.
void FormatConvertFromFloat(const float* src, uint8_t* dest, int32_t& bytes, int bytesPerSample) {
  switch (bytesPerSample) {
    case 1: {
      const int32_t n = bytes / 4;
      for (int32_t i = 0; i < n; ++i) {
        const double x = src[i];
        // Values past either end are clipped before the cast, because a sum outside 0 to 255 would
        // wrap in a byte. Inside the range, 0.5 gives 64 + 128 = 192 and -1.0 gives 0.
        if (x > 127.0 / 128.0)
          dest[i] = 255;
        else if (x < -1.0)
          dest[i] = 0;
        else
          dest[i] = static_cast<uint8_t>(std::nearbyint(128.0 * x) + 128);
      }
      bytes = n;
      break;
    }
    case 2: FloatToShort(src, dest, bytes); break;
    case 3: FloatToTwentyFourBit(src, dest, bytes); break;
    default: break;
  }
}

// ---- Overview files ----

bool TOvuWriter::Create(const std::string& finalName) {
  max_ = 0;
  count_ = 0;
  bytes_.clear();
  failed_ = false;
  return File.Create(finalName);
}

// The DoOVU calls return nothing, so a write error is kept in failed_ and reaches the caller
// through Finish.
bool TOvuWriter::FlushBytes() {
  if (!bytes_.empty() && !File.Write(bytes_.data(), bytes_.size())) failed_ = true;
  bytes_.clear();
  return !failed_;
}

namespace {

// The largest of m and min(1, |x|) over n samples (a NaN counts as 1), four
// at a time. Every candidate is a float, so float arithmetic gives the value
// the same rule gives in double.
float GroupPeak(const float* s, int32_t n, float m) {
  // Clearing the sign bit of each float gives its absolute value.
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 one = _mm_set1_ps(1.0f);
  __m128 peak = _mm_set1_ps(m);
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    // minps gives its second operand for a NaN; maxps(a, b) is a > b ? a : b.
    const __m128 v = _mm_min_ps(_mm_and_ps(_mm_loadu_ps(s + j), absMask), one);
    peak = _mm_max_ps(v, peak);
  }
  float lanes[4];
  _mm_storeu_ps(lanes, peak);
  for (const float v : lanes) m = v > m ? v : m;
  for (; j < n; ++j) {
    // The order of the arguments matters: std::min returns its first argument when the comparison
    // is false, so a NaN gives 1 here as it does in the vector loop.
    const float v = std::min(1.0f, std::fabs(s[j]));
    m = v > m ? v : m;
  }
  return m;
}

// The largest |x| of n 16-bit samples (32768 for -32768), eight at a time.
int32_t GroupPeak16(const int16_t* s, int32_t n) {
  // The highest and the lowest values are tracked apart because the absolute value of -32768 does
  // not fit in 16 bits. Both start at zero, so silence gives 0.
  __m128i hi = _mm_setzero_si128(), lo = _mm_setzero_si128();
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    hi = _mm_max_epi16(hi, v);
    lo = _mm_min_epi16(lo, v);
  }
  int16_t h[8], l[8];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), hi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(l), lo);
  int32_t peak = 0;
  // The minimum is widened to 32 bits before it is negated, which is how -32768 becomes 32768.
  for (int k = 0; k < 8; ++k) peak = std::max({peak, static_cast<int32_t>(h[k]), -static_cast<int32_t>(l[k])});
  for (; j < n; ++j) peak = std::max(peak, std::abs(static_cast<int32_t>(s[j])));
  return peak;
}

}  // namespace

void TOvuWriter::EndGroupPart(int32_t n) {
  count_ += n;
  if (count_ < 256) return;
  bytes_.push_back(static_cast<uint8_t>(std::nearbyint(max_ * 255.0)));
  max_ = 0;
  count_ = 0;
  // 256 bytes stand for 65,536 samples, so the overview reaches its file in small, rare pieces.
  if (bytes_.size() == 256) FlushBytes();
}

void TOvuWriter::DoOVU16(const int16_t* samples, int32_t count) {
  for (int32_t i = 0; i < count;) {
    // A group may span several calls. With 200 samples already counted, a block of 100 is taken as
    // 56, which closes the group, and then 44, which open the next.
    const int32_t n = std::min(count - i, 256 - count_);
    // |x| / 32768 is exact, so this is the peak DoOVU finds in the same samples as floats.
    max_ = std::max(max_, std::min(1.0, GroupPeak16(samples + i, n) / 32768.0));
    EndGroupPart(n);
    i += n;
  }
}

void TOvuWriter::DoOVU(const float* samples, int32_t count) {
  for (int32_t i = 0; i < count;) {
    // The rest of the current group of 256 samples.
    const int32_t n = std::min(count - i, 256 - count_);
    // max_ is a double but holds only values a float can represent exactly, so narrowing it here
    // loses nothing.
    max_ = GroupPeak(samples + i, n, static_cast<float>(max_));
    EndGroupPart(n);
    i += n;
  }
}

// The last, incomplete group still gets its byte: 300 samples give two. The file is closed here
// but keeps its temporary name; the owner commits or discards it through File.
bool TOvuWriter::Finish() {
  if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(std::nearbyint(max_ * 255.0)));
  count_ = 0;
  max_ = 0;
  FlushBytes();
  return File.Close() && !failed_;
}

// ---- Names ----

std::vector<std::string> SplitChannelNames(const std::string& outputName, int channels, bool ovu) {
  // The first output keeps the given name, and the others count on from the number at its end:
  // "take7.wav" with three channels gives take7.wav, take8.wav and take9.wav. Without a number,
  // "song.wav" is followed by song1.wav. Leading zeros are not kept: "take07.wav" is followed by
  // take8.wav.
  std::vector<std::string> names;
  const std::string stem = WithoutExtension(outputName);
  size_t digits = stem.size();
  const size_t slash = stem.rfind('/');
  // The search for digits stops here, so digits that end a folder name are not taken as the
  // number.
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  while (digits > nameStart && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  const std::string base = stem.substr(0, digits);
  int64_t number = 0;
  const std::string numberText = stem.substr(digits);
  // The length limit keeps the value within what std::stoll can return without throwing. A longer
  // run of digits counts as 0, so the following names end in 1, 2 and so on.
  if (!numberText.empty() && numberText.size() < 15) number = std::stoll(numberText);
  names.push_back(ovu ? stem + ".ovu" : outputName);
  for (int c = 1; c < channels; ++c) names.push_back(base + std::to_string(number + c) + (ovu ? ".ovu" : ".wav"));
  return names;
}

// Comparing device and inode finds the same file behind a link or another spelling of its path. A
// name that cannot be looked up, such as an output not made yet, counts as different.
bool NamesSameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- Sources ----

bool SourceFormatSupported(const TInfoWaveEvent& info, int maxChannels) {
  // Accepts integer PCM (tag 1) of 8, 16 or 24 bits and 32-bit float (tag 3). ConvertSimpleItem
  // relies on this test before it divides by the frame size.
  if (info.FormatChannels < 1 || info.FormatChannels > maxChannels) return false;
  // The rate is compared as an unsigned value, so a huge one is refused instead of turning
  // negative when it is converted to int32_t.
  if (info.SamplingRate == 0 || info.SamplingRate > static_cast<uint32_t>(kMaxSampleRate)) return false;
  if (info.wFormatTag == 3) return info.FormatBits == 32;
  if (info.wFormatTag != 1) return false;
  return info.FormatBits == 8 || info.FormatBits == 16 || info.FormatBits == 24;
}

int SourceBytesPerSample(const TInfoWaveEvent& info) { return info.wFormatTag == 3 ? 4 : info.FormatBits / 8; }

bool OutputRateSupported(int32_t rate) { return rate > 0 && rate <= kMaxSampleRate; }

// 0 marks a width that cannot be written; ConvertSimpleItem refuses the item on it before a file
// is opened.
int OutputBytesPerSample(int32_t bits) { return (bits == 8 || bits == 16 || bits == 24) ? bits / 8 : 0; }

namespace {

// Parses the decoded temporary WAV of `input`; it must be PCM.
TSourceResult TakeDecoded(TItemSource& source, const std::string& input) {
  // The decoded file starts with its own header, so the offset that applied to the original must
  // not be carried over.
  source.Info = TInfoWaveEvent{};
  source.Offset = 0;
  if (!ParseThisFileToWaveInfo(source.FileName, source.Info, 0) || source.Info.wFormatTag != 1) {
    ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
    return TSourceResult::ItemFails;
  }
  return TSourceResult::Ready;
}

TSourceResult NoCodec() {
  ShowFirstError(TFirstErrorBox::Information, PS(3121));
  return TSourceResult::RunStops;
}

}  // namespace

// The route follows the extension, not the content. PCM and 32-bit float WAVs are read in place;
// the other kinds accepted go through a temporary WAV. The caller must call ReleaseSource on
// failure as well, since a temporary file may exist by then.
TSourceResult PrepareSource(int item, bool tool4, TItemSource& source) {
  source = TItemSource{};
  const std::string input = ResolveInProgramFolder(GetaInputName(item));
  const std::string ext = ExtensionOf(input);
  const int64_t offset = ItemValue(FileOffset, item);
  // UsingTempFile is set as soon as the file exists, before the decoding is tried, so
  // ReleaseSource also removes the file of a failed attempt.
  auto makeTemp = [&source]() {
    source.FileName = CreateUniqueTempFile(AudioTempFolderPath(), "decoded", ".wav");
    source.UsingTempFile = !source.FileName.empty();
    return source.UsingTempFile;
  };
  if (ext == ".WAV" || (tool4 && ext == ".SEQ")) {
    source.FileName = input;
    source.Offset = offset;
    if (!ParseThisFileToWaveInfo(input, source.Info, offset)) return TSourceResult::ItemFails;
    // PCM of any width passes here; the exact widths are checked later by SourceFormatSupported.
    if (source.Info.wFormatTag == 1 || (source.Info.wFormatTag == 3 && source.Info.FormatBits == 32))
      return TSourceResult::Ready;
    if (!ACMSignIn()) return NoCodec();
    if (!makeTemp() || !MakeTmpConvert(input, source.FileName)) {
      if (!tool4) ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
      return TSourceResult::ItemFails;
    }
    return TakeDecoded(source, input);
  }
  if (ext == ".MP3" || ext == ".WMA" || ext == ".WMV" || ext == ".M4A" || ext == ".MP4") {
    if (!makeTemp()) {
      ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
      return TSourceResult::ItemFails;
    }
    if (ConvertWMAOrMP3ToWav(input, source.FileName)) return TakeDecoded(source, input);
    // Only MP3 has a second way. It writes to the same temporary name, so no other file has to be
    // made or removed.
    if (ext != ".MP3") {
      ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
      return TSourceResult::ItemFails;
    }
    if (!ACMSignIn()) return NoCodec();
    if (!MakeMP3Convert(input, source.FileName)) {
      ShowFirstError(TFirstErrorBox::Error, PS(4689));
      return TSourceResult::ItemFails;
    }
    return TakeDecoded(source, input);
  }
  if (ext == ".CDA") {
    // RipCDTrack reports success as 0, unlike the other routines here, which return true.
    if (!makeTemp() || RipCDTrack(input, source.FileName) != 0) {
      ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
      return TSourceResult::ItemFails;
    }
    return TakeDecoded(source, input);
  }
  ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
  return TSourceResult::ItemFails;
}

// Opens a compressed source for decoding while it is converted, without a temporary file. Failure
// is silent, because ConvertSimpleItem then goes through PrepareSource, which starts over and
// shows the messages. Info is filled in by hand and carries no data length, so the caller has to
// branch on Decoder.
bool PrepareDecodedSource(int item, TItemSource& source) {
  source = TItemSource{};
  const std::string input = ResolveInProgramFolder(GetaInputName(item));
  const std::string ext = ExtensionOf(input);
  if (ext != ".MP3" && ext != ".WMA" && ext != ".WMV" && ext != ".M4A" && ext != ".MP4") return false;
  auto decoder = std::make_unique<media::TMediaDecoder>();
  if (decoder->Open(input) != 0) return false;
  const media::TPcmFormat& pf = decoder->Format();
  // The format a decoded temporary WAV would state.
  source.FileName = input;
  source.Info.wFormatTag = 1;
  source.Info.FormatChannels = static_cast<uint16_t>(pf.Channels);
  source.Info.nChannels = static_cast<uint8_t>(pf.Channels);
  source.Info.SamplingRate = static_cast<uint32_t>(pf.SampleRate);
  source.Info.FormatBits = 16;
  source.Info.BitsPerSample = 16;
  // Moving the unique_ptr leaves the decoder object where it is, so the pointer later given to the
  // reader holds as long as this source does.
  source.Decoder = std::move(decoder);
  return true;
}

// Clearing the flag makes a second call harmless, and an input that was read in place is never
// deleted.
void ReleaseSource(TItemSource& source) {
  if (source.UsingTempFile && !source.FileName.empty()) std::remove(source.FileName.c_str());
  source.UsingTempFile = false;
}

TSourceReader::~TSourceReader() { Close(); }

bool TSourceReader::Open(const std::string& fileName, int64_t dataPosition, int64_t bytesToRead, int channels,
                         int bytesPerSample, bool isFloat) {
  Close();
  decoder_ = nullptr;
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  if (::lseek(fd_, dataPosition, SEEK_SET) < 0) return false;
  InFileDataSizeBytes = std::max<int64_t>(0, bytesToRead);
  NumInFileBytesRead = 0;
  // Two counts run side by side: fetched_ is what was read from the file, read-ahead included,
  // while NumInFileBytesRead is what was handed to the caller. The first limits reading, the
  // second drives the caller's loop.
  fetched_ = 0;
  aheadAt_ = aheadEnd_ = 0;
  Channels = channels;
  BytesPerSample = bytesPerSample;
  IsFloat = isFloat;
  return true;
}

// The reader borrows the decoder and does not free it, so the decoder must live until Close. A
// negative maxFrames sets no limit, and 0 means the stream has ended before the first read.
// expectedBytes is an estimate and does not limit reading.
void TSourceReader::OpenDecoder(media::TMediaDecoder* decoder, int64_t skipFrames, int64_t maxFrames,
                                int64_t expectedBytes) {
  Close();
  decoder_ = decoder;
  skip_ = std::max<int64_t>(0, skipFrames);
  left_ = maxFrames;
  expectedBytes_ = std::max<int64_t>(0, expectedBytes);
  decoderEnded_ = left_ == 0;
  AnyDecoded = false;
  pending_.clear();
  pendingAt_ = 0;
  // The true length is unknown, so this value keeps the caller's loop going until TakePending
  // meets the end and puts the real size here.
  InFileDataSizeBytes = INT64_MAX;
  NumInFileBytesRead = 0;
  Channels = decoder->Format().Channels;
  BytesPerSample = 2;
  IsFloat = false;
}

// Gathers the decoder's blocks until `samples` samples wait or the stream
// ends; false when the decoder failed.
bool TSourceReader::FillPending(size_t samples) {
  while (pending_.size() - pendingAt_ < samples && !decoderEnded_) {
    const int32_t got = decoder_->Read(block_);
    if (got < 0) return false;
    if (got == 0) {
      decoderEnded_ = true;
      break;
    }
    // Set before frames are skipped, so a range past the end of a good source differs from a
    // source that gave no frame at all.
    AnyDecoded = true;
    // The start of the range is reached by dropping decoded frames. With 1000 frames to skip and a
    // block of 1152, 1000 are dropped and 152 kept.
    int64_t from = std::min<int64_t>(skip_, got);
    skip_ -= from;
    int64_t take = got - from;
    if (left_ >= 0) {
      take = std::min(take, left_);
      left_ -= take;
      decoderEnded_ = left_ == 0;
    }
    if (take == 0) continue;
    // Samples already handed out are removed before new ones are added, so pending_ does not grow
    // with the length of the stream. This moves the data, so a pointer from TakePending is valid
    // only until the next call.
    if (pendingAt_ > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
      pendingAt_ = 0;
    }
    const auto first = block_.begin() + static_cast<std::ptrdiff_t>(from * Channels);
    pending_.insert(pending_.end(), first, first + static_cast<std::ptrdiff_t>(take * Channels));
  }
  return true;
}

// Counts are in samples, not frames. The result is the number available, -1 at the end of the
// stream or -3 when the decoder failed, and `from` points into pending_ without a copy.
int32_t TSourceReader::TakePending(size_t samples, const int16_t*& from) {
  if (!FillPending(samples)) return -3;
  const size_t have = std::min(samples, pending_.size() - pendingAt_);
  if (have == 0) {
    // The end is known now: the caller sees the whole source read.
    InFileDataSizeBytes = NumInFileBytesRead;
    // -1 ends the caller's loop without an error. Because both counts are now equal,
    // ProcessTheData also takes the source as fully read and drains the resamplers.
    return -1;
  }
  from = pending_.data() + pendingAt_;
  pendingAt_ += have;
  NumInFileBytesRead += static_cast<int64_t>(have) * 2;
  return static_cast<int32_t>(have);
}

// Blocks of exactly the frames asked for, as from a file.
int32_t TSourceReader::ReadDecoded(int32_t frames, std::vector<float>& inBuf) {
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(Channels);
  if (inBuf.size() < samples) inBuf.resize(samples);
  const int16_t* from = nullptr;
  const int32_t have = TakePending(samples, from);
  if (have < 0) return have;
  // Two bytes per sample go in, and the conversion turns the count into four per sample, the unit
  // ReadInBuf returns.
  int32_t bytes = have * 2;
  FormatConvertToFloat(reinterpret_cast<const uint8_t*>(from), inBuf.data(), bytes, 2, false);
  std::fill(inBuf.begin() + bytes / 4, inBuf.begin() + static_cast<long>(samples), 0.0f);
  return bytes;
}

// Up to `want` bytes of the data: from what was read ahead, refilled a big
// piece at a time (never past the data's end), or straight into dst for big
// requests. The bytes taken (fewer at the file's end), -1 on an error.
int64_t TSourceReader::ReadRaw(uint8_t* dst, int64_t want) {
  constexpr int64_t kReadAhead = 256 * 1024;
  int64_t got = 0;
  while (got < want) {
    // Bytes read ahead are used up first. A direct read before that would put later data in front
    // of them.
    if (aheadAt_ < aheadEnd_) {
      const int64_t n = std::min(want - got, aheadEnd_ - aheadAt_);
      std::memcpy(dst + got, ahead_.data() + aheadAt_, static_cast<size_t>(n));
      aheadAt_ += n;
      got += n;
      continue;
    }
    const int64_t left = InFileDataSizeBytes - fetched_;
    if (left <= 0) break;
    // A request of 256 KiB or more skips the extra copy. `left` still limits both kinds of read,
    // so chunks after the audio data are not taken as samples.
    const bool direct = want - got >= kReadAhead;
    if (!direct && ahead_.size() < static_cast<size_t>(kReadAhead)) ahead_.resize(static_cast<size_t>(kReadAhead));
    uint8_t* to = direct ? dst + got : ahead_.data();
    const ssize_t r = ::read(fd_, to, static_cast<size_t>(std::min(direct ? want - got : kReadAhead, left)));
    if (r < 0) return -1;
    // The file is shorter than its stated data size; the bytes gathered so far are returned.
    if (r == 0) break;
    fetched_ += r;
    if (direct) {
      got += r;
    } else {
      aheadAt_ = 0;
      aheadEnd_ = r;
    }
  }
  return got;
}

// Gives the 16-bit samples as they are stored and returns their count, where ReadInBuf returns
// bytes of floats. Negative results are -1 for the end, -2 for a read error and -3 for a failed
// decoder. It suits only 16-bit sources, which CopiesSixteenBitSamples makes sure of.
int32_t TSourceReader::ReadSamples16(int32_t frames, std::vector<int16_t>& buf) {
  if (frames < 1) return 0;
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(Channels);
  if (buf.size() < samples) buf.resize(samples);
  if (decoder_) {
    const int16_t* from = nullptr;
    const int32_t have = TakePending(samples, from);
    if (have > 0) std::copy_n(from, have, buf.data());
    return have;
  }
  const int64_t want = std::min<int64_t>(static_cast<int64_t>(samples) * 2, InFileDataSizeBytes - NumInFileBytesRead);
  if (want <= 0) return -1;
  const int64_t got = ReadRaw(reinterpret_cast<uint8_t*>(buf.data()), want);
  if (got < 0) return -2;
  if (got == 0) return -1;
  NumInFileBytesRead += got;
  return static_cast<int32_t>(got / 2);
}

// Reads up to `frames` frames as floats and returns the bytes of float data, four per sample, with
// the same negative codes as ReadSamples16. A frame count below 1 returns 0 and reads nothing.
int32_t TSourceReader::ReadInBuf(int32_t frames, std::vector<float>& inBuf) {
  if (frames < 1) return 0;
  if (decoder_) return ReadDecoded(frames, inBuf);
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(Channels);
  if (inBuf.size() < samples) inBuf.resize(samples);
  const int64_t want = std::min<int64_t>(static_cast<int64_t>(samples) * BytesPerSample,
                                         InFileDataSizeBytes - NumInFileBytesRead);
  if (want <= 0) return -1;
  raw_.resize(static_cast<size_t>(want));
  const int64_t got = ReadRaw(raw_.data(), want);
  if (got < 0) return -2;
  if (got == 0) return -1;
  // Counts the raw bytes, including part of a sample at the end, so the caller's loop still
  // reaches the data size.
  NumInFileBytesRead += got;
  // Only whole samples are converted.
  int32_t bytes = static_cast<int32_t>(got / BytesPerSample * BytesPerSample);
  FormatConvertToFloat(raw_.data(), inBuf.data(), bytes, BytesPerSample, IsFloat);
  // A short read leaves silence after what was converted.
  std::fill(inBuf.begin() + bytes / 4, inBuf.begin() + static_cast<long>(samples), 0.0f);
  return bytes;
}

// A borrowed decoder is only forgotten here. Without an open file the call succeeds, so it may be
// repeated.
bool TSourceReader::Close() {
  decoder_ = nullptr;
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

// Splits the work into 100 steps. With 1000 bytes a step is 10, so a block of 25 moves the display
// twice and leaves 5 towards the next step.
TItemProgress::TItemProgress(int64_t totalBytes) {
  step_ = totalBytes / 100;
  // Below 100 bytes the division gives 0, which would make the loop in Advance endless. The step
  // becomes one more than the total and is not reached by the expected bytes.
  if (step_ < 1) step_ = totalBytes + 1;
  next_ = step_;
}

// Returns false when the user wants to stop. The total may be an estimate for a decoded source, so
// the number of steps is not capped at 100.
bool TItemProgress::Advance(int64_t sourceBytes) {
  done_ += sourceBytes;
  while (done_ >= next_) {
    next_ += step_;
    StepConverterProgress();
  }
  return !ConverterProgressWantsAbort();
}

// ---- Tools 1 and 2 ----

namespace {

// State of one item. Outputs, Ovus and Resamplers are all indexed by output channel, and
// Resamplers stays empty when the rates agree. Outputs not committed are discarded when this
// object goes.
struct TSimpleItem {
  int ChannelConvert = 0;  // 0 mono source, 1 split, 2 mix
  int SrcNumChans = 1;
  int SrcNumBytesPerMonoSamp = 2;
  int DstNumBytesPerMonoSamp = 2;
  int32_t SrcSampRate = 44100;
  int32_t DstSampRate = 44100;
  bool NeedToReSample = false;
  bool IsFloat = false;
  std::vector<TOutFile> Outputs;
  std::vector<TOvuWriter> Ovus;
  std::vector<std::unique_ptr<TConvResampler>> Resamplers;
  TSourceReader Reader;
  bool DecodeFailed = false;
  // Decoded while read: the outputs' header is written again once the length is known.
  bool Decoding = false;
};

int UsedOutputs(const TSimpleItem& it) { return it.ChannelConvert == 1 ? it.SrcNumChans : 1; }

// Appends `frames` samples of output channel c (overview, format, file).
bool WriteChannelBlock(TSimpleItem& it, int c, const float* samples, int32_t frames) {
  it.Ovus[static_cast<size_t>(c)].DoOVU(samples, frames);
  int32_t bytes = frames * 4;
  // Four bytes per sample, the float size, is enough for every output width, so the buffer fits
  // before the converted size is known.
  if (g_bytes.size() < static_cast<size_t>(bytes)) g_bytes.resize(static_cast<size_t>(bytes));
  FormatConvertFromFloat(samples, g_bytes.data(), bytes, it.DstNumBytesPerMonoSamp);
  return it.Outputs[static_cast<size_t>(c)].Write(g_bytes.data(), static_cast<size_t>(bytes));
}

// Each pass reads a block, arranges it per output channel, resamples it when needed and writes it.
// A read result of -1 just ends the loop, -2 is a file error, and -3 sets DecodeFailed without a
// message.
bool ProcessTheData(TSimpleItem& it) {
  TItemProgress progress(it.Reader.ExpectedBytes());
  bool hadFileError = false, aborted = false, wholeRead = false;
  const int used = UsedOutputs(it);
  if (g_outBufs.size() < static_cast<size_t>(used)) g_outBufs.resize(static_cast<size_t>(used));
  while (it.Reader.NumInFileBytesRead < it.Reader.InFileDataSizeBytes) {
    // The first resampler sets the block size for all channels. They are created alike and fed
    // equal frame counts, so they stay in step.
    const int32_t block = it.NeedToReSample ? it.Resamplers[0]->BlockFrames() : kBlockFrames;
    const int32_t N = it.NeedToReSample ? it.Resamplers[0]->InputFramesNeeded(block) : kBlockFrames;
    if (N < 1) {
      hadFileError = true;
      break;
    }
    const int32_t n = it.Reader.ReadInBuf(N, g_inBuf);
    if (n < 0) {
      hadFileError = n == -2;
      // The caller takes the decoded-file way, with its messages.
      it.DecodeFailed = n == -3;
      break;
    }
    // Converts float bytes back to source bytes, the unit of the progress total: for a 24-bit
    // source, 4096 float bytes are 1024 samples, or 3072 source bytes.
    if (!progress.Advance(static_cast<int64_t>(n) * it.SrcNumBytesPerMonoSamp / 4)) {
      aborted = true;
      break;
    }
    const int32_t samples = n / 4;
    const int32_t framesRead = samples / it.SrcNumChans;
    // Each output buffer holds the input block or the resampled block, whichever is larger.
    const size_t capacity = static_cast<size_t>(std::max(N, 4 * block));
    for (int c = 0; c < used; ++c) {
      auto& b = g_outBufs[static_cast<size_t>(c)];
      if (b.size() < capacity) b.resize(capacity);
    }
    const float* in = g_inBuf.data();
    switch (it.ChannelConvert) {
      case 0: std::copy(in, in + samples, g_outBufs[0].begin()); break;
      case 1:
        for (int32_t f = 0; f < framesRead; ++f)
          for (int c = 0; c < it.SrcNumChans; ++c)
            g_outBufs[static_cast<size_t>(c)][static_cast<size_t>(f)] = in[f * it.SrcNumChans + c];
        break;
      default:
        for (int32_t f = 0; f < framesRead; ++f) {
          double sum = 0;
          for (int c = 0; c < it.SrcNumChans; ++c) sum += in[f * it.SrcNumChans + c];
          // Dividing by the channel count keeps the mix within the range of its inputs: 1.0 and
          // 0.5 give 0.75.
          g_outBufs[0][static_cast<size_t>(f)] = static_cast<float>(sum / it.SrcNumChans);
        }
        break;
    }
    int32_t outFrames = it.ChannelConvert == 0 ? samples : framesRead;
    if (it.NeedToReSample) {
      for (int c = 0; c < used; ++c) {
        // Only the frames read: a short last block is not padded with silence.
        outFrames = it.Resamplers[static_cast<size_t>(c)]->Process(g_outBufs[static_cast<size_t>(c)].data(),
                                                                    framesRead);
        if (outFrames < 0) break;
      }
      if (outFrames < 0) {
        hadFileError = true;
        break;
      }
    }
    for (int c = 0; c < used && !hadFileError; ++c)
      if (!WriteChannelBlock(it, c, g_outBufs[static_cast<size_t>(c)].data(), outFrames)) hadFileError = true;
    if (hadFileError) break;
  }
  wholeRead = it.Reader.NumInFileBytesRead >= it.Reader.InFileDataSizeBytes;
  if (wholeRead && !hadFileError && !aborted && it.NeedToReSample) {
    for (int c = 0; c < used && !hadFileError; ++c) {
      auto& b = g_outBufs[static_cast<size_t>(c)];
      const size_t blockSamples = static_cast<size_t>(4 * it.Resamplers[static_cast<size_t>(c)]->BlockFrames());
      if (b.size() < blockSamples) b.resize(blockSamples);
      // The resampler still holds frames after the last input block. They are fetched until none
      // are left; otherwise the output would end early.
      for (;;) {
        const int32_t frames = it.Resamplers[static_cast<size_t>(c)]->FinalOverflow(b.data());
        if (frames <= 0) break;
        if (!WriteChannelBlock(it, c, b.data(), frames)) {
          hadFileError = true;
          break;
        }
      }
    }
  }
  if (aborted) ShowFirstError(TFirstErrorBox::ErrorString, PS(3093));
  if (hadFileError) ShowFirstError(TFirstErrorBox::ErrorString, PS(3094));
  return !hadFileError && !aborted && !it.DecodeFailed;
}

// 16-bit samples kept at their rate, one output per source channel: each
// output holds its channel's samples unchanged, which is what the way through
// float gives (x / 32768 and back is exact), in bigger blocks.
bool CopiesSixteenBitSamples(const TSimpleItem& it) {
  // The samples are written from memory just as they were read, so the host must store them lowest
  // byte first, as WAV does. Mixing is left out because it has to calculate new values.
  return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && !it.NeedToReSample && !it.IsFloat &&
         it.SrcNumBytesPerMonoSamp == 2 && it.DstNumBytesPerMonoSamp == 2 && it.ChannelConvert != 2;
}

// Splits interleaved 16-bit stereo into its two channels, eight frames at a time.
void SplitStereo16(const int16_t* in, int32_t frames, int16_t* left, int16_t* right) {
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * f));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * f + 8));
    // Each 32-bit lane holds a frame: left in its low half, right in its high half.
    const __m128i l =
        _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    // The arithmetic shifts keep the sign and leave values that fit in 16 bits, so the saturating
    // pack changes none of them.
    const __m128i r = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + f), l);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + f), r);
  }
  for (; f < frames; ++f) {
    left[f] = in[2 * f];
    right[f] = in[2 * f + 1];
  }
}

// Follows the same loop and error codes as ProcessTheData, but the counts are samples of two bytes
// and nothing passes through float. Mono is written straight from the input buffer, stereo through
// the vector split, and more channels are picked out one at a time.
bool ProcessSixteenBitData(TSimpleItem& it) {
  constexpr int32_t kFrames = 32768;
  TItemProgress progress(it.Reader.ExpectedBytes());
  const int chans = it.SrcNumChans;
  bool hadFileError = false, aborted = false;
  std::vector<int16_t>& in = g_in16;
  std::vector<int16_t>& channel = g_left16;
  std::vector<int16_t>& second = g_right16;
  while (it.Reader.NumInFileBytesRead < it.Reader.InFileDataSizeBytes) {
    const int32_t n = it.Reader.ReadSamples16(kFrames, in);
    if (n < 0) {
      hadFileError = n == -2;
      it.DecodeFailed = n == -3;
      break;
    }
    if (!progress.Advance(static_cast<int64_t>(n) * 2)) {
      aborted = true;
      break;
    }
    // Only whole frames, as the float way takes them.
    const int32_t frames = n / chans;
    if (channel.size() < static_cast<size_t>(frames)) channel.resize(static_cast<size_t>(frames));
    if (chans == 2) {
      if (second.size() < static_cast<size_t>(frames)) second.resize(static_cast<size_t>(frames));
      SplitStereo16(in.data(), frames, channel.data(), second.data());
    }
    for (int c = 0; c < chans && !hadFileError; ++c) {
      const int16_t* samples = in.data();
      if (chans == 2) {
        samples = c == 0 ? channel.data() : second.data();
      } else if (chans > 2) {
        const int16_t* src = in.data() + c;
        int16_t* dst = channel.data();
        for (int32_t f = 0; f < frames; ++f) dst[f] = src[static_cast<ptrdiff_t>(f) * chans];
        samples = dst;
      }
      it.Ovus[static_cast<size_t>(c)].DoOVU16(samples, frames);
      hadFileError = !it.Outputs[static_cast<size_t>(c)].Write(samples, static_cast<size_t>(frames) * 2);
    }
    if (hadFileError) break;
  }
  if (aborted) ShowFirstError(TFirstErrorBox::ErrorString, PS(3093));
  if (hadFileError) ShowFirstError(TFirstErrorBox::ErrorString, PS(3094));
  return !hadFileError && !aborted && !it.DecodeFailed;
}

// Opens the item's outputs (under temporary names) and writes their headers.
bool OpenInputAndOutputFiles(TSimpleItem& it, int item, const TItemSource& source, int64_t dataPosition,
                             int64_t bytesToRead, int64_t outDataBytes) {
  // A decoder source was already attached by the caller with OpenDecoder, so only plain files are
  // opened here.
  if (!source.Decoder && !it.Reader.Open(source.FileName, dataPosition, bytesToRead, it.SrcNumChans,
                                         it.SrcNumBytesPerMonoSamp, it.IsFloat)) {
    ShowFirstError(TFirstErrorBox::Error, PS(989) + " " + source.FileName);
    return false;
  }
  const std::string output = ResolveInProgramFolder(GetaOutputName(item));
  const int used = UsedOutputs(it);
  const auto wavNames = SplitChannelNames(output, used, false);
  const auto ovuNames = SplitChannelNames(output, used, true);
  it.Outputs = std::vector<TOutFile>(static_cast<size_t>(used));
  it.Ovus = std::vector<TOvuWriter>(static_cast<size_t>(used));
  // The header is written first with the predicted length and corrected after closing. When one
  // file fails, those made before it stay in `it` for CloseAllTheFiles to discard.
  for (int c = 0; c < used; ++c) {
    if (!it.Outputs[static_cast<size_t>(c)].Create(wavNames[static_cast<size_t>(c)]) ||
        !it.Ovus[static_cast<size_t>(c)].Create(ovuNames[static_cast<size_t>(c)]) ||
        !WriteWAVHeader(it.Outputs[static_cast<size_t>(c)], outDataBytes, 1, it.DstSampRate,
                        it.DstNumBytesPerMonoSamp)) {
      ShowFirstError(TFirstErrorBox::Error, PS(3096) + " " + wavNames[static_cast<size_t>(c)]);
      return false;
    }
  }
  return true;
}

// Writes the header again over the first bytes of a closed output.
bool RewriteWavHeader(const std::string& fileName, const std::string& header) {
  // The file is opened without truncation and written at position 0, so the samples after the
  // header stay. The new header must be as long as the old one, which MakeWAVHeader ensures.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
  return ::close(fd) == 0 && ok;
}

// Closes the item's files; on success puts the outputs in place. A decoded
// source's outputs get the header a known length gives (outBytes).
void CloseAllTheFiles(TSimpleItem& it, bool success, int64_t outBytes = -1) {
  // Works in two passes: every file is closed and checked first, and only then are outputs
  // renamed, so a write error in one channel keeps all channels from being put in place.
  bool ok = success;
  for (size_t c = 0; c < it.Outputs.size(); ++c) {
    if (!it.Outputs[c].Close()) {
      if (ok) ShowFirstError(TFirstErrorBox::Information, PS(3087));
      ok = false;
    }
    if (ok && it.Decoding &&
        !RewriteWavHeader(it.Outputs[c].TempName(),
                          MakeWAVHeader(outBytes, 1, it.DstSampRate, it.DstNumBytesPerMonoSamp))) {
      ShowFirstError(TFirstErrorBox::Information, PS(3087));
      ok = false;
    }
    // The sizes are taken from the real file length, since the resampler may give a slightly
    // different number of frames than OutputDataBytes predicted.
    if (ok) AdjustWavDataSize(it.Outputs[c].TempName(), -1);
    if (!it.Ovus[c].Finish()) {
      if (ok) ShowFirstError(TFirstErrorBox::Information, PS(3088));
      ok = false;
    }
  }
  if (!it.Reader.Close() && ok) {
    ShowFirstError(TFirstErrorBox::Information, PS(3089));
    ok = false;
  }
  for (size_t c = 0; c < it.Outputs.size() && ok; ++c)
    ok = it.Outputs[c].Commit() && it.Ovus[c].File.Commit();
  if (!ok) {
    for (auto& o : it.Outputs) o.Discard();
    for (auto& o : it.Ovus) o.File.Discard();
    ReqFile.PlugSuccess = false;
  }
}

// The frames of an item's range over a source of `available` frames, as
// StartFrame and EndFrame choose them.
int64_t RangeFrames(int64_t available, int64_t start, int64_t endFrame) {
  // endFrame is included, and 0 or less means the end of the source: start 100 and end 199 give
  // 100 frames, but only 50 when the source has 150. A start past the end gives 0.
  const int64_t frames = endFrame <= 0 ? available - start : endFrame - start + 1;
  return std::clamp<int64_t>(frames, 0, std::max<int64_t>(0, available - start));
}

int64_t OutputDataBytes(const TSimpleItem& it, int64_t frames) {
  // Scales by the ratio of the rates and rounds: 44100 frames from 44100 to 48000 become 48000, or
  // 96000 bytes in 16 bits. Outputs are mono, so no channel count enters.
  const int64_t outFrames =
      static_cast<int64_t>(std::nearbyint(static_cast<double>(it.DstSampRate) / it.SrcSampRate * frames));
  return outFrames * it.DstNumBytesPerMonoSamp;
}

// A compressed source is decoded while it is converted (decodeWhileReading);
// should its decoder fail on the way, the item runs again through a decoded
// temporary WAV, which reports the failure.
bool ConvertSimpleItem(int item, TSourceResult& sourceResult, bool decodeWhileReading) {
  TItemSource source;
  if (decodeWhileReading && PrepareDecodedSource(item, source)) {
    sourceResult = TSourceResult::Ready;
  } else {
    sourceResult = PrepareSource(item, false, source);
    if (sourceResult != TSourceResult::Ready) {
      ReleaseSource(source);
      return false;
    }
  }
  const TInfoWaveEvent& info = source.Info;
  TSimpleItem it;
  it.IsFloat = info.wFormatTag == 3;
  it.SrcNumChans = info.FormatChannels;
  // For more than one channel the tool number itself is the mode: 1 splits and 2 mixes. A mono
  // source needs neither and uses 0.
  it.ChannelConvert = it.SrcNumChans == 1 ? 0 : ReqFile.InputData->Tool;
  it.SrcNumBytesPerMonoSamp = SourceBytesPerSample(info);
  it.DstNumBytesPerMonoSamp = OutputBytesPerSample(ReqFile.DABitResolution);
  it.SrcSampRate = static_cast<int32_t>(info.SamplingRate);
  it.DstSampRate = ReqFile.DASamplingRate;
  const std::string input = ResolveInProgramFolder(GetaInputName(item));
  const std::string output = ResolveInProgramFolder(GetaOutputName(item));
  // A tool number below 1 neither splits nor mixes: only a mono source converts.
  bool refused = it.ChannelConvert < 0 || (it.ChannelConvert == 0 && it.SrcNumChans > 1) ||
                 !SourceFormatSupported(info, kMaxChannels) || it.DstNumBytesPerMonoSamp == 0 ||
                 !OutputRateSupported(it.DstSampRate) || output.empty();
  // Renaming an output over its source would replace the source. All names of a split are checked,
  // since a later channel can hit the input: an output take7.wav also makes take8.wav.
  if (!refused) {
    for (const std::string& name : SplitChannelNames(output, it.ChannelConvert == 1 ? it.SrcNumChans : 1, false))
      refused = refused || NamesSameFile(name, input) || NamesSameFile(name, source.FileName);
  }
  if (refused) {
    ShowFirstError(TFirstErrorBox::Error, CannotConvertText(input));
    ReleaseSource(source);
    return false;
  }
  it.NeedToReSample = it.SrcSampRate != it.DstSampRate;

  // Not zero, because unsupported formats were refused above; the divisions below depend on that.
  const int64_t frameBytes = static_cast<int64_t>(it.SrcNumChans) * it.SrcNumBytesPerMonoSamp;
  const int64_t start = std::max<int64_t>(0, ItemValue(StartFrame, item));
  const int64_t endFrame = ItemValue(ENdFrame, item);
  int64_t frames;
  if (source.Decoder) {
    // A decoded WAV's data ends at 2 GiB; the stated duration (else three
    // minutes) sizes the progress until the real end is read.
    const int64_t limit = INT32_MAX / frameBytes;
    it.Decoding = true;
    const int64_t stated = source.Decoder->DurationFrames();
    frames = RangeFrames(std::min(limit, stated > 0 ? stated : int64_t{180} * it.SrcSampRate), start, endFrame);
    // Two lengths are passed: the limit at which reading really stops, and the estimate from the
    // stated duration, which only sizes the progress.
    it.Reader.OpenDecoder(source.Decoder.get(), start, RangeFrames(limit, start, endFrame), frames * frameBytes);
  } else {
    frames = RangeFrames(info.WaveDataSize / frameBytes, start, endFrame);
  }
  // A source without one sample converts to nothing: a failure, and no
  // empty output is made. (A range past the end of a source that has
  // samples gives an empty output, as asked.)
  if (!source.Decoder && info.WaveDataSize / frameBytes <= 0) {
    ShowFirstError(TFirstErrorBox::Error, input + ": " + kNoSamplesText);
    ReleaseSource(source);
    return false;
  }
  const int64_t inBytes = frames * frameBytes;
  const int64_t outBytes = OutputDataBytes(it, frames);

  const int64_t dataPosition = info.FileDataOffset + start * frameBytes;
  if (!OpenInputAndOutputFiles(it, item, source, dataPosition, inBytes, outBytes)) {
    CloseAllTheFiles(it, false);
    ReleaseSource(source);
    return false;
  }
  OpenConverterProgress(PS(15264) + GetaInputName(item) + " ...");
  bool ok = true;
  if (it.NeedToReSample) {
    for (int c = 0; c < UsedOutputs(it) && ok; ++c) {
      // Each channel gets its own resampler, because a resampler carries samples from one block to
      // the next.
      auto r = TConvResampler::Create(it.SrcSampRate, it.DstSampRate, false, kBlockFrames, 0,
                                      proc_mode_kProDefaultMode, 1.0, 4);
      ok = r != nullptr;
      it.Resamplers.push_back(std::move(r));
    }
    if (!ok) ShowFirstError(TFirstErrorBox::ErrorString, PS(3092));
  }
  if (ok) ok = CopiesSixteenBitSamples(it) ? ProcessSixteenBitData(it) : ProcessTheData(it);
  // A compressed source that decoded to not one frame (a file of headers
  // only) converts to nothing: a failure, never an empty output reported as
  // made.
  if (ok && it.Decoding && !it.DecodeFailed && !it.Reader.AnyDecoded) {
    ShowFirstError(TFirstErrorBox::Error, input + ": " + kNoSamplesText);
    ok = false;
  }
  // Must be set before CloseAllTheFiles, which turns it to false when closing or renaming fails;
  // the return value below depends on that.
  ReqFile.PlugSuccess = ok;
  CloseAllTheFiles(it, ok, OutputDataBytes(it, it.Reader.NumInFileBytesRead / frameBytes));
  CloseConverterProgress();
  ReleaseSource(source);
  // The first attempt's outputs are discarded by now. Passing false keeps the second attempt off
  // the decoder way, so this repeats at most once.
  if (it.DecodeFailed) return ConvertSimpleItem(item, sourceResult, false);
  return ReqFile.PlugSuccess;
}

}  // namespace

// Items are numbered from 1. The first failure ends the run and marks all of it as failed, though
// outputs finished for earlier items stay in place. A request without items also counts as failed.
void ProcessSimpleConversion() {
  ReqFile.PlugSuccess = false;
  for (int i = 1; i <= ReqFile.InputData->NumberOfInputFiles; ++i) {
    TSourceResult sourceResult = TSourceResult::Ready;
    if (!ConvertSimpleItem(i, sourceResult, true)) {
      ReqFile.PlugSuccess = false;
      break;
    }
  }
}

// Returns true whatever the tool did; success is told by ReqFile.PlugSuccess. The result file is
// written after the tool has finished, so it can state the final outcome.
bool ExecuteTool() {
  const uint32_t oldCursor = ChangeCursor(IDC_WAIT);
  // Tool numbers below 1 take the path of tools 1 and 2.
  switch (std::max(ReqFile.InputData->Tool, 0)) {
    case 0:
    case 1:
    case 2: ProcessSimpleConversion(); break;
    case 3: RunTool3(); break;
    case 4: CnvSRConvertAndSave(); break;
    case 5: RunTool5(); break;
    case 6: RunTool6(); break;
    default: ReqFile.PlugSuccess = false; break;
  }
  ACMSignOut();
  if (!WriteOUTPUTTXTFile()) PauseMessage(PS(3095));
  // If the wait cursor was already showing on entry, putting it back would leave it on after the
  // work, so the arrow is set instead.
  ChangeCursor(oldCursor == IDC_WAIT ? IDC_ARROW : oldCursor);
  FreeConverterLanguageModule();
  return true;
}

}  // namespace vx::conv
