#pragma once
// The engine library as the program sees it: shared records allocated and
// defaulted by the program's own start-up routines, handed over with the
// assignment exports, the capture device opened as port 1, and small track
// lists built by hand.
#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

#include "engine/vxseq32.h"
#include "platform/messages.h"
#include "platform/devices/midi.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx::test {

using Bytes = std::vector<uint8_t>;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    // Ticks run while the program holds the records; none runs in these tests
    // unless a test starts a clock.
    AssignTrackVars(Song.TrackVars);
    AssignPortVars(PortVars);
    AssignTimeVars(Song.TimeVars);
    AssignTempoVars(Song.TempoVars);
    AssignSwitches(Song.Switches);
    AssignSMPTERec(SMPTERec);
    AssignMeterVars(Song.MeterVars);
    AssignMetroRec(MetroRec);
    AssignMetroRec2(MetroRec2);
    AssignCircBuf(CircBuf);
    window = RegisterMessageTarget([this](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
      posted.push_back({msg, static_cast<int32_t>(w)});
      return 0;
    });
    PassHandles(window, 0);
    for (int t = 1; t <= kSongTrackCount; ++t) {
      AssignTrackPointer(nullptr, nullptr, nullptr, t);
      Song.TrackVars->Port[t] = 1;  // as the settings file sets them
    }
    AssignTempo(TempoHead, TempoHead, TempoTail);
    AssignMeter(MeterHead, MeterHead, MeterTail);
    SetLoopPoints(false, 0, 0);
    AssignGainNodeArray(nullptr, nullptr, true, 102);
    AssignBarChanges(nullptr, 0);

    MidiRescanDevices();
    device = FindMidiOutDevice("Capture Out 1");
    ASSERT_GE(device, 0);
    ClearCapturedMidiOut(device);
    PortVars->OutDeviceID[1] = device;
    ASSERT_TRUE(OpenMidiOut(1));
    PortVars->OutPortCount = 1;
  }

  void TearDown() override {
    StopClock();
    ShutOffSustainedNotes(false);
    EnableOrDisableDLLBuffer(false, nullptr);
    Tick();
    CloseMidiOut(1);
    PortVars->OutPortCount = 0;
    UnregisterMessageTarget(window);
    for (auto& list : lists) FreeList(list);
  }

  // Appends a meter change at a measure (after the last one) as a song reader does.
  static void AddMeter(uint16_t measure, uint8_t numerator, uint8_t denominator) {
    const int32_t time = MeasureToTick(measure);
    MeterRec* r = AllocMeterRec();
    ASSERT_NE(r, nullptr);
    r->Measure = measure;
    r->Time = time;
    r->Numerator = numerator;
    r->Denominator = denominator;
    r->last = MeterTail;
    MeterTail->next = r;
    MeterTail = r;
  }

  // One idle-timer tick run on the test thread (no timer is running).
  static void Tick() { IdleTimerCallBack(0, 0, 2, 0, 0); }

  struct TEv {
    int32_t Tick;
    uint8_t Type, B, C;
    uint16_t Dur = 0;
  };
  // Links events into a track's list and hands it to the engine.
  EvRec* SetTrack(int track, const std::vector<TEv>& events) {
    EvRec* first = nullptr;
    EvRec* last = nullptr;
    for (const auto& ev : events) {
      auto* e = new EvRec{};
      e->EventType = ev.Type;
      e->ByteB = ev.B;
      e->ByteC = ev.C;
      e->TimeStamp = ev.Tick;
      e->Dur = ev.Dur;
      if (last) last->next = e;
      else first = e;
      last = e;
    }
    lists.push_back(first);
    Song.TrackEventHeads[track] = first;
    Song.TrackEventTails[track] = last;
    Song.TrackVars->EventCount[track] = static_cast<int32_t>(events.size());
    if (!events.empty()) {
      Song.TrackVars->PlayState[track] = 2;
      Song.TrackVars->UsedTrackCount++;
      if (Song.TrackVars->LastUsedTrack < track) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(track);
    }
    Song.TrackVars->Port[track] = 1;
    Song.TrackVars->Patch[track] = -1;
    Song.TrackVars->BankMSB[track] = 255;
    Song.TrackVars->BankLSB[track] = 255;
    AssignTrackPointer(first, first, last, track);
    return first;
  }

  static void FreeList(EvRec* e) {
    while (e) {
      EvRec* n = e->next;
      delete e;
      e = n;
    }
  }

  std::vector<Bytes> Captured() const {
    std::vector<Bytes> all;
    for (auto& r : CapturedMidiOut(device)) all.push_back(r.Bytes);
    return all;
  }
  std::vector<CapturedMidiRec> CapturedRecs() const { return CapturedMidiOut(device); }
  void ClearCaptured() { ClearCapturedMidiOut(device); }

  // Drains CircBuf as the main window does.
  std::vector<TNotification> Notifications() {
    std::vector<TNotification> all;
    TNotification n;
    while (CircBuf->Read(n)) all.push_back(n);
    Song.Switches->NotifyPending = false;
    return all;
  }

  // Runs the play timer until the engine asks to stop (or the time runs out),
  // collecting the notifications as the main window would; then stops.
  std::vector<TNotification> PlayUntilStop(uint32_t timeoutMs) {
    std::vector<TNotification> all;
    const uint32_t start = timeGetTime();
    bool stop = false;
    while (!stop && timeGetTime() - start < timeoutMs) {
      for (auto& n : Notifications()) {
        all.push_back(n);
        if (n.NotifyType == kNotifyStopRequest) stop = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    StopClock();
    Tick();
    for (auto& n : Notifications()) all.push_back(n);
    return all;
  }

  // Offset that turns the capture device's times into MicroTime.
  int64_t CaptureClockOffsetUs() {
    HMIDIOUT h = PortVars->OutHandle[1];
    const int64_t t0 = MicroTime();
    midiOutShortMsg(h, 0xFE);
    const int64_t t1 = MicroTime();
    const auto recs = CapturedRecs();
    const int64_t off = (t0 + t1) / 2 - recs.back().TimeUs;
    ClearCaptured();
    return off;
  }

  int device = -1;
  HWND window = 0;
  std::deque<std::pair<uint32_t, int32_t>> posted;
  std::vector<EvRec*> lists;
};

}  // namespace vx::test
