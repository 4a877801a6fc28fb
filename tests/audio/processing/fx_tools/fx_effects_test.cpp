// The effect tool program's run: a request in its folder, the processed
// frames in the output waves, and its reply; a failure says so.
#include "audio/processing/fx_tools/fx_effects.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/processing/fx_tools/fx_exchange.h"
#include "audio/processing/fx_tools/fx_wave.h"

namespace vx::fx {
namespace {

// The process id in the name keeps test programs running side by side apart. Within one process
// each call gives the same folder, so a test removes it when done. The closing slash matters
// because callers append file names directly.
std::string FxFolder() {
  const std::string d = (std::filesystem::temp_directory_path() / ("vxfx_test_" + std::to_string(::getpid()))).string() + "/";
  std::filesystem::create_directories(d);
  return d;
}

// Reads in binary so bytes come back unchanged. A file that can't be opened gives an empty string,
// so a search for a reply line in it fails.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Frame i holds i + 1 steps of 1/32768, so a value read back tells which frame it came from, and
// no frame is silent.
TPcm Ramp(int frames) {
  TPcm p;
  p.SampleRate = 1000;
  for (int i = 0; i < frames; ++i) p.Samples.push_back((i + 1) / 32768.0);
  return p;
}

TEST(FxTool, ProcessesTheRequestedFramesOfEachGroup) {
  const std::string d = FxFolder();
  std::string err;
  // A wave that sits 100 bytes into its file, as a region file may.
  ASSERT_TRUE(WritePcmWave(d + "in.wav", Ramp(100), err)) << err;
  const std::string wave = ReadAll(d + "in.wav");
  // The 100 filler bytes match FileOffset=1=100 in the request below. The temporary stream closes
  // at the end of the statement, so the file is complete before the tool runs.
  std::ofstream(d + "offset.wav", std::ios::binary) << std::string(100, 'x') << wave;
  std::ofstream(d + "INPUT.TXT", std::ios::binary)
      << "VXWExePath=" << d << "\r\nTool=5\r\nNumberOfInputFiles=2\r\nSongSamplingRate=1000\r\nSongBitResolution=16\r\n"
      << "Input=1=" << d << "offset.wav\r\nOutput=1=" << d << "out1.wav\r\nFileOffset=1=100\r\nStartFrame=1=10\r\n"
      << "EndFrame=1=19\r\nTrackNumber=1=3\r\nVXWTicks=1=0\r\nAppendMaxMS=1=0\r\n"
      << "Input=2=" << d << "in.wav\r\nOutput=2=" << d << "out2.wav\r\nFileOffset=2=0\r\nStartFrame=2=95\r\n"
      << "EndFrame=2=0\r\nTrackNumber=2=3\r\nVXWTicks=2=0\r\nAppendMaxMS=2=0\r\nOutputToSingleWav=false\r\n";
  ASSERT_EQ(RunFxTool(d), 0);
  EXPECT_NE(ReadAll(d + "OUTPUT.TXT").find("SUCCESS=TRUE"), std::string::npos);
  TPcm a, b;
  ASSERT_TRUE(ReadPcmWave(d + "out1.wav", 0, 0, 0, a, err)) << err;
  ASSERT_TRUE(ReadPcmWave(d + "out2.wav", 0, 0, 0, b, err)) << err;
  ASSERT_EQ(a.Frames(), 10);  // frames 10..19, reversed
  // Frames 10 to 19 hold 11 to 20, so reversed they begin with 20 and end with 11.
  EXPECT_NEAR(a.Samples.front() * 32768, 20, 1e-6);
  EXPECT_NEAR(a.Samples.back() * 32768, 11, 1e-6);
  ASSERT_EQ(b.Frames(), 5);  // 95 to the end
  // Frames 95 to 99 hold 96 to 100, and the last one comes first.
  EXPECT_NEAR(b.Samples.front() * 32768, 100, 1e-6);
  std::filesystem::remove_all(d);
}

TEST(FxTool, EchoGrowsByItsTailRoomAndFailuresAreReported) {
  TPcm p = Ramp(1000);
  ASSERT_TRUE(ApplyFx(kFxEcho, p, 800));
  // At 1,000 frames a second, 800 ms of room is 800 frames: 1,000 + 800.
  EXPECT_EQ(p.Frames(), 1800);
  // ApplyFx changed p in place, so it is filled afresh.
  p = Ramp(1000);
  ASSERT_TRUE(ApplyFx(kFxEcho, p, 0));
  EXPECT_EQ(p.Frames(), 1000);
  EXPECT_FALSE(ApplyFx(99, p, 0));

  const std::string d = FxFolder();
  std::ofstream(d + "INPUT.TXT", std::ios::binary)
      << "Tool=5\r\nInput=1=" << d << "missing.wav\r\nOutput=1=" << d << "o.wav\r\n";
  EXPECT_NE(RunFxTool(d), 0);
  EXPECT_NE(ReadAll(d + "OUTPUT.TXT").find("SUCCESS=FALSE"), std::string::npos);
  // The hi-res refusal of the echo.
  std::ofstream(d + "INPUT.TXT", std::ios::binary) << "Tool=6\r\nSongSamplingRate=96000\r\nSongBitResolution=24\r\n";
  EXPECT_NE(RunFxTool(d), 0);
  EXPECT_NE(ReadAll(d + "OUTPUT.TXT").find("SUCCESS=FALSE"), std::string::npos);
  std::filesystem::remove_all(d);
}

}  // namespace
}  // namespace vx::fx
