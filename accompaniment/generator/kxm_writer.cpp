/*
 * Serialises a TKxmSong into one byte vector and saves it. BuildKxmFile fills a zeroed header at
 * fixed offsets, packs it, then appends the note tables, the optional chunks and a trailer that
 * records the packed header's length. That order is part of the format: the header must be
 * complete before packing, and its length must be taken before anything follows it. WriteKxmFile
 * touches the disk only after a successful build.
 */
#include "accompaniment/generator/kxm_writer.h"

#include <algorithm>

#include "accompaniment/kxm_layout.h"
#include "accompaniment/zero_run.h"

namespace vx::gen {

using namespace kxm;

namespace {

// Low byte first, so 300 is stored as 2C 01. Higher bits are dropped, and values must be limited
// beforehand; the vector must already reach past the offset.
void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Shifting gives low byte first on any host, unlike a memory copy.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header holds the tag, the kind, the body length in four bytes and the index; its other bytes
// stay zero. The length counts the body alone, not the header.
void AppendChunk(std::vector<uint8_t>& out, uint8_t kind, uint8_t index, const std::vector<uint8_t>& body) {
  uint8_t h[kChunkHeaderSize] = {};
  h[0] = kChunkData;
  h[1] = kind;
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) h[2 + i] = static_cast<uint8_t>(n >> (8 * i));
  h[6] = index;
  out.insert(out.end(), h, h + kChunkHeaderSize);
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

// Discards all per-bar data, so it has to run before bars are filled. Each list gets one entry
// more than there are bars, letting bar b sit at index b; a count of 0 becomes 1.
void TKxmSong::Resize(int bars) {
  Bars = std::clamp(bars, 1, 255);
  BarBeats.assign(Bars + 1, 0);
  PartMarker.assign(Bars + 1, 0);
  BarTempo.assign(Bars + 1, 0);
  KeyChange.assign(Bars + 1, 0);
  Chords.assign(Bars + 1, {0, 0, 0, 0});
}

// An empty result means failure and comes with a reason in error, which is left untouched on
// success.
std::vector<uint8_t> BuildKxmFile(const TKxmSong& s, std::string& error) {
  const int options = kOptionsAt;
  // Starting from zeros lets the code below skip absent values, since 0 stands for none in the
  // per-bar fields.
  std::vector<uint8_t> h(static_cast<size_t>(options + kOptionsSize), 0);
  h[0] = static_cast<uint8_t>(kWrittenVersion);
  // Cut before the length is stored, so that the length byte and the copied characters agree and
  // the next field is not overwritten.
  const std::string title = s.Title.substr(0, kTitleMax);
  h[kTitleLength] = static_cast<uint8_t>(title.size());
  std::copy(title.begin(), title.end(), h.begin() + kTitle);
  h[kStyleNumber] = static_cast<uint8_t>(std::clamp(s.StyleNumber, 0, 255));
  h[kKey] = static_cast<uint8_t>(std::clamp(s.Key, 1, kKeyCount));
  for (size_t i = 0; i < s.Patches.size(); ++i) h[kPatches + i] = s.Patches[i];
  Put16(h, kTempo, std::clamp(s.Tempo, 30, 500));
  const int bars = std::min(s.Bars, 255);
  // The per-bar lists may be shorter than Bars when a caller filled them without Resize, so each
  // is checked against its own size.
  for (int b = 1; b <= bars && b < static_cast<int>(s.Chords.size()); ++b) {
    // Markers are stored from index 0 for bar 1, whereas beats, tempos and key changes below use
    // the bar number itself.
    if (b < static_cast<int>(s.PartMarker.size())) h[kPartMarkers + b - 1] = static_cast<uint8_t>(s.PartMarker[b]);
    for (int k = 0; k < 4; ++k) {
      const uint16_t code = s.Chords[b][k];
      if (code == 0) continue;
      // A chord code is split into its type (high byte) and root (low byte), kept in two tables of
      // four beats per bar. Bar 3, beat 2 goes to entry 2 * 4 + 1 = 9 of both.
      h[kChordTypes + (b - 1) * 4 + k] = static_cast<uint8_t>(code >> 8);
      h[kChordRoots + (b - 1) * 4 + k] = static_cast<uint8_t>(code & 0xFF);
    }
    if (b < static_cast<int>(s.BarBeats.size())) h[kBarBeats + b] = static_cast<uint8_t>(s.BarBeats[b]);
    if (b < static_cast<int>(s.BarTempo.size()) && s.BarTempo[b] > 0) Put16(h, kBarTempos + 2 * b, s.BarTempo[b]);
    if (b < static_cast<int>(s.KeyChange.size()) && s.KeyChange[b] > 0)
      h[options + kOptKeyChanges + b] = static_cast<uint8_t>(s.KeyChange[b]);
  }
  h[kChorusFirst] = static_cast<uint8_t>(std::clamp(s.ChorusFirst, 1, 254));
  // The chorus cannot end before it begins: with a first bar of 5, a last bar of 3 is stored as 5.
  h[kChorusLast] = static_cast<uint8_t>(std::clamp(s.ChorusLast, s.ChorusFirst, 255));
  h[kChorusCount] = static_cast<uint8_t>(std::clamp(s.ChorusCount, 1, 40));
  h[kStyleNameMarker] = 'C';
  const std::string style = s.StyleName.substr(0, kStyleNameMax);
  h[kStyleNameLength] = static_cast<uint8_t>(style.size());
  std::copy(style.begin(), style.end(), h.begin() + kStyleName);
  // The melody count has two bytes in the header, which sets its limit of 65,535; the soloist
  // count has four.
  if (s.Melody.size() > 65535 || s.Soloist.size() > 0x7FFFFFFF) {
    error = "too many melody records";
    return {};
  }
  Put16(h, kMelodyCount, static_cast<int>(s.Melody.size()));
  // The stored flag is the reverse of Ending: 1 means the song has none.
  h[kNoEnding] = s.Ending ? 0 : 1;
  h[options - 1] = kOptionsCheckByte;
  for (int part = 1; part <= 7; ++part) h[options + kOptPartOn + part] = 1;  // every part plays
  Put32(h, options + kOptSoloistCount, static_cast<uint32_t>(s.Soloist.size()));

  // Packing copies the header, so changes to h after this point would not reach the file.
  std::vector<uint8_t> out = ZeroRunPack(h.data(), h.size());
  // These three bytes follow the packed data unpacked and are counted in the header length.
  out.push_back(0xA0);
  out.push_back(0xB0);
  out.push_back(0xC1);
  if (out.size() > 9990) {
    error = "the song's header does not fit its file";
    return {};
  }
  const int headerLength = static_cast<int>(out.size());
  // The two tables have no chunk header of their own. The counts stored in the header tell where
  // they end, so both must match what is appended here.
  AppendTrkRecords(s.Melody, out);
  AppendTrkRecords(s.Soloist, out);
  for (int p = 0; p < 5; ++p) {
    // A part without records gets no chunk. The index byte says which part a chunk belongs to, so
    // gaps do no harm.
    if (s.Parts[p].empty()) continue;
    std::vector<uint8_t> body;
    AppendTrkRecords(s.Parts[p], body);
    AppendChunk(out, kChunkGeneratedPart, static_cast<uint8_t>(p), body);
  }
  if (!s.Memo.empty()) {
    std::vector<uint8_t> body;
    // Each character is XORed with a fixed mask, and applying the same mask again restores it.
    // Text past 10,000 characters is cut.
    for (char c : s.Memo.substr(0, 10000)) body.push_back(static_cast<uint8_t>(c) ^ kMemoMask);
    AppendChunk(out, kChunkMemo, 0, body);
  }
  if (!s.DrumSettings.empty())
    AppendChunk(out, kChunkDrumSettings, 1, ZeroRunPack(s.DrumSettings.data(), s.DrumSettings.size()));
  // Each lyric: its record in a body-less chunk's header bytes, then its
  // text twelve bytes a chunk, the last one closing it.
  for (const auto& [time, text] : s.Lyrics) {
    uint8_t h[kChunkHeaderSize] = {};
    h[0] = kChunkNoBody;
    TTrkRecord r;
    r.Time = time;
    r.Status = 127;
    // The record carries the lyric's time and starts after the tag and kind bytes. Its status of
    // 127 lies below the MIDI status range.
    EncodeTrkRecord(r, h + 2);
    out.insert(out.end(), h, h + kChunkHeaderSize);
    // Rounds up: 25 characters need (25 + 11) / 12 = 3 chunks holding 12, 12 and 1. An empty text
    // still gets one chunk, because a closing chunk must follow each record.
    const size_t pieces = std::max<size_t>(1, (text.size() + 11) / 12);
    for (size_t k = 0; k < pieces; ++k) {
      uint8_t t[kChunkHeaderSize] = {};
      t[0] = kChunkNoBody;
      // Kind 3 closes the text and kind 2 announces another piece.
      t[1] = k + 1 == pieces ? 3 : 2;
      for (size_t i = 0; i < 12 && k * 12 + i < text.size(); ++i) t[2 + i] = static_cast<uint8_t>(text[k * 12 + i]);
      out.insert(out.end(), t, t + kChunkHeaderSize);
    }
  }
  if (std::any_of(s.PresetNames.begin(), s.PresetNames.end(), [](const std::string& n) { return !n.empty(); })) {
    // Seven slots of six bytes take 42 of the 44; shorter names and the last two bytes stay zero.
    std::vector<uint8_t> body(44, 0);
    for (size_t p = 0; p < 7; ++p)
      for (size_t i = 0; i < 6 && i < s.PresetNames[p].size(); ++i) body[p * 6 + i] = static_cast<uint8_t>(s.PresetNames[p][i]);
    AppendChunk(out, kChunkPresets, 0, body);
  }
  const size_t trailer = out.size();
  // Four bytes close the file. The first two hold the header length, which fits because it was
  // limited to 9,990 above.
  out.resize(trailer + 4, 0);
  Put16(out, trailer, headerLength);
  return out;
}

bool WriteKxmFile(const std::string& path, const TKxmSong& song, std::string& error) {
  const std::vector<uint8_t> bytes = BuildKxmFile(song, error);
  // A successful build is never empty, as it holds at least a header and a trailer, so emptiness
  // is a sure sign of failure.
  if (bytes.empty()) return false;
  if (!WriteFileAtomically(path, bytes)) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace vx::gen
