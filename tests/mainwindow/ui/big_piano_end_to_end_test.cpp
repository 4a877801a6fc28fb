// The big piano window in the program started through its own start-up,
// offscreen, with MIDI capture: Window > Show Big Piano Window on a real
// multi-track song shows the chosen track, playing lights its keys (green,
// red on channel 8, pitch-class colours when asked), the automatic range
// follows the current track, a mouse press sounds the key on the track's
// channel until the release (or the stop), the size presets and a rejected
// width or height (the dialog stays open on it, the other settings are
// kept); and the main window's sizeable keyboard shows out-of-scale notes.
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>

#include <filesystem>

#include "core/ui_services.h"
#include "core/bar_window_track.h"
#include "platform/paths.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form_piano.h"
#include "platform/devices/midi.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/big_piano_keys.h"
#include "views/performance/ui/big_piano_options_dialog.h"
#include "views/performance/ui/big_piano_window.h"
#include "views/performance/ui/big_sizeable_piano.h"
#include "views/performance/ui/piano_settings_dialog.h"
#include "vx_test_paths.h"

namespace vx {
namespace bigpiano_e2e {

const std::string kBrassedUp = std::string(VX_FIXTURES_DIR) + "/musicxml/brassed_up.mid";

int NotesOfTrack(int t) {
  int n = 0;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) n += (e->EventType & 0xF0) == 0x90 && e->ByteC > 0;
  return n;
}

QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

class BigPianoEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (TBigPianoWindow::Instance) delete TBigPianoWindow::Instance;
    Ini.PianoDisplayMode = 1;
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  QAction* Item(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  // Opens the song through File > Open and makes its first note track current.
  int OpenBrassedUp() {
    AnswerFile(kBrassedUp);
    Trigger(form->MenuOpen);
    for (int t = 1; t <= kSongTrackCount; ++t)
      if (NotesOfTrack(t) > 0) {
        ChangeCurrentTrack(t);
        Pump();
        return t;
      }
    return 0;
  }
  TBigPianoWindow* OpenWindow() {
    Trigger(Item("ShowBigPianoWindow1"));
    TBigPianoWindow* w = TBigPianoWindow::Instance;
    if (w) WaitFor([w] { return w->isVisible(); }, 5000);
    return w;
  }
  // The colour in the middle of a key's lit area as the window shows it.
  static QColor KeyColour(TBigPianoWindow* w, int note) {
    const QImage img = w->grab().toImage();
    const TKeyRect& r = w->Keys.Lit[static_cast<size_t>(note)];
    return img.pixelColor((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  static int LitNote(TBigPianoWindow* w) {
    for (int n = 0; n < 128; ++n)
      if (w->BigPianoNoteOn[static_cast<size_t>(n)]) return n;
    return -1;
  }
  // From the song's start until a key lights.
  void PlayUntilLit(TBigPianoWindow* w) {
    Trigger(form->MenuRewind);
    Trigger(form->MenuPlay);
    ASSERT_TRUE(WaitFor([w] { return LitNote(w) >= 0; })) << "the played notes never lit a key";
  }
  void Stop() {
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
  }
  // The next dialog is the big piano's options: set is run on it, then OK.
  void AnswerOptions(std::function<void(TBIGPIANOOPTIONSDIALOG*)> set) {
    answers.push_back([set](QDialog* d) {
      auto* o = dynamic_cast<TBIGPIANOOPTIONSDIALOG*>(d);
      if (!o) {
        d->reject();
        return;
      }
      set(o);
      o->OK->click();
    });
  }
  static void Mouse(QWidget* w, QEvent::Type t, QPoint at) {
    QMouseEvent e(t, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(BigPianoEndToEnd, ShowsTheChosenTrackAndLightsItsKeysWhilePlaying) {
  ASSERT_TRUE(std::filesystem::exists(kBrassedUp));
  ASSERT_TRUE(StartUp());
  const int track = OpenBrassedUp();
  ASSERT_GT(track, 0);
  ASSERT_GE(NotesOfTrack(track + 1), 1) << "the song has a second note track";
  TBigPianoWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(MainWin.BigPianoWindowHandle, w->Handle());
  EXPECT_EQ(w->DisplayedTrack(), track);
  EXPECT_EQ(GetBigPianoTrack(), track);
  EXPECT_NE(w->windowTitle().indexOf(QString("Track Displayed is: %1 - ").arg(track)), -1)
      << w->windowTitle().toStdString();
  // Keys without names, so that a lit key shows only its colour.
  AnswerOptions([](TBIGPIANOOPTIONSDIALOG* o) { o->ComboBoxID201->setCurrentIndex(0); });
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([] { return MainOptions.GetByte(BigPianoOpt::BigPianoNoteNames) == 0; }, 5000));

  // Green while playing on a channel other than 8.
  Song.TrackVars->Channel[track] = 1;
  PlayUntilLit(w);
  int n = LitNote(w);
  EXPECT_EQ(w->BigPianoNoteOn[static_cast<size_t>(n)], 1);
  EXPECT_EQ(KeyColour(w, n), QColor(0, 255, 0));
  test::SaveScreenshot(w, "big_piano_playing");
  Stop();
  EXPECT_EQ(LitNote(w), -1) << "the stop clears the keys";

  // Red on channel 8.
  Song.TrackVars->Channel[track] = 8;
  PlayUntilLit(w);
  n = LitNote(w);
  EXPECT_EQ(w->BigPianoNoteOn[static_cast<size_t>(n)], 2);
  EXPECT_EQ(KeyColour(w, n), QColor(255, 0, 0));
  Stop();

  // Note Colors: Absolute, through the window's Settings button.
  AnswerOptions([](TBIGPIANOOPTIONSDIALOG* o) { o->ComboBoxID202->setCurrentIndex(1); });
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([] { return MainOptions.GetByte(BigPianoOpt::BigPianoNoteColors) == 1; }, 5000));
  Song.TrackVars->Channel[track] = 1;
  PlayUntilLit(w);
  n = LitNote(w);
  EXPECT_EQ(KeyColour(w, n), Bgr(PitchClassColours[static_cast<size_t>(n % 12)])) << "note " << n;
  Stop();
  // Names and guide notes back for the picture.
  AnswerOptions([](TBIGPIANOOPTIONSDIALOG* o) { o->ComboBoxID201->setCurrentIndex(1); });
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([] { return MainOptions.GetByte(BigPianoOpt::BigPianoNoteNames) == 1; }, 5000));
  PlayUntilLit(w);
  WaitFor([w] {
    int lit = 0;
    for (uint8_t on : w->BigPianoNoteOn) lit += on != 0;
    return lit >= 2;
  }, 3000);
  test::SaveScreenshot(w, "big_piano_note_colours");
  Stop();

  // Another track chosen in the list: the first track's notes no longer light keys.
  w->TrackNameCombo->setCurrentIndex(track);  // track + 1
  EXPECT_EQ(GetBigPianoTrack(), track + 1);
  ShowKeyboardNote(track, 0x90, 60, 100);
  EXPECT_EQ(LitNote(w), -1);
  ShowKeyboardNote(track + 1, 0x90, 60, 100);
  EXPECT_NE(LitNote(w), -1);

  // The same item closes the window.
  Trigger(Item("ShowBigPianoWindow1"));
  ASSERT_TRUE(WaitFor([] { return TBigPianoWindow::Instance == nullptr; }, 5000));
  EXPECT_EQ(MainWin.BigPianoWindowHandle, NullWindow);
  EXPECT_EQ(GetBigPianoTrack(), 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(BigPianoEndToEnd, AutomaticRangeFollowsTheCurrentTrack) {
  ASSERT_TRUE(StartUp());
  Song.TrackVars->TrackType[3] = 1;
  ASSERT_NE(InsertEvent(3, 0x90, 40, 100, 0, 120, false), nullptr);
  ASSERT_NE(InsertEvent(3, 0x90, 70, 100, 120, 120, false), nullptr);
  ASSERT_NE(InsertEvent(3, 0x90, 55, 100, 240, 120, false), nullptr);
  ChangeCurrentTrack(3);
  Pump();
  TBigPianoWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);
  AnswerOptions([](TBIGPIANOOPTIONSDIALOG* o) {
    if (!o->AutoSetKeyboardRange->isChecked()) o->AutoSetKeyboardRange->click();
    EXPECT_FALSE(o->ComboBoxID46->isEnabled()) << "the manual range is off with the automatic one";
  });
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([w] { return w->Keys.Lowest == 36 && w->Keys.Highest == 71; }, 5000))
      << w->Keys.Lowest << ".." << w->Keys.Highest;

  // The manual range: C 5 (middle C) with ten octaves asked keeps five.
  AnswerOptions([](TBIGPIANOOPTIONSDIALOG* o) {
    o->AutoSetKeyboardRange->click();
    o->ComboBoxID46->setCurrentIndex(5);
    o->ComboBoxID47->setCurrentIndex(9);
  });
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([w] { return w->Keys.Lowest == 60; }, 5000));
  EXPECT_EQ(MainOptions.GetByte(BigPianoOpt::BigPianoOctaves), 5);
  EXPECT_EQ(w->Keys.Highest, 119);

  // Out of the range: nothing lit without folding, the folded key with it.
  MainOptions.SetByte(BigPianoOpt::BigPianoFoldNotes, 0);
  ShowKeyboardNote(3, 0x90, 40, 100);
  EXPECT_EQ(LitNote(w), -1);
  MainOptions.SetByte(BigPianoOpt::BigPianoFoldNotes, 1);
  ShowKeyboardNote(3, 0x90, 40, 100);
  EXPECT_EQ(LitNote(w), 64);

  // Escape closes the window: the next Window menu command opens it again.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &escape);
  ASSERT_TRUE(WaitFor([] { return TBigPianoWindow::Instance == nullptr; }, 5000));
  // The key comes up over the main window: Escape is not held down after.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &release);
  EXPECT_FALSE(EscapePressed());
  EXPECT_NE(OpenWindow(), nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A press on a key sends the note-on at velocity 100 on the displayed track's
// channel; the release sends its note-off. A note held while the song stops
// is ended by the stop.
TEST_F(BigPianoEndToEnd, AMousePressSoundsTheKeyOnTheTracksChannel) {
  ASSERT_TRUE(StartUp());
  Song.TrackVars->TrackType[2] = 1;
  Song.TrackVars->Channel[2] = 5;
  Song.TrackVars->Port[2] = 1;
  ChangeCurrentTrack(2);
  Pump();
  TBigPianoWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->DisplayedTrack(), 2);
  MidiRescanDevices();
  const int device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  const auto notes = [device] {
    std::vector<std::vector<uint8_t>> got;
    for (const auto& r : CapturedMidiOut(device))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xE0) == 0x80) got.push_back(r.Bytes);
    return got;
  };
  const int key = w->Keys.Lowest + 4;  // an E
  const TKeyRect& r = w->Keys.Outer[static_cast<size_t>(key)];
  const QPoint at((r.Left + r.Right) / 2, r.Bottom - 5);
  ClearCapturedMidiOut(device);
  Mouse(w, QEvent::MouseMove, at);
  EXPECT_EQ(w->CurrentNote, key);
  EXPECT_FALSE(w->NoteStatic->text().trimmed().isEmpty());
  EXPECT_TRUE(w->DebugPointerText().isEmpty()) << "no coordinates outside debug mode";
  Mouse(w, QEvent::MouseButtonPress, at);
  Mouse(w, QEvent::MouseButtonRelease, at);
  const std::vector<std::vector<uint8_t>> pressed = {{0x94, static_cast<uint8_t>(key), 0x64},
                                                     {0x94, static_cast<uint8_t>(key), 0}};
  EXPECT_TRUE(WaitFor([&] { return notes().size() >= 2; }, 5000));
  EXPECT_EQ(notes(), pressed);

  // Held across a play and a stop: the note-off still comes, once.
  ClearCapturedMidiOut(device);
  Trigger(form->MenuPlay);
  Mouse(w, QEvent::MouseButtonPress, at);
  Stop();
  Mouse(w, QEvent::MouseButtonRelease, at);
  EXPECT_TRUE(WaitFor([&] { return notes().size() >= 2; }, 5000));
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(notes(), pressed);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// In debug mode (a "Debug.txt" in the program folder) the pointer's
// coordinates show at (50, 25); a paint of the window while the program is
// minimised brings the program back; choosing another track hands the bars
// window the main window's current track.
TEST_F(BigPianoEndToEnd, DebugCoordinatesTheMinimisedProgramAndTheBarsWindowsTrack) {
  std::filesystem::create_directories(ProgramFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "Debug.txt", "");
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(DebugMode);
  ChangeCurrentTrack(3);
  Pump();
  TBigPianoWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);

  Mouse(w, QEvent::MouseMove, QPoint(120, 70));
  EXPECT_EQ(w->DebugPointerText().toStdString(), "(120,70)");
  const QImage shown = w->grab().toImage();
  test::SaveScreenshotImage(shown, "big_piano_debug_coordinates");
  // The box starts at (50, 25); its part below the Settings button shows:
  // most of the band under the button is the box's white.
  int white = 0, band = 0;
  for (int x = 50; x < 110; ++x)
    for (int y = 31; y < 36; ++y, ++band) white += shown.pixelColor(x, y) == QColor(Qt::white);
  EXPECT_GT(white, band / 2) << "the coordinates' box under the Settings button";

  BarWindowTrack = 1;
  w->TrackNameCombo->setCurrentIndex(6);
  EXPECT_EQ(w->DisplayedTrack(), 7);
  EXPECT_EQ(BarWindowTrack, 3);

  // The offscreen platform keeps no minimised state of its own: the state
  // is set and the big piano painted before any event can reset it.
  form->setWindowState(form->windowState() | Qt::WindowMinimized);
  ASSERT_TRUE(form->isMinimized());
  w->grab();
  EXPECT_FALSE(form->isMinimized()) << "the big piano's paint restores the program";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The size presets follow the screen; a width out of range is refused with a
// box, the focus goes to it and no setting changes.
TEST_F(BigPianoEndToEnd, SizePresetsAndARejectedSizeKeepsTheOtherSettings) {
  ASSERT_TRUE(StartUp());
  TBigPianoWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);
  const int screen = w->screen()->geometry().width();
  int32_t width = 0, height = 0;
  // "75%" (the offscreen screen is small: "40%" would be lower than the window's least height).
  BigPianoPresetSize(screen, 75, width, height);
  AnswerOptions([](TBIGPIANOOPTIONSDIALOG* o) { o->ButtonID211->click(); });
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([&] { return MainOptions.GetInt32(BigPianoOpt::BigPianoWidth) == width; }, 5000));
  EXPECT_EQ(MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt), height);
  WaitFor([&] { return w->width() == width; }, 2000);
  EXPECT_EQ(w->size(), QSize(width, height + 20));

  const uint8_t colours = MainOptions.GetByte(BigPianoOpt::BigPianoNoteColors);
  const bool outOfScale = MainOptions.GetBool(BigPianoOpt::ShowOutOfScaleNotes);
  bool refused = false, focused = false;
  answers.push_back([&](QDialog* d) {
    auto* o = dynamic_cast<TBIGPIANOOPTIONSDIALOG*>(d);
    ASSERT_NE(o, nullptr);
    o->ComboBoxID202->setCurrentIndex(2);
    o->CheckBoxID954->setChecked(!o->CheckBoxID954->isChecked());
    o->MemoID227->setText("85");
    answers.push_front([&, o](QDialog* box) {
      refused = true;
      Press(box, QMessageBox::Ok);
      QTimer::singleShot(0, o, [&, o] {
        focused = o->focusWidget() == o->MemoID227;
        o->Cancel->click();
      });
    });
    o->OK->click();
  });
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([&] { return refused && answers.empty(); }, 5000));
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_TRUE(focused);
  // The width keeps its value; the settings read in the same pass stay
  // stored, also after the Cancel that followed.
  ASSERT_NE(colours, 2);
  EXPECT_EQ(MainOptions.GetByte(BigPianoOpt::BigPianoNoteColors), 2);
  EXPECT_EQ(MainOptions.GetBool(BigPianoOpt::ShowOutOfScaleNotes), !outOfScale);
  EXPECT_EQ(MainOptions.GetInt32(BigPianoOpt::BigPianoWidth), width);
  EXPECT_EQ(MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt), height);

  // A rejected height: only its box shows, and a good new width is stored.
  const int32_t newWidth = width > 600 ? width - 100 : width + 100;
  int boxes = 0;
  answers.push_back([&](QDialog* d) {
    auto* o = dynamic_cast<TBIGPIANOOPTIONSDIALOG*>(d);
    ASSERT_NE(o, nullptr);
    o->MemoID226->setText("79");
    o->MemoID227->setText(QString::number(newWidth));
    answers.push_front([&, o](QDialog* box) {
      ++boxes;
      Press(box, QMessageBox::Ok);
      QTimer::singleShot(0, o, [&, o] {
        focused = o->focusWidget() == o->MemoID226;
        o->Cancel->click();
      });
    });
    o->OK->click();
  });
  focused = false;
  w->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([&] { return boxes == 1 && answers.empty(); }, 5000));
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(focused);
  EXPECT_EQ(MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt), height);
  EXPECT_EQ(MainOptions.GetInt32(BigPianoOpt::BigPianoWidth), newWidth);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A remembered place and size that reach past the screen's edges (the
// screen changed since, or the window was dragged off): the window opens
// inside the screen, its keys laid out over its new width.
TEST_F(BigPianoEndToEnd, TheWindowOpensInsideTheScreen) {
  ASSERT_TRUE(StartUp());
  const QRect screen = form->screen()->availableGeometry();
  MainOptions.SetInt32(BigPianoOpt::BigPianoWidth, screen.width());
  MainOptions.SetInt32(BigPianoOpt::BigPianoHeightOpt, 120);
  MainOptions.SetInt32(BigPianoOpt::BigPianoLeft, screen.left() + screen.width() / 3);
  MainOptions.SetInt32(BigPianoOpt::BigPianoTop, screen.bottom() - 60);
  TBigPianoWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(screen.contains(w->frameGeometry()))
      << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
      << w->frameGeometry().height() << " on " << screen.width() << "x" << screen.height();
  int right = 0;
  for (const TKeyRect& r : w->Keys.Lit) right = std::max(right, int(r.Right));
  EXPECT_LE(right, w->width());
  test::SaveScreenshot(w, "big_piano_inside_the_screen");
}

TEST_F(BigPianoEndToEnd, MainKeyboardLightsOutOfScaleNotesYellow) {
  ASSERT_TRUE(StartUp());
  MainOptions.SetByte(PianoOpt::MiniPiano, 0);
  ApplyPianoOptions();
  TBigSizeablePiano* big = form->BigSizeablePiano1;
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(WaitFor([big] { return big->isVisible(); }, 5000));
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->CurrentTrack = 1;
  Ini.PianoDisplayMode = 1;
  // Ticked in the big piano's options, from the main window's Window menu.
  Trigger(Item("ShowBigPianoWindow1"));
  ASSERT_NE(TBigPianoWindow::Instance, nullptr);
  AnswerOptions([](TBIGPIANOOPTIONSDIALOG* o) { o->CheckBoxID954->setChecked(true); });
  TBigPianoWindow::Instance->OptionsBtn->click();
  ASSERT_TRUE(WaitFor([] { return MainOptions.GetBool(BigPianoOpt::ShowOutOfScaleNotes); }, 5000));
  const auto colour = [big](int note) {
    QImage img(big->size(), QImage::Format_RGB32);
    big->render(&img);
    // Above the key's track number, inside the lit ellipse.
    const QRect r = big->NoteRectArray[static_cast<size_t>(note)];
    return img.pixelColor(r.center().x(), r.top() + 2);
  };
  ShowKeyboardNote(1, 0x90, 61, 100);  // C# in C major
  ShowKeyboardNote(1, 0x90, 64, 100);  // E
  EXPECT_EQ(colour(61), QColor(255, 255, 0));
  EXPECT_EQ(colour(64), MainOptions.GetBool(PianoOpt::PianoColorsByTrack) ? TBigSizeablePiano::TrackColor(1)
                                                                           : QColor(Qt::blue))
      << "a scale note keeps its colour";
  test::SaveScreenshot(big, "sizeable_keyboard_out_of_scale");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace bigpiano_e2e
}  // namespace vx
