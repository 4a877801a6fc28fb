#pragma once
// The colour scheme of the track lanes: 34 elements (a foreground and a
// background per kind of track, odd and even tracks apart) kept in the
// options record, a track's own colours in its mixer-table record, the
// colours the lanes use, and the colour preset files (".COL": the magic
// "VXCOL101" and the 34 colours in storage order, little-endian).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int kColorElementCount = 34;
constexpr int kColorFileSize = 144;
constexpr char kColorFileMagic[] = "VXCOL101";
constexpr int32_t kNoTrackColour = -1;

// Per dialog element: the storage slot, the message that labels it, its
// default colour and whether the dialog shows it greyed.
struct TColorElementInfo {
  int Slot;
  int Message;
  uint32_t Default;
  bool Greyed;
};
const TColorElementInfo& ColorElementInfo(int element);

// The stored colour of a storage slot or a dialog element.
uint32_t SchemeSlotColor(int slot);
void SetSchemeSlotColor(int slot, uint32_t colour);
uint32_t SchemeElementColor(int element);
void SetSchemeElementColor(int element, uint32_t colour);
void ResetSchemeDefaults();
std::array<uint32_t, kColorElementCount> SchemeSlots();
void SetSchemeSlots(const std::array<uint32_t, kColorElementCount>& slots);

// A track's own colours (-1: follow the scheme).
int32_t TrackForeColor(int track);
int32_t TrackBackColor(int track);
void SetTrackForeColor(int track, int32_t colour);
void SetTrackBackColor(int track, int32_t colour);
uint8_t TrackGenerationKind(int track);

// Colours the lanes draw with (track 1..48; a right-channel slot t+48 uses t).
uint32_t MidiNoteColor(int track);
uint32_t MidiBackColor(int track);
uint32_t AudioWaveColor(int track);
uint32_t AudioBackColor(int track);
// The single-track dialog's colours: Which 0 foreground, 1 background.
uint32_t TrackSchemeColor(int track, bool background);
uint32_t TrackEffectiveColor(int track, bool background);

// While one lives (a paint of the lanes), the lane colours above find every
// track's place in the colour table once, in one pass over the accompaniment
// parts, instead of searching the parts' tracks at each question. Nothing
// may change the colours, the parts or the track names meanwhile.
class TLaneColourScope {
 public:
  TLaneColourScope();
  ~TLaneColourScope();
  TLaneColourScope(const TLaneColourScope&) = delete;
  TLaneColourScope& operator=(const TLaneColourScope&) = delete;

 private:
  bool Outer = false;
};

// Preset files. ReadColorFile: false without a message when the file cannot
// be opened; a wrong magic shows the file name and message 3393 and changes
// nothing; a file that ends early changes only the slots it holds.
bool ReadColorFile(const std::string& fileName);
bool WriteColorFile(const std::string& fileName);
// The preset folder (settings folder + "Colors").
std::string ColorPresetFolder();
// The preset number of a file name ("Preset" + digits + name + ".COL"; -1
// when there are no digits from the 7th character on) and its display name.
int PresetNumberOfFile(const std::string& fileName);
std::string PresetDisplayName(const std::string& fileName);
// PresetArray as the dialog fills it from file names in folder order: index
// n holds the file of preset n (1..999; the first file found wins).
std::vector<std::string> BuildPresetArray(const std::vector<std::string>& fileNames);

}  // namespace vx
