#pragma once
// The program as the transport sees it: started with the program's own
// InitProgram, the capture device opened as output port 1 and the loopback
// device as input port 1, the idle clock running, and a small song built in
// the track lists. Notifications are drained the way the main window does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "audioengine/audio_engine_install.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "platform/mmtime.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/port_setup.h"
#include "settings/program_start.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/error_box_stub.h"
#include "transport/position_displays.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "transport/transport_services.h"

namespace vx::test {

using Bytes = std::vector<uint8_t>;

class TransportTest : public ::testing::Test {
 protected:
  // The audio side the transport drives, as the program's start-up installs it.
  static void SetUpTestSuite() { InstallAudioEngine(); }
  static void TearDownTestSuite() { ShutdownAudioEngine(); }
  static inline int Asked = 0;
  static inline bool Answer = true;
  static inline std::vector<std::string> Questions;
  // A kept take writes the recovery song (a real song file).
  static bool RecoveryWritten() {
    std::error_code ec;
    return std::filesystem::file_size(RecoverySongPath(), ec) > 0 && !ec;
  }

  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
    SettingsHooks = TSettingsHooks{};
    UiServices = TUiServices{};
    TransportServices = TTransportServices{};
    SetErrorBoxHook(CaptureBox);
    ShownBoxes().clear();
    ASSERT_TRUE(InitProgram());
    ResetEventLists();
    ResetTransportState();
    ResetPositionDisplays();
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    Asked = 0;
    Answer = true;
    Questions.clear();
    std::filesystem::remove(RecoverySongPath());
    UiServices.AskYesNo = [](const std::string& text) {
      ++Asked;
      Questions.push_back(text);
      return Answer;
    };
    window = RegisterMessageTarget([](uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    MainWindowHandle = window;
    PassHandles(window, 0);
    FirstMidiOutDeviceId = 0;
    PortVars->InDeviceCount = static_cast<uint8_t>(midiInGetNumDevs());
    PortVars->OutDeviceCount = static_cast<uint8_t>(midiOutGetNumDevs());
    ASSERT_TRUE(OpenMidiOutByName("Capture Out 1"));
    ASSERT_TRUE(OpenMidiInByName("Loopback In 1"));
    out = FindMidiOutDevice("Capture Out 1");
    in = FindMidiInDevice("Loopback In 1");
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    for (int t = 1; t <= kSongTrackCount; ++t) {
      Song.TrackVars->Port[t] = 1;
      Song.TrackVars->Patch[t] = -1;
      Song.TrackVars->BankMSB[t] = 255;
      Song.TrackVars->BankLSB[t] = 255;
      Song.TrackVars->PlayState[t] = 2;
    }
    MetroRec->OnPlay = false;
    Song.Switches->ChaseControllers = false;
    Song.Switches->SendSPP = false;
    Song.TimeVars->NotifyInterval = 20;
    ASSERT_TRUE(StartIdleClock());
    ClearCapturedMidiOut(out);
  }

  void TearDown() override {
    StopClock();
    CloseMidiPorts();
    ResetTransportState();
    ResetEventLists();
    MainWindowHandle = NullWindow;
    UnregisterMessageTarget(window);
    ExitHandler();
    SetErrorBoxHook(nullptr);
    SettingsHooks = TSettingsHooks{};
    UiServices = TUiServices{};
    TransportServices = TTransportServices{};
  }

  struct TEv {
    int32_t Tick;
    uint8_t Type, B, C;
    uint16_t Dur = 0;
  };
  // Builds a track's list as a song reader does.
  static void SetTrack(int track, const std::vector<TEv>& events) {
    for (const auto& ev : events) InsertEvent(track, ev.Type, ev.B, ev.C, ev.Tick, ev.Dur, false);
    if (Song.TrackVars->LastUsedTrack < track) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(track);
    UpdateSongEnd();
  }
  static std::vector<TEv> TrackEvents(int track) {
    std::vector<TEv> all;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      all.push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->Dur});
    return all;
  }
  static void SetTempo(double bpm) {
    ASSERT_TRUE(InsertTempo(0, false, bpm));
    ChaseTempoToTick(0);
  }

  // Handles the ring as the main window's timer does; every record is kept.
  void Drain() {
    TNotification n;
    while (CircBuf->Read(n)) {
      seen.push_back(n);
      HandleTransportNotification(n);
    }
    Song.Switches->NotifyPending = false;
  }
  // Drains until cond holds or the time runs out (a loaded machine gets time).
  bool DrainUntil(const std::function<bool()>& cond, uint32_t timeoutMs = 8000) {
    const uint32_t start = timeGetTime();
    while (!cond()) {
      if (timeGetTime() - start > timeoutMs) return false;
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    Drain();
    return true;
  }
  bool WaitForTick(int32_t tick) {
    return DrainUntil([tick] { return Song.TimeVars->CurrentTick.load() >= tick; });
  }
  void Feed(const Bytes& bytes) {
    ASSERT_TRUE(FeedLoopbackMidiIn(in, bytes));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<Bytes> Captured() const {
    std::vector<Bytes> all;
    for (auto& r : CapturedMidiOut(out)) all.push_back(r.Bytes);
    return all;
  }
  // Position of the first captured message for which pred holds; -1 when none.
  int FindCaptured(const std::function<bool(const Bytes&)>& pred, int from = 0) const {
    const auto all = Captured();
    for (int i = from; i < static_cast<int>(all.size()); ++i)
      if (pred(all[i])) return i;
    return -1;
  }

  HWND window = NullWindow;
  int out = -1;
  int in = -1;
  std::vector<TNotification> seen;
};

}  // namespace vx::test
