// The tool request's groups and the placement of a tool's reply, on a song
// of the running program: the tail room of a piece ("AppendMaxMS"), a reply
// that does not say success, a group whose output number differs from its
// input's, results outside the allowed folders, and the removal of the old
// audio on the last slots of both halves (48 and 96).
#include <filesystem>
#include <fstream>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "platform/paths.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "editing/audio_tools/audio_tool_run.h"
#include "editing/audio_tools/pitch_to_midi_run.h"
#include "song/exchange_lines.h"
#include "editing/undo_history.h"
#include "mainwindow/ui/main_form.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

std::vector<std::pair<int32_t, int32_t>> RegionSpans(int slot) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if (e->EventType == kAudioEventType) out.push_back({e->TimeStamp, GetWaveEvent(e)->WaveDataSize});
  return out;
}

class AudioToolRequests : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!HaveSox()) GTEST_SKIP() << "sox missing";
    ASSERT_TRUE(StartUp());
    SetSongAudioFormat(44100, 16);
    // 120 BPM at 480 ticks a quarter: 0.96 ticks a millisecond.
    Song.TempoVars->PPQ = 480;
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
    ASSERT_EQ(MsToTicks(500, false), 480);
  }
  std::string Tone(const std::string& name, double seconds) {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine 330 vol 0.3");
    return path;
  }
  void Place(int track, int32_t tick, const std::string& path, uint8_t type = 2) {
    Song.TrackVars->TrackType[track > kSongTrackCount ? track - kSongTrackCount : track] = type;
    ASSERT_TRUE(InsertWaveFileIntoTrack(tick, kInsertWaveOverwrite, track, path, false, false, 0, false));
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string Request(int slot, int32_t from, int32_t thru) {
    ToolRun.ToolRequestWriting = true;
    ToolRun.ToolRequestCount = 0;
    ToolRun.ToolRequestText.clear();
    ToolRun.ToolRequestTrack = slot;
    PassSlotRegionsToRequest(slot, from, thru);
    ToolRun.ToolRequestWriting = false;
    return ToolRun.ToolRequestText;
  }
  std::string dir = MakeTempDir("toolreq");
};

TEST_F(AudioToolRequests, TailRoomOfAPiece) {
  // Track 1: a 1 s region, then one starting 800 ms after it ends. Track 2:
  // a lone region. Ticks at 120 BPM and PPQ 480 fall on whole milliseconds
  // every 12 ticks (25 ms).
  ASSERT_EQ(Song.TempoVars->PPQ, 480);
  const int32_t secondStart = MsToTicks(1800, false);
  ASSERT_NEAR(TicksToMsFloat(secondStart), 1800.0, 1e-6);
  Place(1, 0, Tone("a", 1.0));
  Place(1, secondStart, Tone("b", 0.5));
  Place(2, 0, Tone("c", 1.0));
  struct TCase {
    const char* what;
    int slot;
    int32_t fromMs, thruMs;
    const char* expect;
  } cases[] = {
      {"to the end of its file, next region 800 ms on", 1, 200, 1500, "AppendMaxMS=1=800\r\n"},
      {"in the middle of its file", 1, 200, 600, "AppendMaxMS=1=0\r\n"},
      {"the last event of the track", 2, 200, 1500, "AppendMaxMS=1=5000\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string r = Request(c.slot, MsToTicks(c.fromMs, false), MsToTicks(c.thruMs, false));
    EXPECT_NE(r.find(c.expect), std::string::npos) << r;
    EXPECT_NE(r.find("TrackNumber=1=" + std::to_string(c.slot) + "\r\n"), std::string::npos) << r;
  }
  // The middle piece's frames: from 200 ms to 600 ms of the file.
  const std::string r = Request(1, MsToTicks(200, false), MsToTicks(600, false) - 1);
  EXPECT_NE(r.find("StartFrame=1=8820\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("EndFrame=1=26459\r\n"), std::string::npos) << r;
}

TEST_F(AudioToolRequests, RepliesAndGroupsDecideWhatIsPlaced) {
  Place(1, 0, Tone("a", 2.0));
  Song.TrackVars->CurrentTrack = 1;
  const auto before = RegionSpans(1);
  const std::string folder = MakeTempDir("toolfolder");
  const std::string result = NewTempWaveFileName();
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + result + "' synth 0.25 sine 880 vol 0.3");
  const std::string outside = dir + "outside.wav";
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + outside + "' synth 0.25 sine 880 vol 0.3");
  const std::string input = GetWaveEvent(Song.TrackEventHeads[1])->TempFileName;
  FromValue = MsToTicks(500, false);
  ThruValue = MsToTicks(1000, false);
  auto run = [&](const std::string& reply, const std::string& groups) {
    std::ofstream(folder + "OUTPUT.TXT", std::ios::binary) << reply;
    std::ofstream(folder + "INPUT.TXT", std::ios::binary) << "Tool=1\r\n" << groups << "OutputToSingleWav=false\r\n";
    EXPECT_TRUE(AddUndoLevel(kUndoAudioEffect, false, -1));
    return PlaceAudioToolResultsIn(folder, false);
  };
  const std::string tick = std::to_string(FromValue);
  const uint8_t levels = UndoVars.UndoHistory->Head;

  // No "SUCCESS=TRUE": nothing changes and the level goes.
  EXPECT_FALSE(run("SUCCESS=FALSE\r\nsuccess = truely\r\n", "Input=1=" + input + "\r\nOutput=1=" + result +
                                                                "\r\nTrackNumber=1=1\r\nVXWTicks=1=" + tick + "\r\n"));
  EXPECT_EQ(RegionSpans(1), before);
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels);

  // An output numbered apart from its input leaves the input to be placed
  // (as a copy of its own).
  boxes.clear();
  EXPECT_TRUE(run("  success=true \r\n", "Input=1=" + input + "\r\nOutput=2=" + result +
                                             "\r\nTrackNumber=1=1\r\nVXWTicks=1=" + tick + "\r\n"));
  auto spans = RegionSpans(1);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[1].first, FromValue);
  EXPECT_EQ(spans[1].second, before[0].second);
  EXPECT_NE(GetWaveEvent(Song.TrackEventHeads[1]->next)->TempFileName, input);
  Trigger(form->MenuUndo);
  EXPECT_EQ(RegionSpans(1), before);

  // A result outside the temporary and tool folders, or one that does not
  // exist, is not placed and is named in a message; the old audio is gone.
  AnswerBox(QMessageBox::Ok);
  EXPECT_TRUE(run("SUCCESS=TRUE\r\n", "Input=1=" + input + "\r\nOutput=1=" + outside +
                                          "\r\nTrackNumber=1=1\r\nVXWTicks=1=" + tick + "\r\n"));
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(outside), std::string::npos) << boxes.back();
  EXPECT_EQ(RegionSpans(1).size(), 2u);
  Trigger(form->MenuUndo);
  EXPECT_EQ(RegionSpans(1), before);

  // A place past the song's last tick is refused the same way, and the
  // song's end stays where its times can hold it.
  AnswerBox(QMessageBox::Ok);
  boxes.clear();
  EXPECT_TRUE(run("SUCCESS=TRUE\r\n", "Input=1=" + input + "\r\nOutput=1=" + result +
                                          "\r\nTrackNumber=1=1\r\nVXWTicks=1=2147480000\r\n"));
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(result), std::string::npos) << boxes.back();
  EXPECT_EQ(RegionSpans(1).size(), 2u);
  EXPECT_LT(std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick), MsToTicks(3000, false));
  Trigger(form->MenuUndo);
  EXPECT_EQ(RegionSpans(1), before);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioToolRequests, RemovalReachesTheLastSlotOfBothHalves) {
  const std::string tone = Tone("s", 2.0);
  Song.TrackVars->TrackType[48] = 3;
  Place(48, 0, tone, 3);
  Place(96, 0, tone, 3);
  Song.TrackVars->CurrentTrack = 48;
  const int32_t from = MsToTicks(500, false), thru = MsToTicks(1000, false) - 1;
  ASSERT_TRUE(AddUndoLevel(kUndoAudioEffect, false, -1));
  RemoveAudioInRange(from, thru, false, 1);
  for (int slot : {48, 96}) {
    SCOPED_TRACE(slot);
    const auto spans = RegionSpans(slot);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].first, 0);
    EXPECT_EQ(spans[1].first, thru + 1);
  }
  Trigger(form->MenuUndo);
  EXPECT_EQ(RegionSpans(48).size(), 1u);
  EXPECT_EQ(RegionSpans(96).size(), 1u);
}

// One result record: time and duration in milliseconds.
std::string PqmRecord(int32_t ms, uint8_t status, uint8_t key, uint16_t durationMs) {
  std::string r;
  for (int i = 0; i < 4; ++i) r.push_back(char((uint32_t(ms) >> (8 * i)) & 0xFF));
  r += std::string{char(status), char(key), char(100), 0};
  r.push_back(char(durationMs & 0xFF));
  r.push_back(char(durationMs >> 8));
  r += std::string(2, '\0');
  return r;
}

TEST_F(AudioToolRequests, PitchResultRecordsBecomeNotes) {
  ASSERT_EQ(Song.TempoVars->PPQ, 480);
  const std::string wave = AudioTempFolderPath() + "#pitch.WAV";
  WriteFileBytes(AudioTempFolderPath() + "#pitch.PQM", PqmRecord(500, 0x90, 60, 250) + PqmRecord(900, 0xF0, 61, 10) +
                                               PqmRecord(950, 0x7F, 62, 10) + PqmRecord(1000, 0x91, 64, 65535));
  Song.TrackVars->TrackType[5] = 1;
  ImportPitchToMidiFile(wave, 5, 0);
  std::vector<std::tuple<int, int32_t, int>> got;
  for (EvPntr e = Song.TrackEventHeads[5]; e; e = e == Song.TrackEventTails[5] ? nullptr : e->next)
    got.push_back({e->ByteB, e->TimeStamp, e->Dur});
  ASSERT_EQ(got.size(), 2u);  // the system and running-status records are skipped
  EXPECT_EQ(got[0], (std::tuple<int, int32_t, int>{60, 480, 240}));
  EXPECT_EQ(std::get<1>(got[1]), 960);
  EXPECT_EQ(std::get<2>(got[1]), MsToTicks(66535, false) - 960);  // 65.5 s at 120 BPM, below 16 bits

  // At 240 BPM the same 65.5 s run past 16 bits and are clamped.
  TempoHead->Tempo = 240;
  RecalcTempoMapMs();
  ChaseTempoToTick(0);
  WriteFileBytes(AudioTempFolderPath() + "#pitch.PQM", PqmRecord(0, 0x90, 60, 65535));
  ImportPitchToMidiFile(wave, 6, 0);
  ASSERT_NE(Song.TrackEventHeads[6], nullptr);
  EXPECT_EQ(Song.TrackEventHeads[6]->Dur, 65535);

  // Notes before the piece or beyond the song's last tick are left out; the
  // song's end stays within its times.
  WriteFileBytes(AudioTempFolderPath() + "#pitch.PQM", PqmRecord(INT32_MAX - 5, 0x90, 60, 100) +
                                               PqmRecord(-2000, 0x90, 61, 100) +
                                               PqmRecord(10000000, 0x90, 62, 100) + PqmRecord(250, 0x90, 63, 100));
  ImportPitchToMidiFile(wave, 7, 0);
  got.clear();
  for (EvPntr e = Song.TrackEventHeads[7]; e; e = e == Song.TrackEventTails[7] ? nullptr : e->next) got.push_back({e->ByteB, e->TimeStamp, e->Dur});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<0>(got[0]), 63);
  UpdateSongEnd();
  EXPECT_LE(Song.TimeVars->EndTick, MsToTicks(1000, false));
}

// The request lines name the waves whose ".PQM" results are read: only
// results in the temporary or the tool's folder are taken; one elsewhere is
// left unread (and in place) with a message naming it.
TEST_F(AudioToolRequests, PitchResultsComeFromTheTemporaryFolderOnly) {
  const std::string folder = PitchToMidiFolder();
  WriteFileBytes(AudioTempFolderPath() + "#in.PQM", PqmRecord(500, 0x90, 60, 250));
  WriteFileBytes(dir + "out.PQM", PqmRecord(500, 0x90, 72, 250));
  WriteFileBytes(folder + "OUTPUT.TXT", "SUCCESS=TRUE\r\n");
  WriteFileBytes(folder + "INPUT.TXT", "Input=1=" + dir + "out.WAV\r\nTrackNumber=1=1\r\nVXWTicks=1=0\r\n"
                                       "Input=2=" + AudioTempFolderPath() + "#in.WAV\r\nTrackNumber=2=1\r\nVXWTicks=2=0\r\n"
                                       "Input=3=" + AudioTempFolderPath() + "../out.WAV\r\nTrackNumber=3=1\r\nVXWTicks=3=0\r\n");
  const size_t logged = FlashMessageLog.size();
  ImportPitchToMidiResults(1);
  std::vector<int> keys;
  for (int t = 1; t <= 48; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) keys.push_back(e->ByteB);
  EXPECT_EQ(keys, std::vector<int>{60});
  EXPECT_EQ(ReadFileBytes(dir + "out.PQM"), PqmRecord(500, 0x90, 72, 250));
  int named = 0;
  for (size_t i = 0; i + logged < FlashMessageLog.size(); ++i) named += FlashMessageLog[i].find("out.PQM") != std::string::npos;
  EXPECT_EQ(named, 2);
}

TEST_F(AudioToolRequests, PitchNotesGoToTheNextFreeTrack) {
  for (int t = 1; t <= 47; ++t) InsertEvent(t, 0x90, 60, 100, 0, 10, false);
  EXPECT_EQ(NewTrackForPitchToMidi(), 48);
  EXPECT_EQ(Song.TrackVars->TrackType[48], 1);
  EXPECT_EQ(Song.TrackVars->PlayState[48], 2);
  InsertEvent(48, 0x90, 60, 100, 0, 10, false);
  EXPECT_EQ(NewTrackForPitchToMidi(), 0);
  EvPntr walk = nullptr;
  FreeEventRange(walk, Song.TrackEventHeads[20], Song.TrackEventTails[20], true);
  Song.TrackEventHeads[20] = Song.TrackEventTails[20] = Song.TrackEventCursors[20] = nullptr;
  Song.TrackVars->EventCount[20] = 0;
  EXPECT_EQ(NewTrackForPitchToMidi(), 20);
}

TEST_F(AudioToolRequests, PitchToMidiRefusesAStereoTrack) {
  const std::string tone = Tone("st", 1.0);
  Place(3, 0, tone, 3);
  Place(51, 0, tone, 3);
  Song.TrackVars->CurrentTrack = 3;
  AnswerBox(QMessageBox::Ok);
  RunPitchToMidiTool(0, MsToTicks(900, false));
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
  EXPECT_NE(boxes.back().find("not a mono Audio Track"), std::string::npos) << boxes.back();
  EXPECT_EQ(HighestUsedTrack(), 51);
}

}  // namespace
}  // namespace vx::test
