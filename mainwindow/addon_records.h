#pragma once
// The records add-ons exchange with the main window, read and written field by
// field at their fixed offsets (the bytes of a shared map or of an in-process
// add-on's record), with every copy cut to its field.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

// Data sizes of the shared maps (behind their 4-byte size header).
constexpr int32_t kIndexedMidiDataSize = 164;
constexpr int32_t kTrackInfoSize = 150;
constexpr int32_t kUndoTextSize = 128;
constexpr int32_t kFileNameTextSize = 256;
constexpr int32_t kExeInfoSize = 70019;
constexpr size_t kExeInfoCaptureOffset = 12;
constexpr size_t kExeInfoSignedOffset = 70017;
constexpr size_t kExeInfoLanguageOffset = 70018;
// UTF-16 units of IndexedMidiDataRec.Text, the terminator included.
constexpr int kIndexedTextUnits = 75;
constexpr int32_t kMaxAddOnTick = 16777215;

struct TIndexedMidiData {
  int32_t Index = 0;
  uint32_t Message = 0;
  int32_t Time = 0;
  uint16_t Duration = 0;
  std::u16string Text;  // at most 74 units
};

struct TTrackInfo {
  uint8_t PlayState = 0;
  std::string Name;  // at most 128 bytes
  uint8_t Channel = 0;
  int8_t Transpose = 0;
  int8_t VelocityOffset = 0;
  uint8_t Port = 1;
  int8_t Patch = -1;
  int8_t Bank = -1;
  uint16_t LoopRepeats = 0;
};

// From / into a record of its full size (164 bytes).
TIndexedMidiData ReadIndexedMidiData(const uint8_t* rec);
void WriteIndexedMidiData(uint8_t* rec, const TIndexedMidiData& data);
// From / into a record of 150 bytes; the reserved 12 bytes are not touched.
TTrackInfo ReadTrackInfo(const uint8_t* rec);
void WriteTrackInfo(uint8_t* rec, const TTrackInfo& info);
// An 8-bit text of a field of size bytes: up to its first NUL, at most
// size - 1 bytes even when no NUL is there.
std::string ReadFieldText(const uint8_t* field, size_t size);
// Writes the text NUL-terminated, cut to size - 1 bytes.
void WriteFieldText(uint8_t* field, size_t size, const std::string& text);

}  // namespace vx
