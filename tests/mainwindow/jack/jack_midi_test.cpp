// JACK MIDI through the program's own start-up, offscreen, over a private
// dummy server with 1,024-frame periods: a client of the test records what
// the program plays from a MIDI file and plays an exact sequence into what
// it records, both by frame; a server that dies mid-play is reported, stops
// the transport and is used again once it runs again.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QAction>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/folders.h"
#include "engine/vxseq32.h"
#include "mainwindow/load_a_file.h"
#include "platform/devices/midi.h"
#include "platform/mmtime.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "song/shared_globals.h"
#include "transport/recorded_takes.h"
#include "tests/audioengine/jack/jack_server.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace jack_midi_e2e {

constexpr int kRate = 48000;
constexpr int kFrames = 1024;

// A JACK client with a MIDI input that records every event with its frame
// time, and a MIDI output that plays a sequence from a frame it is given.
struct TMidiClient {
  struct TEvent {
    jack_nframes_t Frame;
    uint8_t Bytes[3];
    int32_t Tag = 0;  // the test's own mark on a planned event
    jack_nframes_t CycleStart = 0;  // the first frame of the cycle it came in
    // When the frame came by the server's clock (as its cycle's start and
    // period put it, which is what the program reads too); 0 until then.
    int64_t MomentUs = 0;
  };
  jack_client_t* Client = nullptr;
  jack_port_t* In = nullptr;
  jack_port_t* Out = nullptr;
  std::array<TEvent, 8192> Got{};
  std::atomic<size_t> GotCount{0};
  std::vector<TEvent> Plan;  // frames relative to PlanStart
  std::atomic<jack_nframes_t> PlanStart{0};
  std::atomic<bool> PlanArmed{false};
  std::atomic<size_t> PlanNext{0};
  std::array<jack_nframes_t, 64> XrunAt{};
  std::atomic<int> Xruns{0};

  bool Open() {
    Client = jack_client_open("midirec", static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
    if (!Client) return false;
    In = jack_port_register(Client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    Out = jack_port_register(Client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(Client, &Process, this);
    jack_set_xrun_callback(Client, [](void* arg) {
      auto* c = static_cast<TMidiClient*>(arg);
      const int n = c->Xruns.fetch_add(1);
      if (n < 64) c->XrunAt[static_cast<size_t>(n)] = jack_frame_time(c->Client);
      return 0;
    }, this);
    return In && Out && jack_activate(Client) == 0;
  }
  void Close() {
    if (Client) jack_client_close(Client);
    Client = nullptr;
  }
  ~TMidiClient() { Close(); }

  static int Process(jack_nframes_t n, void* arg) {
    auto* c = static_cast<TMidiClient*>(arg);
    const jack_nframes_t start = jack_last_frame_time(c->Client);
    jack_nframes_t cycleFrames = start;
    jack_time_t cycleUs = 0, nextUs = 0;
    float periodUs = 0;
    const bool timed = jack_get_cycle_times(c->Client, &cycleFrames, &cycleUs, &nextUs, &periodUs) == 0;
    auto momentOf = [&](jack_nframes_t offset) {
      return timed ? static_cast<int64_t>(cycleUs) + static_cast<int64_t>(offset) * 1000000 / kRate
                   : static_cast<int64_t>(jack_frames_to_time(c->Client, start + offset));
    };
    void* in = jack_port_get_buffer(c->In, n);
    const uint32_t count = jack_midi_get_event_count(in);
    for (uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, in, i) != 0 || ev.size > 3) continue;
      const size_t k = c->GotCount.load(std::memory_order_relaxed);
      if (k >= c->Got.size()) break;
      TEvent& e = c->Got[k];
      e.Frame = start + ev.time;
      e.CycleStart = start;
      e.MomentUs = momentOf(ev.time);
      std::copy(ev.buffer, ev.buffer + ev.size, e.Bytes);
      c->GotCount.store(k + 1, std::memory_order_release);
    }
    void* out = jack_port_get_buffer(c->Out, n);
    jack_midi_clear_buffer(out);
    if (c->PlanArmed.load(std::memory_order_acquire)) {
      const jack_nframes_t base = c->PlanStart.load();
      size_t next = c->PlanNext.load(std::memory_order_relaxed);
      while (next < c->Plan.size()) {
        const jack_nframes_t at = base + c->Plan[next].Frame;
        if (static_cast<int32_t>(at - (start + n)) >= 0) break;
        const jack_nframes_t offset = static_cast<int32_t>(at - start) < 0 ? 0 : at - start;
        jack_midi_event_write(out, offset, c->Plan[next].Bytes, 3);
        c->Plan[next].MomentUs = momentOf(offset);
        ++next;
      }
      c->PlanNext.store(next, std::memory_order_release);
    }
    return 0;
  }
  // Note-ons (velocity above 0) and note-offs received, in order.
  std::vector<TEvent> Notes() const {
    std::vector<TEvent> v;
    const size_t n = GotCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i)
      if ((Got[i].Bytes[0] & 0xE0) == 0x80) v.push_back(Got[i]);
    return v;
  }
  // A dropped cycle of the server within two periods before frame f.
  bool XrunNear(jack_nframes_t f) const {
    for (int i = 0; i < std::min(Xruns.load(), 64); ++i) {
      const int32_t d = static_cast<int32_t>(f - XrunAt[static_cast<size_t>(i)]);
      if (d >= -kFrames && d <= 3 * kFrames) return true;
    }
    return false;
  }
};

// The ports of the running server as jack_lsp lists them.
std::string JackPorts() {
  std::string out;
  if (FILE* p = popen("jack_lsp 2>/dev/null", "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Ticks of the notes of the file: irregular gaps, each note 60 ticks long
// and ended before the next begins (480 ticks a quarter at 120 BPM).
std::vector<int> NoteTicks() {
  std::vector<int> ticks;
  int t = 0;
  for (int i = 0; i < 40; ++i) {
    ticks.push_back(t);
    t += 120 + 4 * ((i * 37) % 29);
  }
  return ticks;
}

std::string NotesFile(const std::vector<int>& ticks) {
  std::vector<uint8_t> ev;
  auto vlq = [&ev](uint32_t v) {
    uint8_t b[5];
    int n = 0;
    do {
      b[n++] = v & 0x7F;
      v >>= 7;
    } while (v);
    while (n--) ev.push_back(static_cast<uint8_t>(b[n] | (n ? 0x80 : 0)));
  };
  int now = 0;
  for (size_t i = 0; i < ticks.size(); ++i) {
    const uint8_t key = static_cast<uint8_t>(48 + i % 24);
    vlq(static_cast<uint32_t>(ticks[i] - now));
    ev.insert(ev.end(), {0x90, key, 100});
    vlq(60);
    ev.insert(ev.end(), {0x80, key, 0});
    now = ticks[i] + 60;
  }
  return test::FormatZeroMidiFile(ev);
}

class JackMidiEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    jackd_ = test::StartDummyJackd("midi", kRate, kFrames);
    setenv("VXW_MIDI", "jack", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    // A first run with a JACK server: the JACK audio driver is offered; the
    // wave devices stay.
    AnswerBox(QMessageBox::No);
    EnsureFoldersInitialised();
    test::WriteFileBytes(SettingsFolder + GetIniFileName(), "[Input Ports]\nJACK MIDI In 1\n[Output Ports]\nJACK MIDI Out 1\n");
  }
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 10; ++i) Pump();
    ProgramTest::TearDown();
    client_.Close();
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();  // our JACK client goes before the server
    test::StopDummyJackd(jackd_);
  }
  bool StartWithClient() {
    if (jackd_ <= 0) return false;
    if (!StartUp() || !client_.Open()) return false;
    return WaitFor([this] { return jack_port_by_name(client_.Client, "vxw:midi_out_1") != nullptr; }, 10000);
  }
  bool PlayFile(const std::vector<int>& ticks) {
    const std::string path = test::TestHome() + "jack_notes.mid";
    test::WriteFileBytes(path, NotesFile(ticks));
    LoadAFile(path, false, false, false);
    return Song.TrackVars->EventCount[1] > 0;
  }
  pid_t jackd_ = -1;
  TMidiClient client_;
};

// Every note of the file reaches the client at the frame of its own time:
// measured against the earliest offset, none is more than 1 ms late. A
// frame's time is the server's, as its cycle's start puts it: what the
// program places its messages by, so a server that ran its cycles late on a
// busy machine moves the notes and their times alike. A message the engine
// handed over after its frame's cycle had begun (a machine that held the
// engine's timer off beyond its margin) goes at the first frame still free,
// the cycle's first or the one of the message before it: such a late note is
// named but not counted, as is one near a cycle the server dropped. Any other
// late note is one the program put at a wrong frame.
TEST_F(JackMidiEndToEnd, PlayedNotesLandAtTheirOwnFrames) {
  ASSERT_TRUE(StartWithClient()) << "no JACK server or client";
  const std::vector<int> ticks = NoteTicks();
  ASSERT_TRUE(PlayFile(ticks));
  ASSERT_EQ(jack_connect(client_.Client, "vxw:midi_out_1", "midirec:in"), 0);
  form->PlayButtonClick();
  const size_t want = ticks.size() * 2;
  // Every note, or the song played to its end and what it sent come through.
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 10000));
  WaitFor([this, want] { return client_.Notes().size() >= want || !Song.Switches->ClockRunning.load(); }, 30000);
  form->StopButtonClick();
  const bool all = WaitFor([this, want] { return client_.Notes().size() >= want; }, 2000);
  // A cycle the server dropped may take messages with it; only then may one be missing.
  if (!all && client_.Xruns.load() > 0)
    GTEST_SKIP() << "the server dropped " << client_.Xruns.load() << " cycles (a busy machine) and with them "
                 << want - client_.Notes().size() << " of the " << want << " messages";
  ASSERT_TRUE(all) << "received " << client_.Notes().size() << " of " << want << " with no cycle dropped";
  const std::vector<TMidiClient::TEvent> got = client_.Notes();

  // The song's own notes, as the file loaded: their times at its tempo.
  std::vector<int> songTicks;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) {
      songTicks.push_back(e->TimeStamp);
      songTicks.push_back(e->TimeStamp + e->Dur);
    }
  ASSERT_EQ(songTicks.size(), want);
  const double msPerTick = 60000.0 / (Song.TempoVars->BPM * Song.TempoVars->PPQ);
  std::vector<double> offsets;
  for (size_t i = 0; i < want; ++i) {
    const bool on = i % 2 == 0;
    const bool gotOn = (got[i].Bytes[0] & 0xF0) == 0x90 && got[i].Bytes[2] > 0;
    ASSERT_EQ(gotOn, on) << "event " << i;
    EXPECT_EQ(got[i].Bytes[1], 48 + (i / 2) % 24) << "event " << i;
    offsets.push_back(got[i].MomentUs / 1000.0 - songTicks[i] * msPerTick);
  }
  const double base = *std::min_element(offsets.begin(), offsets.end());
  std::vector<double> late;
  int excused = 0;
  for (size_t i = 0; i < want; ++i) {
    const double ms = offsets[i] - base;
    const bool firstFree = got[i].Frame == got[i].CycleStart || (i > 0 && got[i].Frame == got[i - 1].Frame);
    if (ms > 1.0 && (firstFree || client_.XrunNear(got[i].Frame))) {
      std::printf("event %zu at tick %d came %.3f ms late, handed over late or near a dropped cycle\n", i,
                  songTicks[i], ms);
      ++excused;
      continue;
    }
    late.push_back(ms);
    EXPECT_LE(ms, 1.0) << "event " << i << " at tick " << songTicks[i] << " is " << ms << " ms late";
  }
  std::sort(late.begin(), late.end());
  ASSERT_FALSE(late.empty());
  std::printf("JACK MIDI out: median %.3f ms, max %.3f ms late over %zu events (%d excused)\n", late[late.size() / 2],
              late.back(), late.size(), excused);
  EXPECT_LE(excused, static_cast<int>(want) / 2) << "too few events to judge";
}

// A sequence played into the program's input at exact frames while it
// records lands where it was played, within one tick, notes and lengths: the
// times of their frames by the server's clock (as the program stamps input),
// so cycles a busy machine made the server run late move both alike.
TEST_F(JackMidiEndToEnd, RecordedInputLandsWithinOneTick) {
  ASSERT_TRUE(StartWithClient()) << "no JACK server or client";
  ASSERT_TRUE(WaitFor([this] { return jack_port_by_name(client_.Client, "vxw:midi_in_1") != nullptr; }, 10000));
  ASSERT_EQ(jack_connect(client_.Client, "midirec:out", "vxw:midi_in_1"), 0);
  ConfigVars.CountInBarCount = 0;
  const int ppq = Song.TempoVars->PPQ;
  const double framesPerTick = kRate * 60.0 / (Song.TempoVars->BPM * ppq);
  // Irregular starts, lengths of a sixteenth to a quarter.
  std::vector<std::pair<int, int>> notes;  // start tick, length
  int t = 0;
  for (int i = 0; i < 24; ++i) {
    notes.emplace_back(t, ppq / 4 + (i * 29) % (ppq * 3 / 4));
    t += ppq / 2 + (i * 53) % ppq;
  }
  // Tagged with the note's number, negative for its end.
  for (size_t i = 0; i < notes.size(); ++i) {
    const uint8_t key = static_cast<uint8_t>(60 + i % 12);
    const int32_t tag = static_cast<int32_t>(i) + 1;
    client_.Plan.push_back({static_cast<jack_nframes_t>(notes[i].first * framesPerTick + 0.5), {0x90, key, 90}, tag});
    client_.Plan.push_back({static_cast<jack_nframes_t>((notes[i].first + notes[i].second) * framesPerTick + 0.5),
                            {0x80, key, 0},
                            -tag});
  }
  std::sort(client_.Plan.begin(), client_.Plan.end(),
            [](const TMidiClient::TEvent& a, const TMidiClient::TEvent& b) { return a.Frame < b.Frame; });
  form->findChild<QAction*>(QStringLiteral("MenuRecord"))->trigger();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load(); }, 10000));
  client_.PlanStart.store(jack_frame_time(client_.Client) + kRate / 4);
  client_.PlanArmed.store(true);
  ASSERT_TRUE(WaitFor([this] { return client_.PlanNext.load() == client_.Plan.size(); }, 30000));
  // Every message played has reached the take before it is stopped.
  const int32_t sent = static_cast<int32_t>(client_.Plan.size());
  const bool allIn = WaitFor([sent] { return Takes.ScratchEventCount >= sent; }, 10000);
  const int32_t taken = Takes.ScratchEventCount;
  AnswerBox(QMessageBox::Yes);  // keep the take
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  for (int i = 0; i < 10; ++i) Pump();
  // A cycle the server dropped may take messages with it; only then may one be missing.
  if (!allIn && client_.Xruns.load() > 0)
    GTEST_SKIP() << "the server dropped " << client_.Xruns.load() << " cycles (a busy machine) and with them "
                 << sent - taken << " of the " << sent << " messages";
  EXPECT_TRUE(allIn) << taken << " of " << sent << " messages reached the take with no cycle dropped";

  const int track = Song.TrackVars->RecordTrack;
  std::vector<EvPntr> got;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) got.push_back(e);
  ASSERT_EQ(got.size(), notes.size()) << "notes recorded on track " << track;
  if (client_.Xruns.load() > 0) std::printf("the server dropped %d cycles while recording\n", client_.Xruns.load());
  // When each note began and ended by the server's clock, in ticks.
  const double ticksPerUs = ppq * Song.TempoVars->BPM / 60e6;
  std::vector<int64_t> onUs(notes.size()), offUs(notes.size());
  for (const TMidiClient::TEvent& e : client_.Plan)
    (e.Tag > 0 ? onUs : offUs)[static_cast<size_t>(std::abs(e.Tag) - 1)] = e.MomentUs;
  int worst = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(got[i]->ByteB, 60 + i % 12) << "note " << i;
    const int playedStart = static_cast<int>(std::lround((onUs[i] - onUs[0]) * ticksPerUs));
    const int playedLength = static_cast<int>(std::lround((offUs[i] - onUs[i]) * ticksPerUs));
    const int start = (got[i]->TimeStamp - got[0]->TimeStamp) - playedStart;
    const int length = got[i]->Dur - playedLength;
    worst = std::max({worst, std::abs(start), std::abs(length)});
    if (client_.Xruns.load() > 0) continue;
    EXPECT_LE(std::abs(start), 1) << "note " << i << " starts " << start << " ticks off";
    EXPECT_LE(std::abs(length), 1) << "note " << i << " is " << length << " ticks off in length";
  }
  std::printf("JACK MIDI in: worst %d ticks off over %zu notes (PPQ %d)\n", worst, notes.size(), ppq);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Recording with a count-in: notes played during it go at the start of the
// take with the lengths they were played; one held from the count-in into
// the song keeps its whole length; none comes out without length.
TEST_F(JackMidiEndToEnd, NotesOfTheCountInKeepTheirLengths) {
  ASSERT_TRUE(StartWithClient()) << "no JACK server or client";
  ASSERT_TRUE(WaitFor([this] { return jack_port_by_name(client_.Client, "vxw:midi_in_1") != nullptr; }, 10000));
  ASSERT_EQ(jack_connect(client_.Client, "midirec:out", "vxw:midi_in_1"), 0);
  ASSERT_NEAR(Song.TempoVars->BPM, 120.0, 0.01) << "a count-in of 2 s is played to";
  ConfigVars.CountInBarCount = 1;
  // ms after the plan starts (0.1 s into the count-in); key 67 is struck
  // 0.15 s before the song starts and released 0.6 s into it.
  const struct {
    int Ms;
    uint8_t Key;
    bool On;
  } played[] = {{0, 60, true},      {150, 60, false},  {400, 62, true},  {600, 62, false}, {800, 64, true},
                {900, 64, false},   {1200, 65, true},  {1400, 65, false}, {1750, 67, true}, {2500, 67, false}};
  for (const auto& p : played)
    client_.Plan.push_back({static_cast<jack_nframes_t>(p.Ms * (kRate / 1000)),
                            {static_cast<uint8_t>(p.On ? 0x90 : 0x80), p.Key, static_cast<uint8_t>(p.On ? 100 : 0)},
                            p.On ? p.Key : -p.Key});
  // The main thread waits out the count-in: a thread of the test starts the
  // plan when it begins.
  std::atomic<bool> countedIn{false};
  std::thread starter([this, &countedIn] {
    const int64_t giveUp = MicroTime() + 20000000;
    while (!InCountDown() && MicroTime() < giveUp) std::this_thread::sleep_for(std::chrono::microseconds(200));
    countedIn = InCountDown();
    client_.PlanStart.store(jack_frame_time(client_.Client) + kRate / 10);
    client_.PlanArmed.store(true);
  });
  form->findChild<QAction*>(QStringLiteral("MenuRecord"))->trigger();
  starter.join();
  ASSERT_TRUE(countedIn.load()) << "recording did not count in";
  ASSERT_TRUE(WaitFor([this] { return client_.PlanNext.load() == client_.Plan.size(); }, 20000));
  const int32_t sent = static_cast<int32_t>(client_.Plan.size());
  const bool allIn = WaitFor([sent] { return Takes.ScratchEventCount >= sent; }, 10000);
  const int32_t taken = Takes.ScratchEventCount;
  AnswerBox(QMessageBox::Yes);  // keep the take
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  for (int i = 0; i < 10; ++i) Pump();
  // A cycle the server dropped may take messages with it; only then may one be missing.
  if (!allIn && client_.Xruns.load() > 0)
    GTEST_SKIP() << "the server dropped " << client_.Xruns.load() << " cycles (a busy machine) and with them "
                 << sent - taken << " of the " << sent << " messages";
  EXPECT_TRUE(allIn) << taken << " of " << sent << " messages reached the take with no cycle dropped";

  const int track = Song.TrackVars->RecordTrack;
  const double ticksPerMs = Song.TempoVars->PPQ * Song.TempoVars->BPM / 60000.0;
  std::map<int, EvPntr> notes;  // by key
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) {
      EXPECT_GT(e->Dur, 0) << "key " << int(e->ByteB) << " at tick " << e->TimeStamp << " has no length";
      notes[e->ByteB] = e;
    }
  ASSERT_EQ(notes.size(), 5u);
  // Each note as long as it was held by the server's clock (150, 200, 100,
  // 200 and 750 ms unless a busy machine made the server run cycles late).
  std::map<int, int64_t> onUs, offUs;
  for (const TMidiClient::TEvent& e : client_.Plan) (e.Tag > 0 ? onUs : offUs)[std::abs(e.Tag)] = e.MomentUs;
  for (const int key : {60, 62, 64, 65, 67}) {
    SCOPED_TRACE("key " + std::to_string(key));
    EXPECT_EQ(notes[key]->TimeStamp, Song.RecordStartTick) << "a note of the count-in goes at the start";
    EXPECT_NEAR(notes[key]->Dur, (offUs[key] - onUs[key]) / 1000.0 * ticksPerMs, 1.0);
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The server dies while a song plays: a message names the devices and the
// transport stops. When a server runs again the devices come back by
// themselves and Play reaches it.
TEST_F(JackMidiEndToEnd, AServerThatDiesIsReportedAndStopsTheTransport) {
  ASSERT_TRUE(StartWithClient()) << "no JACK server or client";
  std::vector<int> ticks;
  for (int i = 0; i < 400; ++i) ticks.push_back(i * 240);  // over 50 s
  ASSERT_TRUE(PlayFile(ticks));
  ASSERT_EQ(jack_connect(client_.Client, "vxw:midi_out_1", "midirec:in"), 0);
  for (int i = 0; i < 20; ++i) Pump();  // the program notes the connection
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([this] { return client_.Notes().size() >= 4; }, 10000));
  ASSERT_TRUE(Song.Switches->ClockRunning.load());

  std::string lostText;
  answers.push_back([&lostText](QDialog* d) {
    lostText = test::BoxText(d).toStdString();
    test::SaveScreenshot(d, "jack_midi_lost");
    test::ProgramTest::Press(d, QMessageBox::Ok);
  });
  client_.Close();
  // Stopped rather than killed: a killed server leaves its entry in the
  // machine's JACK server table, and a few such runs fill it.
  test::StopDummyJackd(jackd_);
  ASSERT_TRUE(WaitFor([&lostText] { return !lostText.empty(); }, 10000)) << "no message";
  EXPECT_NE(lostText.find("JACK MIDI Out 1"), std::string::npos) << lostText;
  EXPECT_NE(lostText.find("JACK MIDI In 1"), std::string::npos) << lostText;
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000)) << "the transport runs on";

  // The new server is watched from other processes: this process's JACK
  // library keeps the dead server's client table, so a second client of the
  // test in it is refused, while the program's own client comes back.
  jackd_ = test::StartDummyJackd("midi", kRate, kFrames);
  ASSERT_GT(jackd_, 0);
  ASSERT_TRUE(WaitFor([] { return JackPorts().find("vxw:midi_out_1") != std::string::npos; }, 10000))
      << "the program's output did not come back: " << JackPorts();
  EXPECT_NE(JackPorts().find("vxw:midi_in_1"), std::string::npos) << "the program's input did not come back";
  const std::string dump = test::TestHome() + "midi_dump.txt";
  const std::string dumpPid = test::TestHome() + "midi_dump.pid";
  ASSERT_EQ(std::system(("stdbuf -oL jack_midi_dump vxmon >'" + dump + "' 2>/dev/null & echo $! >'" + dumpPid + "'").c_str()), 0);
  ASSERT_TRUE(WaitFor([] { return JackPorts().find("vxmon:input") != std::string::npos; }, 10000));
  ASSERT_EQ(std::system("jack_connect vxw:midi_out_1 vxmon:input"), 0);
  for (int i = 0; i < 20; ++i) Pump();
  form->PlayButtonClick();
  auto noteOns = [&dump] {
    const std::string text = test::ReadFileBytes(dump);
    size_t n = 0;
    for (size_t at = text.find(" 90 "); at != std::string::npos; at = text.find(" 90 ", at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(WaitFor([&noteOns] { return noteOns() >= 4; }, 10000))
      << "nothing played to the new server: " << test::ReadFileBytes(dump);
  ::kill(std::stoi("0" + test::ReadFileBytes(dumpPid)), SIGTERM);
  form->StopButtonClick();

  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace jack_midi_e2e
}  // namespace vx
