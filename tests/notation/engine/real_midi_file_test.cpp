// A real MIDI file (from Debian's openttd-openmsx music set) read by the
// program's reader and engraved bar by bar on both staves: every bar is
// covered exactly by its groups, items lie in their groups in order, every
// note item has notes, and the engraved notes are the track's.
#include <filesystem>
#include <set>
#include <sstream>

#include "songfiles/smf_reader.h"
#include "tests/notation/engine/engrave_fixture.h"

namespace vx::test {
namespace {

class RealMidiFile : public NotationSong {};

TEST_F(RealMidiFile, EveryBarOfATrackIsCoveredByItsGroups) {
  std::string name = "/usr/share/games/openttd/baseset/openmsx/flying_scotsman.mid";
  if (!std::filesystem::exists(name)) GTEST_SKIP() << "openttd-openmsx is not installed";
  ReadMIDIFile(name, false, false, false, false);
  ASSERT_FALSE(name.empty());
  int best = 0, bestNotes = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    int notes = 0;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) notes += IsNoteOnEvent(e);
    if (notes > bestNotes) {
      best = t;
      bestNotes = notes;
    }
  }
  ASSERT_GT(bestNotes, 20);
  for (int autoDetect : {0, 1}) {
    NotationSet.AutoDetectMicroChords = static_cast<uint8_t>(autoDetect);
    staff = std::make_unique<TRecordingStaff>();
    staff->TrackNumber = best;
    staff->UpdateStaffTrackPointers();
    std::set<const EvRec*> engraved;
    int noteItems = 0;
    for (int bar = 1; bar <= 24; ++bar) {
      for (bool treble : {true, false}) {
        staff->Notation->ResetBeatPositions = treble;
        staff->CurrentMeasure = static_cast<uint16_t>(bar);
        staff->NChaseMeterMeasure(bar);
        const int beats = std::clamp<int>(staff->NMeterPTR->Numerator, 1, 4);
        staff->Groups.clear();
        staff->Notes.clear();
        staff->Records.clear();
        const int microBefore = staff->MicroCalls;
        staff->Notation->NotateMeasure(treble, beats, staff->CurrentDivisionsPerBeat);
        // Regular groups cover the bar in order, micro beats take one beat each.
        int covered = 4 * (staff->MicroCalls - microBefore);
        int next = 0;
        for (const TNoteGroupRec& g : staff->Records) {
          SCOPED_TRACE("bar " + std::to_string(bar));
          EXPECT_TRUE(g.GroupLength == 4 || g.GroupLength == 8 || g.GroupLength == 12 || g.GroupLength == 16);
          EXPECT_GE(g.ItemSlot[0], next);
          EXPECT_EQ(g.ItemSlot[0] % 4, 0);
          for (int i = 0; i < g.GroupCount; ++i) {
            EXPECT_LT(g.ItemSlot[i], g.ItemSlot[0] + g.GroupLength);
            if (i > 0) EXPECT_GT(g.ItemSlot[i], g.ItemSlot[i - 1]);
          }
          next = g.ItemSlot[0] + g.GroupLength;
          covered += g.GroupLength;
        }
        EXPECT_EQ(covered, 4 * beats) << "bar " << bar;
        for (int s = 0; s < kSlotsPerBar; ++s)
          for (int m = 0; m < 128; ++m)
            if (const EvRec* e = staff->Notation->SlotNotes[s][m]) engraved.insert(e);
        noteItems += static_cast<int>(staff->Notes.size());
        for (const std::string& n : staff->Notes) EXPECT_NE(n.back(), '=') << "a note item without notes, bar " << bar;
      }
    }
    EXPECT_GT(noteItems, 20) << autoDetect;
    for (const EvRec* e : engraved) {
      bool inTrack = false;
      for (EvPntr t = Song.TrackEventHeads[best]; t && !inTrack; t = t == Song.TrackEventTails[best] ? nullptr : t->next) inTrack = t == e;
      EXPECT_TRUE(inTrack && IsNoteOnEvent(e));
    }
  }
}

}  // namespace
}  // namespace vx::test
