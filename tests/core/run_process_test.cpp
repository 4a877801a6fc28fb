/*
 * Runs real programs through RunAndWait and checks that arguments arrive unchanged and how an
 * ending is reported: the exit code, 128 plus the signal number, or -1 when the program could not
 * be started.
 */
#include "core/run_process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/mmtime.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(RunAndWait, ArgumentsReachTheProgramLiterally) {
  std::string dir = test::MakeTempDir("run");
  // Were a shell to read this, it would make a file named "pwned" and more.
  std::string name = "a b;touch pwned|x&$(touch pwned)`touch pwned` 'q' \"dq\" *";
  EXPECT_EQ(RunAndWait("touch", {dir + name}), 0);
  std::vector<std::string> made;
  for (auto& e : std::filesystem::directory_iterator(dir)) made.push_back(e.path().filename().string());
  // One file with the whole string as its name shows that nothing was split, expanded or run.
  EXPECT_EQ(made, std::vector<std::string>{name});
}

TEST(RunAndWait, ReturnsTheExitCode) {
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "exit 7"}), 7);
  EXPECT_EQ(RunAndWait("true", {}), 0);
  // The shell kills itself with signal 9, so there is no exit code and the result is 137.
  EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "kill -9 $$"}), 128 + 9);
}

TEST(RunAndWait, AMissingProgramFails) {
  EXPECT_EQ(RunAndWait("/nonexistent/helper program", {"x"}), -1);
  EXPECT_EQ(RunAndWait("no-such-helper-program-here", {}), -1);
  EXPECT_EQ(RunAndWait("", {}), -1);
  std::string dir = test::MakeTempDir("noexec");
  test::WriteFileBytes(dir + "plain.txt", "not a program");
  EXPECT_EQ(RunAndWait(dir + "plain.txt", {}), -1);
}

}  // namespace
}  // namespace vx
