// Downloads and address checks against a local web server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "accompaniment/web_routines.h"
#include "core/ui_services.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Runs the download and address checks against a Python server started as a child process for each
// test. SetUp forks the server, learns its port through a pipe and builds the base address; the
// tests then request paths below it. Error boxes are caught in a static list and questions are
// answered by a stub, so no dialog waits for a user. TearDown stops the server and removes both
// hooks.
class WebRoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("web");
    test::WriteFileBytes(dir + "demo.bin", std::string(250000, 'd') + "end");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    server = fork();
    ASSERT_GE(server, 0);
    // The child's standard output becomes the pipe. _exit is reached only if python3 cannot be
    // started, and it ends the child without running the test program's exit handlers.
    if (server == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = std::string(VX_FIXTURES_DIR) + "/status_server.py";
      execlp("python3", "python3", script.c_str(), dir.c_str(), nullptr);
      _exit(127);
    }
    // The parent must close its writing end, or the read below would wait forever if the server
    // died without printing a port.
    close(out[1]);
    // The server says its port when it listens.
    FILE* f = fdopen(out[0], "r");
    ASSERT_EQ(fscanf(f, "%d", &port), 1);
    fclose(f);
    base = "http://127.0.0.1:" + std::to_string(port) + "/";
    // Questions are answered Yes (the test machine may have no default route).
    UiServices.AskYesNo = [](const std::string&) { return true; };
    // The list is static so that the hook can reach it without a capture, and it therefore
    // outlives each test.
    errors.clear();
    SetErrorBoxHook([](const std::string& text, const std::string&) { errors.push_back(text); });
  }
  void TearDown() override {
    // server stays -1 if SetUp stops before the fork, and kill with -1 would signal every process
    // the user may signal.
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    UiServices.AskYesNo = nullptr;
    SetErrorBoxHook(nullptr);
  }
  std::string dir, base;
  pid_t server = -1;
  int port = 0;
  static inline std::vector<std::string> errors;
};

TEST_F(WebRoutinesTest, TwoHundredAndFourHundredOneAreReachable) {
  // 401 counts as reachable, since the server answered and only asks for a login.
  const std::pair<int, bool> cases[] = {{200, true}, {401, true}, {404, false}, {500, false}};
  for (auto [code, ok] : cases) EXPECT_EQ(UrlStatusOk(base + "status/" + std::to_string(code)), ok) << code;
  EXPECT_FALSE(UrlStatusOk("http://127.0.0.1:1/nothing"));
}

TEST_F(WebRoutinesTest, ADownloadArrivesWholeAndAnErrorPageIsDiscarded) {
  const std::string bytes = DownloadUrl(base + "demo.bin", true);
  EXPECT_EQ(bytes.size(), 250003u);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "end");
  EXPECT_TRUE(DownloadUrl(base + "errorpage", true).empty());
  // Exactly one message also shows that the successful download before it reported nothing.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(base + "errorpage"), std::string::npos);
}

TEST_F(WebRoutinesTest, AFileIsReplacedOnlyByACompleteDownload) {
  const std::string target = dir + "saved.bin";
  test::WriteFileBytes(target, "old");
  // A failed download must leave the old contents in place and no .part file beside them.
  EXPECT_FALSE(DownloadToFile(base + "missing.bin", target, false));
  EXPECT_EQ(test::ReadFileBytes(target), "old");
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
  EXPECT_TRUE(DownloadToFile(base + "demo.bin", target, false));
  EXPECT_EQ(test::ReadFileBytes(target).size(), 250003u);
}

}  // namespace
}  // namespace vx
