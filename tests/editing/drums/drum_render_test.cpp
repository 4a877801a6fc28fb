// The plan laid into the stretcher: the shipped Rock style (recorded at 100
// BPM) played through its plan at the song's tempo puts every onset that
// aubioonset finds on the song's beats, at the recorded tempo and stretched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "editing/drums/styles/drum_plan.h"
#include "editing/drums/styles/drum_style.h"
#include "accompaniment/generator_options.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "editing/drums/drum_runs.h"
#include "song/song_chords.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/song/song_maps_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

// Writes the samples to a WAV file and returns the onset times in seconds that aubioonset prints.
// If the command cannot be started or prints no number the list is empty, which the caller has to
// check for.
std::vector<double> OnsetsOf(const std::vector<int16_t>& mono, const std::string& wav) {
  WriteWav16(wav, mono, 1, 44100);
  std::vector<double> out;
  FILE* p = popen(("aubioonset -i '" + wav + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  double t = 0;
  while (std::fscanf(p, "%lf", &t) == 1) out.push_back(t);
  pclose(p);
  return out;
}

class DrumRender : public SongMapsTest {};

TEST_F(DrumRender, RockOnsetsFallOnTheSongsBeatsAtTwoTempos) {
  const std::string shipped = std::string(VX_BUILD_DIR) + "/HN/Drums/";
  if (!std::filesystem::exists(shipped + "Rock")) GTEST_SKIP() << "the styles are rendered by the build";
  if (std::system("command -v aubioonset >/dev/null") != 0) GTEST_SKIP() << "aubio-tools is not installed";
  SetGenOptText(TGeneratorOption::DrumsFolder, shipped);
  Song.TempoVars->PPQ = 480;
  ClearSongChordArrays();
  const std::string dir = MakeTempDir("drumrender") + "/";
  for (double tempo : {100.0, 120.0}) {
    TempoHead->Tempo = tempo;
    RecalcTempoMapMs();
    ASSERT_TRUE(ReadDrumStyleFile(ChooseDrumStyleFile("Rock", tempo)));
    TAudioDrumOptions options;
    options.Enabled = true;
    DrumPlanVars.AudioDrumOptions = &options;
    // A fixed seed makes the plan pick the same patterns on every run.
    SeedAudioDrumRandom(0);
    TBeatMapStretch b;
    b.UseElastiqueStretch = true;
    ASSERT_TRUE(b.ReadAndParseInWAVFile(DrumStyle.DrumStyleName, 0, 100, 480, 0, 1920, 0, true));
    DrumPlanVars.DrumBarCount = 12;
    DrumPlanVars.LastPlannedBar = 12;
    PlanDrumBars(&b);
    LayDrumPlanIntoStretcher(b, 12);
    // The order matters here: the plan is laid in first, then the tempo is set, then the measure
    // lengths are worked out for it, and only then does playback start from tick 0.
    b.SetDestTempo(tempo);
    b.SetInitialDestTempo(tempo);
    b.CalcLenOfMeasureAryInSampsAtSrcTempo();
    b.CalcLenOfMeasureAryInSampsAtDestTempo();
    b.JumpToTick(0, 0, false);
    std::vector<int16_t> mono, out(4096 * 2);
    const double beat = 60.0 / tempo;
    // Twelve bars of four beats in samples: at 120 BPM a beat is 0.5 s, so 24 s or 1058400
    // samples; at 100 BPM it is 28.8 s or 1270080.
    const size_t want = size_t(12 * 4 * beat * 44100);
    while (mono.size() < want) {
      const int n = b.GetStretchSamplesElastique(out.data(), 4096 * 4, true);
      // The size is in bytes: 4096 stereo frames of two 16-bit samples. A result of zero or less
      // ends the loop, and the length check below then reports the shortage.
      if (n <= 0) break;
      // Four bytes make one frame, and only the first channel of each is kept.
      for (int i = 0; i < n / 4; ++i) mono.push_back(out[size_t(i) * 2]);
    }
    // The options live only for this pass of the loop, so the global pointer to them must not
    // outlast it.
    DrumPlanVars.AudioDrumOptions = nullptr;
    ASSERT_GE(mono.size(), want) << tempo;
    const std::vector<double> onsets = OnsetsOf(mono, dir + "rock.wav");
    // Without a minimum count, an empty onset list would pass the loop below unchecked.
    ASSERT_GE(onsets.size(), 40u) << tempo;
    // The distance to the nearest beat must stay under 10 ms: with beats of 0.6 s an onset at
    // 1.207 is 0.007 from beat 2 and passes.
    for (double t : onsets) EXPECT_LT(std::fabs(t - std::round(t / beat) * beat), 0.010) << tempo << " BPM, onset " << t;
  }
}

// A style whose description is there but whose audio is not: the render is
// refused with the missing file named, and nothing is planned.
TEST_F(DrumRender, AStyleWithoutItsAudioIsRefusedNamingTheFile) {
  const std::string shipped = std::string(VX_BUILD_DIR) + "/HN/Drums/";
  if (!std::filesystem::exists(shipped + "Rock")) GTEST_SKIP() << "the styles are rendered by the build";
  const std::string root = MakeTempDir("drumnoaudio") + "/";
  std::filesystem::create_directories(root + "Drums/Rock");
  // Only the description is copied, which leaves the style without its WAV.
  std::filesystem::copy_file(shipped + "Rock/Rock_100_STYLE.TXT", root + "Drums/Rock/Rock_100_STYLE.TXT");
  SetGenOptText(TGeneratorOption::GeneratorFolder, root);
  SetGenOptText(TGeneratorOption::DrumsFolder, root + "Drums/");
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");
  RebuildDrumStyleList();
  // Static, so that the hook's lambda can reach it without a capture; it is cleared because it
  // would survive a repeated run of the test.
  static std::vector<std::string> told;
  told.clear();
  DrumStyleHooks.Message = [](const std::string& t) { told.push_back(t); };
  DrumPlanVars.DrumReport.clear();
  StartAudioDrumRun();
  EXPECT_FALSE(PrepareDrumRender());
  EndAudioDrumRun();
  // The hooks are global and are put back before the first ASSERT, which may leave the test early.
  DrumStyleHooks = TDrumStyleHooks();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], root + "Drums/Rock/Rock_100_STYLE.wav does not exist");
  EXPECT_TRUE(DrumPlanVars.DrumReport.empty()) << "no plan";
}

}  // namespace
}  // namespace vx::test
