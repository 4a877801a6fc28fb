// Showing a file in the desktop's file manager: over a private session bus
// with a stand-in file manager, and the folder opener when no bus answers.
#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "accompaniment/web_routines.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Sets an environment variable for the scope of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old, HadOld = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (HadOld) setenv(Name, Old.c_str(), 1);
    else unsetenv(Name);
  }

 private:
  const char* Name;
  std::string Old;
  bool HadOld = false;
};

// A session bus of the test's own with a file manager that records the
// items it is asked to show.
class ShowFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("showfile");
    FILE* p = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    address = line;
    while (!address.empty() && address.back() == '\n') address.pop_back();
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    daemonPid = std::atoi(line);
    pclose(p);
  }
  void TearDown() override {
    stop = true;
    if (manager.joinable()) manager.join();
    if (daemonPid > 0) kill(daemonPid, SIGTERM);
  }
  // Owns org.freedesktop.FileManager1 on the bus and answers ShowItems.
  void StartFileManager() {
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), &err);
    ASSERT_NE(c, nullptr) << err.message;
    ASSERT_TRUE(dbus_bus_register(c, &err)) << err.message;
    ASSERT_EQ(dbus_bus_request_name(c, "org.freedesktop.FileManager1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err),
              DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
    manager = std::thread([this, c] {
      while (!stop && dbus_connection_read_write(c, 50)) {
        while (DBusMessage* m = dbus_connection_pop_message(c)) {
          if (dbus_message_is_method_call(m, "org.freedesktop.FileManager1", "ShowItems")) {
            DBusMessageIter args, array;
            if (dbus_message_iter_init(m, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
              dbus_message_iter_recurse(&args, &array);
              while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
                const char* s = nullptr;
                dbus_message_iter_get_basic(&array, &s);
                shown.push_back(s);
                dbus_message_iter_next(&array);
              }
            }
            DBusMessage* r = dbus_message_new_method_return(m);
            dbus_connection_send(c, r, nullptr);
            dbus_connection_flush(c);
            dbus_message_unref(r);
          }
          dbus_message_unref(m);
        }
      }
      dbus_connection_close(c);
      dbus_connection_unref(c);
    });
  }
  // An "xdg-open" first on PATH that writes its argument to a file.
  std::string FakeOpener() {
    const std::string bin = dir + "bin/";
    std::filesystem::create_directories(bin);
    test::WriteFileBytes(bin + "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + dir + "opened.tmp' && mv '" + dir +
                                               "opened.tmp' '" + dir + "opened'\n");
    chmod((bin + "xdg-open").c_str(), 0755);
    return bin + ":" + std::getenv("PATH");
  }
  std::string dir, address;
  int daemonPid = 0;
  std::thread manager;
  std::atomic<bool> stop{false};
  std::vector<std::string> shown;
};

TEST_F(ShowFileTest, TheFileManagerIsAskedForTheFileWithBlanksAndNonAsciiEncoded) {
  StartFileManager();
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
  ScopedEnv path("PATH", FakeOpener());
  const std::string file = dir + "My Demo ä.mp3";
  test::WriteFileBytes(file, "x");
  ASSERT_TRUE(ShowFileInExplorer(file));
  stop = true;
  manager.join();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "file://" + dir + "My%20Demo%20%C3%A4.mp3");
  // The file manager answered, so the folder opener was not run.
  EXPECT_FALSE(std::filesystem::exists(dir + "opened"));
}

TEST_F(ShowFileTest, WithoutAFileManagerTheFolderIsOpened) {
  for (const std::string& busAddress : {address, std::string("unix:path=" + dir + "no-bus")}) {
    std::filesystem::remove(dir + "opened");
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", busAddress);
    ScopedEnv path("PATH", FakeOpener());
    ASSERT_TRUE(ShowFileInExplorer(dir + "sub dir/demo.wav")) << busAddress;
    // The opener is started in the background: wait for its file.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir + "opened"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ReadFileBytes(dir + "opened"), dir + "sub dir") << busAddress;
  }
}

TEST(FileUri, RelativePathsBecomeAbsoluteAndReservedBytesAreEncoded) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(FileUri("a#b?c%.wav"), "file://" + cwd + "/a%23b%3Fc%25.wav");
  EXPECT_EQ(FileUri("/x/./y/../z.wav"), "file:///x/z.wav");
}

}  // namespace
}  // namespace vx
