/*
 * Picks the colours of the track lanes and moves the colour scheme between the options record and
 * preset files. A lane takes the track's own colour if its mixer-table record holds one. Otherwise
 * the track's type, accompaniment part, generation kind, name and odd or even number choose an
 * element, the element names a storage slot, and the slot is read from MainOptions. Under a
 * TLaneColourScope the chosen elements come from a table reached through a thread-local pointer.
 * Preset files carry the slots in storage order, not in element order.
 */
#include "views/tracks/track_colors.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "accompaniment/accomp_tracks.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "platform/file_io.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

// Red goes in the lowest byte: Rgb(255, 80, 220) is 0xDC50FF.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

// Indexed by element, each even foreground followed by its odd background. Slots run in another
// order (element 10 is stored in slot 4), but together the rows name every slot from 0 to 33 once,
// so ResetSchemeDefaults reaches the whole scheme.
const TColorElementInfo kElements[kColorElementCount] = {
    {0, 5242, 0, true},   {1, 5243, Rgb(192, 220, 192), true}, {12, 5849, 0, true},  {13, 5850, Rgb(162, 204, 162), true},
    {2, 5244, 0, true},   {3, 5245, Rgb(166, 202, 240), true}, {14, 5851, 0, true},  {15, 5852, Rgb(130, 180, 234), true},
    {16, 5853, 0, true},  {17, 5854, Rgb(255, 255, 70), true}, {4, 5246, 0, false},  {5, 5247, Rgb(223, 160, 14), false},
    {6, 5248, 0, false},  {7, 5249, Rgb(237, 202, 127), false}, {8, 5250, 0, false}, {9, 5251, Rgb(142, 151, 181), false},
    {10, 5252, 0, false}, {11, 5253, Rgb(134, 151, 189), false}, {18, 5855, 0, true}, {19, 5856, Rgb(143, 194, 143), true},
    {20, 5857, 0, true},  {21, 5858, Rgb(210, 230, 210), true}, {22, 5859, 0, false}, {23, 5860, Rgb(253, 253, 0), false},
    {24, 5861, 0, false}, {25, 5862, Rgb(255, 255, 136), false}, {26, 5863, 0, true}, {27, 5864, Rgb(180, 82, 245), true},
    {28, 5865, 0, true},  {29, 5866, Rgb(208, 147, 249), true}, {30, 5867, 0, true},  {31, 5868, Rgb(255, 132, 255), true},
    {32, 5869, 0, true},  {33, 5870, Rgb(255, 80, 220), true},
};

// Slots 0..11 and 12..33 sit in two runs of the options record.
uint32_t SlotOffset(int slot) {
  // Slot 11 lies at FirstColourSet + 44, slot 12 at ColourPresetSet + 0 and slot 33 at
  // ColourPresetSet + 84. Callers check the slot's range first.
  return slot < 12 ? MainOpt::FirstColourSet + 4 * slot : MainOpt::ColourPresetSet + 4 * (slot - 12);
}

// Byte offsets in a track's 352-byte generated-track record.
constexpr int kGenKindOffset = 10;
constexpr int kForeColourOffset = 333;
constexpr int kBackColourOffset = 337;

int32_t RecordInt(int track, int off) {
  // A track outside 1..48 reads as having no colour of its own, which sends callers on to the
  // scheme.
  if (track < 1 || track > 48) return kNoTrackColour;
  int32_t v;
  // The colours start at odd offsets in the record, so they are copied as bytes rather than read
  // through an int32_t pointer that could be misaligned.
  std::memcpy(&v, &Song.MixerTable.GeneratedTrackInfo[track - 1][off], 4);
  return v;
}

void SetRecordInt(int track, int off, int32_t v) {
  if (track < 1 || track > 48) return;
  std::memcpy(&Song.MixerTable.GeneratedTrackInfo[track - 1][off], &v, 4);
}

// Slot 49 becomes track 1 and slot 96 becomes track 48.
int TrackOf(int slot) { return slot > 48 ? slot - 48 : slot; }

// While TrackVars is null, a track is handled as audio.
bool IsMidiTrack(int t) { return Song.TrackVars && Song.TrackVars->TrackType[t] == 1; }

// A track's accompaniment parts as the lane colours ask for them.
struct TTrackParts {
  // A part of 1 or more marks an accompaniment track; -1 stays on the side PartsOf does not look
  // up.
  int Midi = -1, Audio = -1;
  bool AudioDrums = false;
};

TTrackParts PartsOf(int t) {
  TTrackParts p;
  if (IsMidiTrack(t)) {
    p.Midi = GetAccompPartOfTrack(t);
    return p;
  }
  p.Audio = GetAccompPartOfAudioTrack(t);
  // The drums track is searched for only once the track is known to belong to an audio part.
  p.AudioDrums = p.Audio >= 1 && t == FindAudioDrumsTrack();
  return p;
}

// The scheme elements of a track's lane: the first row of the colour table
// that fits the track, generated accompaniment parts before the rest.
int ForegroundElement(int t, const TTrackParts& parts) {
  const bool odd = t % 2 == 1;
  if (IsMidiTrack(t)) return parts.Midi >= 1 ? 4 : odd ? 14 : 16;
  if (parts.Audio >= 1) {
    if (parts.AudioDrums) return 8;
    return odd ? 0 : 2;
  }
  const uint8_t kind = TrackGenerationKind(t);
  const std::string& name = TrackNames[t];
  // The order of these tests decides: a kind 1 track with VIVOBEATS in its name takes 22 or 24,
  // not 18 or 20. This name test ignores case; the Selfparts and Loop: tests below do not.
  if (kind == 2 || UpperCaseChars(name).find("VIVOBEATS") != std::string::npos) return odd ? 22 : 24;
  if (kind == 1) return odd ? 18 : 20;
  if (kind == 7 || (name.find("Selfparts") != std::string::npos && name.find("Loop:") == std::string::npos))
    return odd ? 30 : 32;
  if (kind == 8) return odd ? 26 : 28;
  return odd ? 10 : 12;
}

// Every background element follows its foreground but the generated MIDI
// parts', whose odd and even rows share one foreground.
int BackgroundElement(int t, const TTrackParts& parts) {
  // ForegroundElement gives 4 for odd and even rows alike, so adding 1 would lose the 5 and 7
  // backgrounds that tell the rows apart.
  if (IsMidiTrack(t) && parts.Midi >= 1) return t % 2 == 1 ? 5 : 7;
  return ForegroundElement(t, parts) + 1;
}

// The elements of every track, worked out on the first question inside a
// TLaneColourScope.
struct TLaneElements {
  bool Ready = false;
  int Fore[49] = {};
  int Back[49] = {};
};
// Null outside a scope. Being per thread, a scope on one thread leaves lookups on the others
// uncached.
thread_local TLaneElements* g_laneElements = nullptr;

TLaneElements* LaneElements(int t) {
  TLaneElements* m = g_laneElements;
  // Null tells the caller to work the element out directly.
  if (!m || t < 1 || t > 48) return nullptr;
  if (!m->Ready) {
    const TAccompPartMap map = AccompPartMap();
    for (int k = 1; k <= 48; ++k) {
      TTrackParts parts;
      // Both parts are filled in whatever the track's type; the element functions read only the
      // one that matches it.
      parts.Midi = map.MidiPart[k];
      parts.Audio = map.AudioPart[k];
      parts.AudioDrums = parts.Audio >= 1 && k == map.AudioDrumsTrack;
      m->Fore[k] = ForegroundElement(k, parts);
      m->Back[k] = BackgroundElement(k, parts);
    }
    m->Ready = true;
  }
  return m;
}

int ForegroundElement(int t) {
  if (const TLaneElements* m = LaneElements(t)) return m->Fore[t];
  return ForegroundElement(t, PartsOf(t));
}

int BackgroundElement(int t) {
  if (const TLaneElements* m = LaneElements(t)) return m->Back[t];
  return BackgroundElement(t, PartsOf(t));
}

}  // namespace

// An element out of range is clamped to the nearest end, so 40 gives element 33.
const TColorElementInfo& ColorElementInfo(int element) { return kElements[std::clamp(element, 0, 33)]; }

uint32_t SchemeSlotColor(int slot) {
  // A slot out of range reads as 0 (black), and the setter below ignores it.
  if (slot < 0 || slot >= kColorElementCount) return 0;
  return static_cast<uint32_t>(MainOptions.GetInt32(SlotOffset(slot)));
}

void SetSchemeSlotColor(int slot, uint32_t colour) {
  if (slot < 0 || slot >= kColorElementCount) return;
  MainOptions.SetInt32(SlotOffset(slot), static_cast<int32_t>(colour));
}

uint32_t SchemeElementColor(int element) { return SchemeSlotColor(ColorElementInfo(element).Slot); }
void SetSchemeElementColor(int element, uint32_t colour) { SetSchemeSlotColor(ColorElementInfo(element).Slot, colour); }

void ResetSchemeDefaults() {
  for (const auto& e : kElements) SetSchemeSlotColor(e.Slot, e.Default);
}

std::array<uint32_t, kColorElementCount> SchemeSlots() {
  std::array<uint32_t, kColorElementCount> a{};
  for (int s = 0; s < kColorElementCount; ++s) a[s] = SchemeSlotColor(s);
  return a;
}

void SetSchemeSlots(const std::array<uint32_t, kColorElementCount>& slots) {
  for (int s = 0; s < kColorElementCount; ++s) SetSchemeSlotColor(s, slots[s]);
}

int32_t TrackForeColor(int track) { return RecordInt(track, kForeColourOffset); }
int32_t TrackBackColor(int track) { return RecordInt(track, kBackColourOffset); }
// Storing kNoTrackColour hands the track back to the scheme.
void SetTrackForeColor(int track, int32_t colour) { SetRecordInt(track, kForeColourOffset, colour); }
void SetTrackBackColor(int track, int32_t colour) { SetRecordInt(track, kBackColourOffset, colour); }

uint8_t TrackGenerationKind(int track) {
  // Kind 0 matches none of the kind tests in ForegroundElement.
  if (track < 1 || track > 48) return 0;
  return Song.MixerTable.GeneratedTrackInfo[track - 1][kGenKindOffset];
}

uint32_t MidiNoteColor(int track) {
  const int t = TrackOf(track);
  const int32_t own = TrackForeColor(t);
  // Only -1 means unset; a stored 0 is black and is used as the track's own colour.
  return own != kNoTrackColour ? static_cast<uint32_t>(own) : SchemeElementColor(ForegroundElement(t));
}

uint32_t MidiBackColor(int track) {
  const int t = TrackOf(track);
  const int32_t own = TrackBackColor(t);
  return own != kNoTrackColour ? static_cast<uint32_t>(own) : SchemeElementColor(BackgroundElement(t));
}

uint32_t AudioWaveColor(int track) {
  const int t = TrackOf(track);
  const int32_t own = TrackForeColor(t);
  return own != kNoTrackColour ? static_cast<uint32_t>(own) : SchemeElementColor(ForegroundElement(t));
}

uint32_t AudioBackColor(int track) {
  const int t = TrackOf(track);
  const int32_t own = TrackBackColor(t);
  return own != kNoTrackColour ? static_cast<uint32_t>(own) : SchemeElementColor(BackgroundElement(t));
}

uint32_t TrackSchemeColor(int track, bool background) {
  const int t = TrackOf(track);
  return SchemeElementColor(background ? BackgroundElement(t) : ForegroundElement(t));
}

TLaneColourScope::TLaneColourScope() {
  // A nested scope shares the table already there and leaves Outer false, so only the scope that
  // made the table deletes it.
  if (g_laneElements) return;
  g_laneElements = new TLaneElements;
  Outer = true;
}

TLaneColourScope::~TLaneColourScope() {
  if (!Outer) return;
  delete g_laneElements;
  // Clearing the pointer makes later lookups compute afresh instead of reading the freed table.
  g_laneElements = nullptr;
}

uint32_t TrackEffectiveColor(int track, bool background) {
  const int32_t own = background ? TrackBackColor(track) : TrackForeColor(track);
  return own != kNoTrackColour ? static_cast<uint32_t>(own) : TrackSchemeColor(track, background);
}

bool ReadColorFile(const std::string& fileName) {
  std::string data;
  const TFileRead r = ReadFileHead(fileName, kColorFileSize, data);
  if (!r.Opened) return false;
  // This check comes before the read error, so a file giving fewer than 8 bytes gets the message
  // box even if reading failed. It also keeps the size subtraction below from wrapping.
  if (data.size() < 8 || std::memcmp(data.data(), kColorFileMagic, 8) != 0) {
    if (UiServices.ErrorBox) UiServices.ErrorBox(fileName + " " + PS(3393), "");
    return false;
  }
  if (r.Error != 0) {
    DosError(r.Error);
    return false;
  }
  SetWaitCursor(true);
  // A 21-byte file holds (21 - 8) / 4 = 3 whole colours, so slots 0 to 2 change and the odd byte
  // is dropped.
  const size_t count = std::min<size_t>((data.size() - 8) / 4, kColorElementCount);
  for (size_t s = 0; s < count; ++s) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.data() + 8 + 4 * s);
    // The top byte is cast before the shift, since shifting an int by 24 could run into its sign
    // bit.
    SetSchemeSlotColor(static_cast<int>(s), p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
  }
  SetWaitCursor(false);
  return true;
}

bool WriteColorFile(const std::string& fileName) {
  // Takes the 8 magic characters without the closing null; with 34 colours of 4 bytes that makes
  // kColorFileSize, 144.
  std::string data(kColorFileMagic, 8);
  for (int s = 0; s < kColorElementCount; ++s) {
    const uint32_t c = SchemeSlotColor(s);
    for (int b = 0; b < 4; ++b) data.push_back(static_cast<char>((c >> (8 * b)) & 0xFF));
  }
  if (!WriteFileReplacing(fileName, data)) {
    DosError(errno);
    return false;
  }
  return true;
}

std::string ColorPresetFolder() {
  std::string f = SettingsFolder;
  while (!f.empty() && f.back() == '/') f.pop_back();
  return f + "/Colors";
}

namespace {
// From the 7th character: the first run of digits (start and length).
bool PresetDigits(const std::string& name, size_t& at, size_t& len) {
  // Index 6 is the character after "Preset". The digits need not stand right there, and at and len
  // are usable only when the result is true.
  at = name.size() > 6 ? name.find_first_of("0123456789", 6) : std::string::npos;
  if (at == std::string::npos) return false;
  len = 0;
  while (at + len < name.size() && std::isdigit(static_cast<unsigned char>(name[at + len]))) ++len;
  return true;
}
}  // namespace

int PresetNumberOfFile(const std::string& fileName) {
  size_t at, len;
  if (!PresetDigits(fileName, at, len)) return -1;
  // More than 6 digits, leading zeros included, skips stoi, which would throw on overflow, and
  // gives a number BuildPresetArray rejects.
  if (len > 6) return 1000000;
  return std::stoi(fileName.substr(at, len));
}

std::string PresetDisplayName(const std::string& fileName) {
  size_t at, len;
  if (!PresetDigits(fileName, at, len)) return "";
  const size_t from = at + len;
  // The last four characters are cut whatever they are. "Preset12 Ocean.COL" has from 8 and end
  // 14, leaving " Ocean", which is trimmed to "Ocean".
  const size_t end = fileName.size() >= 4 ? fileName.size() - 4 : 0;
  std::string s = end > from ? fileName.substr(from, end - from) : std::string();
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::vector<std::string> BuildPresetArray(const std::vector<std::string>& fileNames) {
  std::vector<std::string> presets(1000);
  for (const std::string& f : fileNames) {
    const int n = PresetNumberOfFile(f);
    // "Preset7.COL" and "Preset007.COL" both claim index 7, and the earlier one in the list keeps
    // it. Indexes without a file stay empty strings.
    if (n >= 0 && n <= 999 && presets[n].empty()) presets[n] = f;
  }
  return presets;
}

}  // namespace vx
