#pragma once
// Encodes interleaved 16-bit PCM with an FFmpeg encoder, either into a file of
// a container (WMA in ASF, MP3, AAC in MP4/M4A) or, without a container, into
// the encoder's raw packets, which the caller writes where it wants them (a
// WAV data chunk, a plain MP3 stream).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/media_decoder.h"

namespace vx::media {

struct TEncodeSettings {
  std::string Encoder;    // FFmpeg encoder name: "wmav2", "libmp3lame", "aac", ...
  std::string Container;  // "asf", "mp3", "mp4", "ipod"; empty: raw packets
  int32_t BitRate = 0;    // bit/s; 0 leaves the encoder's default
  int32_t SampleRate = 0; // output rate; 0 keeps the input's
  int32_t Channels = 0;   // output channels; 0 keeps the input's
  std::vector<std::pair<std::string, std::string>> Tags;  // container metadata
};

class TMediaEncoder {
 public:
  TMediaEncoder();
  ~TMediaEncoder();
  TMediaEncoder(const TMediaEncoder&) = delete;
  TMediaEncoder& operator=(const TMediaEncoder&) = delete;

  // Sets up the encoder for 16-bit input of `input`'s rate and channels.
  // 0, kEncoderMissing, kEncoderRefused or kEncoderOutputRefused.
  int32_t Open(const std::string& path, const TEncodeSettings& settings, const TPcmFormat& input);
  // Encodes `frames` interleaved frames. 0 or kEncoderWriteFailed.
  int32_t Write(const int16_t* samples, int32_t frames);
  // Drains the encoder and closes the file. 0 or kEncoderWriteFailed.
  int32_t Finish();
  // Raw mode: the packets encoded so far, removed from the encoder.
  std::vector<uint8_t> TakePackets();

  // The encoder's output properties once open.
  int32_t OutSampleRate() const;
  int32_t OutChannels() const;
  int32_t OutBitRate() const;
  int32_t OutBlockAlign() const;
  int32_t OutBitsPerSample() const;
  std::vector<uint8_t> Extradata() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// True when FFmpeg here has the encoder and (when not empty) the container.
bool EncoderAvailable(const std::string& encoder, const std::string& container = "");
// True when FFmpeg here has a decoder for the codec the encoder writes.
bool DecoderAvailableFor(const std::string& encoder);

}  // namespace vx::media
