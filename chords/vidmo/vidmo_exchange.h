#pragma once
// The exchange between the program and its video maker `vidmo`: the request
// file "VIDMO_Input.txt" and the answer "VIDMO_Output.txt", lines of a key,
// "=" and a value (the key is matched exactly, the value is the rest of the
// line); the cancel file; the maker's error texts; and the codecs it offers.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::vidmo {

constexpr const char* kInputFile = "VIDMO_Input.txt";
constexpr const char* kOutputFile = "VIDMO_Output.txt";
constexpr const char* kCancelFile = "Vidmocancel";
constexpr const char* kImagesFolder = "VIDMOImages/";
constexpr const char* kVideoFile = "VIDMO_Video.avi";
// The messages the maker sends to the program's receiver window.
constexpr uint32_t kMsgFinished = 1024 + 473;
constexpr uint32_t kMsgProgress = 1024 + 475;

// The maker's error texts, in their fixed order.
constexpr int kErrorCount = 13;
extern const char* const kErrorTexts[kErrorCount];
enum TVidmoError {
  kNoImagesFolder = 0, kNoInputFile, kUnknownFunction, kNoAudioFile, kCannotCreateStream, kCannotWriteStream,
  kCannotCloseStream, kNoImageFile, kImageNotLoaded, kCannotAddAudio, kCancelled, kMakeVideoException,
  kCodecListException
};

struct TVidmoImage {
  std::string File;  // in the images folder
  int64_t Ms = 0;    // shown from this song time on
};

struct TVidmoRequest {
  std::string Function;      // "MakeVideo" or "CodecList"
  uint32_t WindowHandle = 0; // the receiver's handle
  int64_t ProcessId = 0;     // the program's process, which publishes the receiver
  int32_t FrameDurationMs = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string CodecId;       // empty: the maker chooses
  std::string AudioFile;     // in the images folder
  int64_t DurationMs = 0;    // the song's length; a shorter sound track is filled with silence
  std::vector<TVidmoImage> Images;
  // Codec list requests.
  int32_t CodecValidation = 0, PixelFormat = 0, FrameWidth = 0, FrameHeight = 0;
};

struct TVidmoCodec {
  std::string Name, Handle, Description, Driver;
  bool operator==(const TVidmoCodec&) const = default;
};

struct TVidmoResult {
  int32_t Success = 0;
  std::string Function;
  std::string OutputVideoName;
  int32_t ErrorCode = 0;
  std::string ErrorString;
  std::vector<TVidmoCodec> Codecs;
};

// The request as lines (CR LF ended).
std::string RequestText(const TVidmoRequest& r);
// Reads a request; false with a reason when a line or a number does not read.
bool ParseRequest(const std::string& text, TVidmoRequest& r, std::string& error);
std::string ResultText(const TVidmoResult& r);
// Reads an answer: a later line of the same key wins; a codec record ends
// with its "CodecDriver" line. Numbers that do not read count as 0.
TVidmoResult ParseResult(const std::string& text);

// 1000 / fps to the nearest whole number, halves to the even one (16 gives 62).
int32_t FrameDurationForFps(double fps);

// The video encoders present here that write AVI, as the maker lists them.
std::vector<TVidmoCodec> AvailableCodecs();
// The FFmpeg encoder behind a codec handle ("DIVX" mpeg4, "MJPG" mjpeg,
// "FFV1" ffv1); empty when unknown. An empty handle picks "DIVX".
std::string EncoderForHandle(const std::string& handle);

}  // namespace vx::vidmo
