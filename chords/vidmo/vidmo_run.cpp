/*
 * Carries out one request found in a folder: reads it, makes the video or lists the codecs, and
 * writes an answer file. RunVidmo picks the work and turns each failure it meets into a
 * TVidmoResult. MakeVideo checks its inputs first, then walks the frames, choosing a picture with
 * ImageForFrame, loading it with ReadBmp and writing sound up to the same moment. Pictures travel
 * as four bytes per pixel, top row first, and WriteBmp takes that same layout.
 */
#include "chords/vidmo/vidmo_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/media/media_decoder.h"
#include "platform/media/media_errors.h"
#include "platform/media/media_video.h"

namespace vx::vidmo {

namespace {

// The top byte is widened to unsigned before the shift; as a promoted int, a value of 128 or more
// would run into the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Writes the low byte first, so 54 becomes 54, 0, 0, 0. The vector must already reach to at + 4.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// An empty file counts as read and gives empty text; only a file that cannot be opened returns
// false.
bool ReadWhole(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// The answer is written beside and then renamed, so the program never reads
// half of it.
bool WriteAnswer(const std::string& folder, const TVidmoResult& r) {
  const std::string path = folder + kOutputFile;
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << ResultText(r);
    // Flushing before the rename brings a failed write to light while the previous answer is still
    // in place.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

TVidmoResult Failure(const std::string& function, TVidmoError e, const std::string& detail = "") {
  TVidmoResult r;
  r.Function = function;
  r.Success = 0;
  // Codes start at 1, which leaves 0 for an answer without error: kCancelled is 10 in the enum and
  // goes out as 11.
  r.ErrorCode = static_cast<int32_t>(e) + 1;
  r.ErrorString = kErrorTexts[e];
  (void)detail;
  return r;
}

// Everything that can be checked cheaply, from the images folder to each picture file, is checked
// before the old video is removed. Later failures close the encoder before deleting the partial
// file, and detail receives the reason for RunVidmo to print.
TVidmoResult MakeVideo(const std::string& folder, const TVidmoRequest& q, const std::function<void(int32_t)>& progress,
                       std::string& detail) {
  const std::string images = folder + kImagesFolder;
  std::error_code ec;
  if (!std::filesystem::is_directory(images, ec)) return Failure(q.Function, kNoImagesFolder);
  const std::string encoder = EncoderForHandle(q.CodecId);
  if (q.Width <= 0 || q.Height <= 0 || q.FrameDurationMs <= 0 || encoder.empty()) return Failure(q.Function, kCannotCreateStream);
  media::TMediaDecoder sound;
  const bool haveSound = !q.AudioFile.empty() && sound.Open(images + q.AudioFile) == media::kMediaOk;
  if (!q.AudioFile.empty() && !haveSound) return Failure(q.Function, kNoAudioFile);
  for (const TVidmoImage& i : q.Images)
    if (!std::filesystem::is_regular_file(images + i.File, ec)) return Failure(q.Function, kNoImageFile);

  // The video lasts as long as its sound track or the stated length, and on
  // to the last picture's frame when that comes later, so every picture is
  // seen.
  int64_t durationMs = 0;
  if (haveSound) {
    // The stated length when there is one, else the sound decoded once.
    int64_t soundFrames = sound.DurationFrames();
    // Without a stated length the whole sound is read once just to count its frames, and must then
    // be rewound, or the main loop would find it at its end.
    if (soundFrames <= 0) {
      soundFrames = 0;
      std::vector<int16_t> scratch;
      for (int32_t n; (n = sound.Read(scratch)) > 0;) soundFrames += n;
      sound.SeekFrame(0);
    }
    // Sample frames to milliseconds: 66150 frames at 44100 Hz make 1500 ms. The max keeps a rate
    // of 0 from dividing.
    durationMs = soundFrames * 1000 / std::max(1, sound.Format().SampleRate);
  }
  durationMs = std::max(durationMs, q.DurationMs);
  // With 40 ms frames, a last picture at 60 ms asks for 100 ms, hence 3 frames; ImageForFrame puts
  // it on frame 2, the last one.
  for (const TVidmoImage& i : q.Images) durationMs = std::max(durationMs, i.Ms + q.FrameDurationMs);
  // Rounds up so that a partial frame still counts: at 40 ms each, 1000 ms takes 25 frames and
  // 1001 ms takes 26. There is at least one frame even with no sound or pictures.
  const int64_t frames = std::max<int64_t>(1, (durationMs + q.FrameDurationMs - 1) / q.FrameDurationMs);

  const std::string output = folder + kVideoFile;
  std::filesystem::remove(output, ec);
  media::TVideoEncoder video;
  media::TVideoEncodeSettings settings;
  settings.Encoder = encoder;
  settings.Width = q.Width;
  settings.Height = q.Height;
  settings.FrameDurationMs = q.FrameDurationMs;
  if (video.Open(output, settings, haveSound ? &sound.Format() : nullptr) != media::kMediaOk) {
    detail = video.LastError();
    return Failure(q.Function, kCannotCreateStream);
  }
  const size_t frameBytes = static_cast<size_t>(q.Width) * q.Height * 4;
  std::vector<uint8_t> picture(frameBytes, 0);  // black until the first picture
  // The same -1 that ImageForFrame gives when no picture is due yet.
  int32_t shown = -1;
  media::TPictureScaler scaler;
  int64_t soundWritten = 0;  // sample frames
  std::vector<int16_t> block;
  bool soundEnded = !haveSound;
  int32_t lastPercent = -1;
  for (int64_t k = 0; k < frames; ++k) {
    // Looked for before each frame, so a cancel file already present ends the run at frame 0.
    if (std::filesystem::exists(folder + kCancelFile, ec)) {
      video.Finish();
      std::filesystem::remove(output, ec);
      return Failure(q.Function, kCancelled);
    }
    const int32_t want = ImageForFrame(q.Images, k, q.FrameDurationMs);
    // A file is loaded only when the picture changes; otherwise the pixels from the previous frame
    // are written again.
    if (want != shown && want >= 0) {
      int32_t w = 0, h = 0;
      std::vector<uint8_t> pixels;
      if (!ReadBmp(images + q.Images[want].File, w, h, pixels, detail)) {
        video.Finish();
        std::filesystem::remove(output, ec);
        return Failure(q.Function, kImageNotLoaded);
      }
      if (w == q.Width && h == q.Height) {
        // Equal dimensions mean equal buffer sizes, so the swap leaves picture with the byte count
        // WriteFrame needs. Other sizes are scaled into the existing buffer.
        picture.swap(pixels);
      } else {
        const uint8_t* src[4] = {pixels.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {w * 4, 0, 0, 0};
        uint8_t* dst[4] = {picture.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {q.Width * 4, 0, 0, 0};
        scaler.Scale(src, srcStride, w, h, media::PixelFormatRgb32(), dst, dstStride, q.Width, q.Height,
                     media::PixelFormatRgb32());
      }
      shown = want;
    }
    if (video.WriteFrame(picture.data()) != media::kMediaOk) {
      detail = video.LastError();
      video.Finish();
      std::filesystem::remove(output, ec);
      return Failure(q.Function, kCannotWriteStream);
    }
    // The sound up to the end of this frame goes in beside it.
    const int64_t soundUntil = (k + 1) * q.FrameDurationMs * static_cast<int64_t>(sound.Format().SampleRate) / 1000;
    // A block may run past this frame's end; soundWritten is then ahead, and the next frames write
    // less or nothing until the picture catches up.
    while (!soundEnded && soundWritten < soundUntil) {
      int32_t n = sound.Read(block);
      if (n <= 0) {
        // The song goes on past its sound: silence fills the track.
        n = static_cast<int32_t>(std::min<int64_t>(soundUntil - soundWritten, 4096));
        block.assign(static_cast<size_t>(n) * sound.Format().Channels, 0);
      }
      if (video.WriteAudio(block.data(), n) != media::kMediaOk) {
        detail = video.LastError();
        video.Finish();
        std::filesystem::remove(output, ec);
        return Failure(q.Function, kCannotAddAudio);
      }
      soundWritten += n;
    }
    const int32_t percent = static_cast<int32_t>((k + 1) * 100 / frames);
    // Reports only changes: with 300 frames the first gives 0, the third gives 1 and the last
    // gives 100.
    if (percent != lastPercent && progress) progress(percent);
    lastPercent = percent;
  }
  if (video.Finish() != media::kMediaOk) {
    detail = video.LastError();
    std::filesystem::remove(output, ec);
    return Failure(q.Function, kCannotCloseStream);
  }
  TVidmoResult r;
  r.Function = q.Function;
  r.Success = 1;
  r.OutputVideoName = output;
  return r;
}

}  // namespace

// Delivers blue, green, red and 255 for each pixel, whichever depth and row order the file has. On
// failure width, height and pixels are left untouched and error says why.
bool ReadBmp(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels,
             std::string& error) {
  std::string bytes;
  if (!ReadWhole(path, bytes)) {
    error = path + ": cannot be read";
    return false;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // The size test must come first, since the header fields below are read straight from the bytes
  // at fixed offsets under 54.
  if (bytes.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    error = path + ": not a BMP picture";
    return false;
  }
  const uint32_t dataAt = Le32(b + 10);
  const int32_t w = static_cast<int32_t>(Le32(b + 18));
  const int32_t hRaw = static_cast<int32_t>(Le32(b + 22));
  const uint16_t bits = Le16(b + 28);
  const uint32_t compression = Le32(b + 30);
  // A positive height in a BMP means the bottom row is stored first, a negative one the top row.
  const bool bottomUp = hRaw > 0;
  // INT32_MIN has no positive counterpart in 32 bits, so abs is not applied to it; the 0 is
  // refused below.
  const int32_t h = hRaw == INT32_MIN ? 0 : std::abs(hRaw);
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || (bits != 24 && bits != 32) ||
      !(compression == 0 || (compression == 3 && bits == 32))) {
    error = path + ": not an uncompressed 24- or 32-bit BMP";
    return false;
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, stored as 16.
  const size_t stride = (static_cast<size_t>(w) * bits / 8 + 3) & ~size_t(3);
  // The offset is compared first so that the unsigned subtraction after it cannot wrap round to a
  // huge number.
  if (dataAt > bytes.size() || bytes.size() - dataAt < stride * h) {
    error = path + ": the picture is cut short";
    return false;
  }
  width = w;
  height = h;
  pixels.assign(static_cast<size_t>(w) * h * 4, 255);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = b + dataAt + stride * static_cast<size_t>(bottomUp ? h - 1 - y : y);
    uint8_t* out = pixels.data() + static_cast<size_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
      out[x * 4] = p[0];
      out[x * 4 + 1] = p[1];
      out[x * 4 + 2] = p[2];
      out[x * 4 + 3] = 255;
    }
  }
  return true;
}

// Writes a 24-bit file, dropping the fourth byte of each pixel. The caller's buffer must hold
// width * height * 4 bytes.
bool WriteBmp(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels) {
  if (width <= 0 || height <= 0) return false;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
  // Zero filling also supplies the row padding and the header fields not set below, including
  // compression 0, which ReadBmp requires for 24 bits.
  std::vector<uint8_t> file(54 + stride * height, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<uint32_t>(file.size()));
  // Pixel data starts after the 14-byte file header and the 40-byte info header.
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, static_cast<uint32_t>(width));
  Put32(file, 22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  Put32(file, 34, static_cast<uint32_t>(stride * height));
  for (int32_t y = 0; y < height; ++y) {
    // The height is stored as positive, so the rows go in from the bottom up.
    uint8_t* row = file.data() + 54 + stride * static_cast<size_t>(height - 1 - y);
    const uint8_t* in = pixels + static_cast<size_t>(y) * width * 4;
    for (int32_t x = 0; x < width; ++x) std::memcpy(row + x * 3, in + x * 4, 3);
  }
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

// Finds the last picture due by this frame, or -1 before the first. The list must be in time order
// and the duration not 0.
int32_t ImageForFrame(const std::vector<TVidmoImage>& images, int64_t frame, int32_t frameDurationMs) {
  int32_t found = -1;
  for (size_t i = 0; i < images.size(); ++i) {
    // Times go to the nearest frame, halves upward: at 40 ms per frame, 60 ms is 1.5 and becomes
    // frame 2. When two pictures fall on one frame, the later in the list wins.
    const int64_t at = static_cast<int64_t>(std::llround(static_cast<double>(images[i].Ms) / frameDurationMs));
    if (at <= frame) found = static_cast<int32_t>(i);
    else break;
  }
  return found;
}

TVidmoResult RunVidmo(const std::string& folder, const std::function<void(int32_t)>& progress,
                      TVidmoRequest* requestOut) {
  std::string text, error;
  TVidmoResult result;
  TVidmoRequest q;
  if (!ReadWhole(folder + kInputFile, text)) {
    result = Failure("", kNoInputFile);
  } else if (!ParseRequest(text, q, error)) {
    // Any line that does not parse is answered with this code; the precise reason goes only to
    // stderr. The function name is empty if its line had not been reached.
    result = Failure(q.Function, kUnknownFunction);
  } else if (q.Function == "CodecList") {
    result.Function = q.Function;
    result.Success = 1;
    result.Codecs = AvailableCodecs();
  } else if (q.Function == "MakeVideo") {
    try {
      result = MakeVideo(folder, q, progress, error);
    } catch (...) {
      // An exception, such as running out of memory, becomes an ordinary failure, so an answer is
      // still written for the waiting program.
      result = Failure(q.Function, kMakeVideoException);
    }
  } else {
    result = Failure(q.Function, kUnknownFunction);
  }
  // Handed over on failure too, with whatever was read before parsing stopped.
  if (requestOut) *requestOut = q;
  // Success has to be tested as well, because an unreadable codec list number fills error without
  // failing the request.
  if (!error.empty() && result.Success != 1) std::fprintf(stderr, "vidmo: %s\n", error.c_str());
  WriteAnswer(folder, result);
  return result;
}

}  // namespace vx::vidmo
