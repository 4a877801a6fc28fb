/*
 * Checks a generated background stored as packed RGB bytes, three for each pixel and one row after
 * another. Rows run from the first colour to the second at the split and back again, with a seeded
 * dither on top. Single bytes are therefore not predictable, and the ramp is judged by the green
 * average of a row within a tolerance, while the dither itself is judged by comparing whole
 * buffers made with equal and different seeds.
 */
#include "core/faded_background.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vx {
namespace {

int Pixel(const std::vector<uint8_t>& rgb, int width, int x, int y, int channel) {
  // The cast stands first so that the row offset is computed in size_t. With width 100, x 2, y 50
  // and channel 1 the index is 15000 + 6 + 1 = 15007.
  return rgb[static_cast<size_t>(y) * 3 * width + 3 * x + channel];
}

// Average of one channel over a row (the dither only swaps bytes between rows
// two apart, so averages over a few rows stay near the ramp).
double RowAverage(const std::vector<uint8_t>& rgb, int width, int y) {
  double sum = 0;
  for (int x = 0; x < width; ++x) sum += Pixel(rgb, width, x, y, 1);
  return sum / width;
}

TEST(FadedBackgroundTest, FadesFromFirstColourToSecondAtTheSplitAndBack) {
  const uint32_t dark = 0xD0D0D0, face = 0xF0F0F0;  // 208 and 240
  std::vector<uint8_t> rgb;
  const int w = 100, h = 100;
  MakeFadedBackground(w, h, dark, face, 50, 12345, rgb);
  ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3));
  EXPECT_NEAR(RowAverage(rgb, w, 0), 208, 2.5);
  EXPECT_NEAR(RowAverage(rgb, w, 50), 240, 1.0);
  EXPECT_NEAR(RowAverage(rgb, w, 99), 208, 2.5);
  // Row 25 is halfway to the split row 50, so the ramp stands at 208 + (240 - 208) / 2 = 224.
  EXPECT_NEAR(RowAverage(rgb, w, 25), 224, 2.5);
  // Every value lies between the two colours.
  for (uint8_t v : rgb) {
    EXPECT_GE(v, 208);
    EXPECT_LE(v, 240);
  }
}

TEST(FadedBackgroundTest, DitherIsRepeatableForTheSameSeed) {
  std::vector<uint8_t> a, b, c;
  MakeFadedBackground(40, 30, 0x101010, 0xF0F0F0, 50, 7, a);
  MakeFadedBackground(40, 30, 0x101010, 0xF0F0F0, 50, 7, b);
  MakeFadedBackground(40, 30, 0x101010, 0xF0F0F0, 50, 8, c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST(FadedBackgroundTest, TinyAndEmptyBoxes) {
  std::vector<uint8_t> rgb;
  MakeFadedBackground(0, 10, 0, 0xFFFFFF, 50, 1, rgb);
  EXPECT_TRUE(rgb.empty());
  MakeFadedBackground(3, 1, 0x000000, 0xFFFFFF, 50, 1, rgb);
  EXPECT_EQ(rgb.size(), 9u);
  EXPECT_EQ(ScreenColorCountOfDepth(8), 256);
  EXPECT_EQ(ScreenColorCountOfDepth(32), 16777215);
  EXPECT_EQ(ScreenColorCountOfDepth(24), 16777216);
}

TEST(FadedBackgroundTest, RandomBelowStaysInRange) {
  TFadeRandom r{42};
  for (int i = 0; i < 1000; ++i) EXPECT_LT(r.Below(100), 100u);
}

}  // namespace
}  // namespace vx
