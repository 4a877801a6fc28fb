// Resetting the song, the file loader's small routines and the refresh helpers.
#include <filesystem>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "mainwindow/open_file_routines.h"
#include "mainwindow/song_refresh.h"
#include "song/mixer_table.h"
#include "platform/beep.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "settings/song_file_settings.h"
#include "tests/mainwindow/mainwindow_fixture.h"
#include "tests/support/test_home.h"
#include "song/marker_list.h"

namespace vx {
namespace {

using test::SongModelTest;

class ResetSong : public SongModelTest {};

// The title, range, tick, patch, track type, marker count and one sysex bank get other values
// first, so a field that the reset left alone would fail its check.
TEST_F(ResetSong, LeavesAnEmptyUntitledSong) {
  SongTitle = "Old";
  TrackNames[3] = "Bass";
  FromValue = 500;
  ThruValue = 900;
  Song.TimeVars->CurrentTick.store(1234);
  Song.TrackVars->Patch[2] = 10;
  Song.TrackVars->TrackType[5] = 2;
  MarkerList.Count = 3;
  SongFileVars.SysexBanks[4].Name = "Bank";
  SongFileVars.SysexBanks[4].Port = 3;
  SongFileVars.SysexBanks[4].Size = 10;
  Song.SongModified = true;
  ResetSongData();
  EXPECT_EQ(SongTitle, PS(474));
  EXPECT_TRUE(TrackNames[3].empty());
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, 120 * 4 * 999);
  EXPECT_EQ(ThruValue, 479520);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  // No patch is -1, because 0 is a usable program number; likewise 255 for the bank lies outside
  // the MIDI data range of 0 to 127.
  EXPECT_EQ(Song.TrackVars->Patch[2], -1);
  EXPECT_EQ(Song.TrackVars->BankMSB[2], 255);
  EXPECT_EQ(Song.TrackVars->PlayState[7], 1);
  EXPECT_EQ(Song.TrackVars->TrackType[5], 1);
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[5], 127);
  EXPECT_EQ(Song.MixerTable.Pan[5], 64);
  EXPECT_EQ(MarkerList.Count, 0);
  EXPECT_FALSE(Song.SongModified);
  // Banks count from 1. The loop includes bank 4, which was filled above, and expects the 25-dash
  // placeholder name in each.
  for (int b = 1; b <= kSysexBankCount; ++b) {
    EXPECT_EQ(SongFileVars.SysexBanks[b].Name, std::string(25, '-'));
    EXPECT_EQ(SongFileVars.SysexBanks[b].Port, 1);
    EXPECT_EQ(SongFileVars.SysexBanks[b].Size, 0);
  }
}

TEST_F(ResetSong, AudioTracksOfTheDefaultTypeHaveNoExpression) {
  // Must be set before the reset, which takes the type of the new tracks from this option. Type 2
  // then gets 0 where type 1 got 127 in the test above, while pan is centred at 64 for both.
  MainOptions.SetByte(MainOpt::InitialTrackType, 2);
  ResetSongData();
  EXPECT_EQ(Song.TrackVars->TrackType[1], 2);
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[1], 0);
  EXPECT_EQ(Song.MixerTable.Pan[1], 64);
}

class OpenFileRoutines : public SongModelTest {};

// The plain name is tried first, then _0, _1 and so on, with the number placed before the
// extension. Each name is written to disk before the next call, since an existing file is what
// makes a name taken.
TEST_F(OpenFileRoutines, UniqueNumberedNameTakesTheFirstFreeNumber) {
  const std::string dir = test::MakeTempDir("names");
  EXPECT_EQ(UniqueNumberedName(dir + "TempLoad1234.wav"), dir + "TempLoad1234.wav");
  test::WriteFileBytes(dir + "TempLoad1234.wav", "x");
  EXPECT_EQ(UniqueNumberedName(dir + "TempLoad1234.wav"), dir + "TempLoad1234_0.wav");
  test::WriteFileBytes(dir + "TempLoad1234_0.wav", "x");
  EXPECT_EQ(UniqueNumberedName(dir + "TempLoad1234.wav"), dir + "TempLoad1234_1.wav");
}

TEST_F(OpenFileRoutines, DeleteTempLoadFilesErasesOnlyItsOwn) {
  const std::string a = TempLoadFileName();
  // Built in the directory of the real temp file. This test writes no _0 to _6, so the deletion
  // has to find _7 without relying on an unbroken run of numbers.
  const std::string b = std::filesystem::path(a).parent_path().string() + "/TempLoad1234_7.wav";
  const std::string keep = std::filesystem::path(a).parent_path().string() + "/Other.wav";
  for (const auto& f : {a, b, keep}) test::WriteFileBytes(f, "x");
  DeleteTempLoadFiles();
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
  EXPECT_TRUE(std::filesystem::exists(keep));
}

// The test is on bit 0x10 of the status byte: 0xB0 is 1011 0000 and has it, as has a note-on, 0x90
// or 1001 0000; 0xE0 is 1110 0000 and has not.
TEST_F(OpenFileRoutines, SongHasMidiNotesLooksAtMidiTracksOnly) {
  EXPECT_FALSE(SongHasMidiNotes());
  InsertEvent(1, 0xB0, 7, 100, 0, 0, false);  // controllers pass the test
  RecountMidiTracks();
  EXPECT_TRUE(SongHasMidiNotes());
  Song.TrackVars->TrackType[1] = 2;  // the same events on an audio track do not
  EXPECT_FALSE(SongHasMidiNotes());
  // Back to a MIDI track, so that the last check fails on the event's status and not on the track
  // type.
  Song.TrackVars->TrackType[1] = 1;
  FreeTrackEvents(1);
  InsertEvent(1, 0xE0, 0, 64, 0, 0, false);  // pitch wheel lacks bit $10
  RecountMidiTracks();
  EXPECT_FALSE(SongHasMidiNotes());
}

TEST_F(OpenFileRoutines, OnlyFlaggedBanksWithDataAreSent) {
  test::TRecordingWindow sysex;
  MainWin.SysexWindowHandle = sysex.handle;
  SongFileVars.SysexBanks[2].Size = 10;
  SongFileVars.SysexBanks[2].SendOnLoad = true;
  SongFileVars.SysexBanks[3].Size = 10;  // data but not flagged
  SongFileVars.SysexBanks[5].SendOnLoad = true;  // flagged but empty
  SendAutoSysexBanks();
  // Stops the test here if nothing arrived, as the lines below index the first message.
  ASSERT_EQ(sysex.got.size(), 1u);
  EXPECT_EQ(sysex.got[0].msg, WM_USER + 3);
  // The message carries the bank number, 2, in its WPARAM.
  EXPECT_EQ(sysex.got[0].w, 2u);
}

class SongRefresh : public SongModelTest {};

TEST_F(SongRefresh, LeadingProgramChangeBecomesTheTrackPatch) {
  Song.TrackVars->Channel[1] = 1;
  InsertEvent(1, 0xC0, 5, 0, 0, 0, false);
  InsertEvent(1, 0x90, 60, 100, 0, 120, false);
  // Track 2: the program change comes after ten events past tick 0.
  Song.TrackVars->Channel[2] = 2;
  // Eleven notes at ticks 0, 10, up to 100, ten of them past tick 0. The program change at tick
  // 200 is the twelfth event, too late to count as the track's initial patch.
  for (int i = 0; i < 11; ++i) InsertEvent(2, 0x90, 60, 100, i * 10, 5, false);
  InsertEvent(2, 0xC1, 9, 0, 200, 0, false);
  // Track 3 keeps channel 0: not looked at.
  InsertEvent(3, 0xC0, 7, 0, 0, 0, false);
  RecountMidiTracks();
  TakeInitialPatches();
  EXPECT_EQ(Song.TrackVars->Patch[1], 5);
  // The count falls from two to one: the program change leaves the track once its value is in the
  // table, and the note remains.
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
  EXPECT_EQ(Song.TrackEventHeads[1]->EventType, 0x90);
  EXPECT_EQ(Song.TrackVars->Patch[2], -1);
  // All twelve events are still there, so a program change that is not taken is not removed
  // either.
  EXPECT_EQ(Song.TrackVars->EventCount[2], 12);
  EXPECT_EQ(Song.TrackVars->Patch[3], -1);
}

TEST_F(SongRefresh, LeadingBankSelectsGoToTheTrackTable) {
  Song.TrackVars->Channel[1] = 1;
  // Events of one tick go before those already there: inserted last to first.
  InsertEvent(1, 0xB0, 0, 9, 0, 0, false);  // the MSB is set already: stays
  InsertEvent(1, 0xB0, 32, 3, 0, 0, false);
  InsertEvent(1, 0xB0, 0, 2, 0, 0, false);
  RecountMidiTracks();
  TakeInitialBanks();
  // The track reads MSB 2, LSB 3, MSB 9. The first two move to the table and leave the track; the
  // 9 neither overwrites the 2 nor is removed, which leaves one event.
  EXPECT_EQ(Song.TrackVars->BankMSB[1], 2);
  EXPECT_EQ(Song.TrackVars->BankLSB[1], 3);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
}

TEST_F(SongRefresh, BlankTrackNamesTakeTheirPatchNames) {
  ClearPatchLists();
  TPatchList gm;
  gm.Name = "General MIDI";
  gm.Base = 0;
  gm.Last = 6;
  gm.Entries.resize(7);
  for (uint8_t p = 0; p <= 6; ++p) gm.Entries[p] = {p, 0, 0, "Patch " + std::to_string(p)};
  // Lists are numbered from 1, so the default list set below is 1 and not 0.
  PatchNameVars.PatchLists[1] = gm;
  PatchNameVars.PatchListCount = 1;
  // The setting is global and is put back at the end. Only EXPECT checks stand in between, so a
  // failed one still reaches the restore.
  const int32_t savedDefault = Ini.DefaultPatchList;
  Ini.DefaultPatchList = 1;
  MainOptions.SetBool(MainOpt::FillBlankTrackNames, true);
  Song.TrackVars->Patch[1] = 5;
  TrackNames[1] = "   ";
  Song.TrackVars->Patch[2] = 3;
  TrackNames[2] = "Bass";
  // The list ends at entry 6, so patch 100 finds no name and the track's name stays empty.
  Song.TrackVars->Patch[3] = 100;  // no such entry
  NameTracksFromPatches(false);
  EXPECT_EQ(TrackNames[1], "Patch 5");
  EXPECT_EQ(TrackNames[2], "Bass");
  EXPECT_TRUE(TrackNames[3].empty());
  // Track 1 was given no list of its own here; naming it records the default list as the one it
  // uses.
  EXPECT_EQ(PatchNameVars.TrackPatchList[1], 1);
  // Asked directly, the name comes from the patch even though the track is already called Bass;
  // with the option off the answer is empty.
  EXPECT_EQ(TrackNameFromPatch(2, false), "Patch 3");
  MainOptions.SetBool(MainOpt::FillBlankTrackNames, false);
  EXPECT_EQ(TrackNameFromPatch(2, false), "");
  Ini.DefaultPatchList = savedDefault;
  ClearPatchLists();
}

TEST_F(SongRefresh, BlankNames) {
  EXPECT_TRUE(IsBlankName(""));
  EXPECT_TRUE(IsBlankName("   "));
  // A leading space does not make a name blank; it has to be empty or all spaces.
  EXPECT_FALSE(IsBlankName(" Bass"));
}

TEST_F(SongRefresh, GoToFromOrThruOnlyBeepsWhileRecording) {
  FromValue = 480;
  ThruValue = 960;
  // True goes to the From value, 480, and false to the Thru value, 960.
  GoToFromOrThru(true);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 480);
  GoToFromOrThru(false);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);
  Song.Switches->Recording.store(true);
  // The beep counter may already stand above zero, so the check compares against its value just
  // before the call.
  const uint32_t beeps = MessageBeepCount();
  GoToFromOrThru(true);
  // The position stays at 960 from the last jump instead of going to 480.
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  Song.Switches->Recording.store(false);
}

TEST_F(SongRefresh, RefreshTellsEveryStandingWindow) {
  test::TRecordingWindow tracks, sheet, guitar, chords, main;
  TracksWindowHandle = tracks.handle;
  TrackSheetHandle = sheet.handle;
  MainWin.GuitarWindowHandle = guitar.handle;
  CopyChordsOpts.ChordsWindowHandle = chords.handle;
  MainWindowHandle = main.handle;
  RefreshWindowsAfterEdit();
  EXPECT_EQ(tracks.Count(WM_USER + 1), 1);
  EXPECT_EQ(sheet.Count(WM_USER + 1), 1);
  // The guitar window is told with WM_USER + 6, unlike the tracks, sheet and chords windows, which
  // get WM_USER + 1.
  EXPECT_EQ(guitar.Count(WM_USER + 6), 1);
  EXPECT_EQ(chords.Count(WM_USER + 1), 1);
  // Guards the indexing below, which also requires this message to be the first one the main
  // window got.
  ASSERT_EQ(main.Count(WM_USER + 10), 1);
  EXPECT_EQ(main.got[0].w, 1u);
  EXPECT_EQ(main.got[0].l, 0);
}

}  // namespace
}  // namespace vx
