// The big lyrics window as a singer meets it: the program's own start-up
// offscreen, a MIDI song with lyrics (made by csvmidi) given chords and saved
// as .SEQ, opened from the File menu; Window > Editing Windows > Big Lyrics
// Window, Find Lyrics, the highlighted syllable and scrolling while the song
// plays, chord rows with the current bar outlined, a click on a word that
// restarts playback there (heard on the capture device), the options dialog,
// Track > Copy Lyrics, and a karaoke file.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <filesystem>
#include <set>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/language_setting.h"
#include "core/shared_records.h"
#include "core/song_texts.h"
#include "core/window_handles.h"
#include "mainwindow/child_windows.h"
#include "platform/devices/midi.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "songfiles/seq_writer.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/lyrics_layout.h"
#include "views/performance/ui/lyric_options.h"
#include "views/performance/ui/lyrics_window.h"
#include "notation/windows/ui/staff_window.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

std::string LyricsFixture(const char* name) { return std::string(VX_FIXTURES_DIR) + "/lyrics/" + name; }

void LyricsForgetHeard() {
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
}
// Pitches of the note-ons the capture outputs received, in order.
std::vector<int> LyricsHeardNoteOns() {
  std::vector<int> out;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0) out.push_back(r.Bytes[1]);
  return out;
}

int LyricSlotWithText(const char* text) {
  for (int t = 1; t <= kSongTrackCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->EventType == 127 && LyricTextOf(e) == text) return t;
  return 0;
}

class LyricsWindowEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MainOptions.SetBool(MainOpt::ShowChordsInLyricsWindow, false);
    MainOptions.SetBool(MainOpt::LyricsScrollByPage, false);
    Ini.LyricTextColor = 0;
    Ini.LyricHighlightColor = 0xFF0000;
    Ini.LyricBackgroundColor = 0xFFFFFF;
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  void Open(const std::string& path) {
    AnswerFile(path);
    Trigger(form->MenuOpen);
  }
  // The song with chords, saved as .SEQ by the song writer and opened again.
  std::string MakeSongWithChords() {
    const std::string dir = test::MakeTempDir("lyrics_e2e");
    Open(LyricsFixture("lyric_song.mid"));
    EXPECT_GT(LyricSlotWithText("Hel-"), 0);
    ClearSongChordArrays();
    const std::pair<int, const char*> chords[] = {{0, "C"},  {4, "F"},  {16, "G"}, {18, "D"},
                                                  {20, "C"}, {24, "Am"}, {28, "F"}, {32, "C"}};
    for (const auto& [beat, text] : chords) {
      uint16_t a = 0, b = 0;
      EXPECT_TRUE(ParseChordText(text, a, b));
      SongChords[beat] = a;
    }
    UpdateLastChordSlot();
    const std::string seq = dir + "lyric_song.SEQ";
    EXPECT_TRUE(SaveSEQFile(seq, false));
    ClearSongChordArrays();
    Open(seq);
    EXPECT_EQ(LastChordSlot, 32);
    return seq;
  }
  TLyricsWindow* OpenWindowWithShiftF2() {
    QAction* a = Item("MenuBigLyricsWindow");
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    EXPECT_EQ(a->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F2));
    Trigger(a);
    const auto& windows = form->EditWindows.List(TEditWindowKind::Lyrics).Windows;
    return windows.empty() ? nullptr : TLyricsWindow::FromHandle(windows.back());
  }
  // The program in front, as a singer has it: the engine reports the
  // position every 30 ms (400 ms for a program in the background).
  static void Foreground(QWidget* w) {
    w->activateWindow();
    QApplication::setActiveWindow(w);
    EXPECT_TRUE(WaitFor([] { return QApplication::activeWindow() != nullptr; }, 2000));
  }
  void Locate(int32_t tick) {
    Song.TimeVars->CurrentTick = tick;
    SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
    for (int i = 0; i < 3; ++i) Pump();
  }
  // The lyric drawn highlighted by the window's last paint.
  static std::string Highlighted(TLyricsWindow* w) {
    const int32_t k = w->PaintedHighlight();
    if (k <= 0) return {};
    return StripLyricText(LyricTextOf(w->Layout.LyricArray[k].Event));
  }
  static std::string FirstWord(TLyricsWindow* w) {
    if (w->Layout.LyricLines < 1) return {};
    const TLyricRec& it = w->Layout.LyricArray[w->Layout.FirstLyricInLine[1]];
    return it.Event ? StripLyricText(LyricTextOf(it.Event)) : it.ChordString;
  }
  static void ClickAt(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // Runs the options dialog from the window's Options button; act works on the open dialog.
  void WithOptions(TLyricsWindow* w, const std::function<void(TLyricOptionsDialog*)>& act) {
    bool ran = false;
    answers.push_back([&](QDialog* d) {
      auto* dialog = qobject_cast<TLyricOptionsDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      ran = true;
      act(dialog);
    });
    w->PrefButton->click();
    for (int i = 0; i < 3; ++i) Pump();
    EXPECT_TRUE(ran);
  }
};

TEST_F(LyricsWindowEndToEnd, FollowsPlaybackScrollsOutlinesBarsAndLocatesByClick) {
  ASSERT_TRUE(StartUp());
  MakeSongWithChords();
  const int lyricSlot = LyricSlotWithText("Hel-");
  const int bassSlot = LyricSlotWithText("@bass line");
  ASSERT_GT(lyricSlot, 0);
  ASSERT_GT(bassSlot, 0);
  ChangeCurrentTrack(bassSlot);
  Song.TimeVars->CurrentTick = 0;

  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), "Big Lyrics - Track " + std::to_string(bassSlot));
  // Find Lyrics offers the melody track; Yes switches to it.
  AnswerBox(QMessageBox::Yes);
  w->Button1->click();
  Pump();
  EXPECT_EQ(w->TrackNumber(), lyricSlot);
  EXPECT_EQ(w->windowTitle().toStdString(), "Big Lyrics - Track " + std::to_string(lyricSlot));
  // A second Find Lyrics only says it is there already.
  w->Button1->click();
  Pump();

  // Display Chord Symbols through the options; the window shows five rows.
  WithOptions(w, [](TLyricOptionsDialog* d) {
    d->LyricOptionsFrame1->ChordCheckBox->setChecked(true);
    d->OK->click();
  });
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::ShowChordsInLyricsWindow));
  w->resize(700, 50 + 5 * QFontMetrics(TLyricsWindow::LyricFont()).height() + 2);
  Pump();
  w->UpdateScreen();
  Pump();
  w->repaint();
  ASSERT_GE(w->Layout.LyricLines, 3);
  EXPECT_EQ(w->Layout.MaxLyricLines, 5);
  // Line 1: the chord, "Hel" "lo"; line 2 "there" (a paragraph); then "Sing a gain".
  EXPECT_EQ(FirstWord(w), " [C] ");

  // Stopped: "lo" (its event 10 ticks after its note) is highlighted from the note on.
  Locate(125);
  w->repaint();
  EXPECT_EQ(Highlighted(w), "lo/");
  test::SaveScreenshot(w, "lyrics_window_words");
  Locate(119);
  w->repaint();
  EXPECT_EQ(Highlighted(w), "Hel-");

  // Playing from the start: every paint highlights the word due at its tick.
  struct Word {
    int32_t from;
    const char* text;
  };
  const Word due[] = {{0, "Hel-"}, {120, "lo/"}, {240, "there//"}, {480, "Sing"}, {600, "a-"}, {720, "gain/"}};
  auto expectedAt = [&](int32_t tick) {
    std::string out;
    for (const Word& d : due)
      if (tick >= d.from) out = d.text;
    return out;
  };
  Locate(0);
  std::set<std::string> seen;
  std::set<std::string> firstLines;
  bool singOnFirstLine = false;
  int mismatches = 0;
  Foreground(w);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  ASSERT_TRUE(WaitFor([&] {
    w->repaint();
    const int32_t tick = Song.TimeVars->CurrentTick;
    const std::string lit = Highlighted(w);
    firstLines.insert(FirstWord(w));
    for (int k = w->Layout.FirstLyricInLine[1]; k >= 1 && k <= w->Layout.LastLyricInLine[1]; ++k)
      singOnFirstLine = singOnFirstLine || LyricTextOf(w->Layout.LyricArray[k].Event) == "Sing";
    if (tick < 900 && !lit.empty()) {
      // A paint straddling a word boundary may show either word.
      if (lit != expectedAt(tick) && lit != expectedAt(tick - 30)) ++mismatches;
      seen.insert(lit);
    }
    return tick >= 1200;
  }));
  EXPECT_EQ(mismatches, 0);
  for (const Word& d : due) EXPECT_TRUE(seen.count(d.text)) << d.text;
  // Line scrolling: the line of "there", then the one of "Sing", became the first line.
  EXPECT_TRUE(firstLines.count("there//"));
  EXPECT_TRUE(singOnFirstLine);

  // Bars 5-8 have chords and no words: a chord row whose current bar is outlined.
  ASSERT_TRUE(WaitFor([&] {
    Pump();
    w->repaint();
    return Song.TimeVars->CurrentTick >= 5 * 480 + 100;
  }));
  w->repaint();
  const int32_t cell = w->PaintedCell();
  ASSERT_GT(cell, 0);
  EXPECT_EQ(w->Layout.BarsOfScreen[cell], TickToMeasure(Song.TimeVars->CurrentTick));
  test::SaveScreenshot(w, "lyrics_window_chord_row");
  Trigger(form->MenuStop);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));

  // A click on "Sing" restarts playback at its note: the capture hears pitch 65 first.
  Locate(0);
  w->UpdateScreen();
  w->repaint();
  int sing = 0;
  for (int k = 1; k <= w->Layout.LyricCounter; ++k)
    if (w->Layout.LyricArray[k].Event && LyricTextOf(w->Layout.LyricArray[k].Event) == "Sing") sing = k;
  ASSERT_GT(sing, 0);
  const TLyricRect r = w->Layout.LyricArray[sing].Rect;
  ASSERT_LT(r.Left, r.Right);
  LyricsForgetHeard();
  ClickAt(w, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && !LyricsHeardNoteOns().empty(); }));
  EXPECT_EQ(LyricsHeardNoteOns().front(), 65);
  Trigger(form->MenuStop);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));

  // Closing the window takes it off the main window's list.
  w->close();
  ASSERT_TRUE(WaitFor([&] { return form->EditWindows.List(TEditWindowKind::Lyrics).Windows.empty(); }));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A lyric event the engine reports as played highlights its word at once,
// without waiting for the next position report.
TEST_F(LyricsWindowEndToEnd, ALyricReportedPlayedIsHighlightedAtOnce) {
  ASSERT_TRUE(StartUp());
  Open(LyricsFixture("lyric_song.mid"));
  const int lyricSlot = LyricSlotWithText("Hel-");
  ASSERT_GT(lyricSlot, 0);
  ChangeCurrentTrack(lyricSlot);
  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->TrackNumber(), lyricSlot);
  Locate(119);
  w->repaint();
  ASSERT_EQ(Highlighted(w), "Hel-");
  Song.TimeVars->CurrentTick = 125;
  ASSERT_TRUE(CircBuf->Write(kNotifyLyric, 0, lyricSlot, 0));
  EXPECT_TRUE(WaitFor([w] { return Highlighted(w) == "lo/"; }, 3000)) << Highlighted(w);
  EXPECT_TRUE(unexpected.empty());
}

TEST_F(LyricsWindowEndToEnd, PageScrollingTurnsToANewPageKeepingTheLastLine) {
  ASSERT_TRUE(StartUp());
  Open(LyricsFixture("lyric_song.mid"));
  const int lyricSlot = LyricSlotWithText("Hel-");
  ASSERT_GT(lyricSlot, 0);
  ChangeCurrentTrack(lyricSlot);
  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  WithOptions(w, [](TLyricOptionsDialog* d) {
    d->LyricOptionsFrame1->ScrollCheckBox->setChecked(true);
    d->OK->click();
  });
  ASSERT_TRUE(MainOptions.GetBool(MainOpt::LyricsScrollByPage));
  // Four rows: "Hel lo", "there", the paragraph's empty row, "Sing a gain".
  w->resize(700, 50 + 4 * QFontMetrics(TLyricsWindow::LyricFont()).height() + 2);
  Locate(0);
  w->UpdateScreen();
  w->repaint();
  ASSERT_EQ(w->Layout.MaxLyricLines, 4);
  ASSERT_EQ(w->Layout.ActualLyricLines, 3);
  std::vector<std::string> firsts;
  Foreground(w);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([&] {
    w->repaint();
    const std::string f = FirstWord(w);
    if (firsts.empty() || firsts.back() != f) firsts.push_back(f);
    return Song.TimeVars->CurrentTick >= 900;
  }));
  Trigger(form->MenuStop);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  // The page turned once, to its last line (the one of "Sing"), never line by line.
  ASSERT_EQ(firsts.size(), 2u);
  EXPECT_EQ(firsts[0], "Hel-");
  EXPECT_EQ(firsts[1], "");  // the tagged text that opens the line of "Sing"
  bool sing = false;
  for (int k = w->Layout.FirstLyricInLine[1]; k >= 1 && k <= w->Layout.LastLyricInLine[1]; ++k)
    sing = sing || LyricTextOf(w->Layout.LyricArray[k].Event) == "Sing";
  EXPECT_TRUE(sing);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(LyricsWindowEndToEnd, CopyLyricsPutsTheTextOnTheClipboard) {
  ASSERT_TRUE(StartUp());
  MakeSongWithChords();
  const int lyricSlot = LyricSlotWithText("Hel-");
  ChangeCurrentTrack(lyricSlot);
  MainOptions.SetBool(MainOpt::ShowChordsInLyricsWindow, true);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  AnswerBox(QMessageBox::Ok);
  Trigger(Item("MenuCopyLyrics"));
  const std::string title = QString::fromStdString(SongTitle).toUpper().toStdString();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            title + "\r\n\r\n[C] Hello\r\nthere/\r\n\r\n[F] Sing again\r\n[G] [D] [C] [Am] [F] [C] The end/\r\n\r\n");
  // On an X display other programs read the text too (xclip, when installed).
  if (QGuiApplication::platformName() == QLatin1String("xcb") && std::filesystem::exists("/usr/bin/xclip")) {
    QProcess xclip;
    xclip.start(QStringLiteral("/usr/bin/xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(WaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(xclip.readAllStandardOutput().toStdString(), QGuiApplication::clipboard()->text().toStdString());
  }
  // Cancel at the question copies nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  AnswerBox(QMessageBox::Cancel);
  Trigger(Item("MenuCopyLyrics"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
  // A track without lyrics says so and copies nothing.
  ChangeCurrentTrack(LyricSlotWithText("@bass line"));
  AnswerBox(QMessageBox::Ok);
  AnswerBox(QMessageBox::Ok);
  Trigger(Item("MenuCopyLyrics"));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
  EXPECT_NE(boxes.back().find("Lyrics can't be copied"), std::string::npos);
}

TEST_F(LyricsWindowEndToEnd, OptionsCancelRestoresColoursAndKeepsTheFont) {
  ASSERT_TRUE(StartUp());
  Ini.LyricTextColor = 0x808080;  // Gray and Dark Gray share it: the last one shows
  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  const int32_t text = Ini.LyricTextColor, background = Ini.LyricBackgroundColor, highlight = Ini.LyricHighlightColor;
  QString chosenFamily;
  WithOptions(w, [&chosenFamily](TLyricOptionsDialog* d) {
    TLyricOptionsFrame* f = d->LyricOptionsFrame1;
    EXPECT_EQ(f->TextCombo->currentText().toStdString(), "Dark Gray");
    f->YellowonRed->click();
    EXPECT_EQ(Ini.LyricTextColor, 0x00FFFF);
    EXPECT_EQ(Ini.LyricBackgroundColor, 0x0000FF);
    EXPECT_EQ(Ini.LyricHighlightColor, 0x000000);
    // Choose Font: the font dialog answers with a chosen font.
    TModalHook previous = SetModalHook([&chosenFamily](QDialog* fd) {
      QTimer::singleShot(0, fd, [fd, &chosenFamily] {
        if (auto* dialog = qobject_cast<QFontDialog*>(fd)) {
          QFont chosen(QStringLiteral("DejaVu Sans"));
          chosen.setPixelSize(40);
          dialog->setCurrentFont(chosen);
          chosenFamily = dialog->currentFont().family();
          dialog->accept();
        } else {
          fd->reject();
        }
      });
    });
    f->ChooseFont->click();
    SetModalHook(previous);
    d->Cancel->click();
  });
  EXPECT_EQ(Ini.LyricTextColor, text);
  EXPECT_EQ(Ini.LyricBackgroundColor, background);
  EXPECT_EQ(Ini.LyricHighlightColor, highlight);
  ASSERT_FALSE(chosenFamily.isEmpty());
  EXPECT_EQ(LyricFontName, chosenFamily.toStdString());
  // Use Default Font: a bold serif of 31 pixels.
  WithOptions(w, [](TLyricOptionsDialog* d) {
    d->LyricOptionsFrame1->UseDefaultFont->click();
    d->OK->click();
  });
  EXPECT_EQ(LyricFontName, "Liberation Serif");
  EXPECT_EQ(Ini.LyricFontHeight, -31);
  EXPECT_EQ(Ini.LyricFontWeight, 700);

  // Options > Preferences holds the same options on its Big Lyrics page;
  // its Cancel puts the colours back too.
  bool found = false;
  answers.push_back([&found](QDialog* d) {
    auto* frame = d->findChild<TLyricOptionsFrame*>();
    found = frame != nullptr;
    if (frame) {
      frame->BlackonTeal->click();
      EXPECT_EQ(Ini.LyricBackgroundColor, 0x808000);
    }
    d->reject();
  });
  Trigger(Item("MenuTabbedPreferences"));
  EXPECT_TRUE(found);
  EXPECT_EQ(Ini.LyricBackgroundColor, background);
}

// A real song with lyric events (openttd-openmsx's City Blues, 150
// syllables): Find Lyrics reaches them, the words fill the window and the
// highlight follows the position; Copy Lyrics gives the words as text.
// Under a Japanese interface the options use the Japanese face, and its
// default lyric font is that face at the window's default size.
TEST_F(LyricsWindowEndToEnd, JapaneseInterfaceDefaultLyricFontIsTheJapaneseFace) {
  ASSERT_TRUE(StartUp());
  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  LanguageCode = 10;
  QString frameFamily;
  WithOptions(w, [&frameFamily](TLyricOptionsDialog* d) {
    frameFamily = d->LyricOptionsFrame1->font().family();
    d->LyricOptionsFrame1->UseDefaultFont->click();
    d->OK->click();
  });
  LanguageCode = 0;
  EXPECT_EQ(frameFamily.toStdString(), JapaneseUIFontFace);
  EXPECT_EQ(LyricFontName, JapaneseUIFontFace);
  EXPECT_EQ(Ini.LyricFontHeight, 0);
  EXPECT_EQ(Ini.LyricFontWeight, 0);
  EXPECT_EQ(Ini.LyricFontCharSet, 128);
  // Height 0 draws at the window's default 31 pixels.
  EXPECT_EQ(TLyricsWindow::LyricFont().pixelSize(), 31);
}

TEST_F(LyricsWindowEndToEnd, RealSongWithLyricEvents) {
  const std::string song = "/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid";
  ASSERT_TRUE(std::filesystem::exists(song)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  Open(song);
  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  int32_t count = 0;
  const int32_t lyricTrack = TrackWithMostLyrics(count);
  ASSERT_GT(lyricTrack, 0);
  EXPECT_GE(count, 100);
  if (w->TrackNumber() != lyricTrack) AnswerBox(QMessageBox::Yes);
  w->Button1->click();
  Pump();
  ASSERT_EQ(w->TrackNumber(), lyricTrack);
  auto tickOf = [lyricTrack](const char* text) {
    for (EvPntr e = Song.TrackEventHeads[lyricTrack]; e; e = e == Song.TrackEventTails[lyricTrack] ? nullptr : e->next)
      if (e->EventType == 127 && StripLyricText(LyricTextOf(e)) == text) return e->TimeStamp;
    return -1;
  };
  // The file ends its words with blanks: opened, a syllable that runs on is marked "-".
  const int32_t first = tickOf("If"), go = tickOf("go-");
  ASSERT_GE(first, 0);
  ASSERT_GT(go, first);
  w->resize(900, 50 + 6 * QFontMetrics(TLyricsWindow::LyricFont()).height() + 2);
  Locate(first);
  w->UpdateScreen();
  w->repaint();
  EXPECT_GE(w->Layout.LyricLines, 3);
  EXPECT_EQ(Highlighted(w), "If");
  Locate(go);
  w->repaint();
  EXPECT_EQ(Highlighted(w), "go-");
  ChangeCurrentTrack(lyricTrack);
  AnswerBox(QMessageBox::Ok);
  Trigger(Item("MenuCopyLyrics"));
  const std::string text = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_NE(text.find("If you're going to the"), std::string::npos) << text.substr(0, 200);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(LyricsWindowEndToEnd, KaraokeFileShowsItsLinesAndHidesItsHeaders) {
  ASSERT_TRUE(StartUp());
  Open(LyricsFixture("karaoke.kar"));
  const int slot = LyricSlotWithText("Row");
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  w->resize(700, 50 + 4 * QFontMetrics(TLyricsWindow::LyricFont()).height() + 2);
  Locate(0);
  w->UpdateScreen();
  w->repaint();
  ASSERT_GE(w->Layout.LyricLines, 3);
  auto line = [w](int l) {
    std::string out;
    for (int k = w->Layout.FirstLyricInLine[l]; k <= w->Layout.LastLyricInLine[l]; ++k) {
      if (k > w->Layout.FirstLyricInLine[l]) out += " ";
      out += LyricShownText(StripLyricText(LyricTextOf(w->Layout.LyricArray[k].Event)), k == w->Layout.LastLyricInLine[l]);
    }
    return out;
  };
  EXPECT_EQ(line(1), "Row row");
  EXPECT_EQ(line(2), "boat");
  EXPECT_EQ(line(3), "Gent ly down");
}

// The lyric window's Vocal Synth menu is live: its items run the vocal
// synthesis of the window's track in a notation window of that track.
TEST_F(LyricsWindowEndToEnd, VocalSynthItemsRunOnTheWindowsTrack) {
  ASSERT_TRUE(StartUp());
  Open(LyricsFixture("karaoke.kar"));
  const int slot = LyricSlotWithText("Row");
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  TLyricsWindow* w = OpenWindowWithShiftF2();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->TrackNumber(), slot);
  w->Button2->click();
  for (int i = 0; i < 3; ++i) Pump();
  ASSERT_TRUE(w->PopupMenu2->isVisible());
  EXPECT_TRUE(w->VocalSynthAutoMode->isEnabled());
  EXPECT_TRUE(w->VocalSynthManualMode->isEnabled());
  test::SaveScreenshot(w->PopupMenu2, "lyrics_vocal_synth_menu");
  w->PopupMenu2->hide();

  ChangeCurrentTrack(slot == 1 ? 2 : 1);
  answers.push_back([](QDialog* d) { d->reject(); });  // the vocal synthesis dialog, declined
  w->VocalSynthAutoMode->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* staff = form->findChild<TStaffWindow*>();
  ASSERT_NE(staff, nullptr) << "no notation window for the vocal synthesis";
  EXPECT_EQ(staff->TrackNumber, slot) << "the lyric window's track, not the current one";
}

// Opening a MIDI song with lyrics opens the big lyrics window on its lyrics
// track when the option asks for it; opening it again brings that window
// forward instead of a second one; with the option off none opens.
TEST_F(LyricsWindowEndToEnd, OpeningASongWithLyricsOpensItsWindowWhenTheOptionSaysSo) {
  ASSERT_TRUE(StartUp());
  const auto& windows = form->EditWindows.List(TEditWindowKind::Lyrics).Windows;
  MainOptions.SetBool(MainOpt::OpenLyricsWindow, false);
  Open(LyricsFixture("lyric_song.mid"));
  EXPECT_TRUE(windows.empty());

  MainOptions.SetBool(MainOpt::OpenLyricsWindow, true);
  Open(LyricsFixture("lyric_song.mid"));
  const int lyricsTrack = LyricSlotWithText("Hel-");
  ASSERT_GT(lyricsTrack, 0);
  ASSERT_EQ(windows.size(), 1u);
  TLyricsWindow* w = TLyricsWindow::FromHandle(windows[0]);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->TrackNumber(), lyricsTrack);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->ProgName, "Tessarelium");
  w->showMinimized();
  Pump();
  Open(LyricsFixture("lyric_song.mid"));
  ASSERT_EQ(windows.size(), 1u) << "the window showing the track is reused";
  EXPECT_FALSE(w->isMinimized());
  MainOptions.SetBool(MainOpt::OpenLyricsWindow, false);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A MIDI file whose lyrics end their words with blanks and their lines with
// carriage returns (as many files do) opens with the syllable marks the
// lyrics windows read: a word's blank goes, a syllable that runs on gets "-",
// a line end becomes "/".
TEST_F(LyricsWindowEndToEnd, OpeningAMidiFileMarksItsLyricsAsSyllables) {
  ASSERT_TRUE(StartUp());
  // Format 0 at 120 ticks a quarter: a note and a lyric on every beat.
  const char* const words[] = {"Hel", "lo ", "dear ", "world\r", "good ", "night\r"};
  std::string track;
  for (const char* w : words) {
    const std::string text(w);
    track += std::string("\0\xFF\x05", 3) + static_cast<char>(text.size()) + text;
    track += std::string("\0\x90\x3C\x64", 4) + std::string("\x78\x80\x3C\0", 4);
  }
  track += std::string("\0\xFF\x2F\0", 4);
  std::string file = std::string("MThd\0\0\0\6\0\0\0\1\0\x78MTrk", 18);
  for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(track.size() >> shift);
  file += track;
  const std::string mid = test::MakeTempDir("lyric_ends") + "Ends.mid";
  test::WriteFileBytes(mid, file);
  Open(mid);
  const int slot = LyricSlotWithText("Hel-");
  ASSERT_GT(slot, 0) << "a syllable that runs on is marked";
  for (const char* marked : {"lo", "dear", "world/", "good", "night/"})
    EXPECT_EQ(LyricSlotWithText(marked), slot) << marked;
  EXPECT_EQ(LyricSlotWithText("lo "), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
