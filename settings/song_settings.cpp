/*
 * Gives integer access to the settings byte image and fills in its start values. Integers are
 * built byte by byte, least significant first, so the machine's byte order and alignment do not
 * matter.
 */
#include "settings/song_settings.h"

#include <string>

#include "core/message_catalogue.h"

namespace vx {

TSongSettingsRec SongSettings;

int32_t TSongSettingsRec::GetInt32(uint32_t off) const {
  // Subtracting from the size keeps a huge offset from wrapping past the check; 7820 is the last
  // valid one.
  if (off > kSongSettingsSize - 4) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | Bytes[off + i];
  return static_cast<int32_t>(v);
}

void TSongSettingsRec::SetInt32(uint32_t off, int32_t v) {
  if (off > kSongSettingsSize - 4) return;
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i, u >>= 8) Bytes[off + i] = static_cast<uint8_t>(u & 0xFF);
}

void SetSongSettingsDefaults(TSongSettingsRec& s) {
  s.Bytes.fill(0);
  for (int k = 1; k <= 3; ++k) {
    s.SetByte(AudioEditSetting1(k), 4);
    s.SetByte(AudioEditSetting2(k), 1);
  }
  for (uint32_t off : {6448u, 6452u, 6456u, 6460u}) s.SetInt32(off, 1);
  for (uint32_t off = 6477; off <= 6484; ++off) s.SetByte(off, 1);
  // Sixteen labels of a length byte and 40 characters.
  for (int i = 0; i < 16; ++i) {
    std::string label = PS(4127) + " " + std::to_string(i + 1);
    if (label.size() > 40) label.resize(40);
    // The last label starts at 7147 + 41 * 15 = 7762 and ends by 7802, clear of the integer at
    // 7812.
    uint32_t off = 7147 + 41 * static_cast<uint32_t>(i);
    s.SetByte(off, static_cast<uint8_t>(label.size()));
    for (size_t c = 0; c < label.size(); ++c) s.SetByte(off + 1 + static_cast<uint32_t>(c), static_cast<uint8_t>(label[c]));
  }
  s.SetInt32(7812, -200);
  s.SetInt32(7816, 0);
}

}  // namespace vx
