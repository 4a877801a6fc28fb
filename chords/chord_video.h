#pragma once
// The chord sheet as a video, without the windows: the size presets, the
// checks of the typed width, height and frame rate, the output name, the
// codec chosen by default, and the request that hands the pictures (one per
// bar, shown from the bar's start) and the sound track to `vidmo`.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chords/vidmo/vidmo_exchange.h"

namespace vx {

struct TVideoSize {
  int32_t Width, Height;
};
// 3840 x 2160 down to 426 x 240.
extern const TVideoSize kVideoPresets[7];
constexpr int32_t kMaxVideoWidth = 1920;
constexpr int32_t kMaxVideoHeight = 1080;
constexpr int32_t kVideoTitleBand = 20;  // pixels of the title band

// The presets that fit the largest size, as the dialog lists them
// ("1080p: 1920x1080" ...), and the size of each.
std::vector<std::string> VideoPresetItems();
std::vector<TVideoSize> VideoPresetSizes();

// The typed numbers after the checks: a width of 0, not a number, negative
// or above 1920 becomes the sheet's width (a height likewise with 1080); a
// frame rate of 0, not a number or negative becomes 10. Each replacement
// adds its message; SizeAsTyped is true when both sizes stood.
struct TVideoNumbers {
  int32_t Width = 0, Height = 0, Fps = 10;
  bool SizeAsTyped = true;
  std::vector<std::string> Messages;
};
TVideoNumbers CheckVideoNumbers(const std::string& width, const std::string& height, const std::string& fps,
                                int32_t sheetWidth, int32_t sheetHeight);

// The chosen name with ".avi" added unless its lower-case form holds ".avi".
std::string VideoOutputName(const std::string& chosen);

// The codec chosen when none was: "CVSM", else "DIVX", else "SDFF" (exact;
// of several with one handle the last); 0-based index into the codecs, -1
// for "Auto".
int32_t DefaultVideoCodec(const std::vector<vidmo::TVidmoCodec>& codecs);

// Appends the codec unless one equal in all four texts is listed already;
// true when it was appended.
bool AddCodecNoDuplicates(std::vector<vidmo::TVidmoCodec>& codecs, const vidmo::TVidmoCodec& codec);

// The song's last bar for the video: the bar of the later of the song's end
// and its audio end, at least 4.
int32_t VideoLastBar(int32_t songEndBar, int32_t audioEndBar);

// The render request: pictures "0.bmp" .. for bars 1 .. lastBar + 4 (at
// most 2,000), each at the time of its bar's first tick (barStartMs(bar));
// the video lasts at least songEndMs, and the video maker stretches it to
// show the last picture.
vidmo::TVidmoRequest VideoRequest(uint32_t receiver, int64_t processId, int32_t width, int32_t height, int32_t fps,
                                  const std::string& codecHandle, int32_t lastBar,
                                  const std::function<double(int32_t bar)>& barStartMs, double songEndMs);

}  // namespace vx
