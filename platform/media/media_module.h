#pragma once
// The table between the media layer's classes in the program
// (media_loader.cpp) and the FFmpeg library module, libvxmedia.so, that they
// open on first use: the module's entry vx_media_module() returns it. Objects
// cross as opaque pointers made and freed by the module.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/media_codec_list.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "platform/media/media_video.h"

namespace vx::media {

// Raised whenever the table changes, so a stale module is refused.
constexpr uint32_t kMediaModuleVersion = 1;
constexpr const char* kMediaModuleFile = "libvxmedia.so";
constexpr const char* kMediaModuleEntry = "vx_media_module";

struct TMediaModule {
  uint32_t Version;

  void* (*NewDecoder)();
  void (*FreeDecoder)(void* decoder);
  int32_t (*DecoderOpen)(void* decoder, const std::string& path);
  const TPcmFormat* (*DecoderFormat)(void* decoder);
  int64_t (*DecoderDurationFrames)(void* decoder);
  bool (*DecoderSeekFrame)(void* decoder, int64_t frame);
  int32_t (*DecoderRead)(void* decoder, std::vector<int16_t>& block);
  int32_t (*DecodeFileToWav)(const std::string& source, const std::string& dest);

  void* (*NewEncoder)();
  void (*FreeEncoder)(void* encoder);
  int32_t (*EncoderOpen)(void* encoder, const std::string& path, const TEncodeSettings& settings,
                         const TPcmFormat& input);
  int32_t (*EncoderWrite)(void* encoder, const int16_t* samples, int32_t frames);
  int32_t (*EncoderFinish)(void* encoder);
  std::vector<uint8_t> (*EncoderTakePackets)(void* encoder);
  int32_t (*EncoderOutSampleRate)(const void* encoder);
  int32_t (*EncoderOutChannels)(const void* encoder);
  int32_t (*EncoderOutBitRate)(const void* encoder);
  int32_t (*EncoderOutBlockAlign)(const void* encoder);
  int32_t (*EncoderOutBitsPerSample)(const void* encoder);
  std::vector<uint8_t> (*EncoderExtradata)(const void* encoder);
  bool (*EncoderAvailable)(const std::string& encoder, const std::string& container);
  bool (*DecoderAvailableFor)(const std::string& encoder);

  const std::vector<TCodecEntry>* (*ListWaveEncoders)();
  std::string (*FormatTagName)(uint16_t tag);
  const TCodecFormat* (*FindCodecFormat)(const uint8_t* block, size_t size);

  std::string (*FfmpegErrorText)(int code);
  int (*PixelFormatRgb32)();
  void* (*NewScaler)();
  void (*FreeScaler)(void* scaler);
  bool (*Scale)(void* scaler, const uint8_t* const src[], const int srcStride[], int w, int h, int srcFormat,
                uint8_t* const dst[], const int dstStride[], int dw, int dh, int dstFormat);

  void* (*NewVideoDecoder)();
  void (*FreeVideoDecoder)(void* decoder);
  int32_t (*VideoDecoderOpen)(void* decoder, const std::string& path);
  const TVideoInfo* (*VideoDecoderInfo)(const void* decoder);
  const std::string* (*VideoDecoderLastError)(const void* decoder);
  bool (*VideoDecoderSeek)(void* decoder, double seconds);
  bool (*VideoDecoderReadFrame)(void* decoder, TVideoFrame& frame, int32_t outWidth, int32_t outHeight);

  void* (*NewVideoEncoder)();
  void (*FreeVideoEncoder)(void* encoder);
  int32_t (*VideoEncoderOpen)(void* encoder, const std::string& path, const TVideoEncodeSettings& settings,
                              const TPcmFormat* audio);
  int32_t (*VideoEncoderWriteFrame)(void* encoder, const uint8_t* pixels);
  int32_t (*VideoEncoderWriteAudio)(void* encoder, const int16_t* samples, int32_t frames);
  int32_t (*VideoEncoderFinish)(void* encoder);
  int64_t (*VideoEncoderFramesWritten)(const void* encoder);
  const std::string* (*VideoEncoderLastError)(const void* encoder);
};

// The module, opened on the first call that needs it; null when it cannot be
// loaded (MediaModuleError says why, and the program's error output has it once).
const TMediaModule* MediaModule();
const std::string& MediaModuleError();

}  // namespace vx::media
