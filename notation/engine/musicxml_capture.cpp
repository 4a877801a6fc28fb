/*
 * Collects note groups, rests and marks per track into bounded lists. Each adder ignores a track
 * number out of range without counting it, then passes its record to Append, which counts refusals
 * in one total shared by all tracks. Marks can afterwards be looked up by event and kind or put in
 * time order.
 */
#include "notation/engine/musicxml_capture.h"
#include "platform/static_init.h"

#include <algorithm>

namespace vx {

VX_CONSTINIT TXmlCaptureVars XmlCaptureVars;
namespace {
bool ValidTrack(int t) { return t >= 1 && t <= 48; }

template <class T>
void Append(std::vector<T>& list, size_t capacity, const T& item) {
  if (list.size() >= capacity) {
    ++XmlCaptureVars.XmlCaptureDropped;
    return;
  }
  list.push_back(item);
}
}  // namespace

void ClearXmlCapture() {
  // A fresh record also resets Transpose to 0; the export mode and symbol settings are left as
  // they are.
  for (TXmlCaptureTrack& t : XmlCaptureVars.XmlCapture) t = TXmlCaptureTrack{};
  XmlCaptureVars.XmlCaptureDropped = 0;
}

void AddXmlNoteGroup(int Track, const NoteRec& NoteGroup, int32_t NoteValue) {
  if (!ValidTrack(Track)) return;
  NoteRec copy = NoteGroup;
  // Only the copy is changed, and the value is narrowed to one byte.
  copy.NoteHeadType = static_cast<uint8_t>(NoteValue);
  Append(XmlCaptureVars.XmlCapture[Track].NoteGroups, kXmlNoteGroupCapacity, copy);
}

void AddXmlRest(int Track, bool UpperStaff, int32_t Tick, int32_t Tuplet, uint8_t Dots, int32_t NoteValue) {
  if (!ValidTrack(Track)) return;
  Append(XmlCaptureVars.XmlCapture[Track].Rests, kXmlRestCapacity,
         XmlRestRec{Tick, NoteValue, Dots, static_cast<uint8_t>(UpperStaff ? 1 : 0), Tuplet});
}

void AddXmlMark(int Track, bool UpperStaff, bool IsEnd, int32_t PoolIndex, int32_t PlacementValue, EvPntr Event,
                int32_t MarkKind, int32_t Tick) {
  if (!ValidTrack(Track) || !XmlCaptureVars.XmlSaveSymbols) return;
  Append(XmlCaptureVars.XmlCapture[Track].Marks, kXmlMarkCapacity,
         XmlMarkRec{Tick, MarkKind, static_cast<uint8_t>(IsEnd ? 1 : 0), static_cast<uint8_t>(UpperStaff ? 1 : 0), Event,
                    PlacementValue, PoolIndex});
}

// Compares event addresses, not contents. The result is a position in the current order, so
// sorting or clearing the marks can make an earlier result stale.
int32_t FindXmlMark(int Track, const EvRec* Event, int32_t MarkKind) {
  if (!ValidTrack(Track)) return 0;
  const auto& marks = XmlCaptureVars.XmlCapture[Track].Marks;
  for (size_t i = 0; i < marks.size(); ++i)
    if (marks[i].Event == Event && marks[i].MarkKind == MarkKind) return static_cast<int32_t>(i) + 1;
  return 0;
}

void SortXmlMarks(int Track) {
  if (!ValidTrack(Track)) return;
  auto& marks = XmlCaptureVars.XmlCapture[Track].Marks;
  // The stable sort keeps marks on the same tick in the order they were captured.
  std::stable_sort(marks.begin(), marks.end(), [](const XmlMarkRec& a, const XmlMarkRec& b) { return a.Tick < b.Tick; });
}

}  // namespace vx
