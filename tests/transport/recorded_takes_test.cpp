/*
 * Checks what becomes of a recording once playback stops: notes are paired with their ends, the
 * user is asked, and MIDI, keyboard events, mixer moves or audio files are kept on tracks or
 * thrown away. A test fills the scratch take, the Takes lists or the take files, sets the record
 * track and calls StopRecordingRun; then it looks at the tracks, the files and the questions
 * asked. Services that would open dialogs or insert wave files are replaced by lambdas that note
 * their arguments. Tracks must be filled before anything is recorded, because inserting events
 * uses the scratch list too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "audio/base/audio_module.h"
#include "audioengine/wave_in_record.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "song/song_audio_format.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/transport/transport_fixture.h"

namespace vx::test {
namespace {

using RecordedTakes = TransportTest;

// A recorded channel message as the engine reports it; one played during the
// count-in comes at the start tick with the ticks it came before the start.
void Record(int32_t tick, uint8_t status, uint8_t d1, uint8_t d2, int32_t beforeStart = 0) {
  // The tick is split over both words: its low 16 bits share the first with the count-in ticks,
  // and bits 16 to 23 go into the top byte of the message. Tick 70000 (0x11170) is sent as 0x1170
  // and a top byte of 1.
  const uint32_t msg = status | (d1 << 8) | (d2 << 16) | (((tick >> 16) & 0xFF) << 24);
  AddRecordedInput((tick & 0xFFFF) | (beforeStart << 16), static_cast<int32_t>(msg));
}

// Appends a node to a recorded list (mixer moves, keyboard events).
void AddToList(TRecordedList& l, int32_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  ASSERT_NE(e, nullptr);
  *e = EvRec{};
  e->EventType = status;
  e->ByteB = d1;
  e->ByteC = d2;
  e->TimeStamp = tick;
  // The first node also becomes the Cursor; later ones are hung behind the tail, so callers must
  // add events in tick order.
  if (l.Tail) l.Tail->next = e;
  else l.Head = l.Cursor = e;
  l.Tail = e;
  ++l.Count;
}

// The run has stopped with this recorded; StopPlayback hands it over.
void StopRecordingRun(bool keepTake) {
  // StopPlayback has to find the recording flag set; no real run was started here.
  Song.Switches->Recording = true;
  StopPlayback(keepTake);
}

// One input sequence and the events expected from it. A row of In with only four values has 0 as
// its fifth, meaning it was not played in the count-in.
struct TPairCase {
  const char* Name;
  std::vector<std::array<int32_t, 5>> In;   // tick, status, data 1, data 2, ticks before the start
  std::vector<std::array<int32_t, 4>> Out;  // tick, note, velocity, length
};

// A note struck again before its end replaces the first one. Lengths stay within 1 and 65535: both
// ends on one tick give 1, and 70000 ticks give 65535. A note never released is dropped, while the
// controller beside it stays. Count-in notes start at tick 0 but keep their played length: 300 -
// 150 = 150, and 100 before plus 40 after the start = 140.
TEST_F(RecordedTakes, NotesArePairedWithTheirEnds) {
  const TPairCase cases[] = {
      {"struck again", {{0, 0x90, 60, 100}, {100, 0x90, 60, 90}, {200, 0x80, 60, 0}}, {{100, 60, 90, 100}}},
      {"velocity 0 ends", {{0, 0x90, 60, 100}, {50, 0x90, 60, 0}}, {{0, 60, 100, 50}}},
      {"channels apart",
       {{0, 0x90, 60, 100}, {10, 0x91, 60, 80}, {30, 0x81, 60, 0}, {60, 0x80, 60, 0}},
       {{0, 60, 100, 60}, {10, 60, 80, 20}}},
      {"held longer than a length can say", {{0, 0x90, 60, 100}, {70000, 0x80, 60, 0}}, {{0, 60, 100, 65535}}},
      {"never released", {{0, 0x90, 60, 100}, {10, 0xB0, 7, 90}}, {{10, 7, 90, 0}}},
      {"both ends on one tick", {{10, 0x90, 60, 100}, {10, 0x80, 60, 0}}, {{10, 60, 100, 1}}},
      {"played during the count-in",
       {{0, 0x90, 60, 100, 300}, {0, 0x80, 60, 0, 150}, {0, 0x90, 62, 100, 100}, {40, 0x80, 62, 0}},
       {{0, 60, 100, 150}, {0, 62, 100, 140}}},
  };
  for (const auto& c : cases) {
    for (const auto& e : c.In) Record(e[0], e[1], e[2], e[3], e[4]);
    PairScratchNotes();
    std::vector<std::array<int32_t, 4>> got;
    // The walk ends at ScratchTail itself and does not rely on the tail's next pointer.
    for (EvPntr e = ScratchHead; e; e = e == ScratchTail ? nullptr : e->next)
      got.push_back({e->TimeStamp, e->ByteB, e->ByteC, e->Dur});
    EXPECT_EQ(got, c.Out) << c.Name;
    EXPECT_EQ(Takes.ScratchEventCount, static_cast<int32_t>(c.Out.size())) << c.Name;
    // The next case must start from an empty scratch take, or its events would be added to these.
    FreeScratchTake();
  }
}

// With keepTake false no question is asked: the scratch take is freed, the track keeps its single
// event and no recovery song is written.
TEST_F(RecordedTakes, DiscardingAskesNothingAndLeavesTheTrack) {
  SetTrack(1, {{0, 0x90, 40, 100, 10}});
  Song.TrackVars->RecordTrack = 1;
  Record(10, 0x90, 60, 100);
  Record(20, 0x80, 60, 0);
  StopRecordingRun(false);
  EXPECT_EQ(Asked, 0);
  EXPECT_EQ(TrackEvents(1).size(), 1u);
  EXPECT_EQ(ScratchHead, nullptr);
  EXPECT_FALSE(RecoveryWritten());
}

TEST_F(RecordedTakes, NoToKeepTakeSkipsEveryLaterKind) {
  Song.TrackVars->RecordTrack = 2;
  Record(10, 0x90, 60, 100);
  Record(20, 0x80, 60, 0);
  AddToList(Takes.RecordedKeyboardEvents, 30, 0x90, 62, 100);
  // The refusal of the first question has to cover the keyboard events as well: they are freed
  // with no second question, and RefusedKeepTake records the answer.
  Answer = false;
  StopRecordingRun(true);
  EXPECT_EQ(Questions, std::vector<std::string>{PS(747)});
  EXPECT_TRUE(Takes.RefusedKeepTake);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 0);
  EXPECT_EQ(Takes.RecordedKeyboardEvents.Head, nullptr);
  EXPECT_FALSE(RecoveryWritten());
}

// The yes to the first question holds for the keyboard events too. Each on/off pair becomes one
// note, and the merge sorts by tick: 10 from MIDI, 15 already on the track, 30 from the keyboard.
TEST_F(RecordedTakes, KeptMidiAndKeyboardEventsMergeWithOneQuestion) {
  SetTrack(2, {{15, 0x90, 40, 100, 10}});
  Song.TrackVars->RecordTrack = 2;
  Record(10, 0x90, 60, 100);
  Record(20, 0x80, 60, 0);
  AddToList(Takes.RecordedKeyboardEvents, 30, 0x90, 62, 100);
  AddToList(Takes.RecordedKeyboardEvents, 40, 0x80, 62, 0);
  StopRecordingRun(true);
  EXPECT_EQ(Questions, std::vector<std::string>{PS(747)});
  const auto events = TrackEvents(2);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].B, 60);
  EXPECT_EQ(events[0].Dur, 10);
  EXPECT_EQ(events[1].B, 40);
  EXPECT_EQ(events[2].B, 62);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 3);
  // The total over the song has to grow along with the count of the track.
  EXPECT_EQ(TotalEventCount, 3);
  EXPECT_TRUE(RecoveryWritten());
}

TEST_F(RecordedTakes, RecordOnlyMixerMovesKeepsOnlyTheMoves) {
  Song.TrackVars->RecordTrack = 3;
  // With this setting at 1 the recorded notes are dropped, only the controller at tick 40 reaches
  // the track, and the question has a different text.
  SongSettings.SetByte(6443, 1);
  Record(10, 0x90, 60, 100);
  Record(20, 0x80, 60, 0);
  AddToList(Takes.RecordedMixerMoves, 40, 0xB0, 7, 90);
  StopRecordingRun(true);
  EXPECT_EQ(Questions, std::vector<std::string>{PS(748)});
  const auto events = TrackEvents(3);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, 0xB0);
  EXPECT_EQ(events[0].Tick, 40);
  SongSettings.SetByte(6443, 0);
}

TEST_F(RecordedTakes, MidiRecordedOnAnAudioTrackMovesToTheNextMidiTrack) {
  // Type 2 marks the track as audio. Its one event must still be alone there at the end, while the
  // MIDI note goes to track 3, which becomes type 1.
  Song.TrackVars->TrackType[2] = 2;
  SetTrack(2, {{0, kAudioEventType + 0, 0, 0, 0}});
  Song.TrackVars->RecordTrack = 2;
  Song.MoveTakeToMatchingTrackOption = true;
  Takes.MoveTakeToMatchingTrack = true;
  Record(10, 0x90, 60, 100);
  Record(20, 0x80, 60, 0);
  StopRecordingRun(true);
  ASSERT_EQ(Questions.size(), 2u);
  // The first question is whether to keep the take; this second one names the track it would move
  // to.
  EXPECT_EQ(Questions[1], PS(1658) + " 3?");
  EXPECT_EQ(TrackEvents(3).size(), 1u);
  EXPECT_EQ(Song.TrackVars->TrackType[3], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 1);
}

class LoopedTakes : public RecordedTakes {
 protected:
  void SetUp() override {
    RecordedTakes::SetUp();
    // One 4/4 bar loop at 120 BPM, 120 PPQ; a note in each of three passes.
    SongSettings.SetInt32(6424, 0);
    // The last tick is part of the loop, so a pass is 480 ticks long.
    SongSettings.SetInt32(6428, 479);
    Song.LoopRecording = true;
    Song.TrackVars->RecordTrack = 1;
  }
  // Inserting events builds in the scratch list: the song is made before the take.
  static void RecordPasses() {
    // The notes fall in the first, second and third pass: 490 is 10 ticks into the second and 1000
    // is 40 ticks into the third. Adding t % 7 gives the pitches 63, 60 and 66, so no pass ends a
    // note of another.
    for (int32_t t : {10, 490, 1000}) {
      Record(t, 0x90, static_cast<uint8_t>(60 + t % 7), 100);
      Record(t + 50, 0x80, static_cast<uint8_t>(60 + t % 7), 0);
    }
  }
  // Static, so that the dialog lambdas can read the answer without capturing the fixture.
  static inline bool KeepLoop = true;
};

// Each pass is shifted back by whole loops, so its note lands at its place within the loop: 10,
// 490 - 480 = 10 and 1000 - 960 = 40, on tracks 1, 2 and 3.
TEST_F(LoopedTakes, SplitPutsEachPassOnItsOwnTrackFromTheLoopStart) {
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, true);
  KeepLoop = true;
  TransportServices.AskKeepLoopedTake = [] { return KeepLoop; };
  // Counts the undo levels: the whole split must be undone in one step, not track by track.
  static int undoLevels = 0;
  undoLevels = 0;
  SettingsHooks.AddUndoLevel = [](uint8_t, int32_t, const std::string&) { return ++undoLevels > 0; };
  RecordPasses();
  StopRecordingRun(true);
  EXPECT_TRUE(Questions.empty()) << "the looped-take dialog is the only question";
  EXPECT_EQ(undoLevels, 1);
  const int32_t expected[][2] = {{1, 10}, {2, 10}, {3, 40}};
  for (const auto& [track, tick] : expected) {
    const auto events = TrackEvents(track);
    ASSERT_EQ(events.size(), 1u) << track;
    EXPECT_EQ(events[0].Tick, tick) << track;
    EXPECT_EQ(events[0].Dur, 50) << track;
  }
  // These flags and the start tick are changed only while the passes are placed; if one stayed
  // behind, the next take would be handled as part of a split.
  EXPECT_FALSE(Takes.SplittingLoopTake);
  EXPECT_FALSE(Takes.NoTakeQuestions);
  EXPECT_EQ(Song.RecordStartTick, 0);
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, false);
}

TEST_F(LoopedTakes, PassesWithoutAFreeTrackStayOnTheLastTrack) {
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, true);
  Song.TrackVars->RecordTrack = 47;
  Song.TrackVars->TrackType[48] = 2;
  // Track 48 is the last one and holds an audio event, so there is no track to take the second and
  // third pass.
  SetTrack(48, {{0, kAudioEventType + 0, 0, 0, 0}});
  RecordPasses();
  StopRecordingRun(true);
  std::vector<int32_t> ticks;
  for (const auto& e : TrackEvents(47)) ticks.push_back(e.Tick);
  // All three passes are still shifted to the loop start and then merged, which gives two notes at
  // tick 10.
  EXPECT_EQ(ticks, (std::vector<int32_t>{10, 10, 40}));
  EXPECT_EQ(Song.TrackVars->EventCount[47], 3);
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, false);
}

TEST_F(LoopedTakes, KeptWholeOrRefused) {
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, false);
  KeepLoop = true;
  TransportServices.AskKeepLoopedTake = [] { return KeepLoop; };
  RecordPasses();
  StopRecordingRun(true);
  std::vector<int32_t> ticks;
  for (const auto& e : TrackEvents(1)) ticks.push_back(e.Tick);
  // Without the split the take stays as one run, with the ticks as they were recorded.
  EXPECT_EQ(ticks, (std::vector<int32_t>{10, 490, 1000}));
  EXPECT_TRUE(Questions.empty());

  // The second half begins with empty lists, so the count of 0 below shows that the refused take
  // added nothing.
  ResetEventLists();
  Song.LoopRecording = true;
  Record(10, 0x90, 60, 100);
  Record(20, 0x80, 60, 0);
  KeepLoop = false;
  StopRecordingRun(true);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 0);
  EXPECT_EQ(ScratchHead, nullptr);
}

// The length is rounded to whole passes, and a rest long enough to matter counts as one more. For
// a loop of 2,000 ms, 6,040 gives 3 and 6,150 gives 4, while 5,600 is rounded up to 3. A loop of
// length 0 gives 0 and must not be divided by.
TEST_F(RecordedTakes, LoopedAudioPassCountRoundsAndAddsALongRest) {
  const double loop = 2000;
  EXPECT_EQ(LoopedAudioPassCount(3 * loop + 40, loop), 3);
  EXPECT_EQ(LoopedAudioPassCount(3 * loop + 150, loop), 4);
  EXPECT_EQ(LoopedAudioPassCount(3 * loop - 400, loop), 3);
  EXPECT_EQ(LoopedAudioPassCount(100, 0), 0);
}

// Writes plain text in place of wave data and replaces a file that is already there; enough for
// tests that only follow where a file goes.
void WriteTake(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}
// The audio input ports the take has, for one test.
struct TInputPorts {
  int32_t saved;
  // Holds the port count for the life of the object and puts the old one back even when an ASSERT
  // leaves the test early.
  explicit TInputPorts(int32_t n) : saved(AudioMod.AudioInputPortCount.load()) { AudioMod.AudioInputPortCount.store(n); }
  ~TInputPorts() { AudioMod.AudioInputPortCount.store(saved); }
};

// A missing file reads as an empty string, so comparing with the expected text also shows that the
// file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// With the backup option on, each take file replaces the older backup of its number; with it off,
// the take is erased and the backup keeps its "old" text. Either way no VXATMP file is left and
// nothing is pending.
TEST_F(RecordedTakes, AudioTakeFilesAreBackedUpOrErased) {
  TInputPorts ports(2);
  for (bool backup : {true, false}) {
    MainOptions.SetBool(MainOpt::BackupPreviousTake, backup);
    for (int n = 1; n <= 2; ++n) {
      // Written anew in each round, since the first round has replaced the backups.
      WriteTake(TakeFilePath("VXABAK", n), "old");
      WriteTake(TakeFilePath("VXATMP", n), "take" + std::to_string(n));
    }
    WaveInVars.AudioTakePending = true;
    DiscardAudioTakeFiles();
    EXPECT_FALSE(WaveInVars.AudioTakePending);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_FALSE(std::filesystem::exists(TakeFilePath("VXATMP", n)));
      EXPECT_EQ(ReadAll(TakeFilePath("VXABAK", n)), backup ? "take" + std::to_string(n) : "old") << backup;
    }
  }
  MainOptions.SetBool(MainOpt::BackupPreviousTake, false);
}

// The arguments of one call to the insert service, as noted by the lambdas below.
struct TInsertedWave {
  int32_t Tick, Track;
  bool Keep;
  std::string Path;
};
// One list for the whole program, reachable from lambdas without captures. It keeps its entries
// between tests, so a test clears it before it records.
std::vector<TInsertedWave>& Inserted() {
  static std::vector<TInsertedWave> v;
  return v;
}

// The take is inserted from its own file at the tick where recording began. As the backup option
// is on, a copy is found under VXABAK afterwards as well.
TEST_F(RecordedTakes, MonoAudioTakeBecomesARegionOfTheRecordTrack) {
  Inserted().clear();
  TransportServices.InsertWaveFileIntoTrack = [](int32_t tick, int32_t track, bool keep, const std::string& p) {
    Inserted().push_back({tick, track, keep, p});
    return true;
  };
  MainOptions.SetBool(MainOpt::BackupPreviousTake, true);
  WriteTake(TakeFilePath("VXATMP", 1), "audio");
  Song.TrackVars->TrackType[5] = 2;
  Song.TrackVars->RecordTrack = 5;
  Song.RecordStartTick = 240;
  WaveInVars.AudioTakePending = true;
  StopRecordingRun(true);
  EXPECT_EQ(Questions, std::vector<std::string>{PS(747)});
  ASSERT_EQ(Inserted().size(), 1u);
  EXPECT_EQ(Inserted()[0].Track, 5);
  EXPECT_EQ(Inserted()[0].Tick, 240);
  EXPECT_TRUE(Inserted()[0].Keep);
  EXPECT_EQ(Inserted()[0].Path, TakeFilePath("VXATMP", 1));
  EXPECT_EQ(ReadAll(TakeFilePath("VXABAK", 1)), "audio");
  EXPECT_FALSE(WaveInVars.AudioTakePending);
  MainOptions.SetBool(MainOpt::BackupPreviousTake, false);
}

// Two ports give two stereo files, and each is split into a left and a right one: four mono files
// for tracks 5 to 8. Tracks 6 and 8 are occupied, yet one question, naming track 6, covers the
// placement.
TEST_F(RecordedTakes, StereoTakeOntoAMonoTrackAsksBeforeUsingOccupiedTracks) {
  Inserted().clear();
  TInputPorts ports(2);
  static int names = 0;
  TransportServices.NewTempWaveFileName = [] { return TempFolderPath() + "split" + std::to_string(++names) + ".WAV"; };
  TransportServices.SplitStereoTake = [](const std::string&, const std::string& a, const std::string& b) {
    WriteTake(a, "L");
    WriteTake(b, "R");
    return true;
  };
  TransportServices.InsertWaveFileIntoTrack = [](int32_t tick, int32_t track, bool keep, const std::string& p) {
    Inserted().push_back({tick, track, keep, p});
    return true;
  };
  // Only empties the given track and moves no others, so the track numbers expected below stay as
  // they are.
  TransportServices.InsertBlankTrack = [](int32_t track) {
    FreeTrackEvents(track);
    return true;
  };
  Ini.StereoRecording = 1;
  for (int n = 1; n <= 2; ++n) WriteTake(TakeFilePath("VXATMP", n), "stereo");
  Song.TrackVars->TrackType[5] = 2;
  SetTrack(6, {{0, 0x90, 60, 100, 10}});  // a MIDI track in the way
  Song.TrackVars->TrackType[8] = 2;
  SetTrack(8, {{0, kAudioEventType + 0, 0, 0, 0}});
  Song.TrackVars->RecordTrack = 5;
  WaveInVars.AudioTakePending = true;
  StopRecordingRun(true);
  ASSERT_EQ(Questions.size(), 2u);
  EXPECT_EQ(Questions[1], PS(1767) + " 6 " + PS(1768));
  std::vector<int32_t> tracks;
  for (const auto& w : Inserted()) tracks.push_back(w.Track);
  EXPECT_EQ(tracks, (std::vector<int32_t>{5, 6, 7, 8}));
  // The former MIDI track must have become a mono audio track to hold its file.
  EXPECT_EQ(Song.TrackVars->TrackType[6], 2);
  for (int n = 1; n <= 2; ++n) EXPECT_FALSE(std::filesystem::exists(TakeFilePath("VXATMP", n)));
  // The setting is global and would make later takes stereo.
  Ini.StereoRecording = 0;
}

// A take the track cannot take (the insert fails: a full disk) is moved out
// of the next recording's way and named, on the mono and the split paths.
TEST_F(RecordedTakes, ATakeThatCannotBePlacedIsKeptAndNamed) {
  TransportServices.InsertWaveFileIntoTrack = [](int32_t, int32_t, bool, const std::string&) { return false; };
  static int names = 0;
  TransportServices.NewTempWaveFileName = [] { return TempFolderPath() + "half" + std::to_string(++names) + ".WAV"; };
  TransportServices.SplitStereoTake = [](const std::string&, const std::string& a, const std::string& b) {
    WriteTake(a, "L");
    WriteTake(b, "R");
    return true;
  };
  for (uint8_t type : {uint8_t(2), uint8_t(3)}) {
    SCOPED_TRACE(type == 2 ? "mono track" : "stereo track");
    ShownBoxes().clear();
    // Clears what the round before or an earlier run left, so that the number chosen below is
    // known.
    for (int k = 1; k <= 2; ++k) std::filesystem::remove(TakeFilePath("VXAKEPT", k));
    // Number 1 is taken, so the new take must go to number 2 and leave the earlier file untouched.
    WriteTake(TakeFilePath("VXAKEPT", 1), "an earlier one");
    WriteTake(TakeFilePath("VXATMP", 1), "take");
    Song.TrackVars->TrackType[5] = type;
    Song.TrackVars->RecordTrack = 5;
    WaveInVars.AudioTakePending = true;
    StopRecordingRun(true);
    EXPECT_FALSE(std::filesystem::exists(TakeFilePath("VXATMP", 1)));
    EXPECT_EQ(ReadAll(TakeFilePath("VXAKEPT", 1)), "an earlier one");
    // The whole take is kept under the new name, not one of the halves a split may have written.
    EXPECT_EQ(ReadAll(TakeFilePath("VXAKEPT", 2)), "take");
    ASSERT_EQ(ShownBoxes().size(), 1u);
    // The message must give the full path, as the user has no other way to find the file.
    EXPECT_NE(ShownBoxes()[0].find(TakeFilePath("VXAKEPT", 2)), std::string::npos) << ShownBoxes()[0];
  }
  for (int k = 1; k <= 2; ++k) std::filesystem::remove(TakeFilePath("VXAKEPT", k));
}

// One cut of the take: where it starts, counted from the first audio byte, and its length, both in
// bytes.
struct TReframe {
  int32_t Start, Length;
};
std::vector<TReframe>& Reframes() {
  static std::vector<TReframe> v;
  return v;
}

// Only tracks 5, 6 and 7 are free for four passes. The first three take one whole pass each, and
// the rest goes on track 7 behind the third, at tick 480, one loop length after the start.
TEST_F(RecordedTakes, LoopedAudioPassesGoToFreeTracksAndTheRestFollowsTheLastPass) {
  // A 2,000 ms loop and a mono take of four passes (three and 150 ms).
  constexpr int32_t kBytes = 542430;  // 6,150 ms at 88.2 bytes a millisecond
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, true);
  SongSettings.SetInt32(6424, 0);
  SongSettings.SetInt32(6428, 479);
  for (int t = 8; t <= 48; ++t) SetTrack(t, {{0, 0x90, 60, 100, 10}});  // no free track after 7
  Inserted().clear();
  Reframes().clear();
  TransportServices.ReframeWaveData = [](const std::string&, int32_t dataStart, int32_t newStart, int32_t length) {
    // Taking off dataStart leaves the size of the wave header out of the expected numbers.
    Reframes().push_back({newStart - dataStart, length});
    return true;
  };
  TransportServices.InsertWaveFileIntoTrack = [](int32_t tick, int32_t track, bool keep, const std::string& p) {
    Inserted().push_back({tick, track, keep, p});
    return true;
  };
  // The song's format (44.1 kHz, 16 bits) and the take's.
  ASSERT_EQ(MonoFileBytesPerSecond, 88200);
  WriteTake(TakeFilePath("VXATMP", 1), test::MakeWav(1, 44100, 16, std::string(kBytes, '\0')));
  Song.TrackVars->TrackType[5] = 2;
  Song.TrackVars->RecordTrack = 5;
  Song.LoopRecording = true;
  WaveInVars.AudioTakePending = true;
  StopRecordingRun(true);
  EXPECT_TRUE(Questions.empty());
  std::vector<std::pair<int32_t, int32_t>> placed;
  for (const auto& w : Inserted()) placed.push_back({w.Track, w.Tick});
  EXPECT_EQ(placed, (std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {6, 0}, {7, 0}, {7, 480}}));
  const int32_t perPass = 176400;  // 2,000 ms of the take
  ASSERT_EQ(Reframes().size(), 4u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Reframes()[k].Start, k * perPass) << k;
    EXPECT_EQ(Reframes()[k].Length, perPass) << k;
  }
  EXPECT_EQ(Reframes()[3].Start, 3 * perPass);
  // 542,430 - 529,200 = 13,230 bytes, which are the 150 ms after the third pass.
  EXPECT_EQ(Reframes()[3].Length, kBytes - 3 * perPass) << "the rest stays whole after the last pass";
  EXPECT_EQ(Song.RecordStartTick, 0);
  EXPECT_FALSE(WaveInVars.AudioTakePending);
}

// The recovery song lies in a folder that only its owner can open: mode 0700, with the mask
// leaving just the permission bits. The folder must exist by the time its path has been asked for.
TEST_F(RecordedTakes, RecoverySongGoesToThePrivateAudioTempFolder) {
  const std::string path = RecoverySongPath();
  EXPECT_EQ(path, AudioTempFolderPath() + "#RECOVER.SEQ");
  struct stat st{};
  ASSERT_EQ(stat(AudioTempFolderPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A temp audio folder chosen in the settings takes the recovery song into
  // its private subfolder.
  const std::string saved = TempFolder;
  // The folder name ends in a slash, as the expected path below joins the subfolder straight onto
  // it.
  const std::string chosen = test::MakeTempDir("chosen-audio");
  TempFolder = chosen;
  EXPECT_EQ(RecoverySongPath(), chosen + "vxw-audio/#RECOVER.SEQ");
  // With the old folder back the first path must return, so the path is worked out on each call
  // and not remembered.
  TempFolder = saved;
  EXPECT_EQ(RecoverySongPath(), path);
}

}  // namespace
}  // namespace vx::test
