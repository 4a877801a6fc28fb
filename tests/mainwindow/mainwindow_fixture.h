#pragma once
// A fresh song model for the main-window tests: the shared records, the maps
// and an empty song, and the window handles cleared.
#include <gtest/gtest.h>

#include "mainwindow/main_window_state.h"
#include "mainwindow/reset_song.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx::test {

class SongModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageThreadToCurrent();
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
    SetMainOptionsDefaults(MainOptions);
    ResetMainWindowState();
    ResetSongData();
  }
  void TearDown() override {
    for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
    ResetMainWindowState();
    DispatchPostedMessages();
  }
};

// A message target that records what it receives.
struct TRecordingWindow {
  struct TReceived {
    uint32_t msg;
    WPARAM w;
    LPARAM l;
  };
  std::vector<TReceived> got;
  HWND handle = NullWindow;
  TRecordingWindow() {
    handle = RegisterMessageTarget([this](uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
      got.push_back({m, w, l});
      return 0;
    });
  }
  ~TRecordingWindow() { UnregisterMessageTarget(handle); }
  int Count(uint32_t msg) const {
    int n = 0;
    for (const auto& r : got) n += r.msg == msg;
    return n;
  }
};

}  // namespace vx::test
