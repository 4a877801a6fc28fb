// Random tracks (any controllers and values, times, lengths, meters and
// resolutions) read and engraved bar by bar on both staves, in the normal,
// micro-chord and editable modes: nothing may be read or written outside the
// engine's tables.
#include <cstddef>
#include <cstdint>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/staff_fill.h"
#include "notation/engine/notation_settings.h"

using namespace vx;

namespace {

struct TReader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
};

class TQuietStaff : public StaffWinObj1 {
 public:
  void DrawTheNoteGroup() override {
    const TNoteGroupRec& g = Notation->NoteGroup;
    for (int i = 0; i < g.GroupCount && i < 4; ++i) sink += Notation->SlotDuration[g.ItemSlot[i] & 15];
  }
  void DrawTheMicroNoteGroup() override { sink += Notation->MicroGroup->MicroItemCount; }
  int64_t sink = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    AllocateSharedRecords();
    InitTempoMap();
    InitMeterMap();
    return true;
  }();
  (void)ready;
  TReader r{data, size};
  ResetEventLists();
  ResetMeterMap();
  static const int32_t kPPQs[] = {24, 48, 96, 120, 192, 240, 384, 480, 960, 100, 7};
  Song.TempoVars->PPQ = kPPQs[r.Byte() % (sizeof kPPQs / sizeof kPPQs[0])];
  const uint8_t flags = r.Byte();
  MeterHead->Numerator = static_cast<uint8_t>(1 + r.Byte() % 8);
  MeterHead->Denominator = static_cast<uint8_t>(1u << (r.Byte() % 5));
  NotationSet.AutoDetectMicroChords = flags & 1;
  NotationSet.MinimizeRests = (flags >> 1) & 1;
  NotationSet.CleanMode = (flags >> 2) & 1;
  NotationVars.EditableNotationMode = (flags >> 3) & 1;
  HandSplitting = (flags >> 4) & 1;
  TickOffset = static_cast<int8_t>(r.Byte());
  ChordNoteSeparationMS = r.Byte();
  ChordTotalSeparationMS = r.Byte();
  Song.TrackVars->TrackType[1] = 1;
  const int32_t span = Song.TempoVars->PPQ * 4 * 6;
  while (r.n >= 6) {
    const uint8_t kind = r.Byte();
    const int32_t tick = r.Word() % span;
    const uint8_t b = r.Byte(), c = r.Byte();
    const uint16_t dur = static_cast<uint16_t>(r.Byte() * (kind & 0x0F ? 7 : 1));
    uint8_t type = 0x90;
    switch (kind >> 6) {
      case 0: type = static_cast<uint8_t>(0x90 | (kind & 15)); break;
      case 1: type = static_cast<uint8_t>(0xB0 | (kind & 15)); break;
      case 2: type = kTextEventType; break;
      default: type = static_cast<uint8_t>(0x80 + (kind & 0x6F)); break;
    }
    EvPntr e = InsertEvent(1, type, type == 0x90 ? b & 0x7F : b, c, tick, dur, false);
    if (!e) break;
    if (type == kTextEventType) e->Dur = dur;
  }
  // One staff for the whole run, as a staff window keeps its engine while the
  // song under it changes: making one zeroes some 6 MB of fresh pages, which
  // took most of each input's time.
  static TQuietStaff* const staff = new TQuietStaff();
  if (!staff->Notation) return 0;
  staff->sink = 0;
  staff->ShowsEngravedNotation = true;
  staff->TrackNumber = 1;
  staff->UpdateStaffTrackPointers();
  staff->CurrentDivisionsPerBeat = static_cast<uint8_t>(1 + (flags >> 5) % 4);
  for (int bar = 1; bar <= 7; ++bar) {
    staff->CurrentMeasure = static_cast<uint16_t>(bar);
    staff->NChaseMeterMeasure(bar);
    staff->Notation->ResetBeatPositions = true;
    staff->Notation->NotateMeasure(true, staff->NMeterPTR->Numerator, staff->CurrentDivisionsPerBeat);
    staff->Notation->ResetBeatPositions = false;
    staff->Notation->NotateMeasure(false, staff->NMeterPTR->Numerator, staff->CurrentDivisionsPerBeat);
  }
  staff->ShowsEngravedNotation = false;
  staff->TicksPerScreen = staff->TotalTicksPerScreen = span;
  staff->FillNoteArray();
  return 0;
}
