/*
 * Turns video requests and their answers into "key=value" text and back, and maps codec handles to
 * encoders. RequestText and ParseRequest form one pair, ResultText and ParseResult the other, and
 * both readers split their text with Lines. The request reader refuses bad values with a reason,
 * while the answer reader falls back to 0. A handle listed by AvailableCodecs can come back as
 * CodecID, which EncoderForHandle resolves, so those two tables must agree.
 */
#include "chords/vidmo/vidmo_exchange.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/media/media_encoder.h"

namespace vx::vidmo {

// Indexed by TVidmoError, so a text and its enumerator have to move together.
const char* const kErrorTexts[kErrorCount] = {
    "VIDMOImages\\ folder not found", "VIDMO_Input.txt not found", "VIDMO_Input.txt uknown function",
    "Audio file not found", "Unable to create AVI stream", "Unable to write AVI stream", "Unable to close AVI stream",
    "Image file not found", "Image file not loaded", "Unable to add Audio to output AVI", "Cancelled by user",
    "Exception occured during Making Video", "Exception occured during Listing Codecs"};

namespace {

std::vector<std::pair<std::string, std::string>> Lines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline removes only the LF, so the CR of a CR LF ending would otherwise stay in the value
    // and make numbers unreadable.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The split is at the first "=", so a value may hold more of them: "AudioFile=a=b.wav" gives
    // "a=b.wav". Lines without "=" are skipped.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

// Accepts a decimal number only when nothing follows it, so "12x" fails. On failure v keeps its
// old value.
bool ReadInt(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  // strtoll reports overflow through errno but does not clear it on success, so an old error would
  // make a good number fail.
  errno = 0;
  char* end = nullptr;
  const long long x = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  v = x;
  return true;
}

int32_t IntOr0(const std::string& s) {
  int64_t v = 0;
  // The range check comes before the cast, so a number too big for 32 bits gives 0 and not a
  // wrapped value.
  return ReadInt(s, v) && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

}  // namespace

// Leaves out an empty codec and a zero duration, which read back as the same defaults. Size and
// frame duration are written even when 0, and ParseRequest refuses 0 for them, so a video request
// must set all three.
std::string RequestText(const TVidmoRequest& r) {
  std::string t;
  auto line = [&t](const std::string& k, const std::string& v) { t += k + "=" + v + "\r\n"; };
  line("SendMessageWindowHandle", std::to_string(r.WindowHandle));
  line("ProcessId", std::to_string(r.ProcessId));
  line("Function", r.Function);
  if (r.Function == "CodecList") {
    line("CodecValidation", std::to_string(r.CodecValidation));
    line("PixelFormat", std::to_string(r.PixelFormat));
    line("FrameWidth", std::to_string(r.FrameWidth));
    line("FrameHeight", std::to_string(r.FrameHeight));
    return t;
  }
  line("FrameDurationInMS", std::to_string(r.FrameDurationMs));
  line("VideoWidth", std::to_string(r.Width));
  line("VideoHeight", std::to_string(r.Height));
  if (!r.CodecId.empty()) line("CodecID", r.CodecId);
  line("AudioFile", r.AudioFile);
  if (r.DurationMs > 0) line("DurationInMS", std::to_string(r.DurationMs));
  // Pictures keep their list order, which has to be by time because ImageForFrame stops at the
  // first later one.
  for (const TVidmoImage& i : r.Images) line("Image", i.File + "," + std::to_string(i.Ms));
  return t;
}

bool ParseRequest(const std::string& text, TVidmoRequest& r, std::string& error) {
  // Starting from defaults means a key that is absent leaves its field empty or 0, whatever r held
  // before.
  r = TVidmoRequest();
  for (const auto& entry : Lines(text)) {
    // Named references, not structured bindings: the lambda below captures them.
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    int64_t v = 0;
    // Stores the value only when it lies in lo..hi, so the cast to the field's type loses nothing.
    // Callers for the four codec list fields ignore the result: a bad number there leaves the
    // field as it was and parsing goes on, with error already filled. For the other numbers it
    // ends the parse.
    auto number = [&](auto& field, int64_t lo, int64_t hi) {
      if (!ReadInt(value, v) || v < lo || v > hi) {
        error = key + " is not a number in range: " + value;
        return false;
      }
      field = static_cast<std::remove_reference_t<decltype(field)>>(v);
      return true;
    };
    if (key == "Function") r.Function = value;
    else if (key == "SendMessageWindowHandle") { if (!number(r.WindowHandle, 0, UINT32_MAX)) return false; }
    else if (key == "ProcessId") { if (!number(r.ProcessId, 0, INT32_MAX)) return false; }
    else if (key == "FrameDurationInMS") { if (!number(r.FrameDurationMs, 1, 60000)) return false; }
    else if (key == "VideoWidth") { if (!number(r.Width, 1, 7680)) return false; }
    else if (key == "VideoHeight") { if (!number(r.Height, 1, 4320)) return false; }
    else if (key == "CodecID") r.CodecId = value;
    else if (key == "AudioFile") r.AudioFile = value;
    else if (key == "DurationInMS") { if (!number(r.DurationMs, 0, 24LL * 3600 * 1000)) return false; }
    else if (key == "CodecValidation") number(r.CodecValidation, INT32_MIN, INT32_MAX);
    else if (key == "PixelFormat") number(r.PixelFormat, INT32_MIN, INT32_MAX);
    else if (key == "FrameWidth") number(r.FrameWidth, INT32_MIN, INT32_MAX);
    else if (key == "FrameHeight") number(r.FrameHeight, INT32_MIN, INT32_MAX);
    else if (key == "Image") {
      // The last comma is taken, so a name may contain commas: "a,b.bmp,500" is the picture
      // "a,b.bmp" from 500 ms on.
      const size_t comma = value.rfind(',');
      TVidmoImage img;
      if (comma == std::string::npos || !ReadInt(value.substr(comma + 1), img.Ms) || img.Ms < 0) {
        error = "Image line does not read: " + value;
        return false;
      }
      img.File = value.substr(0, comma);
      // Pictures are named within the images folder only.
      if (img.File.empty() || img.File.find('/') != std::string::npos || img.File.find("..") != std::string::npos) {
        error = "Image name not allowed: " + img.File;
        return false;
      }
      r.Images.push_back(img);
    }
  }
  // Checked after the loop because a repeated AudioFile line replaces the earlier one; only the
  // final name counts.
  if (r.AudioFile.find('/') != std::string::npos || r.AudioFile.find("..") != std::string::npos) {
    error = "Audio file name not allowed: " + r.AudioFile;
    return false;
  }
  return true;
}

std::string ResultText(const TVidmoResult& r) {
  std::string t;
  auto line = [&t](const std::string& k, const std::string& v) { t += k + "=" + v + "\r\n"; };
  line("Success", std::to_string(r.Success));
  line("Function", r.Function);
  if (!r.OutputVideoName.empty()) line("OutputVideoName", r.OutputVideoName);
  line("ErrorCode", std::to_string(r.ErrorCode));
  line("ErrorString", r.ErrorString);
  // The driver must stay the last line of each record, since ParseResult stores the codec when it
  // meets that key.
  for (const TVidmoCodec& c : r.Codecs) {
    line("CodecName", c.Name);
    line("CodecHandle", c.Handle);
    line("CodecDescription", c.Description);
    line("CodecDriver", c.Driver);
  }
  return t;
}

TVidmoResult ParseResult(const std::string& text) {
  TVidmoResult r;
  TVidmoCodec codec;
  for (const auto& [key, value] : Lines(text)) {
    if (key == "Success") r.Success = IntOr0(value);
    else if (key == "Function") r.Function = value;
    else if (key == "OutputVideoName") r.OutputVideoName = value;
    else if (key == "ErrorCode") r.ErrorCode = IntOr0(value);
    else if (key == "ErrorString") r.ErrorString = value;
    else if (key == "CodecName") codec.Name = value;
    else if (key == "CodecHandle") codec.Handle = value;
    else if (key == "CodecDescription") codec.Description = value;
    else if (key == "CodecDriver") {
      codec.Driver = value;
      r.Codecs.push_back(codec);
      // A fresh record keeps fields of this codec from leaking into the next one if a line is
      // absent there.
      codec = TVidmoCodec();
    }
  }
  return r;
}

int32_t FrameDurationForFps(double fps) {
  // Written as a negation so that NaN gives 0 as well as zero and negative rates.
  if (!(fps > 0)) return 0;
  return static_cast<int32_t>(std::nearbyint(1000.0 / fps));  // the default rounding: halves to even
}

std::vector<TVidmoCodec> AvailableCodecs() {
  struct Known {
    const char* encoder;
    const char* handle;
    const char* description;
  } known[] = {{"mpeg4", "DIVX", "MPEG-4 part 2"}, {"mjpeg", "MJPG", "Motion JPEG"}, {"ffv1", "FFV1", "FFV1 lossless"}};
  std::vector<TVidmoCodec> out;
  // Only encoders found for AVI are listed, so the result may be empty.
  for (const Known& k : known)
    if (media::EncoderAvailable(k.encoder, "avi")) out.push_back({k.encoder, k.handle, k.description, "FFmpeg"});
  return out;
}

std::string EncoderForHandle(const std::string& handle) {
  if (handle.empty() || handle == "DIVX") return "mpeg4";
  if (handle == "MJPG") return "mjpeg";
  if (handle == "FFV1") return "ffv1";
  return {};
}

}  // namespace vx::vidmo
