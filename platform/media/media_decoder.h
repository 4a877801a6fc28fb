#pragma once
// Decodes the first audio stream of any file FFmpeg opens into interleaved
// 16-bit PCM at the stream's own rate. Mono and stereo stay as they are; more
// channels are mixed down to stereo. Blocks come out in file order; a seek
// positions the next block exactly at the requested frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::media {

struct TPcmFormat {
  int32_t SampleRate = 0;
  int32_t Channels = 0;
  int32_t Bits = 16;
  int32_t BlockAlign() const { return Channels * Bits / 8; }
};

class TMediaDecoder {
 public:
  TMediaDecoder();
  ~TMediaDecoder();
  TMediaDecoder(const TMediaDecoder&) = delete;
  TMediaDecoder& operator=(const TMediaDecoder&) = delete;

  // 0 when an audio stream is ready; kMediaNotRecognized when the file is
  // missing, not a media file or has no audio; kMediaCreateFailed when the
  // decoder cannot be set up.
  int32_t Open(const std::string& path);
  const TPcmFormat& Format() const;
  // Frames of the whole stream as the container states them; -1 when unknown.
  int64_t DurationFrames() const;
  // The next decoded frames go from `frame` on. False when the file cannot seek.
  bool SeekFrame(int64_t frame);
  // Replaces `block` with the next decoded samples (interleaved). Returns the
  // number of frames, 0 at the end of the stream, kMediaDecodeFailed on error.
  int32_t Read(std::vector<int16_t>& block);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Decodes a whole file to a 16-bit PCM WAV (44-byte header). 0 or a code.
int32_t DecodeFileToWav(const std::string& source, const std::string& dest);

}  // namespace vx::media
