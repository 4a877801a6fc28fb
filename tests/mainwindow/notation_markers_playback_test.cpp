// A song whose track holds notation markers with values above 127 (controller
// 85 = 128 after a note, controller 88 = 128) among ordinary notes and
// controllers, played by the real program with "/PLAY": the markers stay in
// the song but never reach the MIDI device, every message on the device is
// well formed, and the rest arrives in time order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mainwindow/reset_song.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "songfiles/seq_reader.h"
#include "songfiles/seq_writer.h"
#include "tests/support/first_start.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

struct TCapturedMessage {
  int64_t us = 0;
  std::vector<uint8_t> bytes;  // the full message, running status restored
  bool wellFormed = true;
  std::string line;
};

int DataBytesOf(uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    case 0xF0: return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2 : 0;
    default: return 2;
  }
}

std::vector<TCapturedMessage> ReadCapture(const std::string& path) {
  std::vector<TCapturedMessage> out;
  std::ifstream in(path);
  std::string line;
  uint8_t running = 0;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    TCapturedMessage m;
    m.line = line;
    if (!(ss >> m.us)) continue;
    std::vector<uint8_t> raw;
    std::string hex;
    while (ss >> hex) raw.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
    if (raw.empty()) continue;
    if (raw[0] == 0xF0) {  // system exclusive: ends with F7, data below 0x80
      for (size_t i = 1; i + 1 < raw.size(); ++i) m.wellFormed &= raw[i] < 0x80;
      m.wellFormed &= raw.back() == 0xF7;
      m.bytes = raw;
      out.push_back(m);
      continue;
    }
    size_t i = 0;
    uint8_t status = running;
    if (raw[0] & 0x80) {
      status = raw[0];
      i = 1;
      if (status < 0xF0) running = status;
    }
    m.wellFormed &= status >= 0x80;
    const int n = DataBytesOf(status);
    m.wellFormed &= raw.size() - i == static_cast<size_t>(n);
    m.bytes.push_back(status);
    for (; i < raw.size(); ++i) {
      m.wellFormed &= raw[i] < 0x80;
      m.bytes.push_back(raw[i]);
    }
    out.push_back(m);
  }
  return out;
}

using test::WaitForExit;

EvPntr AddAfter(EvPntr prev, uint8_t type, uint8_t b, uint8_t c) {
  EvPntr e = InsertEventCopy(prev, 1, prev, false);
  e->EventType = type;
  e->ByteB = b;
  e->ByteC = c;
  e->Dur = 0;
  return e;
}

TEST(NotationMarkersPlayback, MarkersAbove127NeverReachTheDevice) {
  const std::string home = test::MakeTempDir("vxw_e2e_markers");
  const std::string song = home + "markers.SEQ";
  const std::string capture = home + "capture.txt";
  ASSERT_TRUE(AllocateSharedRecords());
  ASSERT_TRUE(InitTempoMap());
  ASSERT_TRUE(InitMeterMap());
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetSongData();
  TempoHead->Tempo = 300.0;
  Song.TempoVars->BPM = 300.0;
  const int32_t q = Song.TempoVars->PPQ;
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->PlayState[1] = 2;
  Song.TrackVars->Port[1] = 1;
  // Beat 1: volume, a note engraved in one slot (85 = 128); beat 2: the song
  // resolution marker (88 = 128) and a note; beat 3: pan and a note; beat 4:
  // a grace note (85 = 34, an ordinary value that is sent).
  EvPntr n1 = InsertEvent(1, 0x90, 60, 100, 0, static_cast<uint16_t>(q / 2), false);
  AddAfter(n1, 0xB0, 85, 128);
  InsertEvent(1, 0xB0, 7, 100, 0, 0, false);
  EvPntr n2 = InsertEvent(1, 0x90, 62, 100, q, static_cast<uint16_t>(q / 2), false);
  AddAfter(n2, 0xB0, 88, 128);
  EvPntr n3 = InsertEvent(1, 0x90, 64, 100, 2 * q, static_cast<uint16_t>(q / 2), false);
  AddAfter(n3, 0xB0, 10, 30);
  EvPntr n4 = InsertEvent(1, 0x90, 65, 100, 3 * q, static_cast<uint16_t>(q / 2), false);
  AddAfter(n4, 0xB0, 85, 34);
  RecountMidiTracks();
  ASSERT_TRUE(SaveSEQFile(song, false));
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  // The file keeps the markers: read back, the controllers hold 128.
  std::string name = song;
  ASSERT_TRUE(LoadSEQFile(name, false, false));
  std::vector<int> markers;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && (e->ByteB == 85 || e->ByteB == 88)) markers.push_back(e->ByteB * 1000 + e->ByteC);
  EXPECT_EQ(markers, (std::vector<int>{85128, 88128, 85034}));
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);

  const std::string program = VX_BUILD_DIR "/vxw";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("VXW_HOME", home.c_str(), 1);
    test::InstallFirstStartSettings(home + "settings/", "");
    setenv("VXW_MIDI_CAPTURE", capture.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(program.c_str(), "vxw", "/PLAY", song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The played part of the song, in the order it was sent.
  const auto playedSoFar = [&capture] {
    std::vector<std::string> played;
    for (const TCapturedMessage& m : ReadCapture(capture)) {
      if (m.bytes.size() != 3) continue;
      const uint8_t kind = m.bytes[0] & 0xF0;
      if (kind == 0x90 && m.bytes[2] != 0) played.push_back("note " + std::to_string(m.bytes[1]));
      if (kind == 0xB0 && (m.bytes[1] == 10 || m.bytes[1] == 85 || m.bytes[1] == 88))
        played.push_back("cc " + std::to_string(m.bytes[1]) + "=" + std::to_string(m.bytes[2]));
    }
    return played;
  };
  const std::vector<std::string> expected = {"note 60", "note 62", "note 64", "cc 10=30", "note 65", "cc 85=34"};
  // Played until the song's last event, the grace note's controller, is out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline && playedSoFar().size() < expected.size()) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended before playing";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  int code = WaitForExit(pid, std::chrono::seconds(20));
  if (code == -1) {
    kill(pid, SIGKILL);
    WaitForExit(pid, std::chrono::seconds(5));
  }
  EXPECT_EQ(code, 0);

  const std::vector<TCapturedMessage> got = ReadCapture(capture);
  ASSERT_FALSE(got.empty());
  int64_t lastUs = -1;
  for (const TCapturedMessage& m : got) {
    EXPECT_TRUE(m.wellFormed) << m.line;
    EXPECT_GE(m.us, lastUs) << m.line;
    lastUs = m.us;
  }
  EXPECT_EQ(playedSoFar(), expected);
}

}  // namespace
}  // namespace vx
