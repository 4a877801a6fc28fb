// The notation window as a user meets it: the program's own start-up
// offscreen, a MIDI file with a C major scale opened from the File menu, the
// window opened from Window > Notation on the scale's track; the grab shows
// two five-line staves and the scale's heads on their staff steps, and while
// the song plays the marker moves and the line flips. In editable mode a
// click inserts a note at the peg and pitch clicked (heard on the capture
// port), a drag moves it, a Delete-click removes it, typed chords fill the
// beat pair and the popup's slur writes its controller group; Edit > Undo
// takes each back, and nothing is edited while the song plays.
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <filesystem>

#include <string>
#include <vector>

#include "song/event_list.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "editing/channel_transforms.h"
#include "settings/song_settings.h"
#include "settings/track_services.h"
#include "tests/audio/wav_test_helpers.h"
#include "mainwindow/child_windows.h"
#include "core/ui/modal_run.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "notation/engine/ui/staff_drawing.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "notation/windows/ui/staff_window.h"
#include "views/performance/fretboard.h"
#include "core/folders.h"
#include "editing/click_track.h"
#include "mainwindow/close_steps.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"
#include "platform/devices/midi.h"
#include "platform/handles.h"
#include "chords/copy_chords.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "song/mixer_table.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "settings/program_start.h"
#include "mainwindow/main_window_state.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QMenu>
#include <cmath>
#include <QToolButton>
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// A format-0 file at 480 ticks per quarter, 240 beats a minute: four bars of
// quarter notes, the scale C4..C5 up and back down.
std::string ScaleFile() {
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 72, 71, 69, 67, 65, 64, 62, 60};
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
  for (int n : scale) {
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(n), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(n), 0});  // 480 ticks later
  }
  return test::FormatZeroMidiFile(body);
}

// The same scale with a syllable on every note, the patch set at the start
// and a marker on beat 2 of bar 2.
std::string ScaleWithTextsFile() {
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  const char* words[] = {"do", "re", "mi", "fa", "sol", "la", "ti", "do"};
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xC0, 24};
  for (int i = 0; i < 8; ++i) {
    if (i == 5) body.insert(body.end(), {0x00, 0xFF, 0x06, 6, 'C', 'h', 'o', 'r', 'u', 's'});
    body.insert(body.end(), {0x00, 0xFF, 0x05, static_cast<uint8_t>(std::strlen(words[i]))});
    body.insert(body.end(), words[i], words[i] + std::strlen(words[i]));
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(scale[i]), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(scale[i]), 0});
  }
  return test::FormatZeroMidiFile(body);
}

bool Dark(const QImage& img, int x, int y) {
  return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qGray(img.pixel(x, y)) < 128;
}

class NotationWindowEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Starts the program, opens a MIDI file from the File menu and the
  // notation window from the Window menu on the track with its notes.
  TStaffWindow* OpenInNotationWindow(const std::string& name, const std::string& bytes) {
    const std::string midi = test::MakeTempDir("notation_window_e2e") + name;
    test::WriteFileBytes(midi, bytes);
    if (!StartUp()) return nullptr;
    AnswerFile(midi);
    Trigger(form->MenuOpen);
    slot = 0;
    for (int t = 1; t <= kSongTrackCount && !slot; ++t)
      for (EvPntr e = Song.TrackEventHeads[t]; e && !slot; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
        if ((e->EventType & 0xF0) == 0x90) slot = t;
    if (!slot) return nullptr;
    ChangeCurrentTrack(slot);
    Trigger(form->MenuStaffView);
    return form->findChild<TStaffWindow*>();
  }
  int slot = 0;  // the track of the opened file's notes
  void WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) Pump();
  }
};

TEST_F(NotationWindowEndToEnd, ShowsTheScaleAndFollowsPlayback) {
  auto* view = OpenInNotationWindow("scale.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->TrackNumber, slot);
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::Staff).Windows.size(), 1u);
  view->RenderBackBuffer();
  const QImage shot = view->BackBuffer();
  test::SaveScreenshot(view, "notation_window");

  // Five lines per staff, seen near the right edge.
  const int x = shot.width() - 12;
  for (int staff = 0; staff < 2; ++staff) {
    int lines = 0;
    bool in = false;
    for (int y = view->StaffTop[staff] - view->StaffHeight / 8; y <= view->StaffTop[staff] + view->StaffHeight + view->StaffHeight / 8; ++y) {
      const bool d = Dark(shot, x, y - view->VPos);
      if (d && !in) ++lines;
      in = d;
    }
    EXPECT_EQ(lines, 5) << "staff " << staff;
  }
  // The first line holds bars 1 and 2: the scale C4..C5 climbs one step a note.
  ASSERT_EQ(view->NumberOfNotes, 8);
  const int32_t bottom = view->StaffTop[0] + view->StaffHeight;
  for (int i = 1; i <= 8; ++i) {
    const NoteRec& n = view->NoteArray[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(n.StaffPosition, i - 3);
    EXPECT_EQ(n.YPosition, bottom - static_cast<int>((i - 3) * view->NoteDistance));
    EXPECT_TRUE(Dark(shot, n.XPosition, n.YPosition - view->VPos));
    if (i > 1) {
      EXPECT_GT(n.XPosition, view->NoteArray[i - 1].XPosition);
    }
  }

  // Playing moves the marker along the line, then the line flips to bar 3 (tick 3840).
  const int32_t marker0 = view->LineXOffset;
  form->PlayButtonClick();
  WaitFor([&] { return view->LineXOffset > marker0 + 4; });
  const int32_t marker1 = view->LineXOffset;
  EXPECT_GT(marker1, marker0);
  EXPECT_EQ(view->FirstQNoteTime, 0);
  const QImage moving = view->BackBuffer();
  EXPECT_TRUE(Dark(moving, marker1, view->HeaderH - 2));
  WaitFor([view] { return view->FirstQNoteTime != 0; });
  form->StopButtonClick();
  Pump();
  EXPECT_EQ(view->FirstQNoteTime, 3840);
  // The new line shows the scale coming down from C5.
  ASSERT_GE(view->NumberOfNotes, 1);
  EXPECT_EQ(view->NoteArray[1].NoteNumber, 72);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// With Scroll Ahead on, the left half of the line shows the next line once
// the marker passes 70 %; a full repaint of the window while the song plays
// (here the redraw notice other windows send) brings that part back rather
// than leaving the current line there until the flip.
TEST_F(NotationWindowEndToEnd, AFullRepaintWhilePlayingKeepsThePartDrawnAhead) {
  auto* view = OpenInNotationWindow("scale.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  NotationSet.ScrollAheadEnabled = 1;
  NotationSet.ScrollAheadTriggerAt = 70;
  NotationSet.ScrollAheadAmount = 50;
  const QImage current = view->BackBuffer().copy();
  form->PlayButtonClick();
  WaitFor([view] { return view->ScrollAheadOccurred || view->FirstQNoteTime != 0; });
  ASSERT_TRUE(view->ScrollAheadOccurred);
  ASSERT_EQ(view->FirstQNoteTime, 0);
  const QImage ahead = view->BackBuffer().copy();
  const int seam = view->ScrollAheadSeamX;
  auto differs = [&](const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = view->HeaderH; y < std::min(a.height(), b.height()); ++y)
      for (int x = view->SignatureWidth; x < seam - 1; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  };
  ASSERT_GT(differs(current, ahead), 20) << "the next line's notes stand on the left";
  view->RedrawScreen();
  Pump();
  WaitFor([view] { return view->ScrollAheadOccurred || view->FirstQNoteTime != 0; });
  const int32_t first = view->FirstQNoteTime;
  const QImage again = view->BackBuffer().copy();
  form->StopButtonClick();
  NotationSet.ScrollAheadEnabled = 0;
  Pump();
  ASSERT_EQ(first, 0) << "the line flipped before the check";
  EXPECT_LT(differs(ahead, again), 10);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// While the next page shows ahead in the left part, a played note right of
// the divider is lit and put out on the page as it is (in a colour mode as a
// box drawn and drawn again), the look-ahead staying; a note left of the
// divider, or on a later line, is not drawn (it is still held: the guitar
// view's chord steps read the held notes).
TEST_F(NotationWindowEndToEnd, PlayedNotesAreLitBesideTheLookAheadAndOnlyOnTheScreen) {
  auto* view = OpenInNotationWindow("scale.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  NoteColorsMode = 1;
  view->RenderBackBuffer();
  view->ScrollAhead();
  ASSERT_TRUE(view->ScrollAheadOccurred);
  Pump();
  const QImage ahead = view->BackBuffer().copy();
  ASSERT_EQ(view->NumberOfNotes, 8);
  const NoteRec first = view->NoteArray[1], last = view->NoteArray[8];
  const int seam = view->ScrollAheadSeamX;
  ASSERT_LE(first.XPosition - view->HalfofNoteWidth, seam);
  ASSERT_GT(last.XPosition - view->HalfofNoteWidth, seam);
  const auto send = [&](EvPntr e, bool stopped) {
    SendMessage(view->Handle, WM_USER + 3, static_cast<WPARAM>(slot + (stopped ? 256 : 0)),
                static_cast<LPARAM>(RegisterHandle(e)));
    for (int i = 0; i < 3; ++i) Pump();
  };
  send(first.SeqPtr, false);
  // Held (the guitar view's chord steps read held notes) but not drawn.
  EXPECT_EQ(view->SustainedNoteArray[slot][60], first.SeqPtr);
  EXPECT_EQ(view->BackBuffer(), ahead);
  send(last.SeqPtr, false);
  EXPECT_EQ(view->SustainedNoteArray[slot][72], last.SeqPtr);
  const QImage lit = view->BackBuffer().copy();
  EXPECT_NE(lit, ahead);
  EXPECT_EQ(lit.copy(0, 0, seam, lit.height()), ahead.copy(0, 0, seam, ahead.height()));
  EXPECT_TRUE(view->ScrollAheadOccurred);
  send(last.SeqPtr, true);
  EXPECT_EQ(view->SustainedNoteArray[slot][72], nullptr);
  EXPECT_EQ(view->BackBuffer(), ahead);
  // The C5 of bar 3 is on the next line: held, and nothing is drawn.
  EvPntr later = nullptr;
  for (EvPntr e = Song.TrackEventHeads[slot]; e && !later; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp >= 3840) later = e;
  ASSERT_NE(later, nullptr);
  send(later, false);
  EXPECT_EQ(view->SustainedNoteArray[slot][later->ByteB & 0x7F], later);
  EXPECT_EQ(view->BackBuffer(), ahead);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A new window opens at the main window's left edge across its whole client
// width, as high as the header, both staves and two steps below the bass
// staff, scrolled down by eleven steps.
TEST_F(NotationWindowEndToEnd, ANewWindowSpansTheClientWidthAndIsSizedToBothStaves) {
  ASSERT_TRUE(StartUp());
  form->resize(1100, 1000);
  Pump();
  Trigger(form->MenuStaffView);
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget());
  ASSERT_NE(sub, nullptr);
  view->RenderBackBuffer();
  const QSize client = form->ClientArea->viewport()->size();
  ASSERT_GT(client.height(), sub->height());
  EXPECT_EQ(sub->x(), 0);
  EXPECT_EQ(sub->width(), client.width());
  const int staves = view->StaffTop[1] + view->StaffHeight - static_cast<int>(std::nearbyint(view->NoteDistance * 11)) +
                     static_cast<int>(std::nearbyint(view->NoteDistance * 13));
  // Within the few pixels the style's caption and frame metrics leave open.
  EXPECT_NEAR(view->Canvas->height(), staves, 6) << "the window was " << sub->height() << " high";
  EXPECT_NEAR(view->VPos, view->NoteDistance * 11, 1);
  // Both staves are in sight: the treble staff's top line and the bass
  // staff's bottom line, each drawn across at the right edge.
  const QImage shot = view->BackBuffer();
  const int x = shot.width() - 12;
  EXPECT_TRUE(Dark(shot, x, view->StaffTop[0] - view->VPos));
  EXPECT_TRUE(Dark(shot, x, view->StaffTop[1] + view->StaffHeight - view->VPos));
  test::SaveScreenshot(sub, "notation_window_opening_size");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The window cannot be made narrower than its notes area over 2.7: a drag
// from a wide window down to almost nothing stops there.
TEST_F(NotationWindowEndToEnd, TheWindowIsNotNarrowedBelowItsNotesAreaOverTwoPointSeven) {
  auto* view = OpenInNotationWindow("scale.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  QWidget* frame = view->parentWidget() && qobject_cast<QMdiSubWindow*>(view->parentWidget()) ? view->parentWidget()
                                                                                                 : static_cast<QWidget*>(view);
  frame->resize(1600, frame->height());
  Pump();
  ASSERT_EQ(view->NoteWindowWidth, view->Canvas->width());
  const int wide = view->NoteWindowWidth;
  ASSERT_GT(wide, 1000);
  frame->resize(60, frame->height());
  Pump();
  EXPECT_EQ(frame->width(), static_cast<int>(std::lround(wide / 2.7)));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Save draws the notation and lead-sheet windows anew when the song's
// first tempo moved since the song was opened (here from the recent files)
// or last saved, and leaves them alone when it did not.
TEST_F(NotationWindowEndToEnd, SaveRedrawsTheNotationWhenTheFirstTempoMoved) {
  auto* view = OpenInNotationWindow("scale.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  const std::string seq = test::MakeTempDir("notation_window_e2e") + "scale.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  ASSERT_EQ(CurrentSongFile, seq);
  // Opened again from File > recent files: the song's own tempo is the reference.
  MainWin.ReferenceTempo = 0;
  Trigger(form->RecentItems[0]);
  ASSERT_EQ(CurrentSongFile, seq);
  ASSERT_DOUBLE_EQ(MainWin.ReferenceTempo, 240.0);
  ASSERT_EQ(form->EditWindows.List(TEditWindowKind::Staff).Windows.size(), 1u);

  int staffRedraws = 0, leadSheetRedraws = 0;
  TSongNoticeSubscription redraws([&](const TSongNotice& n) {
    if (n.Kind == kNoticeStaffMsg && n.A == 1) ++staffRedraws;
    if (n.Kind == kNoticeLeadSheetMsg && n.A == 1) ++leadSheetRedraws;
  });
  const auto save = [&] {
    staffRedraws = leadSheetRedraws = 0;
    Trigger(form->MenuSave);
    EXPECT_FALSE(Song.SongModified);
  };
  save();
  EXPECT_EQ(staffRedraws, 0) << "the tempo did not move";
  EXPECT_EQ(leadSheetRedraws, 0);
  // The first tempo changes behind the windows' backs.
  TempoHead->Tempo = 100;
  RecalcTempoMapMs();
  save();
  EXPECT_EQ(staffRedraws, 1);
  EXPECT_EQ(leadSheetRedraws, 1);
  EXPECT_DOUBLE_EQ(MainWin.ReferenceTempo, 100.0);
  save();
  EXPECT_EQ(staffRedraws, 0) << "the moved tempo was drawn at the last save";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowEndToEnd, BarNumbersLyricsMarkersAndTheViewOptionsAcrossRuns) {
  auto* view = OpenInNotationWindow("texts.mid", ScaleWithTextsFile());
  ASSERT_NE(view, nullptr);
  // The window's Options button: patch names at bars, notes coloured by pitch.
  answers.push_back([](QDialog* d) {
    d->findChild<QCheckBox*>("PatchNameCheckBox")->setChecked(true);
    d->findChild<QComboBox*>("ComboBoxID401")->setCurrentIndex(1);
    d->accept();
  });
  view->OptButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  view->RenderBackBuffer();
  test::SaveScreenshot(view, "notation_bar_texts");
  std::map<int, std::vector<TDrawnText>> texts;
  for (const TDrawnText& t : view->Texts) texts[t.Kind].push_back(t);
  // Bars 1 and 2 numbered between the staves.
  ASSERT_EQ(texts[1].size(), 2u);
  EXPECT_EQ(texts[1][0].Text, "1");
  EXPECT_EQ(texts[1][1].Text, "2");
  for (const TDrawnText& t : texts[1]) {
    EXPECT_GT(t.Box.top(), view->StaffTop[0] + view->StaffHeight - 2);
    EXPECT_LT(t.Box.bottom(), view->StaffTop[1] + 2);
  }
  // Each syllable centred under its note.
  ASSERT_EQ(texts[3].size(), 8u);
  for (int i = 1; i <= view->NumberOfNotes; ++i) {
    const NoteRec& n = view->NoteArray[i];
    const auto at = std::find_if(texts[3].begin(), texts[3].end(), [&](const TDrawnText& t) {
      return std::abs(t.Box.center().x() - n.XPosition) <= 1;
    });
    EXPECT_NE(at, texts[3].end()) << "note " << i;
  }
  // The marker in bar 2 and the patch at bar 1.
  ASSERT_EQ(texts[12].size(), 1u);
  EXPECT_EQ(texts[12][0].Text, "Chorus");
  EXPECT_GT(texts[12][0].Box.left(), texts[1][1].Box.right());
  ASSERT_FALSE(texts[11].empty());
  EXPECT_FALSE(texts[11][0].Text.empty());
  EXPECT_EQ(NoteColorsMode, 1);
  EXPECT_EQ(ShowPatchNames, 1);
  // The popup's click-track switch: with the scale's own track as click
  // track, every note is a click line labelled with its bar and beat.
  QAction* lines = view->PopupMenu1->findChild<QAction*>("ShowClicktrackbarandbeatlines1");
  ASSERT_NE(lines, nullptr);
  ClickTrack = static_cast<uint8_t>(slot);
  const auto labels = [view] {
    view->RenderBackBuffer();
    int n = 0;
    for (const TDrawnText& t : view->Texts) n += t.Kind == 13;
    return n;
  };
  ASSERT_TRUE(MainOptions.GetBool(MainOpt::ShowClickTrackLines)) << "on in a new configuration";
  EXPECT_EQ(labels(), 8);
  Trigger(lines);
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::ShowClickTrackLines));
  EXPECT_EQ(labels(), 0);
  Trigger(lines);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::ShowClickTrackLines));
  ClickTrack = 0;
  // Closing the program writes them into the configuration file that the next run reads.
  const std::string config = SettingsFolder + GetConfigFileName();
  std::filesystem::remove(config);
  form->close();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(config));
  MainOptions = TMainOptionsRec{};
  ASSERT_EQ(NoteColorsMode, 0);
  EXPECT_TRUE(ReadConfigFile());
  EXPECT_EQ(NoteColorsMode, 1);
  EXPECT_EQ(ShowPatchNames, 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  // The later tests of this program start without them, nor the windows' places of this run.
  NoteColorsMode = ShowPatchNames = 0;
  for (const std::string& f : {config, SettingsFolder + GetIniFileName(), DefaultWindowSetupPath()}) std::filesystem::remove(f);
}

// A patch change, four quarter notes C4 D4 E4 F4 in bar 1, bar 2 empty and
// G4 held through bar 3 (the window's first line shows bars 1 and 2).
std::string NotesRestAndPatchFile() {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0xC0, 24};
  for (int n : {60, 62, 64, 65}) {
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(n), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(n), 0});
  }
  body.insert(body.end(), {0x8F, 0x00, 0x90, 67, 100});  // 1920 ticks: the empty bar 2
  body.insert(body.end(), {0x8F, 0x00, 0x80, 67, 0});
  return test::FormatZeroMidiFile(body);
}

// Each notation option as a user sets it in the window's Options dialog,
// and what the staff then draws: heads in the colour of their pitch, the
// pitch name or channel in each head, beat slashes in the empty bar, the
// patch name at bar 1. Set back, each is gone again. A large slash font
// percent enlarges the slashes.
TEST_F(NotationWindowEndToEnd, NotationOptionsChangeWhatTheStaffDraws) {
  auto* view = OpenInNotationWindow("options.mid", NotesRestAndPatchFile());
  ASSERT_NE(view, nullptr);
  const auto setOption = [this, view](const std::function<void(QDialog*)>& set) {
    answers.push_back([set](QDialog* d) {
      set(d);
      d->accept();
    });
    view->OptButton->click();
    for (int i = 0; i < 5; ++i) Pump();
    view->RenderBackBuffer();
  };
  const auto combo = [](const char* name, int row) {
    return [name, row](QDialog* d) { d->findChild<QComboBox*>(name)->setCurrentIndex(row); };
  };
  const auto box = [](const char* name, bool on) {
    return [name, on](QDialog* d) {
      auto* b = d->findChild<QCheckBox*>(name);
      if (b->isChecked() != on) b->click();
    };
  };
  const auto textsOf = [view](uint8_t kind) {
    std::vector<std::string> out;
    for (const TDrawnText& t : view->Texts)
      if (t.Kind == kind) out.push_back(t.Text);
    return out;
  };
  const auto headColours = [view] {
    std::vector<std::string> out;
    for (int i = 1; i <= std::min(view->NumberOfNotes, 4); ++i)
      out.push_back(QColor(view->BackBuffer().pixel(view->NoteArray[i].XPosition, view->NoteArray[i].YPosition - view->VPos)).name().toStdString());
    return out;
  };
  const auto palette = [](std::initializer_list<int> pcs) {
    std::vector<std::string> out;
    for (int pc : pcs) out.push_back(QColor(NoteColorPalette[pc]).name().toStdString());
    return out;
  };
  const std::vector<std::string> black(4, "#000000");
  const std::vector<std::string> none;
  struct Case {
    const char* name;
    std::function<void(QDialog*)> on, off;
    std::function<std::vector<std::string>()> drawn;
    std::vector<std::string> whenOn, whenOff;
  } cases[] = {
      {"note colours by pitch", combo("ComboBoxID401", 1), combo("ComboBoxID401", 0), headColours, palette({0, 2, 4, 5}), black},
      {"note names", combo("ComboBoxID403", 1), combo("ComboBoxID403", 0), [&] { return textsOf(6); },
       {"C", "D", "E", "F"}, none},
      {"channel numbers in heads", combo("ComboBoxID403", 4), combo("ComboBoxID403", 0), [&] { return textsOf(6); },
       {"1", "1", "1", "1"}, none},
      {"slash rests", box("SlashRestCheckbox", true), box("SlashRestCheckbox", false), [&] { return textsOf(7); },
       {"/", "/", "/", "/"}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setOption(c.on);
    ASSERT_GE(view->NumberOfNotes, 4);
    EXPECT_EQ(c.drawn(), c.whenOn);
    setOption(c.off);
    EXPECT_EQ(c.drawn(), c.whenOff);
  }
  // The patch name's box at bar 1 comes and goes with its switch.
  setOption(box("PatchNameCheckBox", true));
  EXPECT_EQ(textsOf(11).size(), 1u);
  EXPECT_FALSE(textsOf(11).empty() || textsOf(11)[0].empty());
  setOption(box("PatchNameCheckBox", false));
  EXPECT_TRUE(textsOf(11).empty());
  // The slash font's size percent takes the dialog's whole range (here 400 %).
  const auto slashHeight = [view] {
    for (const TDrawnText& t : view->Texts)
      if (t.Kind == 7) return t.Box.height();
    return 0;
  };
  setOption(box("SlashRestCheckbox", true));
  const int normal = slashHeight();
  ASSERT_GT(normal, 0);
  setOption([](QDialog* d) { d->findChild<QLineEdit*>("SlashFontEdit")->setText("400"); });
  EXPECT_GT(slashHeight(), normal * 3);
  EXPECT_LT(slashHeight(), normal * 5);
  setOption([&](QDialog* d) {
    d->findChild<QLineEdit*>("SlashFontEdit")->setText("100");
    box("SlashRestCheckbox", false)(d);
  });
  // All at once, for the screenshot.
  setOption([&](QDialog* d) {
    combo("ComboBoxID401", 1)(d);
    combo("ComboBoxID403", 1)(d);
    box("SlashRestCheckbox", true)(d);
    box("PatchNameCheckBox", true)(d);
  });
  test::SaveScreenshot(view, "notation_options_drawn");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  NoteColorsMode = NoteNamesMode = SlashRests = ShowPatchNames = 0;
}

// A3 C4 E4 G4 quarters in bar 1, the song ending with the bar.
std::string BelowAndAboveMiddleCFile() {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
  for (int n : {57, 60, 64, 67}) {
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(n), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(n), 0});
  }
  return test::FormatZeroMidiFile(body);
}

// With the clef split set to G3 in the Options dialog the engraved staff
// writes A3 in the treble clef, while the staff roll keeps C4 and above on
// the treble staff and everything lower on the bass staff. The screen's bar
// line at the song's end is a plain one (only a printout ends with the final
// bar).
TEST_F(NotationWindowEndToEnd, TheStaffRollSplitsAtMiddleCAndTheScreenHasNoFinalBar) {
  auto* view = OpenInNotationWindow("split.mid", BelowAndAboveMiddleCFile());
  ASSERT_NE(view, nullptr);
  const uint8_t keptSplit = ClefSplit;
  answers.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("EditID115")->setText(QString::fromStdString(NoteNameWithOctave(55)));
    d->accept();
  });
  view->OptButton->click();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(ClefSplit, 55);
  const auto staffOf = [view](int note) {
    for (int i = 1; i <= view->NumberOfNotes; ++i)
      if (view->NoteArray[i].NoteNumber == note) return view->NoteArray[i].NoteIsTreble ? 1 : 2;
    return 0;
  };
  view->RenderBackBuffer();
  EXPECT_EQ(staffOf(57), 1);
  EXPECT_EQ(staffOf(60), 1);
  ASSERT_FALSE(view->BarLines.empty());
  for (const TBarLineRec& b : view->BarLines) EXPECT_NE(b.Kind, 2) << "bar " << b.Bar;
  view->StaffRollMode1->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  view->RenderBackBuffer();
  test::SaveScreenshot(view, "notation_staff_roll_split");
  EXPECT_EQ(staffOf(57), 2);
  EXPECT_EQ(staffOf(60), 1);
  EXPECT_EQ(staffOf(67), 1);
  for (int i = 1; i <= view->NumberOfNotes; ++i) {
    const NoteRec& n = view->NoteArray[i];
    const int32_t bottom = view->StaffTop[n.NoteIsTreble ? 0 : 1] + view->StaffHeight;
    EXPECT_EQ(n.YPosition, bottom - static_cast<int>((n.NoteIsTreble ? n.StaffPosition : n.StaffPosition + 12) * view->NoteDistance))
        << n.NoteNumber;
  }
  view->NotationMode1->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ClefSplit = keptSplit;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The user-defined tablature has the strings of the guitar settings' custom
// fretboard: four lines for a four-string tuning, not six.
TEST_F(NotationWindowEndToEnd, AUserDefinedTablatureHasTheCustomFretboardsStrings) {
  auto* view = OpenInNotationWindow("tab.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  // The tablature reaches below the staves: the window is made taller to show it.
  form->resize(1100, 1000);
  Pump();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget())) sub->resize(sub->width(), form->ClientArea->viewport()->height());
  Pump();
  const uint8_t strings = MainOptions.GetByte(GuitarOpt::CustomStrings);
  const auto tabLines = [this, view](int count) {
    MainOptions.SetByte(GuitarOpt::CustomStrings, static_cast<uint8_t>(count));  // as the guitar settings store it
    answers.push_back([](QDialog* d) {
      auto* tab = d->findChild<QComboBox*>("TabComboBox");
      tab->setCurrentIndex(tab->count() - 1);  // "user-defined"
      d->accept();
    });
    view->OptButton->click();
    for (int i = 0; i < 5; ++i) Pump();
    view->RenderBackBuffer();
    const QImage shot = view->BackBuffer();
    const int x = shot.width() - 12, top = view->StaffTop[view->FnTabClef()] - view->VPos;
    int lines = 0;
    bool in = false;
    for (int y = top - 3; y <= top + static_cast<int>(std::lround(view->StaffHeight * 1.35)) + 3; ++y) {
      const bool d = qGray(shot.pixel(x, y)) < 250;  // the string lines are grey
      if (d && !in) ++lines;
      in = d;
    }
    return lines;
  };
  EXPECT_EQ(tabLines(4), 4);
  EXPECT_EQ(tabLines(6), 6);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  MainOptions.SetByte(GuitarOpt::CustomStrings, strings);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 0);
  NotationSet.ShowTablatureSetting = 0;
}

// The notes of a track as (tick, pitch) pairs.
std::vector<std::pair<int32_t, int>> NotesOf(int track) {
  std::vector<std::pair<int32_t, int>> out;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) out.emplace_back(e->TimeStamp, e->ByteB);
  return out;
}
bool Has(const std::vector<std::pair<int32_t, int>>& notes, int32_t tick, int pitch) {
  return std::find(notes.begin(), notes.end(), std::make_pair(tick, pitch)) != notes.end();
}
bool HeardNoteOn(int pitch) {
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[1] == pitch && r.Bytes[2] > 0) return true;
  return false;
}

// In scrub mode a drag along the staff sounds the note under the pointer and
// moves the time marker to it; letting go stops the note.
TEST_F(NotationWindowEndToEnd, ScrubbingSoundsTheNoteUnderThePointerAndMovesTheMarker) {
  auto* view = OpenInNotationWindow("scrub.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  view->RenderBackBuffer();
  view->ScrubModeButton->click();
  Pump();
  ASSERT_TRUE(view->ScrubMode);
  ASSERT_GE(view->NumberOfNotes, 4);
  // Half-way between E4 (tick 960) and F4 (1440): E4 sounds there.
  const int x = (view->NoteArray[3].XPosition + view->NoteArray[4].XPosition) / 2;
  const int y = view->HeaderH + 40;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  view->LButtonDown(x - 1, y, Qt::NoModifier);
  view->MouseMove(x, y, Qt::NoModifier);
  Pump();
  EXPECT_TRUE(HeardNoteOn(64));
  EXPECT_FALSE(HeardNoteOn(65));
  EXPECT_GE(view->Now, 960);
  EXPECT_LT(view->Now, 1440);
  EXPECT_NEAR(view->LineXOffset, x, 2) << "the marker at the pointer";
  EXPECT_TRUE(Dark(view->BackBuffer(), view->LineXOffset, view->HeaderH - 2));
  view->LButtonUp(x, y, Qt::NoModifier);
  Pump();
  bool stopped = false;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      stopped |= r.Bytes.size() == 3 && r.Bytes[1] == 64 &&
                 ((r.Bytes[0] & 0xF0) == 0x80 || ((r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] == 0));
  EXPECT_TRUE(stopped) << "the scrubbed note stops when the button goes up";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Up and Down do nothing while the song plays, even in the editable mode
// where they move the sounding notes a semitone: the song stays as it is.
TEST_F(NotationWindowEndToEnd, UpAndDownLeaveThePlayingNotesAlone) {
  auto* view = OpenInNotationWindow("playing.mid", ScaleFile());
  ASSERT_NE(view, nullptr);
  view->EButton->click();
  Pump();
  ASSERT_EQ(view->FnNotationMode(), 2);
  const auto before = NotesOf(slot);
  form->PlayButtonClick();
  WaitFor([&] {
    for (EvPntr e : view->SustainedNoteArray[slot])
      if (e) return true;
    return false;
  });
  bool sounding = false;
  for (EvPntr e : view->SustainedNoteArray[slot]) sounding = sounding || e;
  ASSERT_TRUE(sounding) << "a note sounds";
  const int32_t first = view->FirstQNoteTime;
  QTest::keyClick(view->Canvas, Qt::Key_Up);
  QTest::keyClick(view->Canvas, Qt::Key_Down);
  QTest::keyClick(view->Canvas, Qt::Key_Up);
  form->StopButtonClick();
  Pump();
  EXPECT_EQ(NotesOf(slot), before);
  EXPECT_FALSE(Song.SongModified);
  EXPECT_EQ(view->FirstQNoteTime, first) << "nor does the line move";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowEndToEnd, EditableModeInsertsMovesDeletesTypesChordsAndSlursWithUndo) {
  const std::string dir = test::MakeTempDir("notation_window_edit");
  const std::string midi = dir + "scale.mid";
  test::WriteFileBytes(midi, ScaleFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (!NotesOf(t).empty()) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  Trigger(form->findChild<QAction*>("NotationToolButton"));
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  view->EButton->click();
  Pump();
  EXPECT_EQ(view->FnNotationMode(), 2);
  EXPECT_TRUE(view->EButton->property("vxActiveMode").toBool());
  EXPECT_FALSE(view->NButton->property("vxActiveMode").toBool());
  view->RenderBackBuffer();
  view->ActivationTime = 0;  // activated long ago
  const auto before = NotesOf(slot);
  const size_t count0 = before.size();

  // A click at the second beat's peg on the A5 step inserts A5 there and sounds it.
  const int peg = 5;  // slot 4 of bar 1: beat 2
  ASSERT_GE(view->GridArrayCounter[0], peg);
  const int32_t pegTick = view->GridArrayTime[0][peg];
  EXPECT_EQ(pegTick, 480);
  const int x = view->GridArray[0][peg];
  const int32_t bottom = view->StaffTop[0] + view->StaffHeight;
  const int yA5 = bottom - static_cast<int>(10 * view->NoteDistance) - view->VPos;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(x, yA5));
  Pump();
  auto after = NotesOf(slot);
  ASSERT_EQ(after.size(), count0 + 1);
  EXPECT_TRUE(Has(after, 480, 81));
  EXPECT_TRUE(HeardNoteOn(81));
  Trigger(form->MenuUndo);
  EXPECT_EQ(NotesOf(slot), before);

  // Again, then a drag takes the new note to beat 3 (peg 9) and down to F5.
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(x, yA5));
  Pump();
  view->RenderBackBuffer();
  const NoteRec* inserted = nullptr;
  for (int i = 1; i <= view->NumberOfNotes; ++i)
    if (view->NoteArray[i].NoteNumber == 81) inserted = &view->NoteArray[i];
  ASSERT_NE(inserted, nullptr);
  const QPoint from(inserted->XPosition, inserted->YPosition - view->VPos);
  const QPoint to(view->GridArray[0][9], bottom - static_cast<int>(8 * view->NoteDistance) - view->VPos);
  QTest::mousePress(view->Canvas, Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), view->Canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view->Canvas, &move);
  QTest::mouseRelease(view->Canvas, Qt::LeftButton, Qt::NoModifier, to);
  Pump();
  after = NotesOf(slot);
  EXPECT_EQ(after.size(), count0 + 1);
  EXPECT_TRUE(Has(after, 960, 77)) << "moved to beat 3 on F5";
  EXPECT_FALSE(Has(after, 480, 81));
  Trigger(form->MenuUndo);
  EXPECT_TRUE(Has(NotesOf(slot), 480, 81));

  // Delete held: a click on the note removes it.
  view->RenderBackBuffer();
  for (int i = 1; i <= view->NumberOfNotes; ++i)
    if (view->NoteArray[i].NoteNumber == 81) inserted = &view->NoteArray[i];
  QTest::keyPress(view->Canvas, Qt::Key_Delete);
  QTest::mouseClick(view->Canvas, Qt::LeftButton, Qt::NoModifier, QPoint(inserted->XPosition, inserted->YPosition - view->VPos));
  QTest::keyRelease(view->Canvas, Qt::Key_Delete);
  Pump();
  EXPECT_EQ(NotesOf(slot), before);
  Trigger(form->MenuUndo);
  EXPECT_TRUE(Has(NotesOf(slot), 480, 81));

  // Chord typing: C, m, 7 and Return fill the beat pair at the position.
  view->ChordCheckBox->click();
  ASSERT_TRUE(StaffWin.ChordEntryMode);
  view->SetSongPosition(0);
  for (int k : {Qt::Key_C, Qt::Key_M, Qt::Key_7}) QTest::keyClick(view->Canvas, static_cast<Qt::Key>(k));
  EXPECT_EQ(StaffWin.ChordEntryText, "Cm7");
  // The chords window is told to redraw (a stand-in takes its messages).
  std::vector<uint32_t> toChords;
  const HWND chordsWindow = CopyChordsOpts.ChordsWindowHandle;
  const HWND standIn = RegisterMessageTarget([&toChords](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    toChords.push_back(msg);
    return 0;
  });
  CopyChordsOpts.ChordsWindowHandle = standIn;
  QTest::keyClick(view->Canvas, Qt::Key_Return);
  Pump();
  CopyChordsOpts.ChordsWindowHandle = chordsWindow;
  UnregisterMessageTarget(standIn);
  EXPECT_NE(std::find(toChords.begin(), toChords.end(), WM_USER + 1), toChords.end());
  uint16_t cm7 = 0, none = 0;
  ASSERT_TRUE(ParseChordText("Cm7", cm7, none));
  EXPECT_EQ(SongChords[0], cm7);
  EXPECT_FALSE(StaffWin.ChordEntryActive);
  view->ChordCheckBox->click();

  // A slur from the popup: controller 89 (type 0) and its four controller 90 values.
  view->RenderBackBuffer();
  QTest::mousePress(view->Canvas, Qt::RightButton, Qt::NoModifier, QPoint(x, yA5));
  QTest::mouseRelease(view->Canvas, Qt::RightButton, Qt::NoModifier, QPoint(x, yA5));
  Pump();
  EXPECT_TRUE(view->DeleteNote1->isVisible());
  view->PopupMenu1->hide();
  // No region is highlighted on the staff: the symbol goes to the clicked note.
  StaffDraw.FromThruHighNote = StaffDraw.FromThruLowNote = 255;
  answers.push_back([](QDialog* d) {
    // The Notation Event dialog: four units of 120 ticks, no snapping, inserted.
    d->findChild<QLineEdit*>("Edit1")->setText("4");
    d->findChild<QCheckBox*>("CheckBox1")->setChecked(false);
    d->findChild<QPushButton*>("OK")->click();
  });
  QAction* slur = view->findChild<QAction*>("InsertSlur1");
  ASSERT_NE(slur, nullptr);
  slur->trigger();
  Pump();
  std::vector<std::pair<int, int>> group;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && (e->ByteB == 89 || e->ByteB == 90) && e->TimeStamp == 480)
      group.emplace_back(e->ByteB, e->ByteC);
  ASSERT_EQ(group.size(), 5u);
  EXPECT_EQ(group[0], std::make_pair(89, 0));
  EXPECT_EQ(group[2], std::make_pair(90, 4));  // one beat of 480 ticks: 4 units of 120
  Trigger(form->MenuUndo);
  int left = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    left += (e->EventType & 0xF0) == 0xB0 && e->ByteB == 89;
  EXPECT_EQ(left, 0);

  // While the song plays nothing is edited.
  const auto still = NotesOf(slot);
  form->PlayButtonClick();
  WaitFor([] { return Song.Switches && Song.Switches->ClockRunning.load(); });
  view->LButtonDown(x, yA5 + 40, Qt::NoModifier);
  view->LButtonUp(x, yA5 + 40, Qt::NoModifier);
  form->StopButtonClick();
  Pump();
  EXPECT_EQ(NotesOf(slot), still);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


TEST_F(NotationWindowEndToEnd, ManualVocalSynthPutsTheSungWaveIntoAFreeTrackAndABadWaveChangesNothing) {
  const std::string dir = test::MakeTempDir("notation_vocal");
  const std::string midi = dir + "scale.mid";
  test::WriteFileBytes(midi, ScaleFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (!NotesOf(t).empty()) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  TrackNames[slot] = "Melody";
  Trigger(form->findChild<QAction*>("NotationToolButton"));
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  const int target = NextEmptyTrack(LastAccompTrack() + 1);
  ASSERT_GT(target, 0);
  const std::string xml = TStaffWindow::VocalSynthFolder() + "Sound.XML";
  std::filesystem::remove(xml);
  auto audioTracks = [] {
    int n = 0;
    for (int t = 1; t <= kSongTrackCount; ++t) n += Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3;
    return n;
  };
  const int audio0 = audioTracks();

  // A file that is no WAV: the melody is written, then a message and the song as it was.
  const std::string bad = dir + "sung_bad.wav";
  test::WriteFileBytes(bad, "not a wave file");
  // The melody export's notice about a PPQ other than 120, "... is now generated.",
  // the file chooser and the error: message boxes are confirmed, the chooser takes the file.
  auto answerAll = [this](const std::string& file) {
    answers.clear();
    for (int i = 0; i < 6; ++i)
      answers.push_back([file](QDialog* d) {
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
          fd->selectFile(QString::fromStdString(file));
          static_cast<QDialog*>(fd)->accept();
        } else {
          Press(d, QMessageBox::Ok);
        }
      });
  };
  answerAll(bad);
  QAction* manual = view->findChild<QAction*>("ManualVocalSynth");
  ASSERT_NE(manual, nullptr);
  manual->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(std::filesystem::exists(xml));
  auto shown = [this](const std::string& text) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const std::string& b) { return b.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(shown("Sound.XML"));
  EXPECT_TRUE(shown("sung_bad.wav"));
  EXPECT_EQ(audioTracks(), audio0);
  EXPECT_EQ(Song.TrackVars->EventCount[target], 0u);
  EXPECT_EQ(Song.TrackVars->TrackType[target], 1);

  // A real one goes into the first free track after the generated ones, named as the melody.
  const std::string good = dir + "sung.wav";
  test::WriteFileBytes(good, test::MakeWav(1, 44100, 16, test::NoiseBytes(22050, 1, 7, 3000)));
  answerAll(good);
  manual->trigger();
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->TrackType[target], 2);
  EXPECT_GT(Song.TrackVars->EventCount[target], 0u);
  EXPECT_EQ(TrackNames[target], "Melody");
  EXPECT_EQ(Song.TrackVars->CurrentTrack, slot);
  // Edit > Undo takes the sung track away again.
  answers.clear();
  Trigger(form->MenuUndo);
  EXPECT_EQ(Song.TrackVars->EventCount[target], 0u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(NotationWindowEndToEnd, LoopButtonPlaysTheScreenInALoopAndASecondPressStops) {
  const std::string dir = test::MakeTempDir("notation_loop");
  const std::string midi = dir + "scale.mid";
  test::WriteFileBytes(midi, ScaleFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  Trigger(form->findChild<QAction*>("NotationToolButton"));
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  view->RenderBackBuffer();
  const int32_t from = view->FirstQNoteTime, thru = view->FirstQNoteTime + view->TicksPerScreen - 1;
  view->LoopButton->click();
  WaitFor([] { return Song.Switches && Song.Switches->ClockRunning.load(); });
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_TRUE(StaffWin.LoopScreenActive);
  EXPECT_EQ(SongSettings.GetInt32(6424), from);
  EXPECT_EQ(SongSettings.GetInt32(6428), thru);
  EXPECT_NE(SongSettings.GetByte(6436), 0);
  view->LoopButton->click();
  WaitFor([] { return Song.Switches && !Song.Switches->ClockRunning.load(); });
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  EXPECT_FALSE(StaffWin.LoopScreenActive);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Notation on an audio track: an empty one may become a MIDI track (message
// 5382); No, or a track holding audio, opens the audio edit window instead.
TEST_F(NotationWindowEndToEnd, NotationOnAnAudioTrackAsksToMakeItAMidiTrack) {
  ASSERT_TRUE(StartUp());
  ChangeCurrentTrack(5);
  Song.TrackVars->TrackType[5] = 3;
  std::vector<std::string> asked;
  const auto answer = [&asked, this](QMessageBox::StandardButton b) {
    answers.push_back([&asked, b](QDialog* d) {
      asked.push_back(test::BoxText(d).toStdString());
      Press(d, b);
    });
  };
  answer(QMessageBox::No);
  Trigger(form->MenuStaffView);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(PS(5382)), std::string::npos) << asked[0];
  EXPECT_EQ(Song.TrackVars->TrackType[5], 3);
  EXPECT_EQ(form->findChild<TStaffWindow*>(), nullptr);
  EXPECT_FALSE(form->EditWindows.List(TEditWindowKind::AudioEdit).Windows.empty()) << "No opens the audio edit window";

  answer(QMessageBox::Yes);
  Trigger(form->MenuStaffView);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(Song.TrackVars->TrackType[5], 1);
  EXPECT_EQ(Song.MixerTable.Volume[5], 127);
  TStaffWindow* staff = form->findChild<TStaffWindow*>();
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->TrackNumber, 5);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The notation and audio edit commands on a track of the other type open the
// other window the way its own command does: a window already showing the
// track is brought forward, and at ten windows of the kind the limit message
// is flashed and no window opens.
TEST_F(NotationWindowEndToEnd, TheOtherTypesWindowIsReusedAndLimitedToTen) {
  ASSERT_TRUE(StartUp());
  QAction* audioEdit = form->findChild<QAction*>("MenuAudioEditWindow");
  ASSERT_NE(audioEdit, nullptr);
  struct TCase {
    const char* What;
    QAction* Command;      // meets a track of the other type
    uint8_t TrackType;     // of the tracks of the window that opens
    QAction* OwnCommand;   // opens that window directly
    TEditWindowKind Opens;
    int32_t FirstTrack;
  };
  const TCase cases[] = {{"notation on an audio track", form->MenuStaffView, 3, audioEdit, TEditWindowKind::AudioEdit, 5},
                         {"audio edit on a MIDI track", audioEdit, 1, form->MenuStaffView, TEditWindowKind::Staff, 20}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const auto& open = form->EditWindows.List(c.Opens).Windows;
    ChangeCurrentTrack(c.FirstTrack);
    Song.TrackVars->TrackType[c.FirstTrack] = c.TrackType;
    for (int i = 0; i < 2; ++i) {
      AnswerBox(QMessageBox::No);  // keep the track's type
      Trigger(c.Command);
    }
    EXPECT_EQ(open.size(), 1u) << "the window showing the track is brought forward";
    for (int32_t t = c.FirstTrack + 1; open.size() < 10 && t < c.FirstTrack + 10; ++t) {
      ChangeCurrentTrack(t);
      Song.TrackVars->TrackType[t] = c.TrackType;
      Trigger(c.OwnCommand);
    }
    ASSERT_EQ(open.size(), 10u);
    const int32_t last = c.FirstTrack + 10;
    ChangeCurrentTrack(last);
    Song.TrackVars->TrackType[last] = c.TrackType;
    AnswerBox(QMessageBox::No);
    Trigger(c.Command);
    EXPECT_EQ(open.size(), 10u);
    ASSERT_FALSE(FlashMessageLog.empty());
    EXPECT_NE(FlashMessageLog.front().find(PS(273).substr(0, 30)), std::string::npos) << FlashMessageLog.front();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// A 3/4 song: Page Up and the horizontal scroll bar's page-left both go back
// to where the line before began, whatever the window's width in quarter
// notes.
TEST_F(NotationWindowEndToEnd, PageUpAndTheScrollBarsPageLeftGoBackOneLine) {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08};
  for (int i = 0; i < 90; ++i) {
    const uint8_t n = static_cast<uint8_t>(60 + i % 12);
    body.insert(body.end(), {0x00, 0x90, n, 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, n, 0});
  }
  auto* view = OpenInNotationWindow("waltz.mid", test::FormatZeroMidiFile(body));
  ASSERT_NE(view, nullptr);
  std::vector<int32_t> lines = {view->FirstQNoteTime};
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(view->Canvas, Qt::Key_PageDown);
    Pump();
    lines.push_back(view->FirstQNoteTime);
  }
  ASSERT_GT(lines[3], lines[2]);
  ASSERT_GT(lines[2], lines[1]);
  const struct {
    const char* What;
    bool Key;
  } ways[] = {{"Page Up", true}, {"the scroll bar's page-left", false}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.What);
    // From the fourth line back to the third, then to the second.
    while (view->FirstQNoteTime != lines[3]) {
      QTest::keyClick(view->Canvas, Qt::Key_PageDown);
      Pump();
      ASSERT_LE(view->FirstQNoteTime, lines[3]);
    }
    for (int back = 2; back >= 1; --back) {
      if (w.Key) QTest::keyClick(view->Canvas, Qt::Key_PageUp);
      else view->HorzScrollBar->triggerAction(QAbstractSlider::SliderPageStepSub);
      Pump();
      EXPECT_EQ(view->FirstQNoteTime, lines[back]);
    }
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
