#pragma once
// A song built in memory and a staff whose drawing calls record every group
// the engine hands over, as text: "slot:value" per item, "." per dot, "~" when
// beamed, "^" when the item continues a tied note, a leading "T3 " or "T5 "
// for tuplets, "M" before micro groups; and the spelled notes of every note
// item, "!" marking those whose sign the key signature does not give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/staff_fill.h"
#include "notation/engine/notation_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/song_chords.h"

namespace vx::test {

class TRecordingStaff : public StaffWinObj1 {
 public:
  std::vector<std::string> Groups;
  std::vector<std::string> Notes;  // per note item: "slot=name,name"
  int32_t GroupCalls = 0;
  std::vector<TNoteGroupRec> Records;  // every regular group handed over
  int32_t MicroCalls = 0;

  void DrawTheNoteGroup() override {
    ++GroupCalls;
    const TNoteGroupRec& g = Notation->NoteGroup;
    Records.push_back(g);
    std::string text = g.GroupTuplet ? "T" + std::to_string(g.GroupTuplet) + " " : "";
    for (int i = 0; i < g.GroupCount; ++i) {
      const int s = g.ItemSlot[i];
      text += (i ? " " : "") + std::to_string(s) + ":" + std::to_string(g.ItemValue[i]) +
              std::string(g.ItemDots[i], '.') + (g.ItemBeamed[i] ? "~" : "");
      if (g.ItemValue[i] < nvRest && s < kMaxBarSlots) {
        if (Notation->SlotTiedFrom[s] != kNotTiedSlot) text += "^";
        RecordNotes(s, Notation->SlotNotes[s], Notation->SlotLowest[s], Notation->SlotHighest[s]);
      }
    }
    Groups.push_back(text);
  }
  void DrawTheMicroNoteGroup() override {
    ++MicroCalls;
    const TMicroGroupRec& g = *Notation->MicroGroup;
    const TMicroStructure& m = *Notation->Micro;
    std::string text = "M" + (g.MicroTuplet ? "T" + std::to_string(g.MicroTuplet) + " " : std::string(" "));
    for (int i = 0; i < g.MicroItemCount; ++i) {
      const int s = g.MicroItemSlot[i];
      text += (i ? " " : "") + std::to_string(s) + ":" + std::to_string(g.MicroItemValue[i]) +
              std::string(g.MicroItemDots[i], '.') + (g.MicroItemBeamed[i] ? "~" : "");
      if (g.MicroItemValue[i] < nvRest) {
        if (m.MicroTiedFrom[s] != kNotTied) text += "^";
        RecordNotes(s, m.MicroNotes[s], m.MicroLowest[s], m.MicroHighest[s]);
      }
    }
    Groups.push_back(text);
  }
  void RecordNotes(int slot, const EvPntr* notes, int low, int high) {
    std::string names = std::to_string(slot) + "=";
    bool first = true;
    for (int k = low; k <= high && k < 128; ++k) {
      if (!notes[k]) continue;
      const uint16_t chord = ChordSymbolOfBarTime(notes[k]->TimeStamp);
      const int32_t key = CurrentKeySig();
      std::string n = SpelledNoteName(k, chord, notes[k], key);
      n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
      // "!" when the key signature does not imply the spelling: a sign (or a natural) is written.
      const int acc = AccidentalOfNote(k, chord, notes[k], key);
      if ((acc != 0 && KeySigAccidentalOfNote(k, key) != acc) || (acc == 0 && NoteUnalteredByKeySig(k, key) == 0))
        n += "!";
      names += (first ? "" : ",") + n;
      first = false;
    }
    Notes.push_back(names);
  }
  uint16_t ChordSymbolOfBarTime(int32_t tick) const {
    const int32_t slot = TickToBeatNumber(tick);
    uint16_t c = 0;
    for (int32_t s = std::min(slot, kLastChordSlotIndex); s >= 0; --s)
      if (SongChords[s]) {
        c = SongChords[s];
        break;
      }
    return c;
  }
  // The groups of one bar and staff, separated by " | ".
  std::string Engrave(int bar, bool treble) {
    Groups.clear();
    CurrentMeasure = static_cast<uint16_t>(bar);
    Notation->ResetBeatPositions = treble;
    NChaseMeterMeasure(bar);
    Notation->NotateMeasure(treble, NMeterPTR->Numerator, NMeterPTR->Denominator, CurrentDivisionsPerBeat);
    std::string text;
    for (size_t i = 0; i < Groups.size(); ++i) text += (i ? " | " : "") + Groups[i];
    return text;
  }
};

class NotationSong : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    ClearBarChanges();
    ClearSongChordArrays();
    MainOptions = TMainOptionsRec{};
    ResetNotationSwitches();
    SongKeySig = 0;
    Song.TempoVars->PPQ = 120;
    NotationSet.MinimizeRests = 0;
    NotationSet.CleanMode = 0;
    NotationSet.AutoDetectMicroChords = 0;
    HandSplitting = 0;
    ClefSplit = 60;
    NotationSet.NotationTranspose = 0;
    TickOffset = 0;
    ChordNoteSeparationMS = 63;
    ChordTotalSeparationMS = 63;
    NotationSet.GlitchVelocity = 20;
    NotationSet.GlitchDurationMS = 30;
    Song.TrackVars->TrackType[1] = 1;
    staff = std::make_unique<TRecordingStaff>();
    ASSERT_TRUE(staff->Notation);
    staff->TrackNumber = 1;
  }
  void SetPPQ(int32_t ppq) { Song.TempoVars->PPQ = ppq; }
  EvPntr Note(int32_t tick, int note, int dur, int vel = 100, int channel = 0) {
    return InsertEvent(1, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note), static_cast<uint8_t>(vel), tick,
                       static_cast<uint16_t>(dur), false);
  }
  EvPntr Controller(int32_t tick, int ctl, int value) {
    return InsertEvent(1, 0xB0, static_cast<uint8_t>(ctl), static_cast<uint8_t>(value), tick, 0, false);
  }
  EvPntr Lyric(int32_t tick, uint16_t poolIndex) {
    EvPntr e = InsertEvent(1, kTextEventType, 0, 0, tick, 0, false);
    e->Dur = poolIndex;  // the text pool index (the list keeps 0 for new text events)
    return e;
  }
  // A controller placed directly after an event of the same tick.
  EvPntr ControllerAfter(EvPntr prev, int ctl, int value) {
    EvPntr c = InsertEventCopy(prev, 1, prev, false);
    c->EventType = 0xB0;
    c->ByteB = static_cast<uint8_t>(ctl);
    c->ByteC = static_cast<uint8_t>(value);
    c->Dur = 0;
    return c;
  }
  // Puts a controller 85 note type right after a note.
  void MarkNoteType(EvPntr note, uint8_t type) { ControllerAfter(note, kNoteTypeController, type); }
  void Ready() { staff->UpdateStaffTrackPointers(); staff->OldTime = 0; }
  std::unique_ptr<TRecordingStaff> staff;
};

}  // namespace vx::test
