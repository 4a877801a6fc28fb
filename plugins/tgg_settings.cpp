/*
 * Converts one plug-in group's settings to and from a sized byte record, and swaps two tracks
 * inside a packed block of such records. Building works out the final size first, then fills a
 * zeroed buffer: fixed offsets up to the presets, a running position after them. Parsing walks the
 * same layout and checks the sizes it reads against the record's end before it moves on. The track
 * swap uses the leading size word of each record to find where the next one starts.
 */
#include "plugins/tgg_settings.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vx {

// The low byte goes first whatever the host's byte order, so 1388 (0x56C) is stored as 6C 05 00
// 00. The caller must have sized b for at + 4 bytes.
void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

namespace {

void PutDouble(std::vector<uint8_t>& b, size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }
double GetDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}

void PutShortString(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), kTggShortStringField - 1);
  b[at] = static_cast<uint8_t>(n);
  std::memcpy(b.data() + at + 1, s.data(), n);
}
// A length byte above 80 counts as 80, which keeps the read inside the 81-byte field.
std::string GetShortString(const uint8_t* p) {
  const size_t n = std::min<size_t>(p[0], kTggShortStringField - 1);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

}  // namespace

int32_t RecordTotalSize(const uint8_t* p, size_t available) { return available >= 4 ? GetInt32(p) : 0; }

std::vector<uint8_t> BuildGroupSettingsRecord(const TGroupSettings& s) {
  // The base already counts eight size words, the levels and ForcedChan: 1320 + 32 + 32 + 4 =
  // 1388. An empty preset adds 4 more bytes, left as zeros at the end: one preset of 100 bytes and
  // three empty ones give 1388 + 100 + 12 = 1500.
  int32_t size = kTggRecordBaseSize;
  for (const auto& pr : s.Preset) size += pr.empty() ? 4 : static_cast<int32_t>(pr.size());
  std::vector<uint8_t> b(static_cast<size_t>(size), 0);
  PutInt32(b, 0, size);
  PutInt32(b, 4, 1);
  PutInt32(b, 8, s.TrackNumber);
  PutInt32(b, 12, s.TGGType);
  for (int i = 0; i < 4; ++i) {
    PutShortString(b, kTggClsidOffset + i * kTggShortStringField, s.PlugCLSIDStr[i]);
    PutShortString(b, kTggNameOffset + i * kTggShortStringField, s.PlugNameStr[i]);
    b[kTggBypassOffset + i] = s.Bypassed[i] ? 1 : 0;
  }
  size_t at = kTggPresetBlockOffset;
  for (const auto& pr : s.Preset) {
    PutInt32(b, at, static_cast<int32_t>(pr.size()));
    at += 4;
    if (!pr.empty()) std::memcpy(b.data() + at, pr.data(), pr.size());
    at += pr.size();
  }
  at += 16;  // slots 5-8
  PutDouble(b, at, s.DXiTrimDB);
  PutDouble(b, at + 8, s.DXiPanVal);
  PutDouble(b, at + 16, s.DXiAux1Mul);
  PutDouble(b, at + 24, s.DXiAux2Mul);
  PutInt32(b, at + 32, static_cast<int32_t>(s.ForcedChan));
  return b;
}

bool ParseGroupSettingsRecord(const uint8_t* p, size_t available, TGroupSettings& s) {
  s = TGroupSettings{};
  if (!p || available < static_cast<size_t>(kTggRecordMinSize)) return false;
  const int32_t total = GetInt32(p);
  // The signed comparison comes first, so a negative total is refused before the cast could turn
  // it into a huge size.
  if (total < kTggRecordMinSize || static_cast<size_t>(total) > available) return false;
  s.Version = GetInt32(p + 4);
  if (s.Version > 1) return false;
  s.TrackNumber = GetInt32(p + 8);
  s.TGGType = GetInt32(p + 12);
  for (int i = 0; i < 4; ++i) {
    s.PlugCLSIDStr[i] = GetShortString(p + kTggClsidOffset + i * kTggShortStringField);
    s.PlugNameStr[i] = GetShortString(p + kTggNameOffset + i * kTggShortStringField);
    s.Bypassed[i] = p[kTggBypassOffset + i] != 0;
  }
  const size_t end = static_cast<size_t>(total);
  size_t at = kTggPresetBlockOffset;
  // Eight preset entries: a size word, then that many bytes when above 0. An
  // entry that does not fit whole ends the walk like a truncated record.
  for (int i = 0; i < 8; ++i) {
    if (at + 4 > end) return true;
    const int32_t n = GetInt32(p + at);
    at += 4;
    if (n <= 0) continue;
    if (static_cast<size_t>(n) > end - at) return true;
    // The last four entries are not kept, but must be stepped over because the levels start right
    // after them.
    if (i < 4) s.Preset[i].assign(p + at, p + at + n);
    at += static_cast<size_t>(n);
  }
  if (end - at < 32) return true;
  s.HasLevels = true;
  s.DXiTrimDB = GetDouble(p + at);
  s.DXiPanVal = GetDouble(p + at + 8);
  s.DXiAux1Mul = GetDouble(p + at + 16);
  s.DXiAux2Mul = GetDouble(p + at + 24);
  at += 32;
  // ForcedChan is the record's last field; it ends exactly at TotalSize when
  // all four slots hold presets, and is read then too.
  if (end - at >= 4) {
    s.HasForcedChan = true;
    s.ForcedChan = static_cast<uint32_t>(GetInt32(p + at));
  }
  return true;
}

bool ExchangeTracksInAllTggBlock(uint8_t* p, size_t size, int a, int b) {
  if (!p || a < 1 || b < 1 || a > 48 || b > 48 || size < static_cast<size_t>(kAllTggMinSize)) return false;
  if (a == b) return true;
  const int32_t total = GetInt32(p);
  if (total < kAllTggMinSize) return false;
  const size_t end = std::min(size, static_cast<size_t>(total));
  const int32_t firstAux = GetInt32(p + 8), firstMaster = GetInt32(p + 12);
  if (firstAux < 48 || firstAux > 238 || firstMaster < firstAux + 2 || firstMaster > 240) return false;
  // The entries as the block holds them: tracks 1..48, the spare entries
  // before aux 1, aux 1-2, the spare ones before the outputs, groups 51..89.
  const int entries = firstMaster + 39;
  std::vector<size_t> start(static_cast<size_t>(entries) + 1);
  size_t at = kAllTggSettingsOffset;
  for (int i = 0; i < entries; ++i) {
    start[static_cast<size_t>(i)] = at;
    if (at + 4 > end) return false;
    const int32_t n = GetInt32(p + at);
    // A zero word is an empty entry of 4 bytes; any other value is the size of the whole record,
    // the word included.
    if (n != 0 && (n < kTggRecordMinSize || static_cast<size_t>(n) > end - at)) return false;
    at += n == 0 ? 4 : static_cast<size_t>(n);
  }
  start[static_cast<size_t>(entries)] = at;
  // Tracks 1..48 again, with a and b in each other's place.
  std::vector<uint8_t> tracks;
  tracks.reserve(start[48] - start[0]);
  // The two records may differ in length, so the tracks between them shift, but the 48 together
  // keep their total size and nothing after start[48] moves. All checks that can fail come before
  // the first write.
  for (int t = 1; t <= 48; ++t) {
    const int from = t == a ? b : t == b ? a : t;
    tracks.insert(tracks.end(), p + start[static_cast<size_t>(from - 1)], p + start[static_cast<size_t>(from)]);
  }
  std::memcpy(p + start[0], tracks.data(), tracks.size());
  std::swap(p[20 + a - 1], p[20 + b - 1]);
  at += 36;
  if (at <= end && end - at >= 48 * 4)
    for (int i = 0; i < 4; ++i) std::swap(p[at + 4 * (a - 1) + i], p[at + 4 * (b - 1) + i]);
  return true;
}

}  // namespace vx
