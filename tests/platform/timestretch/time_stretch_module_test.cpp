// Rubber Band is loaded with the stretch module when the first instance is
// made; without the module no instance is made and the program says why once.
#include <gtest/gtest.h>

#include "platform/timestretch/time_stretch_capi.h"
#include "tests/support/child_test_run.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(StretchModuleChild, DISABLED_LoadsRubberBandOnFirstInstance) {
  EXPECT_FALSE(test::LibraryMapped("librubberband"));
  TElastiqueHandle h = nullptr;
  ASSERT_EQ(elastiqueProCreateInstance(&h, 512, 2, 44100.0f, 0), ELASTIQUE_ERR_NO_ERR);
  EXPECT_TRUE(test::LibraryMapped("libvxstretch.so"));
  EXPECT_TRUE(test::LibraryMapped("librubberband"));
  EXPECT_EQ(elastiqueProDestroyInstance(&h), ELASTIQUE_ERR_NO_ERR);
}

TEST(StretchModuleChild, DISABLED_WithoutTheModuleNoInstanceIsMade) {
  TElastiqueHandle h = &h;
  EXPECT_EQ(elastiqueProCreateInstance(&h, 512, 2, 44100.0f, 0), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(elastiqueProDestroyInstance(&h), ELASTIQUE_ERR_FAILED);
  float buf[4] = {};
  float* out[2] = {buf, buf + 2};
  // The null handle's answers, as the engine gives them.
  EXPECT_EQ(elastiqueProFlushBuffer(h, out), 0);
  EXPECT_EQ(elastiqueProGetFramesNeededOpt(h, 300), 300);
  EXPECT_EQ(elastiqueProReset(h), ELASTIQUE_ERR_FAILED);
  EXPECT_EQ(ElastiqueModeFor(0).EngineOptions, 0);
}

TEST(StretchModule, RubberBandIsLoadedOnTheFirstInstance) {
  const test::TChildTestRun run = test::RunTestInChild("StretchModuleChild.DISABLED_LoadsRubberBandOnFirstInstance", {});
  EXPECT_EQ(run.Status, 0) << run.Output;
}

TEST(StretchModule, WithoutTheModuleNoInstanceAndSaysWhyOnce) {
  const std::string empty = test::MakeTempDir("modules");
  const test::TChildTestRun run =
      test::RunTestInChild("StretchModuleChild.DISABLED_WithoutTheModuleNoInstanceIsMade", {"VXW_MODULE_DIR=" + empty});
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(test::CountOf(run.Output, "Time stretching is not available. Cannot find the program library "
                                      "libvxstretch.so (looked in " + empty + ")"),
            1)
      << run.Output;
}

}  // namespace
}  // namespace vx
