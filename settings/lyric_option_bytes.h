#pragma once
// The lyrics window's two switches in MainOptions: "Display Chord Symbols"
// and "Lyrics scroll before bottom line" (page scrolling); kept in unused
// bytes of the options image.
#include <cstdint>

namespace vx::MainOpt {
constexpr uint32_t ShowChordsInLyricsWindow = 3680;
constexpr uint32_t LyricsScrollByPage = 3681;
}  // namespace vx::MainOpt
