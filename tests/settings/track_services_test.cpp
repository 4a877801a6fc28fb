/*
 * Checks the track helpers against a real song state: the search for free tracks, solo and
 * selection, type changes, patch names, metronome filling, companion status messages and the save
 * question. The tests work on shared globals, chiefly Song, Ini and PatchNameVars, which the
 * fixture puts into a known state before a test changes them. A test sets up events or per-track
 * fields, calls a helper and then reads the same globals or the captured callback arguments.
 * Tracks count from 1 to 48, while the mixer bytes are indexed from zero.
 */
#include <cstring>
#include "settings/track_services.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "tests/settings/settings_test_support.h"
#include "core/ui_services.h"
#include "song/mixer_table.h"

namespace vx {
namespace {

// A flat byte view of the mixer table, not a copy, so writes by the helpers show up here at once.
// Being a reference to an array it keeps its size, and sizeof Mixer covers the whole table.
uint8_t (&Mixer)[sizeof(TMixerTable)] = reinterpret_cast<uint8_t (&)[sizeof(TMixerTable)]>(Song.MixerTable);

class TrackServices : public ::testing::Test {
 protected:
  test::TSettingsEnvironment Env;
  void SetUp() override {
    Env.SetUp();
    ResetEventLists();
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ClearPatchLists();
    Ini.DefaultPatchList = 0;
    Ini.PatchNumberBase = 1;
    // 0xAA differs from both values the helpers write, 0 and 127, so an untouched byte can be told
    // from a written one.
    std::memset(Mixer, 0xAA, sizeof Mixer);
  }
  void TearDown() override {
    ResetEventLists();
    Env.TearDown();
  }
  void AddNote(int track, int32_t tick) { InsertEvent(track, 0x90, 60, 100, tick, 10, false); }
  // Stops at the track's tail as well as at a null link, so the walk does not run on if the tail's
  // next pointer is set.
  std::vector<EvPntr> Events(int track) {
    std::vector<EvPntr> v;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) {
      v.push_back(e);
      if (e == Song.TrackEventTails[track]) break;
    }
    return v;
  }
};

// The searches look strictly above the track they are given and return 0 when nothing fits. With
// 48 freed, starting at 47 finds it and starting at 48 does not.
TEST_F(TrackServices, FreeAndSuitableTracks) {
  for (int t = 1; t <= 48; ++t) AddNote(t, 0);
  EXPECT_EQ(NextEmptyTrack(1), 0);
  FreeTrackEvents(48);
  EXPECT_EQ(NextEmptyTrack(48), 0);  // 48 itself is never offered
  EXPECT_EQ(NextEmptyTrack(47), 48);
  AddNote(48, 0);
  EXPECT_EQ(NextMidiOrEmptyTrack(47), 48);
  EXPECT_EQ(NextAudioOrEmptyTrack(40), 0);
  // Track 45 still holds its note, so it is the type 2, not emptiness, that makes it suitable for
  // mono audio and unsuitable for stereo.
  Song.TrackVars->TrackType[45] = 2;
  EXPECT_EQ(NextAudioOrEmptyTrack(40), 45);
  EXPECT_TRUE(IsEmptyOrMonoAudioTrack(45));
  EXPECT_FALSE(IsEmptyOrStereoAudioTrack(45));
  EXPECT_EQ(GetTrackType(45 + 48), 2);  // the partner slot reads its track
  FreeTrackEvents(10);
  EXPECT_EQ(NextEmptyTrackAfter(3), 10);
  EXPECT_TRUE(IsEmptyOrStereoAudioTrack(10));
}

TEST_F(TrackServices, SoloAndSelection) {
  Song.TrackVars->Selected[2] = true;
  Song.TrackVars->Selected[5] = true;
  SoloSelectedTracks();
  EXPECT_TRUE(AnyTrackSoloed());
  EXPECT_TRUE(IsTrackSoloed(2));
  EXPECT_TRUE(IsTrackSoloed(5 + 48));
  EXPECT_FALSE(IsTrackSoloed(3));
  // Track 7 is not among the selected ones; soloing the current track ignores the selection and
  // drops the solos set before.
  Song.TrackVars->CurrentTrack = 7;
  SoloCurrentTrackOnly();
  EXPECT_FALSE(IsTrackSoloed(2));
  EXPECT_TRUE(IsTrackSoloed(7));
  ClearAllSolo();
  EXPECT_FALSE(AnyTrackSoloed());
  DeselectAllTracks();
  EXPECT_FALSE(Song.TrackVars->Selected[5]);
}

// Track 10 uses byte 9 in two rows of 48, at 384 and 432. Going from type 1 to audio zeroes both
// bytes and resets the port to 1; going back to type 1 sets both to 127. Neighbouring tracks must
// keep port 5 and the 0xAA fill.
TEST_F(TrackServices, TypeChangeTouchesOnlyThatTrack) {
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Port[t] = 5;
  AdjustTrackForTypeChange(10, 1, 2);
  EXPECT_EQ(Song.TrackVars->Port[10], 1);
  EXPECT_EQ(Song.TrackVars->Port[11], 5);
  EXPECT_EQ(Song.TrackVars->Port[9], 5);
  EXPECT_EQ(Mixer[384 + 9], 0);
  EXPECT_EQ(Mixer[432 + 9], 0);
  EXPECT_EQ(Mixer[384 + 10], 0xAA);
  AdjustTrackForTypeChange(10, 3, 1);
  EXPECT_EQ(Mixer[384 + 9], 127);
  EXPECT_EQ(Mixer[432 + 9], 127);
  AdjustTrackForTypeChange(10, 2, 3);  // audio to audio: nothing
  EXPECT_EQ(Mixer[384 + 9], 127);
  EXPECT_EQ(Song.TrackVars->Port[10], 1);
}

TEST_F(TrackServices, PatchDisplayNames) {
  test::WriteFileBytes(Env.Folder + "Patches.INI",
                       "[GM]\n0=Piano\n1=Bright\n(Bank 8)\n0=Piano Bank 8\n[Other]\n1=One\n");
  LoadPatchNameFile();
  LoadPatchNameCache();
  ASSERT_EQ(PatchNameVars.PatchListCount, 2);
  std::string text;
  GetPatchDisplayName(1, 0, 255, text, 255);
  EXPECT_EQ(text, "1: ");  // no default list: the number alone, from PatchNumberBase
  // With a list in force the numbering follows that list, not Ini.PatchNumberBase: GM's entries
  // start at 0, so program 0 now shows as 0 rather than 1.
  Ini.DefaultPatchList = 1;
  struct TCase {
    int Program;
    uint8_t Msb;
    const char* Display;
  };
  const TCase cases[] = {
      {0, 255, "0: Piano"},
      {0, 8, "0: Piano Bank 8"},
      {1, 8, "1: (Bright)"},  // only the bank-less entry matches
      {5, 255, "5: "},
  };
  for (const TCase& c : cases) {
    GetPatchDisplayName(3, c.Program, c.Msb, text, 255);
    EXPECT_EQ(text, c.Display);
  }
  // A track above 48 or a negative program gives an empty text, without even a number.
  GetPatchDisplayName(49, 0, 255, text, 255);
  EXPECT_EQ(text, "");
  GetPatchDisplayName(3, -1, 255, text, 255);
  EXPECT_EQ(text, "");

  // A track's own list goes before the default one. Other starts at 1, so program 0 on track 4 is
  // looked up as entry 1 and shows as "1: One".
  PatchNameVars.TrackPatchList[4] = 2;
  EXPECT_EQ(GetPatchNumberBase(4), 1);
  EXPECT_EQ(GetPatchNumberBase(3), 0);
  Song.TrackVars->Patch[4] = 0;
  Song.TrackVars->BankMSB[4] = 255;
  Song.TrackVars->BankLSB[4] = 255;
  EXPECT_EQ(FindPatchListEntry(4), 1);
  GetPatchName(4, 0, 255, text, 255);
  EXPECT_EQ(text, "One");
  GetPatchDisplayName(4, 0, 255, text, 255);
  EXPECT_EQ(text, "1: One");
}

// The last measure is exclusive, except that equal bounds still give one click. From 2 to 4 fills
// measures 2 and 3: eight clicks 120 ticks apart, from 480 to 480 + 7 * 120 = 1320, and none at
// 1440 where measure 4 starts.
TEST_F(TrackServices, FillTrackWithMetronomeWritesOneClickPerBeat) {
  MetroRec2->BeatNote[1] = 76;
  struct TCase {
    int From, Thru;
    std::vector<int32_t> Ticks;
  };
  const TCase cases[] = {
      {2, 2, {480}},
      {2, 4, {480, 600, 720, 840, 960, 1080, 1200, 1320}},
  };
  for (const TCase& c : cases) {
    FreeTrackEvents(3);
    FillTrackWithMetronome(3, c.From, c.Thru);
    std::vector<int32_t> ticks;
    for (EvPntr e : Events(3)) ticks.push_back(e->TimeStamp);
    EXPECT_EQ(ticks, c.Ticks);
  }
  const auto ev = Events(3);
  EXPECT_EQ(ev[0]->EventType, 0x99);
  EXPECT_EQ(ev[0]->ByteB, 76);   // beat 1
  EXPECT_EQ(ev[1]->ByteB, 42);   // beat 2
  EXPECT_EQ(ev[1]->ByteC, 107);
  EXPECT_EQ(ev[0]->Dur, MetroRec->Length);
  EXPECT_EQ(Song.TrackVars->PlayState[3], 2);
  EXPECT_EQ(Song.TrackVars->Channel[3], 0);
  EXPECT_EQ(Song.TrackVars->Port[3], MetroRec->Port);
  EXPECT_EQ(Mixer[384 + 2], 127);

  std::vector<std::string> flashes;
  static std::vector<std::string>* sink = &flashes;
  // The static initializer runs only once, so the pointer is set again here; otherwise a repeated
  // run in the same process would write to a vector that is gone.
  sink = &flashes;
  UiServices.ShowAlert = [](const std::string& t, int32_t) { sink->push_back(t); };
  // A track that holds events is refused: one alert names it and the eight clicks stay as they
  // were.
  FillTrackWithMetronome(3, 1, 2);  // not empty
  ASSERT_EQ(flashes.size(), 1u);
  EXPECT_EQ(flashes[0], PS(5384) + " 3 " + PS(5385));
  EXPECT_EQ(Events(3).size(), 8u);
}

TEST_F(TrackServices, CompanionHearsEveryTrack) {
  std::vector<std::pair<WPARAM, LPARAM>> got;
  HWND partner = RegisterMessageTarget([&](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_USER + 16) got.emplace_back(w, l);
    return 0;
  });
  static HWND current = partner;
  current = partner;
  SettingsHooks.RemotePartnerWindow = [] { return current; };
  Song.TrackVars->PlayState[1] = 0;
  Song.TrackVars->PlayState[2] = 1;
  Song.TrackVars->PlayState[3] = 2;
  Song.TrackVars->Solo[3] = true;
  // Track 0 asks for a report on all 48 tracks. Play states 0 and 1 are both sent as 1, state 2 as
  // 2, and solo adds 256, so track 3 arrives as 258.
  SendTrackStatusToCompanion(0);
  DispatchPostedMessages();
  ASSERT_EQ(got.size(), 48u);
  EXPECT_EQ(got[0], (std::pair<WPARAM, LPARAM>{1, 1}));
  EXPECT_EQ(got[1], (std::pair<WPARAM, LPARAM>{2, 1}));
  EXPECT_EQ(got[2], (std::pair<WPARAM, LPARAM>{3, 256 + 2}));
  // The handler holds a reference to the local vector, so it must be unregistered before the test
  // returns.
  UnregisterMessageTarget(partner);
}

TEST_F(TrackServices, AskSaveChangesFollowsTheAnswer) {
  static int answer = 0;
  static bool saved = false;
  UiServices.AskYesNoCancel = [](const std::string&) { return answer; };
  SettingsHooks.SaveSong = [] { return saved; };
  Song.SongModified = false;
  EXPECT_TRUE(AskSaveChanges());
  Song.SongModified = true;
  // The answers are the Win32 button ids: No (7) goes on without saving, Cancel (2) stops, and Yes
  // (6) passes on the result of the save. The hook leaves SongModified set, so the question comes
  // up again for the next case.
  const struct {
    int Answer;
    bool Saved;
    bool Result;
  } cases[] = {{7, false, true}, {2, true, false}, {6, true, true}, {6, false, false}};
  for (const auto& c : cases) {
    answer = c.Answer;
    saved = c.Saved;
    EXPECT_EQ(AskSaveChanges(), c.Result) << c.Answer;
  }
  Song.SongModified = false;
}

}  // namespace
}  // namespace vx
