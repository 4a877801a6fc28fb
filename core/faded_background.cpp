/*
 * Builds an RGB image from two linear colour ramps that meet at a split row, then roughens it.
 * MakeFadedBackground sizes the buffer, lets Ramp paint both parts through FillRow, and last swaps
 * random bytes between rows two apart. The generator's state advances with each byte considered,
 * so the same arguments and seed give the same image.
 */
#include "core/faded_background.h"

#include <cmath>
#include <utility>

namespace vx {

uint32_t TFadeRandom::Below(uint32_t n) {
  Seed = Seed * 134775813u + 1u;
  // Takes the high half of a 64-bit product, which scales the seed to the range without a modulo:
  // 0x80000000 with n = 100 gives 50.
  return static_cast<uint32_t>((static_cast<uint64_t>(Seed) * n) >> 32);
}

int64_t ScreenColorCountOfDepth(int bitsPerPixel) {
  // A negative depth takes the fixed count too.
  if (bitsPerPixel < 0 || bitsPerPixel > 30) return 16777215;
  return int64_t(1) << bitsPerPixel;
}

namespace {

double Channel(uint32_t colour, int shift) { return static_cast<double>((colour >> shift) & 0xFF); }

void FillRow(std::vector<uint8_t>& rgb, int width, int y, const double v[3]) {
  uint8_t* row = rgb.data() + static_cast<size_t>(y) * 3 * width;
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) {
      double t = std::trunc(v[c]);
      row[3 * x + c] = static_cast<uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t);
    }
}

// Runs rows from..to (inclusive, clipped to the image) from colour a, moving
// each channel by step per row.
void Ramp(std::vector<uint8_t>& rgb, int width, int height, int from, int to, uint32_t a, const double step[3],
          int sign) {
  double v[3] = {Channel(a, 0), Channel(a, 8), Channel(a, 16)};
  for (int y = from; y <= to; ++y) {
    if (y >= 0 && y < height) FillRow(rgb, width, y, v);
    for (int c = 0; c < 3; ++c) v[c] += sign * step[c];
  }
}

}  // namespace

void MakeFadedBackground(int width, int height, uint32_t first, uint32_t second, int percent, uint32_t seed,
                         std::vector<uint8_t>& rgb) {
  rgb.assign(static_cast<size_t>(width > 0 ? width : 0) * 3 * (height > 0 ? height : 0), 0);
  if (width <= 0 || height <= 0) return;
  const int split = static_cast<int>(std::trunc(height * 0.01 * percent));
  double diff[3];
  for (int c = 0; c < 3; ++c) diff[c] = Channel(first, 8 * c) - Channel(second, 8 * c);
  if (split >= 1) {
    double step[3];
    for (int c = 0; c < 3; ++c) step[c] = diff[c] / split;
    // The difference is first minus second, hence the minus sign: from 200 to 100 over 25 rows the
    // step is 4, row 0 holds 200, row 24 holds 104, and row 25 starts the second ramp at 100.
    Ramp(rgb, width, height, 0, split - 1, first, step, -1);
  }
  if (split < height) {
    double step[3];
    for (int c = 0; c < 3; ++c) step[c] = diff[c] / (height - split);
    Ramp(rgb, width, height, split, height, second, step, +1);
  }
  TFadeRandom random{seed};
  const size_t rowBytes = static_cast<size_t>(3) * width;
  auto swapRows = [&](int y, int other) {
    uint8_t* a = rgb.data() + static_cast<size_t>(y) * rowBytes;
    uint8_t* b = rgb.data() + static_cast<size_t>(other) * rowBytes;
    // Only the draws 71 to 99 swap, about 29 bytes in 100.
    for (size_t x = 0; x + 2 < rowBytes; ++x)
      if (random.Below(100) > 70) std::swap(a[x], b[x]);
  };
  if (split >= 2)
    for (int y = 0; y <= split - 2 && y + 2 < height; ++y) swapRows(y, y + 2);
  if (split < height - 2)
    for (int y = height - 1; y >= split + 2; --y) swapRows(y, y - 2);
}

}  // namespace vx
