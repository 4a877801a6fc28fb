// The position and punch dialogs as a user meets them: the program's own
// start-up offscreen, Go to Time, Go to Marker and Punch In from the menus.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <QMenuBar>

#include "core/dialog_globals.h"
#include "core/song_texts.h"
#include "song/event_list.h"
#include "song/song_chords.h"
#include "song/text_pool.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include <filesystem>
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "settings/main_options.h"
#include "transport/position_displays.h"
#include "song/marker_edit.h"
#include "core/input_state.h"
#include "core/ui_services.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx {
namespace {

class EntryDialogsEndToEnd : public test::ProgramTest {
 protected:
  QAction* Item(const char* name) {
    QAction* a = form->menuBar()->findChild<QAction*>(name);
    if (!a)
      for (QAction* x : form->findChildren<QAction*>())
        if (x->objectName() == name) a = x;
    return a;
  }
  void Trigger(const char* name) {
    QAction* a = Item(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Type(QDialog* d, int tag, const char* text) {
    auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(d, tag));
    ASSERT_NE(e, nullptr) << tag;
    e->setText(QString::fromUtf8(text));
  }
};

TEST_F(EntryDialogsEndToEnd, GoToTimeMarkerAndPunchIn) {
  ASSERT_TRUE(StartUp());

  // Go to Time: bar 3 beat 2 moves the position and its display.
  answers.push_back([](QDialog* d) {
    Type(d, 205, "3");
    Type(d, 207, "2");
    Type(d, 209, "0");
    d->accept();
  });
  Trigger("MenuGotoTime");
  const int32_t ppq = Song.TempoVars->PPQ;
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 2 * 4 * ppq + ppq);
  EXPECT_EQ(PositionDisplays.Now.substr(0, 4), "3:02") << PositionDisplays.Now;

  // Go to Marker: no markers gives the box; with markers the chosen one is the position.
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuGoToMarker");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "There are no markers in this song");
  ASSERT_TRUE(AddMarker(4 * ppq, "Verse"));
  ASSERT_TRUE(AddMarker(16 * ppq, "Chorus"));
  answers.push_back([](QDialog* d) { d->accept(); });  // the marker at or after the position
  Trigger("MenuGoToMarker");
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 16 * ppq);
  EXPECT_EQ(PositionDisplays.Now.substr(0, 4), "5:01") << PositionDisplays.Now;

  // Punch In: the range and the options are stored, the menu item is ticked.
  answers.push_back([](QDialog* d) {
    d->findChild<QCheckBox*>("Enabled")->setChecked(true);
    Type(d, 205, "2");
    Type(d, 207, "1");
    Type(d, 209, "0");
    Type(d, 211, "4");
    Type(d, 213, "4");
    Type(d, 215, "0");
    d->findChild<QLineEdit*>("Memo1")->setText("1");
    d->findChild<QComboBox*>("TimesCombo")->setCurrentIndex(1);
    d->accept();
  });
  Trigger("MenuPunchIn");
  EXPECT_TRUE(Song.Switches->PunchOn.load());
  EXPECT_EQ(Song.TimeVars->PunchIn, 4 * ppq);
  EXPECT_EQ(Song.TimeVars->PunchOut, 3 * 4 * ppq + 3 * ppq);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PreRollBars), 1);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PunchFromFromThru), 1);
  EXPECT_TRUE(Item("MenuPunchIn")->isChecked());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Track > Align Music to Click Track on a performance played at 100 BPM into
// a 120 BPM song: the bars follow the clicks; Edit > Undo gives the song back.
TEST_F(EntryDialogsEndToEnd, AlignFromTheTrackMenuAndUndo) {
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  const int32_t beat = ppq * 120 / 100;  // a 600 ms beat in 120 BPM ticks
  for (int i = 0; i <= 8; ++i) {
    InsertEvent(2, 0x90, i % 4 == 0 ? 64 : 60, 100, 4 * beat + i * beat, 10, false);
    InsertEvent(1, 0x90, 50 + i, 90, 4 * beat + i * beat + beat / 2, 20, false);
  }
  UpdateSongEnd();
  answers.push_back([](QDialog* d) {
    Type(d, 102, "2");
    d->accept();
  });
  Trigger("MenuAlignToClickTrack");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  // The lead-in of four 600 ms beats became one bar; the clicks' bars start bars 2 and 3.
  EXPECT_NEAR(Song.TempoVars->BPM, 100.0, 0.01);
  int32_t bar = 2;
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next) {
    if (e->ByteB == 64) {
      EXPECT_EQ(e->TimeStamp, MeasureToTick(bar));
      ++bar;
    }
  }
  EXPECT_EQ(bar, 5);
  Trigger("MenuUndo");
  EXPECT_EQ(Song.TrackEventHeads[2]->TimeStamp, 4 * beat);
}

// The same alignment with Ctrl held: a box counts the chord slots holding a
// chord before and after the chords were put back on the new beats.
TEST_F(EntryDialogsEndToEnd, AlignWithCtrlHeldCountsTheChordSlots) {
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  const int32_t beat = ppq * 120 / 100;
  for (int i = 0; i <= 8; ++i) InsertEvent(2, 0x90, i % 4 == 0 ? 64 : 60, 100, 4 * beat + i * beat, 10, false);
  for (int s : {4, 8, 12}) SongChords[s] = static_cast<uint16_t>(0x100 + s);
  UpdateLastChordSlot();
  UpdateSongEnd();
  const auto savedKeys = UiServices.KeyIsDown;
  UiServices.KeyIsDown = [](int vk) { return vk == VK_CONTROL; };
  answers.push_back([](QDialog* d) {
    Type(d, 102, "2");
    d->accept();
  });
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuAlignToClickTrack");
  UiServices.KeyIsDown = savedKeys;
  EXPECT_TRUE(answers.empty()) << "no count box";
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("3 3"), std::string::npos) << boxes.back();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Chords > Delete on a song file with chords, exceptions and lyrics: later
// chords, marks and exceptions move together; Edit > Undo gives them back.
TEST_F(EntryDialogsEndToEnd, DeleteChordsOfASongFileAndUndo) {
  const std::string dir = test::MakeTempDir("delete_chords_e2e");
  const std::string song = dir + "chords.seq";
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int s = 0; s < 24; ++s) {
    SongChords[s] = static_cast<uint16_t>(0x100 + s);
    ChordMarks[s][1] = static_cast<uint8_t>(s % 3);
  }
  UpdateLastChordSlot();
  std::string lyric = "la";
  InsertEvent(1, kTextEventType, 0, 0, 2 * ppq, 0, false)->Dur = AddPoolText(lyric);
  InsertEvent(1, 0x90, 60, 100, 0, ppq, false);
  UpdateSongEnd();
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(song));
  ClearSongChordArrays();
  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_EQ(SongChords[12], 0x100 + 12) << "the chords came back from the file";
  ASSERT_EQ(ChordMarks[13][1], 1);
  // Song files carry no exceptions: they are set as the chords window would.
  for (int s = 0; s < 24; ++s) ChordExceptions[s][2] = static_cast<uint8_t>(s % 2);

  FromValue = MeasureToTick(2);
  ThruValue = MeasureToTick(4) - 1;
  answers.push_back([](QDialog* d) {
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(d, 101))->text(), "2");
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(d, 102))->text(), "3");
    d->accept();
  });
  Trigger("MenuDeleteChords");
  for (int s = 4; s < 16; ++s) {
    EXPECT_EQ(SongChords[s], 0x100 + s + 8) << s;
    EXPECT_EQ(ChordMarks[s][1], (s + 8) % 3) << s;
    EXPECT_EQ(ChordExceptions[s][2], (s + 8) % 2) << s;
  }
  EXPECT_EQ(SongChords[16], 0);
  Trigger("MenuUndo");
  for (int s = 0; s < 24; ++s) {
    EXPECT_EQ(SongChords[s], 0x100 + s) << s;
    EXPECT_EQ(ChordExceptions[s][2], s % 2) << s;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

std::vector<std::string> MidiCsvLines(const std::string& path) {
  std::vector<std::string> lines;
  if (FILE* p = popen(("midicsv '" + path + "'").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) lines.emplace_back(buf);
    pclose(p);
  }
  return lines;
}

// The midicsv track number whose title is the name; -1 when none.
int CsvTrackTitled(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& l : lines)
    if (l.find("Title_t, \"" + name + "\"") != std::string::npos) return std::stoi(l);
  return -1;
}

bool CsvHas(const std::vector<std::string>& lines, int track, const std::string& rest) {
  for (const std::string& l : lines)
    if (std::stoi(l) == track && l.find(rest) != std::string::npos) return true;
  return false;
}

// File > Remap to .KAR format with a lyric track mapped to position 2, then
// File > Save As a .KAR file, which asks for the layout again.
TEST_F(EntryDialogsEndToEnd, KaraokeRemapAndSaveAsKar) {
  const std::string dir = test::MakeTempDir("karaoke_e2e");
  const std::string kar = dir + "song.kar";
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  for (const auto& [tick, text] : {std::pair{0, "Hel"}, std::pair{ppq, "lo "}, std::pair{2 * ppq, "world"}}) {
    std::string s = text;
    InsertEvent(3, kTextEventType, 0, 0, tick, 0, false)->Dur = AddPoolText(s);
    InsertEvent(3, 0x90, 60, 100, tick, ppq / 2, false);
  }
  InsertEvent(5, 0x99, 36, 100, 0, 10, false);
  TrackNames[3] = "Voice";
  UpdateSongEnd();

  answers.push_back([](QDialog* d) {
    auto edit = [d](int i) { return d->findChild<QLineEdit*>(QStringLiteral("Track%1Edit").arg(i)); };
    for (int i = 1; i <= 6; ++i) edit(i)->setText("0");
    edit(2)->setText("3");
    edit(3)->setText("3");
    EXPECT_FALSE(d->findChild<QPushButton*>("Cancel")->isVisible());
    test::SaveScreenshot(d, "karaoke_dialog");
    d->findChild<QPushButton*>("ReMapNOW")->click();
    EXPECT_EQ(edit(2)->text(), "2");
    d->findChild<QPushButton*>("Close")->click();
  });
  Trigger("MenuRemaptoKAR");
  EXPECT_EQ(TrackNames[2], "Lyrics");
  EXPECT_EQ(Song.TrackEventHeads[3]->EventType, 0x90);  // the voice's notes are the melody

  AnswerFile(kar);
  answers.push_back([](QDialog* d) {
    EXPECT_FALSE(d->findChild<QPushButton*>("SaveAsKAR")->isVisible());
    d->findChild<QPushButton*>("Close")->click();
  });
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(kar));
  const std::vector<std::string> csv = MidiCsvLines(kar);
  std::string all;
  for (const std::string& l : csv) all += l;
  const int t1 = CsvTrackTitled(csv, "Non-Lyrics Text");
  const int t2 = CsvTrackTitled(csv, "Lyrics");
  ASSERT_GT(t1, 0) << all;
  ASSERT_EQ(t2, t1 + 1) << all;
  EXPECT_TRUE(CsvHas(csv, t1, "\"@KMIDI KARAOKE FILE tm\"")) << all;
  EXPECT_TRUE(CsvHas(csv, t2, "\"@LENGL\"")) << all;
  EXPECT_TRUE(CsvHas(csv, t2, "Hel\"")) << all;
  EXPECT_TRUE(CsvHas(csv, t2, " world\"")) << all;
  for (const char* name : {"Melody", "Drums", "Bass", "Chords"}) EXPECT_GT(CsvTrackTitled(csv, name), 0) << name;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
