#pragma once
// The video maker's run: reads the request in the exchange folder, lists the
// codecs or renders the pictures and the sound track into an AVI, writes the
// answer and reports progress through a callback. A cancel file in the
// exchange folder stops a render between two frames.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chords/vidmo/vidmo_exchange.h"

namespace vx::vidmo {

// A 24- or 32-bit uncompressed BMP (bottom-up or top-down) as 32-bit pixels
// (B, G, R, 255); false with a reason for anything else.
bool ReadBmp(const std::string& path, int32_t& width, int32_t& height, std::vector<uint8_t>& pixels,
             std::string& error);
// Writes 32-bit pixels as a 24-bit bottom-up BMP; false when it cannot.
bool WriteBmp(const std::string& path, int32_t width, int32_t height, const uint8_t* pixels);

// The picture shown in frame k: the last image whose start, rounded to a
// frame, is at or before k (-1: none yet). Images are in time order.
int32_t ImageForFrame(const std::vector<TVidmoImage>& images, int64_t frame, int32_t frameDurationMs);

// Runs the request of `folder` (with a trailing '/') and writes the answer
// there. progress gets 0..100 during a render. The returned result is also
// what the answer file holds.
TVidmoResult RunVidmo(const std::string& folder, const std::function<void(int32_t)>& progress,
                      TVidmoRequest* requestOut = nullptr);

}  // namespace vx::vidmo
