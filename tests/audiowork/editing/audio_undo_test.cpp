// Audio undo copies: a slot saved into the open level gets copies with files
// of their own, nodes after the last region included; a copy that comes out
// short (disk full) makes the saver return false and keep nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ui_services.h"
#include "tests/audiowork/editing/region_fixture.h"

namespace vx::test {
namespace {

using AudioUndoTest = RegionFixture;

TEST_F(AudioUndoTest, ASavedSlotIsCopiedWithNewFilesAndItsLateNodes) {
  const std::string a = Ramp("a", 4410, 1);
  Region(2, 0, a);
  InsertEvent(2, 0xB0, 87, 90, 2000, 0, false);  // a volume node long after the region
  Song.TimeVars->EndTick = 2000;
  TestLevel.Open = true;
  ASSERT_TRUE(SaveAudioTrackUndo(2));
  ASSERT_TRUE(TestLevel.Saved[2]);
  std::vector<EvPntr> saved;
  for (EvPntr e = TestLevel.Heads[2]; e; e = e == TestLevel.Tails[2] ? nullptr : e->next) saved.push_back(e);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(RegionData(saved[0]), DataOf(a));
  EXPECT_NE(GetWaveEvent(saved[0])->TempFileName, a);
  EXPECT_EQ(saved[1]->TimeStamp, 2000);
  EXPECT_EQ(saved[1]->ByteB, 87);
  // A MIDI slot is not an audio saver's business.
  Song.TrackVars->TrackType[3] = 1;
  EXPECT_TRUE(SaveAudioTrackUndo(3));
  EXPECT_FALSE(TestLevel.Saved[3]);
}

TEST_F(AudioUndoTest, AShortUndoCopyReturnsFalseAndKeepsNothing) {
  Region(2, 0, Ramp("a", 44100 * 3, 1));
  TestLevel.Open = true;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    MessageCatcher messages;
    if (SaveAudioTrackUndo(2)) ::_exit(1);
    if (TestLevel.Saved[2]) ::_exit(2);
    if (!TempNames().empty()) ::_exit(3);
    ::_exit(messages.Saw(PS(1550)) ? 0 : 4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

int64_t StandInFree = 0;
int64_t StandInUndoBytes = 0;
int Questions = 0;
bool AnswerYes = false;
int64_t Trimmed = 0;

TEST_F(AudioUndoTest, GuardsAskToTrimUndoDataOnlyWhenThatMakesRoomAndElseRefuse) {
  SetFreeDiskSpaceSource([](const std::string&) { return StandInFree; });
  AudioUndoHooks.SizeOfAudioUndoBuffers = [] { return StandInUndoBytes; };
  AudioUndoHooks.AttemptToClearOutThisMuchSpace = [](int64_t bytes) {
    Trimmed = bytes;
    StandInFree += bytes;
  };
  const auto savedAsk = UiServices.AskYesNo;
  UiServices.AskYesNo = [](const std::string&) {
    ++Questions;
    return AnswerYes;
  };
  // No audio anywhere and no region counted: the edit guard needs the margin alone.
  LastAudioHeaderSize = 0;
  const int64_t need = AddDiskSpaceMargin(0);
  EXPECT_EQ(need, 200001);
  struct TCase {
    int64_t Free, Undo;
    bool Yes;
    bool Result;
    int Asked;
    bool Refused;
  } cases[] = {
      {need, 0, false, true, 0, false},               // just enough
      {need - 1, 0, false, false, 0, true},           // too little, no undo data: refused at once
      {need - 1, 1, true, true, 1, false},            // undo data makes room: asked, trimmed
      {need - 1, 1, false, false, 1, true},           // asked, No: refused
      {int64_t(1) << 40, int64_t(1) << 40, false, true, 0, false},  // plenty
  };
  for (const TCase& c : cases) {
    StandInFree = c.Free;
    StandInUndoBytes = c.Undo;
    AnswerYes = c.Yes;
    Questions = 0;
    Trimmed = 0;
    MessageCatcher messages;
    EXPECT_EQ(EnoughDiskSpaceForEdit(0), c.Result) << c.Free;
    EXPECT_EQ(Questions, c.Asked) << c.Free;
    EXPECT_EQ(messages.Saw(PS(1553)), c.Refused) << c.Free;
    if (c.Yes) {
      EXPECT_EQ(Trimmed, need - c.Free);
    }
  }
  // The save guard asks first whenever the undo buffers hold audio, even
  // when that alone cannot make room; without audio in them (a MIDI-only
  // song) it does not offer to erase them and says why the save cannot be done.
  for (const int64_t undo : {int64_t(0), int64_t(5)}) {
    StandInFree = 10;
    StandInUndoBytes = undo;
    AnswerYes = false;
    Questions = 0;
    MessageCatcher messages;
    EXPECT_FALSE(EnoughDiskSpaceForSave(dir_ + "song.SEQ"));
    EXPECT_EQ(Questions, undo > 0 ? 1 : 0) << undo;
    EXPECT_TRUE(messages.Saw(PS(1553) + " 10 " + PS(1554))) << undo;
  }
  UiServices.AskYesNo = savedAsk;
}

}  // namespace
}  // namespace vx::test
