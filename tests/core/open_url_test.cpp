#include "core/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vx {
namespace {

TEST(OpenUrl, OnlyWebAddressesAreHandedToTheBrowser) {
  const struct {
    const char* address;
    bool browsable;
  } cases[] = {
      {"https://example.org/download", true},
      {"HTTP://example.org", true},
      {"", false},
      {"http://", false},
      {"www.example.org", false},  // the dialog adds the scheme first
      {"file:///etc/passwd", false},
      {"-e evil", false},
      {"javascript:alert(1)", false},
      {"https://example.org/\nsecond line", false},
      {"ftp://example.org", false},
  };
  // The scheme is compared without regard to case, something must follow it, and a line break
  // anywhere rules the address out.
  for (const auto& c : cases) EXPECT_EQ(IsBrowsableUrl(c.address), c.browsable) << c.address;
  EXPECT_FALSE(OpenUrlInBrowser("file:///etc/passwd"));
}

TEST(OpenUrl, AddressesBeginningWithWwwGetTheScheme) {
  const struct {
    const char* given;
    const char* opened;
  } cases[] = {
      {"www.example.org", "http://www.example.org"},
      {"WWW.example.org/a", "http://WWW.example.org/a"},
      {"https://www.example.org", "https://www.example.org"},
      {"example.org/www", "example.org/www"},
      {"www.example.org/?next=http://x", "www.example.org/?next=http://x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CompleteWebAddress(c.given), c.opened) << c.given;
}

// Stand-in openers in a folder of their own on PATH: each logs its name and
// argument and ends with the status it is given.
class OpenUrlFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be a modifiable copy and not a
    // pointer to the literal.
    char pattern[] = "/tmp/vx_open_url_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    log_ = dir_ + "/log";
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH holds nothing but this folder, so no browser installed on the machine can be started.
    // The scripts still run, as they name /bin/sh in full and use just echo and exit, which the
    // shell has built in.
    setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void Opener(const std::string& name, int status) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete before it is made executable. "$1" is left for the shell to fill in with the
    // address.
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $1\" >> '" << log_ << "'\nexit " << status << "\n";
    chmod(path.c_str(), 0755);
  }
  // The log once it holds the lines (or what it holds after 10 s).
  std::string LogOnce(size_t lines) const {
    std::string text;
    // The openers write from processes of their own, perhaps after OpenUrlInBrowser has returned,
    // so the file is read afresh every 10 ms, up to 1000 times.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(log_);
      std::stringstream s;
      s << in.rdbuf();
      text = s.str();
      // Counting line ends rather than text means that a half-written last line is not taken as
      // finished.
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }
  std::string dir_, log_, oldPath_;
};

TEST_F(OpenUrlFallback, EachBrowserIsTriedWhileTheOnesBeforeFail) {
  const struct {
    int xdg, sensible;
    bool hasSensible;
    const char* log;
  } cases[] = {
      {0, 0, true, "xdg-open http://www.example.org\n"},
      {3, 0, true, "xdg-open http://www.example.org\nsensible-browser http://www.example.org\n"},
      {3, 1, true,
       "xdg-open http://www.example.org\nsensible-browser http://www.example.org\n"
       "x-www-browser http://www.example.org\n"},
      {4, 0, false, "xdg-open http://www.example.org\nx-www-browser http://www.example.org\n"},
  };
  for (const auto& c : cases) {
    // The openers append to the log, so lines of the case before would be counted again. The
    // sensible-browser script goes too, as the last case needs it to be absent; a missing opener
    // is passed over like a failing one.
    std::filesystem::remove(log_);
    std::filesystem::remove(dir_ + "/sensible-browser");
    Opener("xdg-open", c.xdg);
    if (c.hasSensible) Opener("sensible-browser", c.sensible);
    Opener("x-www-browser", 0);
    // The result is true even when the first openers end with an error, as long as a later one
    // takes the address.
    EXPECT_TRUE(OpenUrlInBrowser("www.example.org"));
    const std::string expected = c.log;
    // The number of lines to wait for comes from the expected text: the third case, with statuses
    // 3 and 1, waits for three.
    EXPECT_EQ(LogOnce(static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n'))), expected)
        << c.xdg << " " << c.sensible;
  }
}

}  // namespace
}  // namespace vx
