// The tool bar's track button, from the program's start-up: its pop-up names
// the tracks, a track chosen becomes current and turns the open notation or
// audio edit window to it, "Choose Vivo Part..." asks for the Vivopart of the
// track's accompaniment part (the song settings for the drum part), "Wave
// Files" types Alt+U into the focused window and "Wave Bank" beeps.
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/ui/song_settings_dialog.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "mainwindow/ui/window_launchers.h"
#include "platform/beep.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class TrackPopupEndToEnd : public test::ProgramTest {
 protected:
  // Presses the button as the user does: its pop-up runs until closed, and
  // `inside` acts on it once it shows (the pop-up closes after, if still open).
  void WithPopup(const std::function<void(QMenu*)>& inside) {
    QMenu* popup = form->TrPopup;
    ASSERT_NE(form->TrackButton, nullptr);
    ASSERT_NE(popup, nullptr);
    bool done = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!popup->isVisible()) return;
      watch.stop();
      inside(popup);
      if (popup->isVisible()) popup->close();
      done = true;
    });
    QTimer guard;  // never left open
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, popup, [popup] { popup->close(); });
    guard.start(20000);
    watch.start();
    form->TrackButton->showMenu();
    Pump();
    EXPECT_TRUE(done);
  }
  // Chooses the item with Enter: the pop-up closes, then the item runs.
  void Choose(const QString& item) {
    WithPopup([&item](QMenu* popup) {
      QAction* a = popup->findChild<QAction*>(item);
      ASSERT_NE(a, nullptr) << item.toStdString();
      popup->setActiveAction(a);
      QTest::keyClick(popup, Qt::Key_Return);
    });
    Pump();
  }
  // The tracks the open windows of a kind show.
  std::vector<int32_t> Shown(TEditWindowKind kind) {
    Pump();
    std::vector<int32_t> tracks;
    for (HWND h : form->EditWindows.List(kind).Windows)
      if (QWidget* w = form->EditWindowWidget(h)) tracks.push_back(EditWindowLauncher(kind).KindValue(w));
    return tracks;
  }
};

TEST_F(TrackPopupEndToEnd, AChosenTrackBecomesCurrentAndTurnsTheOpenEditWindowToIt) {
  ASSERT_TRUE(StartUp());
  QToolButton* button = form->TrackButton;
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(form->TransportBar->isAncestorOf(button));
  EXPECT_EQ(button->text().toStdString(), "1- " + PS(2296));
  TrackNames[3] = "Bass";
  Song.TrackVars->TrackType[12] = 2;  // an audio track
  TrackNames[12] = "Vocal";

  // The pop-up names every track and carries the three items after them.
  WithPopup([](QMenu* popup) {
    EXPECT_EQ(popup->findChild<QAction*>("TrMenu3")->text().toStdString(), "3 - Bass");
    EXPECT_EQ(popup->findChild<QAction*>("TrMenu4")->text().toStdString(), "4- " + PS(2296));
    EXPECT_NE(popup->findChild<QAction*>("TrMenu48"), nullptr);
    EXPECT_EQ(popup->findChild<QAction*>("ChooseVivolead1")->text().toStdString(), PS(38578));
    EXPECT_EQ(popup->findChild<QAction*>("MenuWaveFiles")->text().toStdString(), PS(986));
    EXPECT_EQ(popup->findChild<QAction*>("MenuWaveBank")->text().toStdString(), PS(38579));
    test::SaveScreenshot(popup, "track_popup");
  });

  struct TStep {
    const char* what;
    int track;
    std::vector<int32_t> notation, audio;  // the tracks the open windows show afterwards
  };
  // A notation window on track 1 is open before the second step.
  const TStep steps[] = {
      {"nothing open: only the current track changes", 5, {}, {}},
      {"a MIDI track with notation open: notation of it", 3, {1, 3}, {}},
      {"an audio track without an audio edit window: the active notation window gives way", 12, {1}, {12}},
      {"a MIDI track with a notation window open: notation of it, the audio edit window stays", 5, {1, 5}, {12}},
  };
  bool first = true;
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.what);
    Choose(QStringLiteral("TrMenu%1").arg(s.track));
    EXPECT_EQ(Song.TrackVars->CurrentTrack, s.track);
    EXPECT_EQ(form->PopupTrack, s.track);
    EXPECT_EQ(button->text().toStdString(), TrackNames[s.track].empty()
                                                 ? std::to_string(s.track) + "- " + PS(2296)
                                                 : std::to_string(s.track) + " - " + TrackNames[s.track]);
    EXPECT_EQ(Shown(TEditWindowKind::Staff), s.notation);
    EXPECT_EQ(Shown(TEditWindowKind::AudioEdit), s.audio);
    if (first) {
      first = false;
      Song.TrackVars->CurrentTrack = 1;
      form->MenuStaffView->trigger();
      ASSERT_EQ(Shown(TEditWindowKind::Staff), std::vector<int32_t>{1});
    }
  }
  // With the notation windows closed, a MIDI track takes the audio edit window's place.
  for (HWND h : std::vector<HWND>(form->EditWindows.List(TEditWindowKind::Staff).Windows))
    if (QWidget* w = form->EditWindowWidget(h)) w->parentWidget()->close();
  ASSERT_TRUE(Shown(TEditWindowKind::Staff).empty());
  Choose("TrMenu3");
  EXPECT_EQ(Shown(TEditWindowKind::Staff), std::vector<int32_t>{3});
  EXPECT_TRUE(Shown(TEditWindowKind::AudioEdit).empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TrackPopupEndToEnd, ChooseVivoPartAsksForThePartsVivopartOrOpensTheSongSettingsForTheDrums) {
  ASSERT_TRUE(StartUp());
  std::filesystem::create_directories(GeneratorExchangeFolder());
  SetTrackAccompPart(1, 1);
  SetTrackAccompPart(2, 2);
  PartVivopartNumbers[1] = 0;
  SetTrackVivopartNumber(5, 0);
  SetModalTimeout(60000);

  // Track 1 plays part 1: the part's Vivopart is chosen.
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "361\n");
  Choose("TrMenu1");
  Choose("ChooseVivolead1");
  EXPECT_EQ(PartVivopartNumbers[1], 361);
  // A track of no part: the track's own.
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "363\n");
  Choose("TrMenu5");
  Choose("ChooseVivolead1");
  EXPECT_EQ(TrackVivopartNumber(5), 363);
  EXPECT_EQ(PartVivopartNumbers[1], 361);

  // Track 2 plays the drum part: the song settings dialog opens instead.
  bool settings = false;
  answers.push_back([&](QDialog* d) {
    settings = qobject_cast<THNCustomDialog*>(d) != nullptr;
    d->reject();
  });
  Choose("TrMenu2");
  Choose("ChooseVivolead1");
  EXPECT_TRUE(WaitFor([&] { return settings; }));
  PartVivopartNumbers[1] = 0;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Records the keys a widget receives.
class TKeyLog : public QObject {
 public:
  std::vector<std::tuple<QEvent::Type, int, Qt::KeyboardModifiers>> Keys;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      Keys.emplace_back(e->type(), k->key(), k->modifiers());
    }
    return false;
  }
};

TEST_F(TrackPopupEndToEnd, WaveFilesTypesAltUIntoTheFocusedWindowAndWaveBankBeeps) {
  ASSERT_TRUE(StartUp());
  // A command on Alt+U in the main window answers as to the keyboard.
  QAction probe(form.get());
  probe.setShortcut(QKeySequence(Qt::ALT | Qt::Key_U));
  form->addAction(&probe);
  int fired = 0;
  QObject::connect(&probe, &QAction::triggered, [&fired] { ++fired; });
  form->activateWindow();
  form->TrackButton->setFocus();
  ASSERT_TRUE(WaitFor([this] { return QApplication::focusWidget() == form->TrackButton; }));
  // As the window manager does when a pop-up closes, the main window is the
  // active one again (the offscreen platform leaves the closed pop-up active).
  QObject::connect(form->TrPopup, &QMenu::aboutToHide, form.get(), [this] {
    QTimer::singleShot(0, form.get(), [this] {
      QApplication::setActiveWindow(form.get());
      form->TrackButton->setFocus();
    });
  });
  TKeyLog log;
  form->TrackButton->installEventFilter(&log);
  Choose("MenuWaveFiles");
  ASSERT_TRUE(WaitFor([&fired] { return fired > 0; }, 5000)) << log.Keys.size() << " keys";
  form->TrackButton->removeEventFilter(&log);
  EXPECT_EQ(fired, 1);
  // Alt goes down, the U (taken by the shortcut) comes up, Alt comes up.
  using K = std::tuple<QEvent::Type, int, Qt::KeyboardModifiers>;
  const std::vector<K> expected = {K{QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier},
                                   K{QEvent::KeyRelease, Qt::Key_U, Qt::AltModifier},
                                   K{QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier}};
  EXPECT_EQ(log.Keys, expected);

  const uint32_t beeps = MessageBeepCount();
  Choose("MenuWaveBank");
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
