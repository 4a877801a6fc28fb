#pragma once
// The vertical colour fade that progress windows and mixer strips paint as
// their background: from the first colour at the top to the second at the
// split row and back to the first at the bottom, lightly dithered.
#include <cstdint>
#include <vector>

namespace vx {

// The small linear congruential generator the dither uses.
struct TFadeRandom {
  uint32_t Seed = 0;
  // A uniform integer 0 .. n - 1.
  uint32_t Below(uint32_t n);
};

// Colours are 0x00BBGGRR. Fills rgb with height rows of 3 x width bytes (red,
// green, blue per pixel). split = trunc(height x percent / 100).
void MakeFadedBackground(int width, int height, uint32_t first, uint32_t second, int percent, uint32_t seed,
                         std::vector<uint8_t>& rgb);

// Screens with fewer colours than this get a plain fill with the second colour.
constexpr int64_t kFadeMinimumColors = 65536;
// 2 to the power of the screen's bits per pixel; 16,777,215 beyond 30 bits.
int64_t ScreenColorCountOfDepth(int bitsPerPixel);

}  // namespace vx
