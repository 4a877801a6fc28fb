#pragma once
// The saved form of plug-in groups: the settings record of one group (also
// the whole content of a ".tgs" group file and of a default-synth file) and
// the packed state of all 89 groups (song chunk 162, undo levels). Both are
// little-endian byte layouts read and written field by field; every size and
// count read from them is checked against the bytes present.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int32_t kTggRecordMinSize = 1352;   // accepted record
constexpr int32_t kTggRecordBaseSize = 1388;  // TotalSize without presets
constexpr int32_t kTggPresetBlockOffset = 1320;
constexpr int32_t kTggClsidOffset = 16;
constexpr int32_t kTggNameOffset = 664;
constexpr int32_t kTggBypassOffset = 1312;
constexpr int32_t kTggShortStringField = 81;
constexpr int32_t kAllTggMinSize = 608;
constexpr int32_t kAllTggEmptySize = 864;
constexpr int32_t kAllTggSettingsOffset = 276;
constexpr int kGroupCount = 89;

// A group's settings as the record holds them.
struct TGroupSettings {
  int32_t Version = 1;
  int32_t TrackNumber = 0;
  int32_t TGGType = 0;
  std::string PlugCLSIDStr[4];
  std::string PlugNameStr[4];
  bool Bypassed[4]{};
  std::vector<uint8_t> Preset[4];  // empty = no preset
  bool HasLevels = false;
  double DXiTrimDB = 0, DXiPanVal = 0, DXiAux1Mul = 0, DXiAux2Mul = 0;
  bool HasForcedChan = false;
  uint32_t ForcedChan = 0;
};

// The record's bytes (TotalSize long). Strings longer than 80 characters are
// never stored cut: the caller keeps them out (a plug-in whose URI is longer
// is not offered).
std::vector<uint8_t> BuildGroupSettingsRecord(const TGroupSettings& s);
// Reads a record from at most `available` bytes: false when it is shorter
// than 1,352 bytes, claims more bytes than are present, or has a later
// version. Presets are taken only while each fits whole in the record; the
// levels when the 32 bytes are present, ForcedChan when its 4 bytes are.
bool ParseGroupSettingsRecord(const uint8_t* p, size_t available, TGroupSettings& s);
// The record's TotalSize field, 0 when fewer than 4 bytes are present.
int32_t RecordTotalSize(const uint8_t* p, size_t available);

// Exchanges tracks a and b (1..48) in a packed state of `size` bytes: their
// group records, input channel counts and trims. False, leaving the bytes as
// they are, when the block's layout does not hold within `size`.
bool ExchangeTracksInAllTggBlock(uint8_t* block, size_t size, int a, int b);

void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t v);
int32_t GetInt32(const uint8_t* p);

}  // namespace vx
