// Merging two mono audio tracks into a stereo track, splitting one back into
// two mono tracks and making a mono track stereo: the sides hold copies of
// the sources' audio in files of their own, the settings and pans follow, the
// sources keep their data, and a copy that runs out of disk changes nothing.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audiowork/editing/stereo_tracks.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "settings/track_plugin_channels.h"
#include "song/mixer_table.h"
#include "tests/audiowork/editing/region_fixture.h"

namespace vx::test {
namespace {

// Runs the three stereo edits on small regions and checks track types, mixer values and the audio
// read back through each region's record. A stereo track is a pair of slots 48 apart: the left
// side of track 4 is slot 4, the right side slot 52. Types seen here are 1 for blank, 2 for mono
// audio and 3 for stereo.
class StereoTracksTest : public RegionFixture {
 protected:
  void SetUp() override {
    // The base set-up must come first, since it allocates the shared records the lines below write
    // to.
    RegionFixture::SetUp();
    InitMixerTable();
    ResetStereoDialogValues();
    // Every slot starts blank; Region() later turns the slots it fills into type 2.
    for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->TrackType[s] = 1;
  }
  // One string of sample bytes per region in list order, so comparing with a one-element vector
  // checks the region count as well as the audio.
  static std::vector<std::string> Datas(int slot) {
    std::vector<std::string> out;
    for (EvPntr e : Events(slot)) out.push_back(RegionData(e));
    return out;
  }
};

TEST_F(StereoTracksTest, MergeCopiesBothMonoTracksIntoTheSidesOfABlankTrack) {
  // The ramps differ in start and length, so swapped sides or a cut copy would not compare equal.
  const std::string a = Ramp("a", 44100, 1), b = Ramp("b", 22050, 9000);
  Region(2, 0, a);
  Region(3, 240, b);
  Song.TrackVars->Transpose[2] = 5;
  Song.TrackVars->Port[2] = 3;
  Song.MixerTable.Volume[2] = 90;
  Song.MixerTable.Pan[2] = 10;
  // The second half of the table follows its track too: entry 2 + 48 = 50 must arrive at 4 + 48 =
  // 52.
  Song.MixerTable.ModulationOrAux3Send[2 + 48] = 33;
  ASSERT_TRUE(MergeMonoTracksToStereo(2, 3, 4));
  EXPECT_EQ(Song.TrackVars->TrackType[4], 3);
  EXPECT_EQ(Song.TrackVars->TrackType[52], 3);
  EXPECT_EQ(Datas(4), std::vector<std::string>{DataOf(a)});
  EXPECT_EQ(Datas(52), std::vector<std::string>{DataOf(b)});
  // Track 3's region starts one second in, at tick 240, and must keep that place on the right
  // side.
  EXPECT_EQ(Events(52)[0]->TimeStamp, 240);
  EXPECT_EQ(Song.TrackVars->EventCount[4], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[52], 1);
  for (int s : {4, 52}) {
    EXPECT_EQ(Song.TrackVars->Transpose[s], 5);
    EXPECT_EQ(Song.TrackVars->Port[s], 3);
    EXPECT_EQ(Song.MixerTable.Volume[s], 90);
    // The source's pan of 10 is not taken over; both sides are centred at 64.
    EXPECT_EQ(Song.MixerTable.Pan[s], 64);
    EXPECT_NE(GetWaveEvent(Events(s)[0])->TempFileName, a);
  }
  EXPECT_EQ(Song.MixerTable.ModulationOrAux3Send[52], 33);
  // The sources keep their regions.
  EXPECT_EQ(Datas(2), std::vector<std::string>{DataOf(a)});
  EXPECT_EQ(Datas(3), std::vector<std::string>{DataOf(b)});
}

TEST_F(StereoTracksTest, SplitCopiesEachSideIntoAMonoTrackPannedToItsSide) {
  const std::string a = Ramp("a", 44100, 1), b = Ramp("b", 44100, 500);
  Region(5, 0, a);
  Region(53, 0, b);
  // This has to follow the Region() calls, which set the type of their slot to 2.
  Song.TrackVars->TrackType[5] = Song.TrackVars->TrackType[53] = 3;
  Song.MixerTable.Volume[53] = 70;
  ASSERT_TRUE(SplitStereoTrack(5, 7, 8));
  EXPECT_EQ(Song.TrackVars->TrackType[7], 2);
  EXPECT_EQ(Song.TrackVars->TrackType[8], 2);
  EXPECT_EQ(Datas(7), std::vector<std::string>{DataOf(a)});
  EXPECT_EQ(Datas(8), std::vector<std::string>{DataOf(b)});
  EXPECT_EQ(Song.MixerTable.Pan[7], 0);
  EXPECT_EQ(Song.MixerTable.Pan[8], 127);
  // Slot 8 takes its volume from the right side, slot 53, not from slot 5.
  EXPECT_EQ(Song.MixerTable.Volume[8], 70);
  EXPECT_EQ(Datas(5).size(), 1u);
}

TEST_F(StereoTracksTest, MakeTrackStereoCopiesTheTrackToItsRightSide) {
  const std::string a = Ramp("a", 4410, 1);
  Region(9, 120, a);
  Song.MixerTable.Pan[9] = 20;
  ASSERT_TRUE(MakeTrackStereo(9));
  EXPECT_EQ(Song.TrackVars->TrackType[9], 3);
  EXPECT_EQ(Song.TrackVars->TrackType[57], 3);
  EXPECT_EQ(Datas(57), std::vector<std::string>{DataOf(a)});
  EXPECT_EQ(Events(57)[0]->TimeStamp, 120);
  EXPECT_EQ(Song.MixerTable.Pan[9], 64);
  EXPECT_EQ(Song.MixerTable.Pan[57], 64);
}

// After each stereo edit the plug-in host takes the tracks' input channel
// counts again, with the new track types already in place.
TEST_F(StereoTracksTest, ThePluginHostHearsTheNewChannelCounts) {
  InstallPluginHost();
  ASSERT_NE(DXPluginHostForm, nullptr);
  const uint8_t effects = MainOptions.GetByte(MainOpt::RealTimeEffects);
  MainOptions.SetByte(MainOpt::RealTimeEffects, 1);
  const std::vector<int> tracks = {2, 3, 4, 6, 7, 9};
  std::vector<std::vector<int>> heard, wanted;
  // Takes one snapshot of the host's counts beside those worked out from the present track
  // settings. It must run right after each edit, because the next edit changes the counts again.
  const auto note = [&] {
    std::vector<int> h, w;
    for (int t : tracks) {
      h.push_back(DXPluginHostForm->GetTrackInputNumChans(t));
      w.push_back(TrackPluginInputChans(t));
    }
    heard.push_back(h);
    wanted.push_back(w);
  };
  Region(2, 0, Ramp("a", 4410, 1));
  Region(3, 0, Ramp("b", 4410, 2));
  Region(9, 0, Ramp("c", 4410, 3));
  ASSERT_TRUE(MergeMonoTracksToStereo(2, 3, 4));
  note();
  // Splits the stereo track the merge has just made, so the order of the edits matters.
  ASSERT_TRUE(SplitStereoTrack(4, 6, 7));
  note();
  ASSERT_TRUE(MakeTrackStereo(9));
  note();
  MainOptions.SetByte(MainOpt::RealTimeEffects, effects);
  DestroyPluginHost();
  EXPECT_EQ(heard, wanted);
  // Each edit changed what the host must hear: the merge's stereo track, the
  // split's mono pair, the stereo track 9.
  EXPECT_NE(wanted[0], wanted[1]);
  EXPECT_NE(wanted[1], wanted[2]);
}

TEST_F(StereoTracksTest, SelectedMonoTracksProposeTheMergeSources) {
  struct TCase {
    std::vector<int> Selected;
    int Current, First, Second, Count;
  };
  // A lone selected track is both first and second. In the last case track 5 is not selected but
  // counts because it is the current track; in the third, current track 1 is not mono and gives
  // -1.
  const TCase cases[] = {{{5, 7}, 1, 5, 7, 2}, {{5}, 1, 5, 5, 1}, {{}, 1, -1, -1, 0}, {{7}, 5, 5, 7, 2}};
  for (int t : {5, 7}) Song.TrackVars->TrackType[t] = 2;
  for (const TCase& c : cases) {
    for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = false;
    for (int t : c.Selected) Song.TrackVars->Selected[t] = true;
    Song.TrackVars->CurrentTrack = c.Current;
    EXPECT_EQ(FirstSelectedMonoTrack(), c.First);
    EXPECT_EQ(SecondSelectedMonoTrack(), c.Second);
    EXPECT_EQ(CountSelectedMonoTracks(), c.Count);
  }
}

TEST_F(StereoTracksTest, DiskFullDuringAMergeLeavesTheDestinationBlank) {
  Region(2, 0, Ramp("a", 44100 * 3, 1));
  Region(3, 0, Ramp("b", 44100 * 3, 2));
  // Taken before the merge, so that a partial copy left behind shows up as an extra name.
  const std::set<std::string> files = TempNames();
  // The file size limit and the ignored signal apply to a whole process, so the merge runs in a
  // child and the other tests keep their normal limits.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Each source holds 44100 x 3 x 2 = 264600 data bytes, so a copy fails at 200000. With SIGXFSZ
    // ignored, the write returns an error instead of ending the child.
    rlimit rl{rlim_t(200000), rlim_t(200000)};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    const bool merged = MergeMonoTracksToStereo(2, 3, 4);
    // The exit code names the first check that failed: 1 the merge reported success, 2 the
    // destination is not blank, 3 the temp files changed.
    const bool blank = !Song.TrackEventHeads[4] && !Song.TrackEventHeads[52] && Song.TrackVars->TrackType[4] == 1;
    ::_exit(merged ? 1 : !blank ? 2 : TempNames() != files ? 3 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The exit code below has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vx::test
