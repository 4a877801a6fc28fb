/*
 * Builds song files byte by byte and loads them into a freshly reset song. The builders nest:
 * items from Meta, Sub and Note are joined into a body, SongChunk or TrackChunk closes it and adds
 * tag and length, and Header goes in front. LoadBytes writes the result to the test's folder and
 * runs the real loader on it, after which SlotEvents gives a slot's events in a form that can be
 * compared. SeqTest resets the global state before each test, because the song, options and hooks
 * are shared by the whole process.
 */
#pragma once
// A fresh, empty song for every song-file test, byte builders for hand-made
// files, and the boxes and alerts the code shows, caught instead of shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/base/audio_time.h"
#include "core/input_state.h"
#include "core/note_names.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "song/bar_changes.h"
#include "song/clipboard_contents.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/lead_sheet_options.h"
#include "song/live_sections.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/song_clipboard.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_reader.h"
#include "songfiles/seq_writer.h"
#include "songfiles/song_file_hooks.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"

namespace vx::test {

// Byte builders for hand-made song files.
inline std::string VLQ(uint32_t v) {
  // Seven bits a byte, highest group first, with the top bit set on all but the last byte. 480 is
  // 3 * 128 + 96, giving 83 60 in hex; 0 still gives one byte.
  std::string out(1, char(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
  return out;
}
// Writes the low n bytes, highest first, and drops anything above them: 480 in two bytes is 01 E0.
inline std::string BE(uint32_t v, int n) {
  std::string out;
  for (int i = n - 1; i >= 0; --i) out.push_back(char(v >> (8 * i)));
  return out;
}
// The same value with the lowest byte first: 480 in two bytes is E0 01.
inline std::string LE(uint32_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(char(v >> (8 * i)));
  return out;
}
inline std::string Meta(uint8_t item, const std::string& payload, uint32_t delta = 0) {
  return VLQ(delta) + char(0xFF) + char(item) + VLQ(uint32_t(payload.size())) + payload;
}
inline std::string Sub(uint8_t sub, const std::string& data) {
  // The sub number is the first byte of the payload, so the stored length is one more than the
  // data. Sub 0 travels in item 169, the others in 170.
  return Meta(sub == 0 ? 169 : 170, std::string(1, char(sub)) + data);
}
inline std::string Chunk(const std::string& tag, const std::string& body) {
  return tag + BE(uint32_t(body.size()), 4) + body;
}
inline std::string SongChunk(const std::string& items = "") { return Chunk("TtTt", items + Meta(47, "")); }
inline std::string TrackChunk(int slot, const std::string& events, const std::string& tag = "TtTt") {
  // The slot number comes first, as a two-byte word, ahead of the events. Meta 47 is the standard
  // end of track and closes the chunk.
  return Chunk(tag, Meta(128, BE(uint32_t(slot), 2)) + events + Meta(47, ""));
}
inline std::string Header(uint16_t chunks, uint16_t res) {
  // The explicit count copies exactly 18 bytes, even if there are zeros among them. The length of
  // 6 covers the three words that follow.
  return std::string(kSeqMagic, 18) + BE(6, 4) + BE(2, 2) + BE(chunks, 2) + BE(res, 2);
}
inline std::string Note(uint32_t delta, uint8_t key, uint8_t vel, uint32_t dur, uint8_t status = 0x90) {
  // The duration follows the velocity directly, so no separate note-off is written.
  return VLQ(delta) + char(status) + char(key) + char(vel) + VLQ(dur);
}

// The events of a slot as (type, tick, byte B, byte C, duration).
struct SlotEv {
  uint8_t Type;
  int32_t Tick;
  uint8_t B, C;
  uint16_t Dur;
  // Lets whole vectors of events be compared in one EXPECT_EQ.
  bool operator==(const SlotEv&) const = default;
};
inline std::vector<SlotEv> SlotEvents(int slot) {
  std::vector<SlotEv> out;
  // The walk ends at the slot's tail and does not rely on its next pointer being null. An empty
  // slot has a null head and gives an empty vector.
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    out.push_back({e->EventType, e->TimeStamp, e->ByteB, e->ByteC, e->Dur});
  return out;
}

class SeqTest : public ::testing::Test {
 protected:
  // Static so that the capture-free lambdas in SetUp can reach them; a test sets Answer, CtrlHeld
  // or EscHeld before the call that will ask.
  static inline std::vector<std::string> Boxes;
  static inline std::vector<std::string> Flashes;
  static inline std::vector<std::string> Questions;
  static inline bool Answer = false;
  static inline bool CtrlHeld = false;
  static inline bool EscHeld = false;

  void SetUp() override {
    // Comes first, since the lines below write through pointers in Song, such as TempoVars and
    // TrackVars.
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    ASSERT_TRUE(InitTextPool());
    ClearTextPool();
    Song.TempoVars->PPQ = 480;
    ResetTempoMap();
    ResetMeterMap();
    // Slots count from 1, so the last index is kTrackSlotCount itself.
    for (int s = 1; s <= kTrackSlotCount; ++s) {
      Song.TrackVars->Patch[s] = -1;
      Song.TrackVars->BankMSB[s] = 255;
      Song.TrackVars->BankLSB[s] = 255;
      Song.TrackVars->Port[s] = 1;
      Song.TrackVars->Channel[s] = 0;
      Song.TrackVars->PlayState[s] = 2;
      Song.TrackVars->TrackType[s] = 1;
    }
    SetMainOptionsDefaults(MainOptions);
    MainOptions.SetByte(MainOpt::MetronomePermanent, 0);
    InitMixerTable();
    ResetSongTexts();
    ResetTrackOverviewSettings();
    ResetSongFileSettings();
    ClearSongChordArrays();
    ClearBarChanges();
    ResetLeadSheetOptions();
    SetSongGenerationDefaults();
    ClearLiveWindowSections();
    ClearMarkers();
    ClickTrack = 0;
    SongClipboard = TSongClipboard{};
    ClipboardContents = TClipboardContents{};
    ClipboardFrom = ClipboardThru = ClipboardEventCount = 0;
    std::memset(SongFileVars.TrackPatchListChoice, 0, sizeof SongFileVars.TrackPatchListChoice);
    Ini.LoadMixerSettings = Ini.SaveMixerSettings = true;
    Ini.StoreWaveBankFileName = Ini.ReadWaveBankFileName = false;
    ProgramStartVars.WaveBankFileName.clear();
    Ini.ConvertToFavoritePPQ = false;
    Ini.FavoritePPQ = 480;
    SetSongAudioFormat(44100, 16);
    SongFileHooks = TSongFileHooks{};
    Boxes.clear();
    Flashes.clear();
    Questions.clear();
    Answer = false;
    CtrlHeld = false;
    EscHeld = false;
    SetErrorBoxHook([](const std::string& text, const std::string&) { Boxes.push_back(text); });
    UiServices.ShowAlert = [](const std::string& text, int32_t) { Flashes.push_back(text); };
    UiServices.AskYesNo = [](const std::string& text) {
      Questions.push_back(text);
      return Answer;
    };
    // Only Ctrl and Esc can read as held; every other key is up, whatever the real keyboard does.
    UiServices.KeyIsDown = [](int key) { return (key == VK_CONTROL && CtrlHeld) || (key == VK_ESCAPE && EscHeld); };
    dir_ = MakeTempDir("seq");
  }
  void TearDown() override {
    // Puts default services back, so that no later code calls this fixture's lambdas.
    UiServices = TUiServices{};
    ResetEventLists();
    ClearTextPool();
  }

  // Writes the bytes as a file of the test's folder and loads it.
  bool LoadBytes(const std::string& bytes, bool scrap = false, bool append = false, const std::string& name = "t.SEQ") {
    const std::string path = dir_ + name;
    WriteFileBytes(path, bytes);
    std::string file = path;
    return LoadSEQFile(file, scrap, append);
  }
  // No separator is added, so dir_ has to end with a slash.
  std::string Path(const std::string& name) const { return dir_ + name; }

  std::string dir_;
};

}  // namespace vx::test
