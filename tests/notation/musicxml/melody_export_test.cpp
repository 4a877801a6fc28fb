// The melody score for the vocal synthesis: notes cut and tied at bar lines,
// lyrics with their syllables, unsung notes left out unless a default
// syllable is set, a valid file, and the song as it was afterwards.
#include "editing/undo_history.h"
#include "notation/musicxml/melody_export.h"
#include "tests/notation/musicxml/musicxml_fixture.h"

namespace vx::test {
namespace {

class MelodyExport : public MusicXmlTest {
 protected:
  void SetUp() override {
    MusicXmlTest::SetUp();
    Song.TempoVars->PPQ = 120;
    ResetTempoMap();
    ResetMeterMap();
    UndoHooks = TUndoHooks{};
    CreateUndoHistory();
    MelodyExportVars.UseDefaultSyllable = 0;
    DefaultSyllable.clear();
  }
  void TearDown() override {
    DestroyUndoHistory();
    MusicXmlTest::TearDown();
  }
  void Lyric(int32_t tick, std::string text) {
    EvPntr e = InsertEvent(1, kTextEventType, 0, 0, tick, 0, false);
    e->Dur = AddPoolText(text);
  }
  // Notes of the melody: a two-bar C with "Hel-", then "lo-", "world" and an unsung note.
  void Melody() {
    InsertEvent(1, 0x90, 72, 90, 0, 960, false);
    InsertEvent(1, 0x90, 74, 90, 960, 100, false);
    InsertEvent(1, 0x90, 76, 90, 1080, 120, false);
    InsertEvent(1, 0x90, 77, 90, 1320, 120, false);
    Lyric(0, "Hel-");
    Lyric(960, "lo-");
    Lyric(1080, "world");
  }
  std::vector<std::string> Lines(const std::string& path, const std::string& tag) {
    std::vector<std::string> out;
    const std::string text = ReadText(path);
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
      const size_t end = text.find('\r', at);
      out.push_back(text.substr(at, end - at));
    }
    return out;
  }
};

TEST_F(MelodyExport, TiedAcrossTheBar_SyllablesInOrder_ValidAndSongUnchanged) {
  Melody();
  const auto before = NotesOf(1);
  // A history with a level to undo and one to redo: the export keeps both.
  UndoVars.GenericUndoText = "first";
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 1));
  UndoVars.GenericUndoText = "second";
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 1));
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  const uint8_t level = GetCurrentUndoLevel(), tail = UndoVars.UndoHistory->Tail;
  Song.SongModified = false;
  const std::string path = (dir / "melody.xml").string();
  ASSERT_TRUE(ExportMelodyMusicXML(path, 1, false));
  EXPECT_EQ(XmllintProblems(path, true), "") << ReadText(path);
  EXPECT_EQ(XmllintProblems(path, false), "") << ReadText(path);
  EXPECT_EQ(Lines(path, "<tie "), (std::vector<std::string>{"<tie type=\"start\"/>", "<tie type=\"stop\"/>"}));
  EXPECT_EQ(Lines(path, "<syllabic>"),
            (std::vector<std::string>{"<syllabic>begin</syllabic>", "<syllabic>middle</syllabic>", "<syllabic>end</syllabic>"}));
  EXPECT_EQ(Lines(path, "<text>"), (std::vector<std::string>{"<text>Hel</text>", "<text>lo</text>", "<text>world</text>"}));
  EXPECT_EQ(Lines(path, "<step>").size(), 4u);  // the unsung F is left out
  EXPECT_EQ(Lines(path, "<measure ").size(), 3u);
  EXPECT_EQ(NotesOf(1), before);
  EXPECT_EQ(GetCurrentUndoLevel(), level);
  EXPECT_EQ(UndoVars.UndoHistory->Tail, tail);
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(tail), "second");
  EXPECT_FALSE(Song.SongModified);
  EXPECT_EQ(MelodyExportVars.MelodyScoreStartTick, 0);
  EXPECT_TRUE(std::filesystem::exists(MelodyTrkFileName()));
  EXPECT_EQ(std::filesystem::file_size(MelodyTrkFileName()) % 12, 0u);
}

// A melody that starts on the second beat of bar 3: the score begins with
// that bar, and the sung audio is placed at its start.
TEST_F(MelodyExport, ScoreBeginsAtTheFirstBarWithNotes) {
  InsertEvent(1, 0x90, 60, 90, 2 * 480 + 120, 120, false);
  Lyric(2 * 480 + 120, "la");
  const std::string path = (dir / "late.xml").string();
  ASSERT_TRUE(ExportMelodyMusicXML(path, 1, true));
  EXPECT_EQ(Lines(path, "<measure "), (std::vector<std::string>{"<measure number=\"3\">"}));
  EXPECT_EQ(MelodyExportVars.MelodyScoreStartTick, 960);
}

TEST_F(MelodyExport, DefaultSyllableSingsNotesWithoutLyrics) {
  InsertEvent(1, 0x90, 60, 90, 120, 120, false);
  InsertEvent(1, 0x90, 62, 90, 240, 120, false);
  MelodyExportVars.UseDefaultSyllable = 1;
  DefaultSyllable = "la";
  const std::string path = (dir / "la.xml").string();
  ASSERT_TRUE(ExportMelodyMusicXML(path, 1, true));
  EXPECT_EQ(Lines(path, "<text>"), (std::vector<std::string>{"<text>la</text>", "<text>la</text>"}));
  EXPECT_EQ(XmllintProblems(path, false), "") << ReadText(path);
  EXPECT_FALSE(std::filesystem::exists(MelodyTrkFileName()));
}

// A note recorded twice at the same start is sung once; the song keeps both.
TEST_F(MelodyExport, DoubledNoteIsSungOnce) {
  InsertEvent(1, 0x90, 60, 90, 120, 120, false);
  InsertEvent(1, 0x90, 60, 80, 120, 100, false);
  InsertEvent(1, 0x90, 62, 90, 240, 120, false);
  const auto before = NotesOf(1);
  MelodyExportVars.UseDefaultSyllable = 1;
  DefaultSyllable = "la";
  const std::string path = (dir / "doubled.xml").string();
  ASSERT_TRUE(ExportMelodyMusicXML(path, 1, false));
  EXPECT_EQ(Lines(path, "<step>"), (std::vector<std::string>{"<step>C</step>", "<step>D</step>"})) << ReadText(path);
  EXPECT_TRUE(Lines(path, "<chord").empty());
  EXPECT_EQ(NotesOf(1), before);
}

TEST_F(MelodyExport, NothingToSing_NoFileAndNoUndoLevel) {
  const uint8_t level = GetCurrentUndoLevel();
  const std::string path = (dir / "none.xml").string();
  EXPECT_FALSE(ExportMelodyMusicXML(path, 1, false));  // empty track
  Song.TrackVars->TrackType[2] = 2;
  InsertEvent(2, 0x90, 60, 90, 0, 120, false);
  EXPECT_FALSE(ExportMelodyMusicXML(path, 2, false));  // an audio track
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(GetCurrentUndoLevel(), level);
}

}  // namespace
}  // namespace vx::test
