/*
 * Works out the settings of a chord video and packs them into a request for the video maker. Typed
 * texts become usable numbers with a message for each replacement, the file name and codec get
 * defaults, and VideoRequest joins the results with one timed picture per bar. Nothing is kept
 * between calls; the caller carries each result to the next step.
 */
#include "chords/chord_video.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/message_catalogue.h"

namespace vx {

const TVideoSize kVideoPresets[7] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720},
                                     {854, 480},   {640, 360},   {426, 240}};

// With a height limit of 1080 the first two presets drop out and five remain.
std::vector<TVideoSize> VideoPresetSizes() {
  std::vector<TVideoSize> out;
  for (const TVideoSize& s : kVideoPresets)
    if (s.Height <= kMaxVideoHeight) out.push_back(s);
  return out;
}

// Built from the same filtered list, so an item's index also finds its size in VideoPresetSizes.
std::vector<std::string> VideoPresetItems() {
  std::vector<std::string> out;
  for (const TVideoSize& s : VideoPresetSizes())
    out.push_back(std::to_string(s.Height) + "p: " + std::to_string(s.Width) + "x" + std::to_string(s.Height));
  return out;
}

namespace {

// Gives 0 for empty text, trailing characters ("640p") or a value outside 32 bits. The caller
// rejects anything not positive, so 0 can stand for every failure.
int32_t WholeNumber(const std::string& text) {
  if (text.empty()) return 0;
  // strtol sets errno on overflow but does not clear it on success, so an older error would spoil
  // the check.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

TVideoNumbers CheckVideoNumbers(const std::string& width, const std::string& height, const std::string& fps,
                                int32_t sheetWidth, int32_t sheetHeight) {
  TVideoNumbers n;
  n.Width = WholeNumber(width);
  n.Height = WholeNumber(height);
  n.Fps = WholeNumber(fps);
  if (n.Width <= 0 || n.Width > kMaxVideoWidth) {
    n.Messages.push_back("\"" + width + PS(37531) + std::to_string(sheetWidth) + PS(37532));
    n.Width = sheetWidth;
    n.SizeAsTyped = false;
  }
  if (n.Height <= 0 || n.Height > kMaxVideoHeight) {
    n.Messages.push_back("\"" + height + PS(37533) + std::to_string(sheetHeight) + PS(37534));
    n.Height = sheetHeight;
    n.SizeAsTyped = false;
  }
  if (n.Fps <= 0) {
    n.Messages.push_back("\"" + fps + PS(37535));
    n.Fps = 10;
  }
  return n;
}

std::string VideoOutputName(const std::string& chosen) {
  std::string lower = chosen;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The search covers the whole name: "Take.AVI" and "a.avi.old" both stay as they are.
  return lower.find(".avi") == std::string::npos ? chosen + ".avi" : chosen;
}

int32_t DefaultVideoCodec(const std::vector<vidmo::TVidmoCodec>& codecs) {
  for (const char* handle : {"CVSM", "DIVX", "SDFF"}) {
    int32_t found = -1;
    for (size_t i = 0; i < codecs.size(); ++i)
      if (codecs[i].Handle == handle) found = static_cast<int32_t>(i);
    if (found >= 0) return found;
  }
  return -1;
}

bool AddCodecNoDuplicates(std::vector<vidmo::TVidmoCodec>& codecs, const vidmo::TVidmoCodec& codec) {
  if (std::find(codecs.begin(), codecs.end(), codec) != codecs.end()) return false;
  codecs.push_back(codec);
  return true;
}

int32_t VideoLastBar(int32_t songEndBar, int32_t audioEndBar) { return std::max({songEndBar, audioEndBar, 4}); }

vidmo::TVidmoRequest VideoRequest(uint32_t receiver, int64_t processId, int32_t width, int32_t height, int32_t fps,
                                  const std::string& codecHandle, int32_t lastBar,
                                  const std::function<double(int32_t bar)>& barStartMs, double songEndMs) {
  vidmo::TVidmoRequest q;
  q.Function = "MakeVideo";
  q.WindowHandle = receiver;
  q.ProcessId = processId;
  q.FrameDurationMs = vidmo::FrameDurationForFps(fps);
  q.Width = width;
  q.Height = height;
  q.CodecId = codecHandle;
  q.AudioFile = "Audio.WAV";
  q.DurationMs = static_cast<int64_t>(std::llround(std::max(0.0, songEndMs)));
  // Picture i shows bar i + 1: a lastBar of 4 gives "0.bmp" to "7.bmp" for bars 1 to 8.
  for (int32_t i = 0; i <= lastBar + 3 && i <= 1999; ++i)
    q.Images.push_back({std::to_string(i) + ".bmp", static_cast<int64_t>(std::nearbyint(barStartMs(i + 1)))});
  return q;
}

}  // namespace vx
