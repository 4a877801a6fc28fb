#pragma once
// A font description in the layout of the Windows LOGFONT record (ANSI face
// name), as settings files and font choices keep it.
#include <cstddef>
#include <cstdint>

namespace vx {

#pragma pack(push, 1)
struct TLogFontRec {
  int32_t lfHeight;  // negative: character height in pixels
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;  // 400 normal, 700 bold
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[32];  // zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(TLogFontRec) == 60);
static_assert(offsetof(TLogFontRec, lfWeight) == 16);
static_assert(offsetof(TLogFontRec, lfItalic) == 20);
static_assert(offsetof(TLogFontRec, lfCharSet) == 23);
static_assert(offsetof(TLogFontRec, lfFaceName) == 28);

}  // namespace vx
