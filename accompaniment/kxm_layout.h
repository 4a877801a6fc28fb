#pragma once
// The layout of the accompaniment program's song files (".KXM" and its
// family), shared by the program that writes them and the reader that opens
// them as songs, and the fixed tables both use: keys and built-in styles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::kxm {

// Header block offsets (in the unpacked block, whose byte 0 is the version).
constexpr int kTitleLength = 1;  // length byte, then 60 characters
constexpr int kTitle = 2;
constexpr int kTitleMax = 60;
constexpr int kStyleNumber = 62;
constexpr int kKey = 63;
constexpr int kTempo = 64;             // 16-bit
constexpr int kPartMarkers = 66;       // 255 bars
constexpr int kChordTypes = 321;       // 255 bars x 4 beats
constexpr int kChordRoots = 1341;      // root + 18 x bass interval
constexpr int kSongFlag = 2361;
constexpr int kChorusFirst = 2362;
constexpr int kChorusLast = 2363;
constexpr int kChorusCount = 2364;
constexpr int kMiddleChorus = 2365;
constexpr int kTagEnding = 2366;
constexpr int kFinalChorusLast = 2367;
constexpr int kTagFirst = 2368;
constexpr int kTagLast = 2369;
constexpr int kBarStyles = 2374;       // 256
constexpr int kBarBeats = 2630;        // 256
constexpr int kBarTempos = 3398;       // 256 x 16-bit
constexpr int kTexts = 3910;           // 66 x 79
constexpr int kTextCount = 66;
constexpr int kTextSize = 79;
constexpr int kStyleNameMarker = 9045;
constexpr int kStyleNameLength = 9046;
constexpr int kStyleName = 9047;       // 12 characters
constexpr int kStyleNameMax = 12;
constexpr int kMelodyCount = 9327;     // 16-bit
constexpr int kPatches = 9329;         // 10
constexpr int kPushMarks = 9339;       // 1,024
constexpr int kBeatFlags = 10363;      // 1,024
constexpr int kPushInMiddle = 11387;
constexpr int kFlagsInMiddle = 11388;
constexpr int kFlagsInLast = 11389;
constexpr int kNoEnding = 11390;
constexpr int kAudioOff = 11391;
constexpr int kTwoValues = 11392;
constexpr int kFlagsInFirst = 11394;
constexpr int kFiveTextsMarker = 11395;
constexpr int kOptionsMarker = 11599;
constexpr int kOptionsAt = 11601;
constexpr int kOptionsAtMarked = 11646;
constexpr int kOptionsCheckByte = 119;
constexpr int kOptionsSize = 10000;
constexpr int kHeaderBlockSize = 30006;
constexpr int kHeaderUnpackLimit = 30000;
constexpr int kHeaderPackedLimit = 10000;
constexpr int kOldHeaderSize = 768;

// The old form's header (768 bytes, not packed): bars 1..64 only.
constexpr int kOldTitleLength = 1;     // length byte, then 60 characters
constexpr int kOldStyleNumber = 62;
constexpr int kOldKey = 63;
constexpr int kOldTempo = 64;          // 16-bit
constexpr int kOldPartMarkers = 66;    // 64 bars
constexpr int kOldChordTypes = 130;    // 64 bars x 4 beats
constexpr int kOldChordRoots = 386;    // root + 18 x bass interval
constexpr int kOldBarCount = 64;
constexpr int kOldSongFlag = 642;
constexpr int kOldChorusFirst = 643;
constexpr int kOldChorusLast = 644;
constexpr int kOldChorusCountLess2 = 645;  // the number of choruses minus 2
constexpr int kOldMiddleChorus = 646;
constexpr int kOldTagEnding = 647;
constexpr int kOldFinalChorusLast = 648;
constexpr int kOldTagFirst = 649;
constexpr int kOldTagLast = 650;

// Song options (index into the options block).
constexpr int kOptSoloistCount = 3094;  // 32-bit
constexpr int kOptPartMixer = 5149;   // 9 instruments x 6 values: volume, pan, reverb, chorus, bank MSB, bank LSB
constexpr int kOptMemo = 5203;          // length byte... a text of at most 2,499 characters, 0-terminated
constexpr int kOptMemoMax = 2499;
constexpr int kOptDropLastTwo = 8236;
constexpr int kOptKeyChanges = 8489;    // + source bar: key index, 0 = none
constexpr int kOptSongText = 8438;      // a 34-character text, 0-terminated when shorter
constexpr int kOptSongTextMax = 34;
constexpr int kOptPartVolumes = 9118;   // 16-bit a part from part 1: the part's volume
constexpr int kOptPartSettings = 9322;  // 56 bytes a part from part 1: the part's generator feel values
constexpr int kOptPartOn = 9838;        // + part (1..7): 1 = the part plays
constexpr int kOptPartPort = 9848;      // + part (1..7): the part's output port, 0 = not set

// Chunks.
constexpr uint8_t kChunkData = 0xF2;
constexpr uint8_t kChunkNoBody = 0xF1;
constexpr int kChunkHeaderSize = 14;
constexpr uint8_t kChunkInstrumentOverrides = 201;
constexpr uint8_t kChunkBarSettings = 210;
constexpr uint8_t kChunkGeneratedPart = 211;
constexpr uint8_t kChunkDrumSettings = 214;
constexpr uint8_t kChunkWaveInstructions = 215;
constexpr size_t kDrumSettingsSize = 26320;  // the audio drum style record of chunk 214
constexpr uint8_t kChunkAccompSettings = 217;
constexpr uint8_t kChunkMemo = 218;
constexpr uint8_t kChunkPresets = 219;
// The memo's scramble: each byte is combined (exclusive or) with this.
constexpr uint8_t kMemoMask = 0x5A;

// The version this system's accompaniment program writes.
constexpr char kWrittenVersion = 'F';

// Keys: 1..12 major from C by semitones, 13..24 minor.
constexpr int kKeyCount = 24;
// Pitch class of the key's tonic (index 0 unused).
constexpr std::array<uint8_t, kKeyCount + 1> kKeyRoot = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                         0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The key signature of each key (sharps positive).
constexpr std::array<int8_t, kKeyCount + 1> kKeySignature = {0,  0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5,
                                                             -3, 4, -1, -6, 1, -4, 3, -2, 5, 0, -5, 2};
constexpr std::array<const char*, kKeyCount + 1> kKeyNames = {
    "",   "C",   "Db",  "D",  "Eb",  "E",   "F",  "Gb",  "G",  "Ab",  "A",  "Bb", "B",
    "Cm", "C#m", "Dm",  "Ebm", "Em", "Fm",  "F#m", "Gm", "G#m", "Am", "Bbm", "Bm"};
// The key index of a name ("Eb", "F#m"...); 0 when unknown.
int KeyIndexOfName(const std::string& name);
// The major key of a key signature (-7..7).
int KeyIndexOfSignature(int keySig);

// Built-in styles, by style number; and by the last character of an older
// file's extension.
constexpr int kBuiltInStyleCount = 24;
extern const std::array<const char*, kBuiltInStyleCount> kBuiltInStyles;
// The entry a file extension's last character names ("0".."9" 0..9,
// "A".."N" 10..23, "/" 0); -1 for another character.
int BuiltInStyleOfExtensionChar(char c);

}  // namespace vx::kxm
