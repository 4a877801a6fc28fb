#pragma once
// Pictures of a video file: the first video stream decoded frame by frame and
// scaled to 32-bit RGB (bytes B, G, R, 255 in memory, the layout of a Qt RGB32
// image). The picture size and the duration come from the stream header as
// soon as the file is open; a seek positions the next frame at the one shown
// at the requested time. FFmpeg's reason is kept for every failure.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/media_decoder.h"

namespace vx::media {

struct TVideoInfo {
  int32_t Width = 0;   // 0: the file shows no picture
  int32_t Height = 0;
  double DurationSec = 0;    // 0 when the container does not say
  double FrameRate = 0;      // frames per second; 0 when unknown
  bool HasAudio = false;
};

struct TVideoFrame {
  std::vector<uint8_t> Pixels;  // Width * Height * 4 bytes, rows top down
  int32_t Width = 0;
  int32_t Height = 0;
  double Pts = -1;  // seconds from the stream's start
};

// Converts pictures between sizes and pixel formats (FFmpeg's AVPixelFormat
// numbers); kept between calls while the sizes and formats stay the same.
class TPictureScaler {
 public:
  TPictureScaler();
  ~TPictureScaler();
  TPictureScaler(const TPictureScaler&) = delete;
  TPictureScaler& operator=(const TPictureScaler&) = delete;
  // Scales planes `src` (with their line sizes) of a w x h picture in srcFormat
  // into planes `dst` of a dw x dh picture in dstFormat. False when the
  // conversion cannot be set up.
  bool Scale(const uint8_t* const src[], const int srcStride[], int w, int h, int srcFormat, uint8_t* const dst[],
             const int dstStride[], int dw, int dh, int dstFormat);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// FFmpeg's pixel format number of 32-bit RGB in the TVideoFrame layout.
int PixelFormatRgb32();

class TVideoDecoder {
 public:
  TVideoDecoder();
  ~TVideoDecoder();
  TVideoDecoder(const TVideoDecoder&) = delete;
  TVideoDecoder& operator=(const TVideoDecoder&) = delete;

  // 0 when the file is open (with or without a picture); kMediaNotRecognized
  // when it is missing or no media file, kMediaCreateFailed when its video
  // decoder cannot be set up. LastError() says why.
  int32_t Open(const std::string& path);
  const TVideoInfo& Info() const;
  const std::string& LastError() const;
  // The next ReadFrame gives the frame shown at `seconds` (the last frame
  // starting at or before it). False when the file cannot seek.
  bool Seek(double seconds);
  // The next frame, scaled to outWidth x outHeight (0: the picture's own
  // size). False at the end of the stream, on a decoding error (LastError)
  // and for a file without a picture.
  bool ReadFrame(TVideoFrame& frame, int32_t outWidth = 0, int32_t outHeight = 0);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// FFmpeg's text for one of its error codes.
std::string FfmpegErrorText(int code);

}  // namespace vx::media

namespace vx::media {

// A video file of pictures (32-bit RGB in the TVideoFrame layout) at a fixed
// frame duration, with an optional 16-bit PCM sound track, in a container
// FFmpeg writes (AVI here). Pictures are converted to the encoder's pixel
// format through TPictureScaler; a lossless encoder that takes RGB keeps them
// exactly.
struct TVideoEncodeSettings {
  std::string Encoder;            // FFmpeg encoder name: "mpeg4", "mjpeg", "ffv1"
  std::string Container = "avi";
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t FrameDurationMs = 100;  // each frame's time; the frame rate is 1000 / this
  int32_t BitRate = 0;            // bit/s; 0 leaves the encoder's default
};

class TVideoEncoder {
 public:
  TVideoEncoder();
  ~TVideoEncoder();
  TVideoEncoder(const TVideoEncoder&) = delete;
  TVideoEncoder& operator=(const TVideoEncoder&) = delete;

  // 0, kEncoderMissing, kEncoderRefused or kEncoderOutputRefused (LastError
  // says why). audio null: no sound track.
  int32_t Open(const std::string& path, const TVideoEncodeSettings& settings, const TPcmFormat* audio);
  // The next frame's picture (Width * Height * 4 bytes). 0 or kEncoderWriteFailed.
  int32_t WriteFrame(const uint8_t* pixels);
  // Sound: `frames` interleaved frames. 0 or kEncoderWriteFailed.
  int32_t WriteAudio(const int16_t* samples, int32_t frames);
  // Drains both encoders and closes the file. 0 or kEncoderWriteFailed.
  int32_t Finish();
  int64_t FramesWritten() const;
  const std::string& LastError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vx::media
