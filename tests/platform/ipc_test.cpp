#include "platform/ipc.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/test_home.h"

extern char** environ;

namespace vx {
namespace {

// Run as the other process of the tests below: publishes one window that
// answers msg with msg + wParam + lParam and ends on WM_CLOSE.
struct TChildServer {
  TChildServer() {
    const char* title = std::getenv("VX_IPC_TEST_CHILD");
    if (!title) return;
    // The parent's home, so that both processes share one registry.
    if (const char* home = std::getenv("VX_IPC_TEST_HOME")) setenv("VXW_HOME", home, 1);
    SetMessageThreadToCurrent();
    bool quit = false;
    HWND wnd = NullWindow;
    wnd = RegisterMessageTarget([&quit](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
      if (msg == WM_CLOSE) quit = true;
      return static_cast<LRESULT>(msg + w + l);
    });
    if (!PublishTopLevelWindow(wnd, title)) _exit(2);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!quit && std::chrono::steady_clock::now() < until) {
      DispatchPostedMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    WithdrawTopLevelWindow(wnd);
    // A home folder the test support may have made for this process goes too.
    const char* parentHome = std::getenv("VX_IPC_TEST_HOME");
    std::string mine = test::TestHome();
    std::error_code ec;
    if (parentHome && mine != parentHome) std::filesystem::remove_all(mine, ec);
    _exit(0);
  }
} g_childServer;

pid_t SpawnChild(const std::string& title) {
  std::string env = "VX_IPC_TEST_CHILD=" + title;
  std::string home = "VX_IPC_TEST_HOME=" + test::TestHome();
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(env.data());
  envp.push_back(home.data());
  envp.push_back(nullptr);
  char arg0[] = "ipc_child";
  char* argv[] = {arg0, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return 0;
  return pid;
}

bool FindByPid(pid_t pid, TTopLevelWindow& out) {
  for (const auto& w : EnumTopLevelWindows())
    if (w.Pid == pid) {
      out = w;
      return true;
    }
  return false;
}

bool WaitForPid(pid_t pid, TTopLevelWindow& out, bool present) {
  for (int i = 0; i < 500; ++i) {
    if (FindByPid(pid, out) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Ipc, WindowOfThisProcessAnswersAndFollowsItsTitle) {
  SetMessageThreadToCurrent();
  HWND wnd = RegisterMessageTarget([](uint32_t msg, WPARAM w, LPARAM) -> LRESULT { return msg * 2 + w; });
  ASSERT_TRUE(PublishTopLevelWindow(wnd, "First title"));
  TTopLevelWindow w;
  ASSERT_TRUE(FindByPid(getpid(), w));
  EXPECT_EQ(w.Title, "First title");
  EXPECT_EQ(w.Handle, wnd);
  LRESULT r = 0;
  ASSERT_TRUE(IpcSendMessage(w, WM_USER + 259, 3, 0, r));
  EXPECT_EQ(r, (WM_USER + 259) * 2 + 3);
  SetTopLevelWindowTitle(wnd, "Second title");
  ASSERT_TRUE(FindByPid(getpid(), w));
  EXPECT_EQ(w.Title, "Second title");
  WithdrawTopLevelWindow(wnd);
  EXPECT_FALSE(FindByPid(getpid(), w));
  EXPECT_FALSE(IpcSendMessage(w, WM_USER, 0, 0, r));
  UnregisterMessageTarget(wnd);
}

TEST(Ipc, RegistryFolderIsPrivate) {
  const std::string folder = IpcRegistryFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(lstat(folder.substr(0, folder.size() - 1).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST(Ipc, EntriesOfGoneProcessesAreForgotten) {
  const std::string folder = IpcRegistryFolder();
  test::WriteFileBytes(folder + "999999-7.win", "Tessarelium Pro Audio");
  TTopLevelWindow w;
  EXPECT_FALSE(FindByPid(999999, w));
  EXPECT_FALSE(std::filesystem::exists(folder + "999999-7.win"));
}

TEST(Ipc, MessagesReachAnotherProcessAndBack) {
  pid_t child = SpawnChild("Tessarelium Pro Audio - other");
  ASSERT_GT(child, 0);
  TTopLevelWindow w;
  ASSERT_TRUE(WaitForPid(child, w, true));
  EXPECT_EQ(w.Title, "Tessarelium Pro Audio - other");
  LRESULT r = 0;
  ASSERT_TRUE(IpcSendMessage(w, WM_USER + 10, 5, 7, r));
  EXPECT_EQ(r, WM_USER + 10 + 5 + 7);
  ASSERT_TRUE(IpcSendMessage(w, WM_CLOSE, 0, 0, r));
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(FindByPid(child, w));
}

TEST(Ipc, AnotherUserCannotSend) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  pid_t child = SpawnChild("Tessarelium Pro Audio - victim");
  ASSERT_GT(child, 0);
  TTopLevelWindow w;
  ASSERT_TRUE(WaitForPid(child, w, true));
  // A process of another user tries the same socket: first through the
  // private folder, then with folder and socket opened to everybody, where
  // only the window's own check of the sender's user stops it.
  const std::string folder = IpcRegistryFolder();
  const std::vector<std::string> chain = {test::TestHome(), test::TestHome() + "tmp", folder};
  for (bool opened : {false, true}) {
    if (opened) {
      for (const std::string& f : chain) chmod(f.c_str(), 0711);
      chmod(w.SocketPath.c_str(), 0777);
    }
    pid_t intruder = fork();
    if (intruder == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      if (!opened) {
        LRESULT r = 0;
        _exit(IpcSendMessage(w, WM_CLOSE, 0, 0, r, 500) ? 1 : 0);
      }
      // Past the sender's own check: the request written by hand.
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, w.SocketPath.c_str(), w.SocketPath.size());
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) _exit(4);
      char req[24] = {'V', 'X', 'I', 'P', char(WM_CLOSE)};
      // A refusing window may close before the request is written.
      if (send(fd, req, sizeof(req), MSG_NOSIGNAL) != sizeof(req)) _exit(0);
      char rep[12];
      _exit(read(fd, rep, sizeof(rep)) > 0 ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(intruder, &status, 0), intruder);
    ASSERT_TRUE(WIFEXITED(status));
    // 0: refused; 1: answered; others: the test could not reach the socket.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "opened " << opened;
  }
  chmod(w.SocketPath.c_str(), 0600);
  for (const std::string& f : chain) chmod(f.c_str(), 0700);
  int status = -1;
  // The window is still there and still answers its own user.
  LRESULT r = 0;
  ASSERT_TRUE(IpcSendMessage(w, WM_USER, 1, 1, r));
  EXPECT_EQ(r, WM_USER + 2);
  IpcSendMessage(w, WM_CLOSE, 0, 0, r);
  waitpid(child, &status, 0);
}

}  // namespace
}  // namespace vx
