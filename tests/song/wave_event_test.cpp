/*
 * Checks which files on disk disappear, and which wave records survive, when a track holding audio
 * regions is freed. Each test writes real files, registers some with NoteOwnTempFile, hangs
 * regions on a slot and sets its track type before calling FreeTrackEvents. The type decides
 * whether audio clean-up runs, so it must be set before the freeing. The shared records and both
 * maps are allocated before each test.
 */
#include "song/wave_event.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/memory.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// lstat looks at the name itself, so a symbolic link counts as present even when its target is
// gone.
bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

class WaveEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    ASSERT_TRUE(EnsureFolder(TempFolderPath(), 0700));
  }
  void TearDown() override { ResetEventLists(); }

  // An audio region event in the slot whose file is `name`.
  static TWaveEvent* AddRegion(int slot, int32_t tick, const std::string& name, int32_t fileOffset) {
    EvPntr e = InsertEvent(slot, 126, 0, 0, tick, 0, false);
    TWaveEvent* w = NewWaveEvent();
    w->TempFileName = name;
    w->FileOffset = fileOffset;
    // EXPECT is used here because googletest's fatal ASSERT macros need a function returning void.
    EXPECT_TRUE(GlobalAllocRec(w->OvuPtr, 64));
    EXPECT_TRUE(SetEventPayload(e, w));
    return w;
  }
};

TEST_F(WaveEventTest, FreeingAStereoTrackErasesOnlyItsOwnTemporaryFiles) {
  const std::string temp = TempFolderPath();
  const std::string own = temp + "VXATMP1.WAV";
  const std::string ownOvu = temp + "VXATMP1.OVU";
  const std::string kept = temp + "VXATMP2.WAV";  // FileOffset not 0: part of a larger file
  const std::string outside = test::MakeTempDir("song") + "Vocals.WAV";
  const std::string outsideOvu = OverviewFileName(outside);
  const std::string notRegistered = temp + "Other.WAV";
  for (const std::string& f : {own, ownOvu, kept, outside, outsideOvu, notRegistered})
    test::WriteFileBytes(f, "RIFF");
  NoteOwnTempFile(own);
  NoteOwnTempFile(kept);
  // Types 3 here and 2 in the link test bring on the audio clean-up; type 1 in the last test does
  // not.
  Song.TrackVars->TrackType[12] = 3;
  AddRegion(12, 0, own, 0);
  AddRegion(12, 100, kept, 44);
  AddRegion(12, 200, outside, 0);        // named by a song file: never erased
  AddRegion(12, 300, notRegistered, 0);  // not created by the program
  AddRegion(60, 0, temp + "../VXATMP1.WAV", 0);
  TWaveEvent* current = GetWaveEvent(Song.TrackEventHeads[12]);
  // A current event is established first, so the null check after the freeing shows that the
  // pointer was cleared and not left dangling.
  EXPECT_EQ(CurrentWaveEvent, current);
  FreeTrackEvents(12);
  EXPECT_FALSE(Exists(own));
  // Only the WAV was noted; its overview file goes along with it.
  EXPECT_FALSE(Exists(ownOvu));
  EXPECT_TRUE(Exists(kept));
  EXPECT_TRUE(Exists(outside));
  EXPECT_TRUE(Exists(outsideOvu));
  EXPECT_TRUE(Exists(notRegistered));
  EXPECT_EQ(CurrentWaveEvent, nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[12], 0);
  // Even a noted file outside the temp folder (reached through "..") stays.
  const std::string above = temp + "../VXATMP1.WAV";
  // This path begins with the temp folder's text and the file is noted, so comparing prefixes
  // alone would let it be erased.
  test::WriteFileBytes(above, "RIFF");
  NoteOwnTempFile(above);
  Song.TrackVars->TrackType[60] = 3;
  FreeTrackEvents(60);
  EXPECT_TRUE(Exists(above));
}

TEST_F(WaveEventTest, SymbolicLinksInTheTempFolderAreNotFollowed) {
  const std::string temp = TempFolderPath();
  const std::string target = test::MakeTempDir("victim") + "precious.txt";
  test::WriteFileBytes(target, "keep");
  const std::string link = temp + "VXATMP9.WAV";
  // A link left by an earlier run would make symlink fail with EEXIST.
  unlink(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  NoteOwnTempFile(link);
  Song.TrackVars->TrackType[3] = 2;
  AddRegion(3, 0, link, 0);
  FreeTrackEvents(3);
  EXPECT_TRUE(Exists(target));
  unlink(link.c_str());
}

TEST_F(WaveEventTest, RegionsOfMidiTracksKeepTheirRecordsWhenFreed) {
  // Without audio clean-up the record stays with whoever else holds it.
  TWaveEvent* w = AddRegion(5, 0, "", 0);
  Song.TrackVars->TrackType[5] = 1;
  FreeTrackEvents(5);
  // The handle still leads to the record, so freeing the event did not free it. The test must then
  // release it by hand, after which the lookup gives 0.
  EXPECT_EQ(HandleTarget(FindHandle(w)), w);
  FreeWaveEvent(w);
  EXPECT_EQ(FindHandle(w), 0u);
}

}  // namespace
}  // namespace vx
