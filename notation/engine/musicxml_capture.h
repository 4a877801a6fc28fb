#pragma once
// The export's capture buffers: while NotationExportMode is on, the drawing
// of a track hands every note group, rest and mark it draws to these
// routines; the writer then reads them in time order. Appends past a
// buffer's capacity are dropped (and counted), never written out of bounds.
#include <cstdint>
#include <vector>

#include "core/shared_records.h"
#include "notation/engine/notation_model.h"

namespace vx {

constexpr size_t kXmlNoteGroupCapacity = 20000;
constexpr size_t kXmlRestCapacity = 10000;
constexpr size_t kXmlMarkCapacity = 10000;

struct XmlRestRec {
  int32_t Tick = 0;
  int32_t NoteValue = 4;
  uint8_t Dots = 0;
  uint8_t UpperStaff = 1;
  int32_t Tuplet = 0;
};

// Mark kinds.
enum : int32_t { xmSlur = 0, xmCrescendo = 1, xmDiminuendo = 2, xmRehearsalLetter = 9, xmWords = -1, xmRehearsalText = -2 };

struct XmlMarkRec {
  int32_t Tick = 0;
  int32_t MarkKind = 0;
  uint8_t IsEnd = 0;
  uint8_t UpperStaff = 1;
  EvPntr Event = nullptr;
  int32_t PlacementValue = 0;
  int32_t PoolIndex = 0;
};

struct TXmlCaptureTrack {
  std::vector<NoteRec> NoteGroups;  // NoteHeadType holds the note value
  std::vector<XmlRestRec> Rests;
  std::vector<XmlMarkRec> Marks;
  // The staff transposition the drawing showed the notes under (written =
  // sounding + Transpose); the note groups keep the sounding note numbers.
  int32_t Transpose = 0;
};

struct TXmlCaptureVars {
  bool NotationExportMode = false;
  // Whether marks (slurs, hairpins, rehearsal letters, words) are captured and
  // saved; chosen in the MusicXML save dialog.
  uint8_t XmlSaveSymbols = 1;
  // Tracks 1..48 (element 0 unused).
  TXmlCaptureTrack XmlCapture[49]{};
  // Records left out because a buffer was full (since the last clear).
  int32_t XmlCaptureDropped = 0;
};
extern TXmlCaptureVars XmlCaptureVars;

void ClearXmlCapture();
void AddXmlNoteGroup(int Track, const NoteRec& NoteGroup, int32_t NoteValue);
void AddXmlRest(int Track, bool UpperStaff, int32_t Tick, int32_t Tuplet, uint8_t Dots, int32_t NoteValue);
// Only while XmlSaveSymbols is on.
void AddXmlMark(int Track, bool UpperStaff, bool IsEnd, int32_t PoolIndex, int32_t PlacementValue, EvPntr Event,
                int32_t MarkKind, int32_t Tick);
// 1-based index of the first mark of the track with that event and kind; 0 when none.
int32_t FindXmlMark(int Track, const EvRec* Event, int32_t MarkKind);
// Sorts a track's marks by time.
void SortXmlMarks(int Track);

}  // namespace vx
