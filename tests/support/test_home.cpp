#include "tests/support/test_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vx::test {

namespace {

struct THomeSetter {
  std::string home;
  bool given = false;
  THomeSetter() {
    // A child run of one test (a second session of the program) is given
    // its parent's home; the parent removes it.
    if (const char* h = std::getenv("VXW_TEST_GIVEN_HOME"); h && *h) {
      home = h;
      if (home.back() != '/') home += '/';
      given = true;
      setenv("VXW_HOME", home.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      return;
    }
    char tmpl[] = "/tmp/vxw-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) throw std::runtime_error("cannot make a test home folder");
    home = std::string(made) + "/";
    setenv("VXW_HOME", home.c_str(), 1);
    // Test device back ends and the offscreen window platform, unless a run asks otherwise.
    setenv("VXW_MIDI", "capture", 0);
    setenv("VXW_AUDIO", "null", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  ~THomeSetter() {
    std::error_code ec;
    if (!given && !std::getenv("VXW_KEEP_TEST_HOME")) std::filesystem::remove_all(home, ec);
  }
};

// Set before main so that code run by static initialisers sees it too.
THomeSetter& Home() {
  static THomeSetter h;
  return h;
}
[[maybe_unused]] const bool g_home_ready = (Home(), true);

}  // namespace

std::string TestHome() { return Home().home; }

std::string MakeTempDir(const std::string& prefix) {
  static int counter = 0;
  std::string p = TestHome() + prefix + std::to_string(++counter) + "_" + std::to_string(getpid()) + "/";
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string FormatZeroMidiFile(std::vector<uint8_t> events) {
  events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::string s = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(events.size());
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
  s.append(events.begin(), events.end());
  return s;
}

}  // namespace vx::test
