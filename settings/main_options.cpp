/*
 * Keeps the program options as one block of bytes and moves typed values in and out of it at fixed
 * offsets. Whole numbers and doubles pass through GetLE and SetLE, which fix the byte order
 * whatever the machine; six-byte reals, strings and font faces are copied directly after a bounds
 * check of their own. SetMainOptionsDefaults fills a record through the same setters, and
 * ValidateMainOptions reads selected fields back to test their ranges. The defaults depend on
 * LanguageCode and JapaneseFontName, so both must be set before they are requested.
 */
#include "settings/main_options.h"

#include <cstring>

#include "core/dialog_globals.h"
#include "core/language_setting.h"
#include "settings/real48.h"

namespace vx {

// Starts as all zeros, which is not the default state: SetMainOptionsDefaults has to run, or a
// stored image be put in, before the values mean anything.
TMainOptionsRec MainOptions;
std::string JapaneseUIFontFace = "Noto Sans CJK JP";

namespace {

// True when `size` bytes from `off` lie inside the record; accessors outside
// it read 0 and write nothing.
bool Fits(uint32_t off, uint32_t size) { return off <= kMainOptionsSize && size <= kMainOptionsSize - off; }

// Works from the last byte down, so the byte at `off` ends up lowest: D0 07 gives 0x07D0 = 2000. A
// field that only partly fits counts as outside: offset 18295 with size 4 has 3 bytes left and
// reads 0. Size may be at most 8.
uint64_t GetLE(const std::array<uint8_t, kMainOptionsSize>& b, uint32_t off, uint32_t size) {
  if (!Fits(off, size)) return 0;
  uint64_t v = 0;
  for (uint32_t i = size; i-- > 0;) v = (v << 8) | b[off + i];
  return v;
}

// Stores the lowest byte first, so 2000 becomes D0 07. The check covers the whole field before the
// first byte is written, so a field is never half stored.
void SetLE(std::array<uint8_t, kMainOptionsSize>& b, uint32_t off, uint32_t size, uint64_t v) {
  if (!Fits(off, size)) return;
  for (uint32_t i = 0; i < size; ++i) {
    b[off + i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

}  // namespace

uint8_t TMainOptionsRec::GetByte(uint32_t off) const { return static_cast<uint8_t>(GetLE(Bytes, off, 1)); }
// Takes the same byte as a signed number: 252 reads as -4.
int8_t TMainOptionsRec::GetShortInt(uint32_t off) const { return static_cast<int8_t>(GetByte(off)); }
uint16_t TMainOptionsRec::GetWord(uint32_t off) const { return static_cast<uint16_t>(GetLE(Bytes, off, 2)); }
int16_t TMainOptionsRec::GetSmallInt(uint32_t off) const { return static_cast<int16_t>(GetWord(off)); }
int32_t TMainOptionsRec::GetInt32(uint32_t off) const {
  return static_cast<int32_t>(static_cast<uint32_t>(GetLE(Bytes, off, 4)));
}

// The buffer starts zeroed, so an offset outside the record converts six zero bytes instead of
// uninitialised ones.
double TMainOptionsRec::GetReal48(uint32_t off) const {
  TReal48 r{};
  if (Fits(off, 6)) std::memcpy(r.data(), &Bytes[off], 6);
  return Real48ToDouble(r);
}

// Copying the bits with memcpy avoids the undefined behaviour of reading an integer through a
// double pointer. Outside the record the bits are 0, which is 0.0.
double TMainOptionsRec::GetDouble(uint32_t off) const {
  uint64_t bits = GetLE(Bytes, off, 8);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The first byte is the length and the text follows it. All maxLen + 1 bytes must fit in the
// record, or the result is empty.
std::string TMainOptionsRec::GetShortString(uint32_t off, uint32_t maxLen) const {
  if (!Fits(off, maxLen + 1)) return {};
  uint32_t len = Bytes[off];
  // A length byte larger than the field would otherwise pull the bytes of the next options into
  // the text.
  if (len > maxLen) len = maxLen;
  return std::string(reinterpret_cast<const char*>(&Bytes[off + 1]), len);
}

// The font lies in the image as five int32 (0 to 19), eight single bytes (20 to 27) and a 32-byte
// face name from 28. SetLogFont must keep the same layout. Outside the record the result is a
// zeroed font.
TLogFontRec TMainOptionsRec::GetLogFont(uint32_t off) const {
  TLogFontRec f{};
  if (!Fits(off, kLogFontSize)) return f;
  f.lfHeight = GetInt32(off);
  f.lfWidth = GetInt32(off + 4);
  f.lfEscapement = GetInt32(off + 8);
  f.lfOrientation = GetInt32(off + 12);
  f.lfWeight = GetInt32(off + 16);
  f.lfItalic = GetByte(off + 20);
  f.lfUnderline = GetByte(off + 21);
  f.lfStrikeOut = GetByte(off + 22);
  f.lfCharSet = GetByte(off + 23);
  f.lfOutPrecision = GetByte(off + 24);
  f.lfClipPrecision = GetByte(off + 25);
  f.lfQuality = GetByte(off + 26);
  f.lfPitchAndFamily = GetByte(off + 27);
  std::memcpy(f.lfFaceName, &Bytes[off + 28], 31);
  // The image may hold 32 characters without an end mark, so the terminator is set here.
  f.lfFaceName[31] = 0;
  return f;
}

void TMainOptionsRec::SetByte(uint32_t off, uint8_t v) { SetLE(Bytes, off, 1, v); }
void TMainOptionsRec::SetWord(uint32_t off, uint16_t v) { SetLE(Bytes, off, 2, v); }
void TMainOptionsRec::SetInt32(uint32_t off, int32_t v) { SetLE(Bytes, off, 4, static_cast<uint32_t>(v)); }

// A six-byte real holds fewer digits than a double, so a value may come back slightly rounded;
// 0.25, a power of two, is exact.
void TMainOptionsRec::SetReal48(uint32_t off, double v) {
  if (!Fits(off, 6)) return;
  TReal48 r = DoubleToReal48(v);
  std::memcpy(&Bytes[off], r.data(), 6);
}

void TMainOptionsRec::SetDouble(uint32_t off, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  SetLE(Bytes, off, 8, bits);
}

// maxLen counts bytes, and longer text is cut there. The whole field is cleared first so that a
// shorter text leaves nothing of the old one behind. ".WAV" is stored as 04 followed by its four
// letters.
void TMainOptionsRec::SetShortString(uint32_t off, uint32_t maxLen, const std::string& v) {
  if (!Fits(off, maxLen + 1)) return;
  uint32_t len = static_cast<uint32_t>(v.size() < maxLen ? v.size() : maxLen);
  std::memset(&Bytes[off], 0, maxLen + 1);
  Bytes[off] = static_cast<uint8_t>(len);
  std::memcpy(&Bytes[off + 1], v.data(), len);
}

void TMainOptionsRec::SetLogFont(uint32_t off, const TLogFontRec& f) {
  if (!Fits(off, kLogFontSize)) return;
  SetInt32(off, f.lfHeight);
  SetInt32(off + 4, f.lfWidth);
  SetInt32(off + 8, f.lfEscapement);
  SetInt32(off + 12, f.lfOrientation);
  SetInt32(off + 16, f.lfWeight);
  SetByte(off + 20, f.lfItalic);
  SetByte(off + 21, f.lfUnderline);
  SetByte(off + 22, f.lfStrikeOut);
  SetByte(off + 23, f.lfCharSet);
  SetByte(off + 24, f.lfOutPrecision);
  SetByte(off + 25, f.lfClipPrecision);
  SetByte(off + 26, f.lfQuality);
  SetByte(off + 27, f.lfPitchAndFamily);
  // Clearing all 32 bytes and copying at most 31 keeps the stored face name terminated.
  std::memset(&Bytes[off + 28], 0, 32);
  std::memcpy(&Bytes[off + 28], f.lfFaceName, strnlen(f.lfFaceName, 31));
}

// Whatever is not set below stays 0, false or empty, so a new option whose default is not 0 needs
// a line here.
void SetMainOptionsDefaults(TMainOptionsRec& o) {
  o.Bytes.fill(0);
  auto bytes = [&](std::initializer_list<uint32_t> offs, uint8_t v) {
    for (uint32_t off : offs) o.SetByte(off, v);
  };
  // Both ends are included, so a block of 48 bytes runs from first to first + 47.
  auto run = [&](uint32_t first, uint32_t last, uint8_t v) {
    for (uint32_t off = first; off <= last; ++off) o.SetByte(off, v);
  };
  auto ints = [&](std::initializer_list<uint32_t> offs, int32_t v) {
    for (uint32_t off : offs) o.SetInt32(off, v);
  };
  // Each pair takes 8 bytes, a zero and then the colour, so colour n (from 0) lies at first + 8n +
  // 4. In the set at 6828 the second colour is at 6840.
  auto colourPairs = [&](uint32_t first, std::initializer_list<int32_t> colours) {
    uint32_t off = first;
    for (int32_t c : colours) {
      o.SetInt32(off, 0);
      o.SetInt32(off + 4, c);
      off += 8;
    }
  };

  bytes({2, 3}, 1);
  o.SetByte(MainOpt::LeadSheetStavesPerPage, 4);
  o.SetReal48(MainOpt::PrintLayout1, 0.25);
  o.SetReal48(MainOpt::PrintLayout2, 0.25);
  o.SetReal48(MainOpt::PrintLayout3, 0.0);
  o.SetReal48(MainOpt::PrintLayout4, 0.0);
  o.SetSmallInt(MainOpt::Value29, 8);
  o.SetBool(MainOpt::FillBlankTrackNames, true);
  bytes({35, 42, 43, 44}, 1);
  o.SetByte(46, 3);
  bytes({47, 48, 50, 57, 58}, 1);
  o.SetShortInt(MainOpt::AudioEditZoomLevel, 4);
  o.SetWord(63, 100);
  o.SetByte(66, 5);
  o.SetByte(67, 100);
  o.SetWord(69, 100);
  o.SetShortInt(MainOpt::AudioEditHeightLevel, 1);
  o.SetByte(MainOpt::AudioInputBufferSeconds, 1);
  bytes({MainOpt::MasterVolume, MainOpt::MasterChorus, MainOpt::MasterReverb}, 127);
  o.SetByte(76, 1);
  o.SetReal48(MainOpt::PrintLeftMargin, 0.25);
  o.SetReal48(MainOpt::PrintRightMargin, 0.25);
  // The first block fills 91 to 138 and the second starts right after it at 139.
  run(MainOpt::TrackSwitches1, MainOpt::TrackSwitches1 + 47, 1);
  run(MainOpt::TrackSwitches2, MainOpt::TrackSwitches2 + 47, 1);
  ints({423, 427, 431, 435}, 100);
  run(439, 442, 127);
  bytes({445, 446, 447}, 1);
  bytes({450, 451}, 36);
  o.SetByte(452, 4);
  o.SetByte(453, 5);
  bytes({467, 468}, 1);
  o.SetByte(469, 3);
  o.SetByte(470, 1);
  o.SetByte(MainOpt::UndoLevels, 5);
  // ValidateMainOptions accepts 30 to 4000 here; a default it checks has to stay inside its range.
  o.SetWord(MainOpt::AudioOutputBufferMs, 2000);
  o.SetBool(MainOpt::RealTimeEffects, true);
  run(475, 490, 127);
  // This and the next two are ChordsFontScale, ChordsBarsPerLine and ChordsLinesPerScreen, set by
  // number.
  o.SetInt32(491, 100);
  o.SetInt32(495, 4);
  o.SetInt32(499, 12);
  bytes({503, 505}, 1);
  o.SetInt32(MainOpt::UndoWarningMB, 50);
  // AutoInterpretChords: 2 runs the interpreter without asking.
  o.SetByte(570, 2);
  o.SetBool(MainOpt::RestartMidiInputAfterSetup, true);
  o.SetByte(857, 4);
  o.SetBool(MainOpt::AskKeepPunchIn, true);
  bytes({MainOpt::AlwaysRecordAudio, MainOpt::BackupPreviousTake, 862}, 1);
  o.SetByte(943, 2);
  o.SetByte(MainOpt::AsioOption944, 1);
  o.SetByte(1462, 1);
  o.SetByte(1463, 15);
  o.SetInt32(1464, 63);
  // Offsets 1468 to 1473 get 11 to 16.
  for (uint8_t i = 0; i < 6; ++i) o.SetByte(1468 + i, static_cast<uint8_t>(11 + i));
  const uint16_t six[] = {8, 17, 25, 33, 42, 50};
  // Each word takes two bytes, hence the step of 2: the six fill 1474 to 1485.
  for (uint32_t i = 0; i < 6; ++i) o.SetWord(1474 + 2 * i, six[i]);
  o.SetBool(MainOpt::FlyByHints, true);
  o.SetByte(1499, 1);
  o.SetByte(1500, 4);
  o.SetByte(MainOpt::TimeStretchQuality, 3);
  // The four line thickness percents, BarLinePercent to SlurPercent.
  ints({1502, 1506, 1510, 1514}, 100);
  o.SetWord(1518, 1);
  // The same six values as GuitarTuning, but without its filler slot, so string 1 is at the first
  // offset. The string count at 1527 goes with them.
  const uint8_t strings[] = {64, 59, 55, 50, 45, 40};
  for (uint32_t i = 0; i < 6; ++i) o.SetByte(MainOpt::GuitarOpenStrings + i, strings[i]);
  o.SetByte(1527, 6);
  run(1528, 1539, 127);
  run(1540, 1545, 1);
  o.SetInt32(MainOpt::EditBufferBytes, 512);
  o.SetInt32(MainOpt::PianoRollInsertDurIndex, 8);  // a quarter note
  bytes({1553, 1618, 2389}, 1);
  o.SetBool(MainOpt::MakeBackups, true);
  o.SetInt32(MainOpt::BackupsPerSong, 5);
  o.SetInt32(MainOpt::BackupsPerDrive, 10000);
  o.SetBool(MainOpt::BackupsToRecycleBin, true);
  o.SetInt32(2461, 100);
  o.SetByte(2466, 1);
  o.SetDouble(MainOpt::SoftSynth16TrimDB, -9999.0);
  bytes({5625, 5626, MainOpt::LoopsOnSeparateTracks, 5893, 5895}, 1);
  o.SetBool(MainOpt::ShowPatchNumbers, true);
  o.SetBool(MainOpt::StereoPanGeneratedTracks, true);
  o.SetSmallInt(MainOpt::PrintFontPercent, 100);
  o.SetSmallInt(MainOpt::PrintCopies, 1);
  o.SetByte(MainOpt::PreviewSaveResolution, 5);
  o.SetByte(MainOpt::PreviewJpegQuality, 90);
  o.SetByte(MainOpt::GuitarMinVelocity, 10);
  o.SetInt32(MainOpt::GuitarMinDurationMs, 20);
  // String 1 gets channel 1, and so on up to string 6 with channel 6.
  for (uint8_t i = 0; i < 6; ++i) o.SetByte(MainOpt::GuitarStringChannels + i, static_cast<uint8_t>(i + 1));

  TLogFontRec font{};
  font.lfHeight = -15;
  // In a Windows LOGFONT a negative height measures the characters without the internal leading,
  // and 700 is bold.
  font.lfWeight = 700;
  font.lfCharSet = 1;
  std::string face = "System";
  // Code 10 is Japanese. It needs the Shift-JIS character set (128) and a face that has the
  // glyphs; the built-in face steps in when JapaneseFontName is empty.
  if (LanguageCode == 10) {
    font.lfHeight = -9;
    font.lfCharSet = 128;
    face = JapaneseFontName.empty() ? JapaneseUIFontFace : JapaneseFontName;
  }
  // At most 31 bytes are copied into the zeroed array, so the last one stays 0 and ends the name.
  std::memcpy(font.lfFaceName, face.data(), face.size() < 31 ? face.size() : 31);
  o.SetLogFont(MainOpt::DisplayFont, font);

  bytes({MainOpt::AllowDragDrop, 6219, MainOpt::AdvanceAfterFileDrop}, 1);
  o.SetWord(6222, 2000);
  bytes({6231, 6232, 6233, 6235}, 1);
  colourPairs(MainOpt::FirstColourSet, {RGBColour(192, 220, 192), RGBColour(166, 202, 240), RGBColour(223, 160, 14),
                                        RGBColour(237, 202, 127), RGBColour(142, 151, 181), RGBColour(134, 151, 189)});
  o.SetByte(MainOpt::InitialTrackType, 3);
  bytes({7139, MainOpt::OpenCommentsWindow}, 1);
  // The limit of 4 only bounds what is written here; the rest of the wider field is already zero
  // from the fill above.
  o.SetShortString(MainOpt::RenderExtension, 4, ".WAV");
  o.SetBool(MainOpt::BeepAfterRender, true);
  o.SetShortString(MainOpt::RenderSuffix, 7, "_Render");
  o.SetByte(MainOpt::WmaFormat, 8);
  o.SetByte(7292, 1);
  o.SetInt32(18123, 100);
  o.SetByte(MainOpt::VocalNoLyricsUseSyllable, 1);
  o.SetShortString(MainOpt::VocalNoLyricsSyllable, MainOpt::kVocalSyllableChars, "la");
  o.SetByte(18139, 1);
  // 18142 and 18147 stay 0 until the on-screen piano sets them from the screen.
  bytes({18146, 18151}, 1);
  o.SetByte(18152, 4);
  o.SetByte(18153, 36);
  // The video sync settings: an interval of 5 seconds and, below, a drift tolerance of 50 ms.
  o.SetInt32(18154, 5);
  o.SetInt32(18159, 50);
  colourPairs(MainOpt::ColourPresetSet,
              {RGBColour(162, 204, 162), RGBColour(130, 180, 234), RGBColour(255, 255, 70), RGBColour(143, 194, 143),
               RGBColour(210, 230, 210), RGBColour(253, 253, 0), RGBColour(255, 255, 136), RGBColour(180, 82, 245),
               RGBColour(208, 147, 249), RGBColour(255, 132, 255), RGBColour(255, 80, 220)});
  bytes({18265, 18266}, 1);
  o.SetInt32(MainOpt::VideoSizeHeight, 720);
  o.SetInt32(MainOpt::VideoSizeWidth, 1280);
  bytes({18279, 18282, 18283, 18284, 18286}, 1);
  // GainNodeRangeMinDB is read as a shortint, so 192 means -64; with the 12 below, the range is
  // -64 to 12 dB.
  o.SetByte(18287, 192);
  o.SetByte(18288, 12);
  // The last four bytes of the record: 18294 + 4 = 18298. Anything placed after it would be
  // dropped by the bounds check.
  o.SetInt32(18294, 8);
  // Chord detection's first-bar choice and its question.
  bytes({MainOpt::TinyBarChoice, MainOpt::TinyBarAlwaysShow}, 1);
}

// The upper limit comes first and the value last; both limits are allowed values.
bool InRangeInt64(int64_t max, int64_t min, int64_t value) { return min <= value && value <= max; }
// A NaN fails both comparisons and so counts as out of range.
bool InRangeReal(double max, double min, double value) { return min <= value && value <= max; }

// A record that is all zeros fails at the first test, since 0 staves per page is below 2, while
// the defaults above pass every test. The height level must be read as a shortint, because its
// lower limit is -4.
bool ValidateMainOptions(const TMainOptionsRec& o) {
  return InRangeInt64(20, 2, o.GetByte(MainOpt::LeadSheetStavesPerPage)) &&
         InRangeReal(2.0, 0.0, o.GetReal48(MainOpt::PrintLayout1)) &&
         InRangeReal(2.0, 0.0, o.GetReal48(MainOpt::PrintLayout2)) &&
         InRangeReal(2.0, 0.0, o.GetReal48(MainOpt::PrintLayout3)) &&
         InRangeReal(2.0, 0.0, o.GetReal48(MainOpt::PrintLayout4)) &&
         InRangeInt64(150, 0, o.GetSmallInt(MainOpt::Value29)) &&
         InRangeInt64(6, -4, o.GetShortInt(MainOpt::AudioEditHeightLevel)) &&
         InRangeInt64(4, 1, o.GetByte(MainOpt::AudioInputBufferSeconds)) &&
         InRangeInt64(127, 0, o.GetByte(MainOpt::MasterVolume)) &&
         InRangeInt64(127, 0, o.GetByte(MainOpt::MasterChorus)) &&
         InRangeInt64(127, 0, o.GetByte(MainOpt::MasterReverb)) &&
         InRangeReal(2.0, 0.0, o.GetReal48(MainOpt::PrintLeftMargin)) &&
         InRangeReal(2.0, 0.0, o.GetReal48(MainOpt::PrintRightMargin)) &&
         InRangeInt64(4000, 30, o.GetWord(MainOpt::AudioOutputBufferMs));
}

}  // namespace vx
